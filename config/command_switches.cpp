#include "config/command_switches.h"

#include "config/launch_params.h"
#include "platform/path.h"

namespace halvex {
namespace {

struct ExitCodes {
    RunOutcome outcome;
    int windows;
    int posix;
    const char16_t* text;
};

constexpr ExitCodes kExitCodes[] = {
    {RunOutcome::Done, 0, 0, u"done"},
    {RunOutcome::RestartNeeded, 3010, 10, u"done, restart needed"},  // ERROR_SUCCESS_REBOOT_REQUIRED
    {RunOutcome::Cancelled, 1602, 4, u"cancelled"},                  // ERROR_INSTALL_USEREXIT
    {RunOutcome::Failed, 1603, 1, u"failed"},                        // ERROR_INSTALL_FAILURE
    {RunOutcome::AnotherCopy, 1618, 3, u"another copy runs"},        // ERROR_INSTALL_ALREADY_RUNNING
    {RunOutcome::BadArguments, 87, 2, u"bad arguments"},             // ERROR_INVALID_PARAMETER
};

const ExitCodes& CodesOf(RunOutcome outcome) {
    for (const ExitCodes& codes : kExitCodes)
        if (codes.outcome == outcome) return codes;
    return kExitCodes[3];
}

bool IsSwitch(WStringView argument, WStringView name) { return ToUpperAscii(argument) == ToUpperAscii(name); }

bool IsUsageSwitch(WStringView argument) {
    return argument == u"/?" || (kExitCodeForm == ExitCodeForm::Posix && argument == u"--help");
}

bool IsKnownSwitch(WStringView argument) {
    for (WStringView name : {u"/quiet", u"/norestart", u"/log", u"/root", u"/plugins"})
        if (IsSwitch(argument, name)) return true;
    return IsUsageSwitch(argument);
}

// Why `folder` cannot be the folder of the install root; empty when it can.
WString RootFolderError(WStringView folder) {
    if (!IsAbsolutePath(folder)) return u"/root needs an absolute folder: " + WString(folder);
    // The device namespaces, and a name Windows opens as a device in any folder.
    if (folder.substr(0, 4) == u"\\\\.\\" || folder.substr(0, 4) == u"\\\\?\\" || !HasOnlyKeptNames(folder))
        return u"/root names a device, not a folder: " + WString(folder);
    return WString();
}

std::vector<WString> SplitKeys(WStringView list) {
    std::vector<WString> keys;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(u',', start);
        if (comma == WStringView::npos) comma = list.size();
        WStringView key = list.substr(start, comma - start);
        if (!key.empty()) keys.emplace_back(key);
        start = comma + 1;
    }
    return keys;
}

}  // namespace

int ExitCodeOf(RunOutcome outcome, ExitCodeForm form) {
    const ExitCodes& codes = CodesOf(outcome);
    return form == ExitCodeForm::Windows ? codes.windows : codes.posix;
}

WStringView OutcomeText(RunOutcome outcome) { return CodesOf(outcome).text; }

CommandSwitches ParseCommandSwitches(const std::vector<WString>& argv) {
    CommandSwitches result;
    if (argv.empty()) return result;
    result.arguments.push_back(argv[0]);
    std::size_t i = 1;
    bool anySwitch = false;
    // A switch's value: the next argument, unless there is none or it is a switch itself.
    const auto value = [&](WStringView name) -> std::optional<WString> {
        if (i + 1 >= argv.size() || IsKnownSwitch(argv[i + 1]) || argv[i + 1].empty()) {
            if (result.error.empty()) result.error = WString(name) + u" needs a value";
            return std::nullopt;
        }
        return argv[++i];
    };
    for (; i < argv.size() && result.error.empty(); ++i) {
        const WString& argument = argv[i];
        if (argument.empty() || (argument[0] != u'/' && !IsUsageSwitch(argument))) break;
        anySwitch = true;
        if (IsUsageSwitch(argument)) {
            result.usage = true;
        } else if (IsSwitch(argument, u"/quiet")) {
            result.quiet = true;
        } else if (IsSwitch(argument, u"/norestart")) {
            result.noRestart = true;
        } else if (IsSwitch(argument, u"/log")) {
            if (std::optional<WString> file = value(u"/log")) result.logFile = std::move(*file);
        } else if (IsSwitch(argument, u"/root")) {
            if (std::optional<WString> folder = value(u"/root")) {
                result.error = RootFolderError(*folder);
                result.rootFolder = std::move(*folder);
            }
        } else if (IsSwitch(argument, u"/plugins")) {
            if (std::optional<WString> list = value(u"/plugins")) {
                if (*list == u"*") result.allPlugins = true;
                else result.plugins = SplitKeys(*list);
                if (!result.allPlugins && result.plugins.empty()) result.error = u"/plugins names no plug-in";
            }
        } else {
            result.error = u"unknown switch " + argument;
        }
    }
    for (; i < argv.size(); ++i) result.arguments.push_back(argv[i]);
    if (!result.error.empty() || result.usage || !anySwitch) return result;
    if (!result.quiet) {
        result.error = u"the switches need /quiet";
    } else if (result.arguments.size() != 5 && !IsOfflineStart(result.arguments)) {
        result.error = u"/quiet needs the four arguments DOWNLOAD_BASE LANGUAGE/IM_SETUP_ARGS WORK_FOLDER "
                       u"EXCLUDED_FEATURES";
    }
    return result;
}

WString UsageText(WStringView programName) {
    const WString name(programName);
    WString text = u"usage: " + name + u" DOWNLOAD_BASE LANGUAGE/IM_SETUP_ARGS WORK_FOLDER EXCLUDED_FEATURES\n" +
                   u"       " + name +
                   u" /quiet [/norestart] [/log FILE] [/root DIR] [/plugins KEY,KEY...|*]\n"
                   u"              DOWNLOAD_BASE LANGUAGE/IM_SETUP_ARGS WORK_FOLDER EXCLUDED_FEATURES\n"
                   u"       OfflineSetup.exe /quiet [switches]   (from the package folder)\n"
                   u"\n"
                   u"Without switches the window lists the plug-ins to install.\n"
                   u"\n"
                   u"  /quiet      no window: installs the compulsory plug-ins that need it and those\n"
                   u"              named by /plugins, then ends with an exit code\n"
                   u"  /norestart  accepted; the program never restarts the machine itself, a restart a\n"
                   u"              setup program asks for is reported by the exit code\n"
                   u"  /log FILE   every line of the run log, and the outcome, also in FILE (UTF-8)\n"
                   u"  /root DIR   install the plug-ins in DIR\\RUDorezod (an absolute folder); without it\n"
                   u"              the recorded install root, else the proposed one\n"
                   u"  /plugins KEY,KEY...  also install these optional plug-ins (catalogue keys);\n"
                   u"              /plugins * installs every plug-in offered\n"
                   u"  /?          this text\n"
                   u"\n"
                   u"exit codes:\n";
    for (const ExitCodes& codes : kExitCodes) {
        const int code = kExitCodeForm == ExitCodeForm::Windows ? codes.windows : codes.posix;
        text += Format(128, u"  %5d  %s\n", code, codes.text);
    }
    return text;
}

}  // namespace halvex
