#include "platform/shell_execute.h"

namespace halvex {

int ShellExecuteW(WStringView verb, WStringView file, WStringView parameters, WStringView directory, int show) {
    ShellExecuteInfo info;
    info.verb = WString(verb);
    info.file = WString(file);
    info.parameters = WString(parameters);
    info.directory = WString(directory);
    info.show = show;
    ShellExecuteExW(info);
    return info.instApp;
}

}  // namespace halvex
