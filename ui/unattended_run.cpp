#include "ui/unattended_run.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "config/language.h"
#include "config/registry_records.h"
#include "config/show_error.h"
#include "engine/plugin_install.h"
#include "platform/console.h"
#include "platform/run_log.h"
#include "platform/system_info.h"
#include "ui/install_run.h"
#include "ui/plugin_catalogue.h"
#include "ui/setup_path_dlg.h"

namespace halvex {
namespace {

using RowStates = std::vector<std::unique_ptr<CActivexRowState>>;

// A message the window would show: one run log line, and the same on standard error.
void Report(WString text) {
    std::replace(text.begin(), text.end(), u'\n', u' ');
    Log(u"%s", text);
    WriteConsoleText(ConsoleStream::Error, text + u"\n");
}

// The language text of `key`, or the key itself without language texts.
WString TextOf(WStringView key) { return LabelText(key, key); }

// The progress window of a run without one: nothing to show, and the stop request.
class QuietProgress : public ProgressWindow {
public:
    explicit QuietProgress(const std::atomic<bool>& stop) : stop_(stop) {}
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    bool StopRequested() const override { return stop_.load(); }

private:
    const std::atomic<bool>& stop_;
};

// The install root: the one "/root" makes, else the recorded one, else the proposal.
// A new one is made and recorded as the install path dialog does; nothing when it cannot
// be made.
std::optional<WString> InstallRoot(const CommandSwitches& switches, bool hasSetupKey, const WString& recorded) {
    if (!switches.rootFolder && hasSetupKey) return recorded;
    const WString root = switches.rootFolder ? SetupPathUnder(*switches.rootFolder)
                                             : DefaultSetupPath(WindowsFolder(), HasAdminRights());
    if (root.size() >= kSetupRootCapacity) {
        Report(u"install root too long: " + root);
        return std::nullopt;
    }
    if (!MakeSetupFolder(root)) {
        Report(TextOf(u"errormsg6") + u" (" + root + u")");
        return std::nullopt;
    }
    RecordSetupPath(root);
    Log(u"install root %s", root);
    return root;
}

// Ticked as the user would leave the row: a compulsory row always, another when its box
// can be ticked and the switches name it. A row named whose box cannot be ticked (it
// needs administrator rights) is passed over with a line.
bool IsChosen(const CActivexRowState& row, const CommandSwitches& switches) {
    const RowAppearance look = row.InitialAppearance();
    if (look.checkBoxTicked) return true;
    const bool named =
        std::find(switches.plugins.begin(), switches.plugins.end(), row.abbreviation) != switches.plugins.end();
    if (named && !look.checkBoxEnabled)
        Report(u"plug-in(" + row.abbreviation + u") needs administrator rights, passed over");
    return look.checkBoxEnabled && (named || switches.allPlugins);
}

RunOutcome InstallRows(const RowStates& mustRows, const RowStates& selectRows, const CommandSwitches& switches,
                       const std::atomic<bool>& stop) {
    for (const WString& key : switches.plugins) {
        const auto named = [&](const std::unique_ptr<CActivexRowState>& row) { return row->abbreviation == key; };
        if (std::none_of(mustRows.begin(), mustRows.end(), named) &&
            std::none_of(selectRows.begin(), selectRows.end(), named))
            Report(u"plug-in(" + key + u") is not offered, passed over");
    }
    QuietProgress progress(stop);
    std::vector<WString> failed;
    bool restart = false;
    for (const RowStates* rows : {&mustRows, &selectRows}) {
        for (const auto& row : *rows) {
            if (!IsChosen(*row, switches)) continue;
            if (stop.load()) {
                Log(u"install run cancelled");
                return RunOutcome::Cancelled;
            }
            // A chosen row whose manifest could not be read cannot be installed or checked.
            if (row->unavailable) {
                Report(u"the activex(" + row->abbreviation + u") is not available");
                failed.push_back(row->abbreviation);
                continue;
            }
            if (!NeedsInstall(*row)) continue;
            if (!row->InstallPlugin(&progress)) failed.push_back(row->abbreviation);
            if (row->engine && row->engine->restartRequested) restart = true;
        }
    }
    if (stop.load()) {
        Log(u"install run cancelled");
        return RunOutcome::Cancelled;
    }
    if (!failed.empty()) {
        WString names;
        for (const WString& key : failed) names += (names.empty() ? u"" : u", ") + key;
        Report(u"plug-ins not installed: " + names);
        return RunOutcome::Failed;
    }
    return restart ? RunOutcome::RestartNeeded : RunOutcome::Done;
}

}  // namespace

RunOutcome RunUnattended(const LaunchParams& launch, const CommandSwitches& switches, const std::atomic<bool>& stop) {
    SetShowErrorHandler([](WStringView key) { Report(TextOf(u"error") + u": " + TextOf(key)); });
    LoadLanguageTexts(launch.language);
    CRegistry::Instance();
    if (!HasAdminRights()) Log(u"%s", TextOf(u"msg10"));

    RunOutcome outcome = RunOutcome::Failed;
    bool hasSetupKey = false;
    WString recorded;
    const std::optional<std::vector<CatalogueEntry>> listed =
        ReadCatalogue(kCatalogueFileName, launch.language, launch.excludeList, hasSetupKey, recorded);
    const WString blocking = FindBlockingPrograms();
    if (!listed) {
        ShowError(u"errormsg1");
    } else if (!blocking.empty()) {
        // Nothing is changed while a program that locks plug-in files runs.
        Log(u"blocking programs running: %s", blocking);
        Report(BlockingProgramsMessage(blocking));
    } else if (const std::optional<WString> root = InstallRoot(switches, hasSetupKey, recorded)) {
        RowStates mustRows;
        RowStates selectRows;
        for (const CatalogueEntry& item : *listed) {
            if (item.place == RowPlace::Neither) continue;
            auto row = std::make_unique<CActivexRowState>();
            PrepareRowState(*row, item.info, launch.language, launch, &*root);
            PlaceRow(std::move(row), item.place, mustRows, selectRows);
        }
        outcome = InstallRows(mustRows, selectRows, switches, stop);
    }
    CRegistry::Destroy();
    CLanguage::Destroy();
    SetShowErrorHandler(nullptr);
    return outcome;
}

}  // namespace halvex
