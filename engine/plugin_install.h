// The state of one plug-in row and its work without a window: taking over the catalogue
// entry, preparing the row's update engine, choosing the button label and check-box
// state, and installing or reinstalling the plug-in on the install worker thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/progress_window.h"
#include "engine/update_engine.h"
#include "platform/text.h"

namespace halvex {

inline constexpr char16_t kImPluginKey[] = u"quillo";

// The row's controls as the row state changes them; the row window fills this in.
class PluginRowControls {
public:
    virtual ~PluginRowControls() = default;
    virtual void SetInstallButtonEnabled(bool enabled) = 0;
    virtual void SetInstallButtonText(WStringView label) = 0;
    // `boxDrawn`: the check box is drawn with its box.
    virtual void SetCheckBoxEnabled(bool enabled, bool boxDrawn) = 0;
    virtual void SetCheckBoxTicked(bool ticked) = 0;
};

// The check box and install button of a row when its window initialises.
struct RowAppearance {
    bool checkBoxEnabled = true;
    bool checkBoxBoxDrawn = true;
    bool checkBoxTicked = false;
    bool installButtonEnabled = true;
    WString label;
};

class CActivexRowState {
public:
    CActivexRowState() = default;
    virtual ~CActivexRowState() = default;  // destroys the engine
    CActivexRowState(const CActivexRowState&) = delete;
    CActivexRowState& operator=(const CActivexRowState&) = delete;

    void SetLanguage(WStringView languageCode);
    // Takes over the catalogue entry and decides needsUpdate and mandatory.
    void SetInfo(bool offlineMode, WStringView key, WStringView displayName, WStringView text,
                 WStringView catalogueVersion, int installValue, int updateValue, int typeValue,
                 bool isInstalled);
    // Makes the engine with its paths and fetches and parses the manifest. Blocks while
    // the manifest is downloaded.
    void SetPaths(WStringView downloadBase, WStringView workFolder, WStringView setupPath,
                  WStringView imSetupArgs);

    // On the install worker thread: the full install (InstallPlugin) or the run and
    // register actions again (ReinstallPlugin); on success the version is recorded.
    bool InstallPlugin(ProgressWindow* progress);
    bool ReinstallPlugin(ProgressWindow* progress);

    // The label and check-box state of the row's window when it initialises, from the
    // fields, the administrator rights and the language texts.
    RowAppearance InitialAppearance() const;
    // Applies InitialAppearance to the controls (when there are any).
    void ApplyInitialAppearance();

    // The number of files to fetch; 0 without engine.
    int TaskCount() const { return engine ? engine->downloadList.count : 0; }

    // The controls that InstallPlugin and ReinstallPlugin change; none: nothing shown.
    void SetControls(PluginRowControls* rowControls) { controls = rowControls; }

    uint32_t mandatory = 0;
    uint32_t needsUpdate = 0;
    uint32_t installed = 0;
    uint32_t offline = 0;
    int32_t install = 0;
    int32_t update = 0;
    int32_t type = 0;
    WString abbreviation;
    WString name;
    WString description;
    WString version;
    WString appDir;
    WString workDir;
    WString downloadRoot;
    uint32_t unavailable = 0;
    std::unique_ptr<CUpdateEngine> engine;
    WString language;

private:
    bool Finish(bool result, ProgressWindow* progress);

    PluginRowControls* controls = nullptr;
};

// The text of a language key, or `fallback` when no language texts are loaded.
WString LabelText(WStringView key, WStringView fallback);

}  // namespace halvex
