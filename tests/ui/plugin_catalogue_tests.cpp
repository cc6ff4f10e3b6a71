// Loading "action.xml": which plug-ins are listed, in which list and order, what each
// row is given, and the failures that show "errormsg1" and list nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/registry_records.h"
#include "config/show_error.h"
#include "platform/signed_data.h"
#include "tests/support/install_test_support.h"
#include "tests/ui/plugin_row_test_support.h"
#include "ui/plugin_catalogue.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// One entry element; an empty field is left out.
struct E {
    std::string key;
    std::string install;
    std::string update = "";
    std::string type = "";
};

std::string EntryXml(const E& e) {
    std::string xml = "<activex><abbreviations>" + e.key + "</abbreviations><name>" + e.key + " name</name>" +
                      "<description>about " + e.key + "</description><version>2.0</version>";
    if (!e.install.empty()) xml += "<install>" + e.install + "</install>";
    if (!e.update.empty()) xml += "<update>" + e.update + "</update>";
    if (!e.type.empty()) xml += "<type>" + e.type + "</type>";
    return xml + "</activex>\n";
}

std::string CatalogueXml(const std::vector<E>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language>\n<en_><activexs/></en_>\n<zh_CN>\n"
                      "<activexs>\n<!-- plug-ins -->\n";
    for (const E& e : entries) xml += EntryXml(e);
    return xml + "</activexs>\n</zh_CN>\n</language>\n";
}

std::vector<std::string> Keys(const RowList& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(Utf16ToUtf8(row->abbreviation));
    return keys;
}

class Catalogue : public test::UiTest {
protected:
    Catalogue() : file_(settings_.root().path() / "action.xml") {
        launch_.offline = true;
        launch_.downloadBase = FromPosixPath((settings_.root().path() / "packages").string()) + u"\\";
        launch_.workDir = FromPosixPath((settings_.root().path() / "work").string());
        launch_.language = u"zh_CN";
        fs::create_directories(settings_.root().path() / "work");
    }

    void SetUp() override {
        ASSERT_TRUE(owner_.Open());
        SetShowErrorHandler([this](WStringView key) { errors_.emplace_back(key); });
    }
    void TearDown() override {
        SetShowErrorHandler(nullptr);
        mustRows_.clear();
        selectRows_.clear();
        CRegistry::Destroy();
    }

    // The plug-in key with a setup path and these plug-ins recorded as installed.
    void RecordInstalled(const std::vector<std::pair<std::u16string, std::u16string>>& plugins) {
        CRegistry* registry = CRegistry::Instance();
        ASSERT_TRUE(registry->CreateKey());
        ASSERT_TRUE(registry->WriteSetupPath(u"C:\\Apps\\RUDorezod"));
        for (const auto& [key, version] : plugins) ASSERT_TRUE(registry->WriteVersion(key, version));
        CRegistry::Destroy();  // the catalogue finds the key as at a new start
    }

    void Load(const std::string& xml) {
        test::WriteFile(file_, xml);
        LoadCatalogue(FromPosixPath(file_.string()), launch_.language, &owner_, launch_, hasSetupKey_, setupPath_,
                      mustRows_, selectRows_);
    }

    fs::path file_;
    LaunchParams launch_;
    test::OwnerWindow owner_;
    bool hasSetupKey_ = true;
    WString setupPath_ = u"unchanged";
    RowList mustRows_;
    RowList selectRows_;
    std::vector<WString> errors_;
};

