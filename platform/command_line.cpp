/*
 * Splits a parameter string in one left-to-right pass, with one outer turn per argument. The inner
 * loop counts a run of backslashes first, because their meaning depends on whether a quotation
 * mark follows.
 */
#include "platform/command_line.h"

namespace halvex {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<WString> SplitCommandLine(WStringView parameters) {
    std::vector<WString> arguments;
    std::size_t i = 0;
    const std::size_t n = parameters.size();
    while (true) {
        while (i < n && IsBlank(parameters[i])) ++i;
        if (i == n) break;

        // One argument: up to a blank outside quotation marks, or the end.
        WString argument;
        // Starts afresh for each argument; a quoted part left open runs to the end of the text.
        bool inQuotes = false;
        while (i < n) {
            std::size_t backslashes = 0;
            while (i < n && parameters[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && parameters[i] == u'"') {
                // Three backslashes and a mark give one backslash and a literal mark; two give one
                // backslash, and the mark then quotes.
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument.push_back(u'"');  // escaped by the odd backslash
                } else if (inQuotes && i + 1 < n && parameters[i + 1] == u'"') {
                    argument.push_back(u'"');  // "" inside a quoted part
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
                continue;
            }
            argument.append(backslashes, u'\\');
            // Tested after the backslashes are appended, so those ending an argument are kept.
            if (i == n || (!inQuotes && IsBlank(parameters[i]))) break;
            argument.push_back(parameters[i]);
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace halvex
