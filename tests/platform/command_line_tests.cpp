/*
 * Checks how SplitCommandLine cuts a parameter string into arguments: a table pairs each input
 * with the exact list expected, and one loop compares them. The inputs hold parameters alone, with
 * no program name in front.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/command_line.h"

namespace halvex {
namespace {

struct SplitCase {
    const char16_t* parameters;
    std::vector<WString> arguments;
};

TEST(SplitCommandLine, WindowsRules) {
    // Backslashes count only before a quote: four give two and the quote opens, three give one and
    // a literal quote. In a"b"" c d the doubled quote yields one quote and leaves the quoting
    // open, hence the single argument ab" c d.
    const std::vector<SplitCase> cases = {
        {u"", {}},
        {u" \t ", {}},
        {u"a b\tc", {u"a", u"b", u"c"}},
        {u"  lead  trail  ", {u"lead", u"trail"}},
        // The classic cases of the Microsoft C runtime.
        {uR"("a b c" d e)", {u"a b c", u"d", u"e"}},
        {uR"("ab\"c" "\\" d)", {uR"(ab"c)", uR"(\)", u"d"}},
        {uR"(a\\\b d"e f"g h)", {uR"(a\\\b)", u"de fg", u"h"}},
        {uR"(a\\\"b c d)", {uR"(a\"b)", u"c", u"d"}},
        {uR"(a\\\\"b c" d e)", {uR"(a\\b c)", u"d", u"e"}},
        {uR"(a"b"" c d)", {uR"(ab" c d)"}},
        // Empty quoted arguments, an unclosed quote, a trailing backslash.
        {uR"(a "" b)", {u"a", u"", u"b"}},
        {uR"("")", {u""}},
        {uR"("open end)", {u"open end"}},
        {uR"(C:\dir\ next)", {uR"(C:\dir\)", u"next"}},
        {uR"("C:\Program Files\\" x)", {uR"(C:\Program Files\)", u"x"}},
        {uR"("C:\Program Files\" x)", {uR"(C:\Program Files" x)"}},
        // Nothing else has a meaning.
        {uR"(a;b $(id) `id` 'x y' |&<>^% *)",
         {u"a;b", u"$(id)", u"`id`", u"'x", u"y'", u"|&<>^%", u"*"}},
        {u"\"\u6587\u4ef6 \u540d\" \u00e9", {u"\u6587\u4ef6 \u540d", u"\u00e9"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(c.arguments, SplitCommandLine(c.parameters)) << Utf16ToUtf8(c.parameters);
}

}  // namespace
}  // namespace halvex
