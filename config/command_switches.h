// The switches before the launch arguments, for runs without a window that deployment
// systems start:
//
//   halvexupdate /quiet [/norestart] [/log FILE] [/root DIR] [/plugins KEY,KEY...|*]
//                DOWNLOAD_BASE LANGUAGE/IM_SETUP_ARGS WORK_FOLDER EXCLUDED_FEATURES
//
// and the exit codes such a run ends with. A command line without switches is the
// windowed start as before.
#pragma once

#include <optional>
#include <vector>

#include "platform/text.h"

namespace halvex {

// How a run ended, as a deployment system reads it from the exit code.
enum class RunOutcome { Done, RestartNeeded, Cancelled, Failed, AnotherCopy, BadArguments };

// Windows keeps the installer's codes (0, 3010, 1602, 1603, 1618, 87); a POSIX exit
// status keeps 8 bits, so Linux has small codes of its own (0, 10, 4, 1, 3, 2).
enum class ExitCodeForm { Windows, Posix };
#ifdef _WIN32
inline constexpr ExitCodeForm kExitCodeForm = ExitCodeForm::Windows;
#else
inline constexpr ExitCodeForm kExitCodeForm = ExitCodeForm::Posix;
#endif

int ExitCodeOf(RunOutcome outcome, ExitCodeForm form = kExitCodeForm);

// The outcome as the last line of the log says it: "done", "done, restart needed", ...
WStringView OutcomeText(RunOutcome outcome);

struct CommandSwitches {
    bool usage = false;      // "/?" (and "--help" on Linux): print the usage, nothing else
    bool quiet = false;      // no window: the run installs on its own
    bool noRestart = false;  // accepted; the program never restarts the machine
    WString logFile;         // "/log": every run log line, and the outcome, also here
    std::optional<WString> rootFolder;  // "/root": the folder the install root is made in
    bool allPlugins = false;            // "/plugins *"
    std::vector<WString> plugins;       // "/plugins KEY,KEY"
    // The program path and the arguments after the switches, as start-up reads them.
    std::vector<WString> arguments;
    // Why the command line is refused; empty when it is not.
    WString error;
};

// Reads the switches at the front of `argv` (program path first). Switch names are
// matched without regard to case; the first argument that does not begin with "/" ends
// them. An unknown switch, a missing value (or another switch in its place), a relative
// or device-named "/root", a switch other than "/?" without "/quiet", or an argument
// count other than four (none for the offline copy) sets `error`.
CommandSwitches ParseCommandSwitches(const std::vector<WString>& argv);

// What "/?" prints; `programName` is the program file's name.
WString UsageText(WStringView programName);

}  // namespace halvex
