#include "config/launch_params.h"

namespace halvex {

bool IsOfflineStart(const std::vector<WString>& argv) {
    return argv.size() == 1 && Contains(argv[0], u"OfflineSetup.exe");
}

std::optional<LaunchParams> OnlineLaunchParams(const std::vector<WString>& argv) {
    if (argv.size() != 5) return std::nullopt;
    LaunchParams params;
    params.offline = false;
    params.downloadBase = argv[1];
    params.workDir = argv[3];
    params.excludeList = argv[4];
    const WString& languageArg = argv[2];
    std::size_t slash = languageArg.find(u'/');
    if (slash == WString::npos) {
        params.language.clear();
        params.imSetupArgs = languageArg;
    } else {
        params.language = languageArg.substr(0, slash);
        params.imSetupArgs = languageArg.substr(slash + 1);
    }
    return params;
}

LaunchParams OfflineLaunchParams(WStringView modulePath, WStringView personalFolder) {
    LaunchParams params;
    params.offline = true;
    std::size_t lastSeparator = modulePath.rfind(u'\\');
    params.downloadBase = WString(modulePath.substr(0, lastSeparator == WStringView::npos ? 0 : lastSeparator + 1));
    params.language = u"zh_CN";
    // No documents folder, no working folder: "\halvex directory" would sit at the
    // file-system root. A path beyond the limit is kept whole, so that what opens it
    // refuses it rather than using a cut one.
    if (!personalFolder.empty()) params.workDir = WString(personalFolder) + u"\\halvex directory";
    return params;
}

}  // namespace halvex