TEST_F(Catalogue, EntriesAreFilteredAndSortedIntoTheTwoLists) {
    using Keys_ = std::vector<std::string>;
    struct Case {
        const char* what;
        std::vector<E> entries;
        std::string excludeList;
        std::vector<std::u16string> installed;  // recorded with version 2.0
        Keys_ must, select;
    };
    const std::vector<Case> cases{
        {"keyword anywhere in the exclude list, also inside a longer word",
         {{"conf", "1"}, {"Conf", "1"}, {"office", "2"}, {"quillo", "2"}},
         "officeOcx|myvideoconference",
         {},
         {"Conf"},
         {"quillo"}},
        {"empty exclude list", {{"conf", "1"}, {"Conf", "1"}, {"office", "2"}}, "", {}, {"conf", "Conf"}, {"office"}},
        {"keys without keyword are never excluded", {{"dog", "1"}, {"wizard", "2"}}, "dog,wizard", {}, {"dog"}, {}},
        {"install 0 hides an installed plug-in", {{"erweima", "0", "1"}, {"RootCert", "0", "1", "2"}}, "",
         {u"erweima", u"RootCert"}, {}, {}},
        {"installed, update 0, type other than 2", {{"office", "1", "0", "1"}}, "", {u"office"}, {}, {}},
        {"installed, update 0, type 2: first of the compulsory ones",
         {{"dog", "1", "1"}, {"office", "1", "0", "2"}}, "", {u"office", u"dog"}, {"office", "dog"}, {}},
        {"two type 2 entries come first in reverse order",
         {{"c", "1"}, {"a", "2", "", "2"}, {"s", "2"}, {"b", "", "", "2"}, {"d", "1"}},
         "",
         {},
         {"b", "a", "c", "d"},
         {"s"}},
        {"installed plug-ins follow update, others install",
         {{"u1", "2", "1"}, {"u2", "1", "2"}, {"i1", "1", "2"}, {"i2", "2", "1"}},
         "",
         {u"u1", u"u2"},
         {"u1", "i1"},
         {"u2", "i2"}},
        {"install that is not a number counts as 0; a leading number counts",
         {{"x", "abc"}, {"y", " 2x"}, {"z", "+1"}}, "", {}, {"z"}, {"y"}},
        {"missing install, not installed; missing update, installed: not listed",
         {{"m", ""}, {"n", "1"}}, "", {u"n"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::IsolatedSettings isolated;  // a fresh registry for each case
        std::vector<std::pair<std::u16string, std::u16string>> installed;
        for (const auto& key : c.installed) installed.emplace_back(key, u"2.0");
        if (!installed.empty()) RecordInstalled(installed);
        launch_.excludeList = Utf8ToUtf16(c.excludeList);
        mustRows_.clear();
        selectRows_.clear();
        Load(CatalogueXml(c.entries));
        EXPECT_TRUE(errors_.empty());
        EXPECT_EQ(c.must, Keys(mustRows_));
        EXPECT_EQ(c.select, Keys(selectRows_));
        CRegistry::Destroy();
    }
}

TEST_F(Catalogue, RowsGetTheEntryAndTheirWindow) {
    Load("<language><zh_CN><activexs>"
         "<x><abbreviations>office</abbreviations><name>first</name><name>second</name>"
         "<description> Edits  files </description><version> 3.1 </version>"
         "<install>2</install><install>1</install><update>1</update><type>7</type><other>9</other></x>"
         "</activexs></zh_CN></language>");
    EXPECT_FALSE(hasSetupKey_);
    EXPECT_EQ(u"unchanged", setupPath_);
    ASSERT_TRUE(mustRows_.empty());
    ASSERT_EQ(1u, selectRows_.size());
    const CActivexDlg& row = *selectRows_[0];
    // Only the first element of a name counts; texts are taken untrimmed.
    EXPECT_EQ(u"first", row.name);
    EXPECT_EQ(u" Edits  files ", row.description);
    EXPECT_EQ(u" 3.1 ", row.version);
    EXPECT_EQ(2, row.install);
    EXPECT_EQ(1, row.update);
    EXPECT_EQ(7, row.type);
    EXPECT_EQ(0u, row.installed);
    EXPECT_EQ(1u, row.offline);
    EXPECT_EQ(u"zh_CN", row.language);
    // Without the plug-in key the row gets no paths yet.
    EXPECT_EQ(nullptr, row.engine);
    EXPECT_EQ(u"", row.appDir);
    // A hidden child window of the main window, on white.
    ASSERT_NE(nullptr, row.m_hWnd);
    EXPECT_EQ(owner_.m_hWnd, row.GetParent()->m_hWnd);
    EXPECT_FALSE(row.IsWindowVisible());
    EXPECT_EQ(RGB(255, 255, 255), row.m_clrBk);
    EXPECT_EQ(u"first", row.m_chkSelect.GetWindowText());
}

TEST_F(Catalogue, KnownInstallRootGivesEveryRowItsPaths) {
    RecordInstalled({{u"office", u"1.0"}});
    // The offline package folder has a package of one file for "dog".
    test::PackageBuilder(settings_.root().path() / "packages" / "dog", settings_.root().path() / "staging", nullptr)
        .Add({.relative = "dog.txt", .content = "woof", .action = "action="})
        .Write();
    Load(CatalogueXml({{"office", "2", "2"}, {"dog", "1"}}));
    EXPECT_TRUE(hasSetupKey_);
    EXPECT_EQ(u"C:\\Apps\\RUDorezod", setupPath_);
    ASSERT_EQ(1u, mustRows_.size());
    ASSERT_EQ(1u, selectRows_.size());
    const CActivexDlg& office = *selectRows_[0];
    const CActivexDlg& dog = *mustRows_[0];
    EXPECT_EQ(1u, office.installed);
    EXPECT_EQ(0u, dog.installed);
    EXPECT_EQ(u"C:\\Apps\\RUDorezod\\office", office.appDir);
    EXPECT_EQ(u"C:\\Apps\\RUDorezod\\dog", dog.appDir);
    EXPECT_EQ(launch_.downloadBase + u"dog", dog.downloadRoot);
    EXPECT_EQ(launch_.workDir, dog.workDir);
    // Its engine found the package's manifest there.
    ASSERT_NE(nullptr, dog.engine);
    EXPECT_EQ(1, dog.TaskCount());
    EXPECT_EQ(0u, dog.unavailable);

    // A key without "setup_path" is still a known key; the path stays as it was.
    mustRows_.clear();
    selectRows_.clear();
    CRegistry::Destroy();
    test::IsolatedSettings fresh;
    ASSERT_TRUE(CRegistry::Instance()->CreateKey());
    CRegistry::Destroy();
    setupPath_ = u"unchanged";
    Load(CatalogueXml({{"dog", "1"}}));
    EXPECT_TRUE(hasSetupKey_);
    EXPECT_EQ(u"unchanged", setupPath_);
    ASSERT_EQ(1u, mustRows_.size());
    EXPECT_EQ(u"unchanged\\dog", mustRows_[0]->appDir);
}

TEST_F(Catalogue, UnreadableCatalogueShowsErrormsg1AndListsNothing) {
    const std::string entry = EntryXml({"dog", "1"});
    struct Case {
        const char* what;
        std::string xml;  // empty: no file
    } cases[] = {
        {"no file", ""},
        {"not well-formed", "<language><zh_CN><activexs>" + entry + "</zh_CN></language>"},
        {"wrong root", "<languages><zh_CN><activexs>" + entry + "</activexs></zh_CN></languages>"},
        {"no section for the language", "<language><en_><activexs>" + entry + "</activexs></en_></language>"},
        {"section name differs in case", "<language><zh_cn><activexs>" + entry + "</activexs></zh_cn></language>"},
        {"no activexs", "<language><zh_CN><activex>" + entry + "</activex></zh_CN></language>"},
    };
    for (const Case& c : cases) {
        errors_.clear();
        fs::remove(file_);
        if (c.xml.empty()) {
            LoadCatalogue(FromPosixPath(file_.string()), launch_.language, &owner_, launch_, hasSetupKey_,
                          setupPath_, mustRows_, selectRows_);
        } else {
            Load(c.xml);
        }
        EXPECT_EQ(std::vector<WString>{u"errormsg1"}, errors_) << c.what;
        EXPECT_TRUE(mustRows_.empty()) << c.what;
        EXPECT_TRUE(selectRows_.empty()) << c.what;
    }
    // The bare name is read from the current folder.
    errors_.clear();
    test::WriteFile(file_, CatalogueXml({{"dog", "1"}}));
    const fs::path before = fs::current_path();
    fs::current_path(settings_.root().path());
    LoadCatalogue(kCatalogueFileName, u"zh_CN", &owner_, launch_, hasSetupKey_, setupPath_, mustRows_, selectRows_);
    fs::current_path(before);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(std::vector<std::string>{"dog"}, Keys(mustRows_));
}

// Where signed data is required, a catalogue without a trusted signature beside it is
// one that cannot be read.
TEST_F(Catalogue, WhereSignaturesAreRequiredOnlyATrustedCatalogueIsRead) {
    // Settings whose registry can keep certificates, for the signer's on Windows.
    const test::IsolatedSettings signing(test::MachineKeys::Cryptography);
    const fs::path root = signing.root().path();
    const test::ScopedTrustedSigner trusted(root, "publisher");
    const test::TestSigner publisher(root / "keys", root / "trusted-keys", "publisher");
    const test::TestSigner stranger(root / "stranger-keys", root / "stranger-keys", "stranger");
    test::RequireSignedData(root / "trusted-keys");
    const fs::path signature = file_.string() + Utf16ToUtf8(kSignatureSuffix);
    const struct Case {
        const char* what;
        std::function<void()> sign;
        bool read;
    } cases[] = {
        {"signed by a trusted key", [&] { publisher.SignData(file_); }, true},
        {"unsigned", [] {}, false},
        {"signed by an unknown key", [&] { stranger.SignData(file_); }, false},
        {"changed after signing",
         [&] {
             publisher.SignData(file_);
             test::WriteFile(file_, test::ReadFile(file_) + "\n");
         },
         false},
        {"empty signature", [&] { test::WriteFile(signature, ""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors_.clear();
        mustRows_.clear();
        fs::remove(signature);
        test::WriteFile(file_, CatalogueXml({{"dog", "1"}}));
        c.sign();
        LoadCatalogue(FromPosixPath(file_.string()), launch_.language, &owner_, launch_, hasSetupKey_, setupPath_,
                      mustRows_, selectRows_);
        EXPECT_EQ(c.read ? std::vector<WString>{} : std::vector<WString>{u"errormsg1"}, errors_);
        EXPECT_EQ(c.read ? std::vector<std::string>{"dog"} : std::vector<std::string>{}, Keys(mustRows_));
    }
}

}  // namespace
}  // namespace halvex
