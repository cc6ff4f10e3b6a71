// The six launch values and how start-up works them out from the argument vector.
#pragma once

#include <optional>
#include <vector>

#include "platform/text.h"

namespace halvex {

inline constexpr char16_t kDefaultImSetupArgs[] = u"/192.168.1.1/192.168.1.2/67";

struct LaunchParams {
    bool offline = false;
    WString downloadBase;
    WString language;
    WString workDir;
    WString excludeList;
    WString imSetupArgs = kDefaultImSetupArgs;
};

// The offline test: exactly one entry, the program path, containing "OfflineSetup.exe".
bool IsOfflineStart(const std::vector<WString>& argv);

// Online values from the four arguments; nothing when the vector does not have exactly
// five entries ("param error！").
std::optional<LaunchParams> OnlineLaunchParams(const std::vector<WString>& argv);

// Offline values: `modulePath` cut after its last "\", language "zh_CN", the work folder
// "%s\halvex directory" in `personalFolder` (empty when unknown).
LaunchParams OfflineLaunchParams(WStringView modulePath, WStringView personalFolder);

}  // namespace halvex
