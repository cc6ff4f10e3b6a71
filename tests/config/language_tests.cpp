#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "config/language.h"
#include "config/show_error.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

WString WindowsPath(const fs::path& path) { return FromPosixPath(path.string()); }

TEST(CLanguage, LoadNeedsTheRootLanguage) {
    test::TempDir dir;
    const struct {
        const char* xml;
        bool loads;
    } cases[] = {
        {"<language><zh_CN/></language>", true},
        {"<Language><zh_CN/></Language>", false},
        {"<p:language xmlns:p=\"urn:p\"/>", false},
        {"<texts><zh_CN/></texts>", false},
        {"<language><zh_CN></language>", false},
    };
    for (const auto& c : cases) {
        test::WriteFile(dir.path() / "language.xml", c.xml);
        EXPECT_EQ(c.loads, CLanguage::Load(WindowsPath(dir.path() / "language.xml")) != nullptr) << c.xml;
    }
    EXPECT_EQ(nullptr, CLanguage::Load(WindowsPath(dir.path() / "missing.xml")));
}

TEST(CLanguage, TextsOfTheSelectedSection) {
    test::TempDir dir;
    test::WriteFile(dir.path() / "language.xml",
                    "<language>\n"
                    "  <en><title>English</title></en>\n"
                    "  <zh_CN>\n"
                    "    <start>\n    Start\n</start>\n"
                    "    <title>\xE8\x87\xAA\xE5\x8A\xA8</title><title>second</title>\n"
                    "    <ok/>\n"
                    "  </zh_CN>\n"
                    "  <zh_CN><cancel>later section</cancel></zh_CN>\n"
                    "</language>");
    auto language = CLanguage::Load(WindowsPath(dir.path() / "language.xml"));
    ASSERT_NE(nullptr, language);
    EXPECT_EQ(u"", language->GetText(u"title"));  // no section yet
    EXPECT_FALSE(language->SelectSection(u"fr"));
    EXPECT_FALSE(language->SelectSection(u"zh_cn"));
    EXPECT_EQ(u"", language->GetText(u"title"));

    ASSERT_TRUE(language->SelectSection(u"zh_CN"));
    const struct {
        const char16_t* key;
        const char16_t* text;
    } cases[] = {
        {u"start", u"\n    Start\n"},
        {u"title", u"\u81EA\u52A8"},  // the first of two entries
        {u"ok", u""},
        {u"cancel", u""},  // only in the second section of that name
        {u"Title", u""},
        {u"missing", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, language->GetText(c.key)) << Utf16ToUtf8(c.key);
}

// Runs in the folder given, as the program reads "language.xml" from its current folder.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCurrentFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

// The table is one per process and is never destroyed, so the whole start-up story is
// one test: failures leave no table, a missing section leaves the table without one.
TEST(LoadLanguageTexts, StartUpOrderAndItsKeyedErrors) {
    test::TempDir dir;
    ScopedCurrentFolder folder(dir.path());
    std::vector<WString> shown;
    SetShowErrorHandler([&shown](WStringView key) { shown.emplace_back(key); });

    // No file.
    EXPECT_FALSE(LoadLanguageTexts(u"zh_CN"));
    EXPECT_EQ((std::vector<WString>{u"errormsg2"}), shown);
    EXPECT_EQ(nullptr, CLanguage::Instance());

    // The root written <Language>.
    shown.clear();
    test::WriteFile(dir.path() / "language.xml", "<Language><zh_CN><title>T</title></zh_CN></Language>");
    EXPECT_FALSE(LoadLanguageTexts(u"zh_CN"));
    EXPECT_EQ((std::vector<WString>{u"errormsg2"}), shown);
    EXPECT_EQ(nullptr, CLanguage::Instance());

    // A file with zh_CN only, started with "en": the table stays, without a section.
    shown.clear();
    test::WriteFile(dir.path() / "language.xml", "<language><zh_CN><title>T</title></zh_CN></language>");
    EXPECT_FALSE(LoadLanguageTexts(u"en"));
    EXPECT_EQ((std::vector<WString>{u"errormsg3"}), shown);
    CLanguage* texts = CLanguage::Instance();
    ASSERT_NE(nullptr, texts);
    EXPECT_EQ(u"", texts->GetText(u"title"));
    EXPECT_EQ(u"", texts->GetText(u"error"));

    // Create returns the table it has, whatever the name; the file is not read again.
    fs::remove(dir.path() / "language.xml");
    EXPECT_EQ(texts, CLanguage::Create(u"other.xml"));
    shown.clear();
    EXPECT_TRUE(LoadLanguageTexts(u"zh_CN"));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(u"T", CLanguage::Instance()->GetText(u"title"));
    SetShowErrorHandler(nullptr);
}

}  // namespace
}  // namespace halvex
