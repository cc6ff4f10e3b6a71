// The Windows command-line split on arbitrary text (UTF-16 code units from the bytes).
#include <cstddef>
#include <cstdint>

#include "platform/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    halvex::WString parameters(size / 2, u'\0');
    for (std::size_t i = 0; i < parameters.size(); ++i)
        parameters[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    const std::vector<halvex::WString> arguments = halvex::SplitCommandLine(parameters);
    // Splitting only removes characters: blanks, quotation marks and backslashes.
    std::size_t units = 0;
    for (const halvex::WString& argument : arguments) units += argument.size();
    if (units > parameters.size()) __builtin_trap();
    // Text without blanks, tabs, quotation marks and backslashes is one argument, itself.
    if (parameters.find_first_of(u" \t\"\\") == halvex::WString::npos && !parameters.empty() &&
        (arguments.size() != 1 || arguments[0] != parameters))
        __builtin_trap();
    return 0;
}
