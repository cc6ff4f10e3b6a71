// One plug-in row: its state, its engine, and installing the plug-in.
#include "engine/plugin_install.h"

#include <exception>

#include "platform/run_log.h"
#include "config/language.h"
#include "config/registry_records.h"

namespace halvex {
namespace {

constexpr char16_t kAutoinstall[] = u"autoinstall";

// Runs one install step of the engine on the worker thread. What the server sends may ask
// for more memory than there is; such a failure (or any other exception) ends this
// plug-in's install as failed instead of the whole program.
template <typename Step>
bool Guarded(Step step) {
    try {
        return step();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

WString LabelText(WStringView key, WStringView fallback) {
    const CLanguage* texts = CLanguage::Instance();
    return texts != nullptr ? texts->GetText(key) : WString(fallback);
}

void CActivexRowState::SetLanguage(WStringView languageCode) { language = WString(languageCode); }

void CActivexRowState::SetInfo(bool offlineMode, WStringView key, WStringView displayName, WStringView text,
                               WStringView catalogueVersion, int installValue, int updateValue, int typeValue,
                               bool isInstalled) {
    offline = offlineMode ? 1 : 0;
    abbreviation = WString(key);
    name = WString(displayName);
    description = WString(text);
    version = WString(catalogueVersion);
    install = installValue;
    update = updateValue;
    type = typeValue;
    installed = isInstalled ? 1 : 0;
    if (installed) {
        // A version that cannot be read stays empty.
        WString recorded;
        CRegistry::Instance()->ReadVersion(abbreviation, recorded);
        if (recorded != version) needsUpdate = 1;
    } else if (install == 1) {
        mandatory = 1;
    }
}

void CActivexRowState::SetPaths(WStringView downloadBase, WStringView workFolder, WStringView setupPath,
                                WStringView imSetupArgs) {
    if (!HasAdminRights() && type == 1) {
        unavailable = 1;
        return;
    }
    appDir = WString(setupPath) + u"\\" + abbreviation;
    workDir = WString(workFolder);
    // The instant-messaging plug-in lives at the server's "autoinstall" folder
    // itself; a base without that word is used as it is.
    WString base(downloadBase);
    if (abbreviation == kImPluginKey && !offline) {
        const std::size_t at = base.find(kAutoinstall);
        if (at != WString::npos) base.resize(at + std::char_traits<char16_t>::length(kAutoinstall));
    }
    downloadRoot = offline ? base + abbreviation : base + u"/" + abbreviation;
    engine = std::make_unique<CUpdateEngine>();
    engine->Setup(offline != 0, downloadRoot, appDir, workDir, imSetupArgs);
    // A signed manifest must name this plug-in and may not go back behind the serial
    // accepted with the installed version.
    engine->pluginKey = abbreviation;
    engine->acceptedSerial = CRegistry::Instance()->ReadSerial(abbreviation);
    // A manifest that cannot be fetched, or not read whole, names no task that could be
    // installed: the row has nothing to offer.
    if (!engine->FetchManifest() || !engine->ParseManifest()) {
        unavailable = 1;
        needsUpdate = 0;
    } else if (engine->downloadList.head != nullptr && installed) {
        needsUpdate = 1;
    }
    // A compulsory row's box shows ticked and cannot be changed: so for a plug-in that must
    // be installed, one that must be updated, and one that is current (nothing to choose).
    if ((!installed && install == 1) || (installed && (update == 1 || needsUpdate == 0))) mandatory = 1;
}

bool CActivexRowState::InstallPlugin(ProgressWindow* progress) {
    SendProgress(progress, WM_PROGRESS_PLUGIN, reinterpret_cast<WPARAM>(name.c_str()));
    if (!engine) return false;
    Log(u" begin to update the activex(%s)", abbreviation);
    return Finish(Guarded([&] { return engine->Execute(progress); }), progress);
}

bool CActivexRowState::ReinstallPlugin(ProgressWindow* progress) {
    SendProgress(progress, WM_PROGRESS_PLUGIN, reinterpret_cast<WPARAM>(name.c_str()));
    if (!engine) return false;
    Log(u" begin to update the activex(%s)", abbreviation);
    return Finish(Guarded([&] { return engine->RunAndRegisterAll(progress); }), progress);
}

bool CActivexRowState::Finish(bool result, ProgressWindow* progress) {
    if (!result) {
        // The row stays as it was.
        Log(u"the activex(%s) update failed", abbreviation);
        SendProgress(progress, WM_PROGRESS_FAILED, reinterpret_cast<WPARAM>(name.c_str()));
        return false;
    }
    Log(u"the activex(%s) update success", abbreviation);
    SendProgress(progress, WM_PROGRESS_DONE);
    if (controls != nullptr) {
        controls->SetInstallButtonEnabled(false);
        controls->SetCheckBoxEnabled(false, true);
        controls->SetInstallButtonText(LabelText(u"installed", u"\u5DF2\u5B89\u88C5"));  // 已安装
    }
    CRegistry::Instance()->WriteVersion(abbreviation, version);
    if (engine && engine->signedManifest) CRegistry::Instance()->WriteSerial(abbreviation, engine->manifestSerial);
    installed = 1;
    needsUpdate = 0;
    return true;
}

RowAppearance CActivexRowState::InitialAppearance() const {
    RowAppearance look;
    if (!HasAdminRights() && type == 1) {
        look.checkBoxEnabled = false;
        look.installButtonEnabled = false;
        look.label = LabelText(u"uninstall", u"\u672A\u5B89\u88C5");  // 未安装
        return look;
    }
    if (installed && !needsUpdate) look.label = LabelText(u"installed", u"\u91CD\u88C5");  // 重装
    else if (installed) look.label = LabelText(u"update", u"\u66F4\u65B0");                // 更新
    else look.label = LabelText(u"install", u"\u5B89\u88C5");                              // 安装
    if (mandatory) {
        look.checkBoxTicked = true;
        look.checkBoxEnabled = false;
    }
    // Without language texts the label chosen above stays.
    if (installed && abbreviation == kImPluginKey && CLanguage::Instance() != nullptr)
        look.label = CLanguage::Instance()->GetText(u"installed");
    return look;
}

void CActivexRowState::ApplyInitialAppearance() {
    if (controls == nullptr) return;
    const RowAppearance look = InitialAppearance();
    controls->SetCheckBoxTicked(look.checkBoxTicked);
    controls->SetCheckBoxEnabled(look.checkBoxEnabled, look.checkBoxBoxDrawn);
    controls->SetInstallButtonEnabled(look.installButtonEnabled);
    controls->SetInstallButtonText(look.label);
}

}  // namespace halvex
