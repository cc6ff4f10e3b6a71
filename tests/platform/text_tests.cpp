#include <gtest/gtest.h>

#include "platform/text.h"

namespace halvex {
namespace {

TEST(Format, DirectivesAsTheCRuntimeWritesThem) {
    struct Case {
        WString expected;
        WString actual;
    };
    const Case cases[] = {
        {u"file(a.dll) copy success", Format(260, u"file(%s) copy success", u"a.dll")},
        {u"errorID = -7", Format(260, u"errorID = %ld", -7L)},
        {u"-2147483648", Format(260, u"%d", static_cast<int>(INT32_MIN))},
        {u"4294967295", Format(260, u"%u", 0xFFFFFFFFu)},
        {u"[abcd]", Format(260, u"[%x]", 43981u)},
        {u"ABCD", Format(260, u"%X", 43981u)},
        {u"0", Format(260, u"%x", 0u)},
        {u"007|  7|7  ", Format(260, u"%03d|%3d|%-3d", 7, 7, 7)},
        {u"100%", Format(260, u"100%%")},
        {u"a  b", Format(260, u"a%3s", u"b")},
        {u"[]:[1a2c] --- ", Format(260, u"[%s]:[%x] --- ", u"", 6700u)},
        // A directive without its argument, or with one of the wrong kind, writes nothing.
        {u"x=", Format(260, u"x=%s")},
        {u"n=", Format(260, u"n=%d", u"text")},
        {u"\u6587\u4EF6\uFF08a\uFF09", Format(260, u"\u6587\u4EF6\uFF08%s\uFF09", u"a")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(Format, CutsToTheBufferWithoutSplittingASurrogatePair) {
    EXPECT_EQ(u"abcd", Format(5, u"%s", u"abcdefgh"));
    EXPECT_EQ(u"", Format(1, u"%s", u"abc"));
    EXPECT_EQ(u"", Format(0, u"abc"));
    // U+1F600 is two units; a cut between them drops both.
    EXPECT_EQ(u"ab", Format(4, u"ab%s", u"\U0001F600"));
    EXPECT_EQ(u"ab\U0001F600", Format(5, u"ab%s", u"\U0001F600"));
    WString longText(5000, u'x');
    EXPECT_EQ(1023u, Format(1024, u"[%s]", longText).size());
}

TEST(TextHelpers, ReplaceAllUpperCaseAndFind) {
    WString s = u"@appdir@\\bin\\@appdir@";
    EXPECT_EQ(2u, ReplaceAll(s, u"@appdir@", u"D:\\Apps"));
    EXPECT_EQ(u"D:\\Apps\\bin\\D:\\Apps", s);
    WString overlapping = u"aaaa";
    EXPECT_EQ(2u, ReplaceAll(overlapping, u"aa", u"a"));
    EXPECT_EQ(u"aa", overlapping);
    WString unchanged = u"abc";
    EXPECT_EQ(0u, ReplaceAll(unchanged, u"", u"x"));
    EXPECT_EQ(u"abc", unchanged);

    EXPECT_EQ(u"C:\\WINDOWS\\\u00E9", ToUpperAscii(u"c:\\Windows\\\u00E9"));
    EXPECT_TRUE(Contains(u"x\\OfflineSetup.exe", u"OfflineSetup.exe"));
    EXPECT_FALSE(Contains(u"offlinesetup.exe", u"OfflineSetup.exe"));
}

TEST(Conversions, Utf8AndUtf16BothWays) {
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 U+1F600
    const WString utf16 = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(utf16, Utf8ToUtf16(utf8));
    EXPECT_EQ(utf8, Utf16ToUtf8(utf16));
    // Invalid bytes, overlong forms and encoded surrogates become U+FFFD; a lone
    // surrogate in UTF-16 too.
    EXPECT_EQ(u"a\uFFFDb", Utf8ToUtf16("a\xFF" "b"));
    EXPECT_EQ(u"\uFFFD\uFFFD", Utf8ToUtf16("\xC0\xAF"));
    EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", Utf8ToUtf16("\xED\xA0\x80"));
    EXPECT_EQ(u"x\uFFFD\uFFFD", Utf8ToUtf16("x\xE4\xB8"));
    EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(WString(1, char16_t(0xD800))));
}

TEST(Conversions, CodePage936) {
    EXPECT_EQ(u"\u4E2D\u6587 ok", Cp936ToUtf16("\xD6\xD0\xCE\xC4 ok"));
    // 0x80 is the euro sign in code page 936; 0xFF is no character and becomes U+FFFD,
    // and the rest still converts.
    EXPECT_EQ(u"\u20AC", Cp936ToUtf16("\x80"));
    EXPECT_EQ(u"a\uFFFDb", Cp936ToUtf16("a\xFF" "b"));
    // A lead byte cut off at the end.
    EXPECT_EQ(u"a\uFFFD", Cp936ToUtf16("a\xD6"));
    std::string out;
    ASSERT_TRUE(Utf16ToCp936(u"\u4E2D\u6587=1", out));
    EXPECT_EQ("\xD6\xD0\xCE\xC4=1", out);
    EXPECT_FALSE(Utf16ToCp936(u"\U0001F600", out));
}

}  // namespace
}  // namespace halvex
