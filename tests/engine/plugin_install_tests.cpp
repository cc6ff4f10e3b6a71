// The plug-in row's state: versions and manifest deciding needsUpdate, mandatory and
// unavailable; the download root; the button label and check-box state.
#include <optional>

#include "config/language.h"
#include "config/registry_records.h"
#include "engine/plugin_install.h"
#include "tests/support/install_test_support.h"
#include "tests/support/test_http_server.h"

namespace halvex {
namespace {

using test::ReadFile;
using test::RecordingProgress;
using test::WriteFile;
namespace fs = std::filesystem;

// What Publish leaves behind for a key: Current puts "v2" in both the package and the installed
// copy, Outdated installs "v1" under a "v2" package, and FetchFails writes neither, so the server
// has nothing to hand out.
enum class Manifest { Current, Outdated, FetchFails };

class RowTest : public ::testing::Test {
protected:
    // The initialisers read root_, which itself comes from settings_, so the members have to stay
    // declared in this order.
    RowTest()
        : root_(settings_.root().path()),
          apps_(test::InstallFolder(root_, "Apps")),
          work_(test::InstallFolder(root_, "work")) {}

    void SetUp() override {
        LogOpen(WindowsPathOf(root_ / "halvexupdate.log"));
        fs::create_directories(root_ / "server");
        server_.server().set_mount_point("/plugins", (root_ / "server").string());
        // The same folder is mounted twice, so a package in server/quillo answers at both
        // /plugins/quillo and /autoinstall/quillo; the download root test depends on that.
        server_.server().set_mount_point("/autoinstall", (root_ / "server").string());
        server_.Start();
        ASSERT_TRUE(CRegistry::Instance()->CreateKey());
    }

    // Runs while settings_ still exists. Both objects are process-wide, so language texts loaded
    // by one test would otherwise show up in the labels of the next.
    void TearDown() override {
        CRegistry::Destroy();
        CLanguage::Destroy();
    }

    // A package of one file f.txt ("v2"); the installed copy current, outdated, or no
    // package at all.
    void Publish(const std::string& key, Manifest manifest) {
        if (manifest == Manifest::FetchFails) return;
        test::PackageBuilder(root_ / "server" / key, root_ / "staging" / key, nullptr)
            .Add({.relative = "f.txt", .content = "v2", .action = "action="})
            .Write();
        // The installed copy is written even for rows that are passed as not installed. Whether a
        // row counts as installed comes from the flag given to SetInfo, not from this file.
        WriteFile(FileSystemPath(apps_ + u"\\" + Utf8ToUtf16(key)) / "f.txt", manifest == Manifest::Current ? "v2" : "v1");
    }

    WString Base() const { return Utf8ToUtf16(server_.Url("/plugins")); }

    test::IsolatedSettings settings_;
    fs::path root_;
    WString apps_;  // see test::InstallFolder
    WString work_;
    test::TestHttpServer server_;
};

TEST_F(RowTest, VersionsManifestAndCatalogueDecideTheRow) {
    struct Case {
        const char* what;
        bool installed;
        // With nullopt no version is written, which is the state of a plug-in that is on disk but
        // was never recorded.
        std::optional<const char16_t*> recorded;
        int install, update;
        Manifest manifest;
        uint32_t needsUpdate, mandatory, unavailable;
        const char* label;
    };
    // The catalogue version is "2.0" throughout. For an installed row that needs an update, the
    // update value decides mandatory: recorded "1.0" with update 1 gives 1, with update 2 gives 0.
    // For a row not installed the install value decides and update is ignored, so install 2 with
    // update 1 stays 0. A manifest that cannot be fetched holds needsUpdate at 0 even though "1.0"
    // differs from "2.0".
    const std::vector<Case> cases{
        {"installed and current", true, u"2.0", 2, 2, Manifest::Current, 0, 1, 0, "重装"},
        {"version differs, update 1", true, u"1.0", 2, 1, Manifest::Current, 1, 1, 0, "更新"},
        {"version differs, update 2", true, u"1.0", 2, 2, Manifest::Current, 1, 0, 0, "更新"},
        {"same version, outdated file", true, u"2.0", 2, 2, Manifest::Outdated, 1, 0, 0, "更新"},
        {"same version, outdated file, update 1", true, u"2.0", 2, 1, Manifest::Outdated, 1, 1, 0, "更新"},
        {"version not recorded", true, std::nullopt, 2, 2, Manifest::Current, 1, 0, 0, "更新"},
        {"not installed, install 2", false, std::nullopt, 2, 1, Manifest::Current, 0, 0, 0, "安装"},
        {"not installed, install 1", false, std::nullopt, 1, 2, Manifest::Current, 0, 1, 0, "安装"},
        {"manifest not fetched, version differs", true, u"1.0", 2, 2, Manifest::FetchFails, 0, 1, 1, "重装"},
        {"manifest not fetched, not installed", false, std::nullopt, 2, 2, Manifest::FetchFails, 0, 0, 1, "安装"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A key of its own for each case keeps the recorded version and installed file of an
        // earlier case out of the next one.
        const std::string key = "p" + std::to_string(n++);
        Publish(key, c.manifest);
        if (c.recorded) {
            ASSERT_TRUE(CRegistry::Instance()->WriteVersion(Utf8ToUtf16(key), *c.recorded));
        }
        CActivexRowState row;
        row.SetLanguage(u"zh_CN");
        row.SetInfo(false, Utf8ToUtf16(key), u"Name", u"Text", u"2.0", c.install, c.update, 0, c.installed);
        // The manifest is looked up and the row judged by the end of SetPaths, so the package, the
        // recorded version and SetInfo all have to come before it.
        row.SetPaths(Base(), work_, apps_, u"");
        EXPECT_EQ(c.needsUpdate, row.needsUpdate) << c.what;
        EXPECT_EQ(c.mandatory, row.mandatory) << c.what;
        EXPECT_EQ(c.unavailable, row.unavailable) << c.what;
        const RowAppearance look = row.InitialAppearance();
        EXPECT_EQ(c.label, Utf16ToUtf8(look.label)) << c.what;
        // A mandatory row is ticked and locked, and an optional one is unticked and free to
        // change. The button stays enabled even in the cases where unavailable is 1.
        EXPECT_EQ(c.mandatory == 1, look.checkBoxTicked) << c.what;
        EXPECT_EQ(c.mandatory == 0, look.checkBoxEnabled) << c.what;
        EXPECT_TRUE(look.checkBoxBoxDrawn) << c.what;
        EXPECT_TRUE(look.installButtonEnabled) << c.what;
        EXPECT_EQ(apps_ + u"\\" + Utf8ToUtf16(key), row.appDir) << c.what;
        // Tasks count the files that differ from the manifest: "v1" against "v2" gives 1, while an
        // equal file or an absent manifest gives 0.
        EXPECT_EQ(c.manifest == Manifest::Outdated ? 1 : 0, row.TaskCount()) << c.what;
    }
}

TEST_F(RowTest, DownloadRootOfTheRow) {
    struct Case {
        const char* what;
        const char* key;
        bool offline;
        std::string base;
        std::string root;
    };
    const std::string server = server_.Url("");
    // For "quillo" online, what follows "autoinstall" in the base is dropped before the key is
    // added, so /autoinstall/web/plugins becomes /autoinstall/quillo. The offline base is not cut,
    // and since it already ends in a backslash the key follows it directly.
    const std::vector<Case> cases{
        {"online", "office", false, server + "/plugins", server + "/plugins/office"},
        {"quillo cut after autoinstall", "quillo", false, server + "/autoinstall/web/plugins",
         server + "/autoinstall/quillo"},
        {"quillo without autoinstall", "quillo", false, server + "/plugins", server + "/plugins/quillo"},
        {"other key keeps autoinstall path", "office", false, server + "/autoinstall/web", server + "/autoinstall/web/office"},
        {"quillo offline", "quillo", true, "C:\\offline\\autoinstall\\x\\", "C:\\offline\\autoinstall\\x\\quillo"},
    };
    // Only "quillo" is published. The "office" rows find no manifest, yet they still get an
    // engine, which the loop relies on to compare the two roots.
    Publish("quillo", Manifest::Outdated);
    for (const Case& c : cases) {
        CActivexRowState row;
        row.SetInfo(c.offline, Utf8ToUtf16(c.key), u"n", u"", u"1", 2, 2, 0, false);
        row.SetPaths(Utf8ToUtf16(c.base), work_, apps_, u"");
        EXPECT_EQ(c.root, Utf16ToUtf8(row.downloadRoot)) << c.what;
        ASSERT_NE(nullptr, row.engine) << c.what;
        EXPECT_EQ(row.downloadRoot, row.engine->downloadRoot) << c.what;
    }
    // The cut root is where the manifest is found.
    CActivexRowState row;
    row.SetInfo(false, u"quillo", u"n", u"", u"1", 2, 2, 0, false);
    // No folder any/thing exists on the server, so an available row with one task shows that the
    // request went to /autoinstall/quillo.
    row.SetPaths(Utf8ToUtf16(server + "/autoinstall/any/thing"), work_, apps_, u"");
    EXPECT_EQ(0u, row.unavailable);
    EXPECT_EQ(1, row.TaskCount());
}

TEST_F(RowTest, RowNeedingAdministratorRightsWithoutThem) {
#ifdef _WIN32
    GTEST_SKIP() << "the machine's registry is made unwritable through a setting of the Linux form; "
                    "under Wine HKEY_LOCAL_MACHINE always opens for writing";
#endif
    // A regular file stands where the path needs a folder, so machine.db below it cannot be
    // created by any user, root included.
    WriteFile(root_ / "not-a-folder", "");
    test::ScopedEnv machine("HALVEX_MACHINE_REGISTRY", (root_ / "not-a-folder" / "machine.db").string());
    ASSERT_FALSE(HasAdminRights());
    // The instance made in SetUp dates from before the environment changed, so it is dropped and a
    // new one is made under the new setting.
    CRegistry::Destroy();
    ASSERT_TRUE(CRegistry::Instance()->CreateKey());

    Publish("dog", Manifest::Outdated);
    CActivexRowState row;
    // The last number, 1 here and 0 in the second row below, marks the plug-in as needing
    // administrator rights. Install 1 would otherwise make this row mandatory and ticked, as in
    // the table test.
    row.SetInfo(false, u"dog", u"Dog", u"", u"1", 1, 1, 1, false);
    row.SetPaths(Base(), work_, apps_, u"");
    EXPECT_EQ(1u, row.unavailable);
    EXPECT_EQ(nullptr, row.engine);
    EXPECT_EQ(0, row.TaskCount());
    const RowAppearance look = row.InitialAppearance();
    EXPECT_FALSE(look.checkBoxEnabled);
    EXPECT_TRUE(look.checkBoxBoxDrawn);
    EXPECT_FALSE(look.checkBoxTicked);
    EXPECT_FALSE(look.installButtonEnabled);
    EXPECT_EQ("未安装", Utf16ToUtf8(look.label));

    // Without an engine the install fails silently after naming the plug-in.
    RecordingProgress progress;
    EXPECT_FALSE(row.InstallPlugin(&progress));
    EXPECT_FALSE(row.ReinstallPlugin(&progress));
    // One message from each of the two calls and nothing after it, so the caller learns of the
    // failure from the return value alone.
    EXPECT_EQ((std::vector<UINT>{WM_PROGRESS_PLUGIN, WM_PROGRESS_PLUGIN}), progress.messages);
    for (const std::string& line : test::LogMessages(root_ / "halvexupdate.log"))
        EXPECT_EQ(std::string::npos, line.find("activex")) << line;

    // A row of another type is prepared as usual.
    CActivexRowState other;
    other.SetInfo(false, u"dog", u"Dog", u"", u"1", 2, 2, 0, false);
    other.SetPaths(Base(), work_, apps_, u"");
    EXPECT_EQ(0u, other.unavailable);
    EXPECT_EQ(1, other.TaskCount());
}

TEST_F(RowTest, LabelsFromTheLanguageTexts) {
    Publish("quillo", Manifest::Current);
    Publish("office", Manifest::Current);
    auto row = [&](const char16_t* key, bool installed, const char16_t* catalogue) {
        auto r = std::make_unique<CActivexRowState>();
        r->SetInfo(false, key, u"n", u"", catalogue, 2, 2, 0, installed);
        r->SetPaths(Base(), work_, apps_, u"");
        return r;
    };
    // Recorded "1" against catalogue "2" makes "quillo" need an update. "office" has no recorded
    // version, which makes it need one too once it is installed.
    ASSERT_TRUE(CRegistry::Instance()->WriteVersion(u"quillo", u"1"));
    // Without language texts the defaults, and an installed "quillo" keeps its label.
    EXPECT_EQ("更新", Utf16ToUtf8(row(u"quillo", true, u"2")->InitialAppearance().label));

    WriteFile(settings_.driveC() / "language.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language><zh_CN><install>Install</install>"
              "<update>Update</update><installed>Installed</installed></zh_CN></language>\n");
    ASSERT_NE(nullptr, CLanguage::Create(WindowsPathOf(settings_.driveC() / "language.xml")));
    // The texts are looked up in the selected section, so this has to succeed before the rows
    // below are made.
    ASSERT_TRUE(CLanguage::Instance()->SelectSection(u"zh_CN"));
    EXPECT_EQ(u"Install", row(u"office", false, u"2")->InitialAppearance().label);
    EXPECT_EQ(u"Update", row(u"office", true, u"2")->InitialAppearance().label);
    // An installed "quillo" shows the text of "installed" even when it needs an update.
    EXPECT_EQ(u"Installed", row(u"quillo", true, u"2")->InitialAppearance().label);
    EXPECT_EQ(u"Install", row(u"quillo", false, u"2")->InitialAppearance().label);
}

TEST_F(RowTest, AppliesTheInitialAppearanceToTheControls) {
    class Controls : public PluginRowControls {
    public:
        // Each override appends a word to calls, so one string comparison checks the values, their
        // order and that no call is made twice.
        void SetInstallButtonEnabled(bool enabled) override { calls += enabled ? "button+ " : "button- "; }
        void SetInstallButtonText(WStringView text) override { calls += "label:" + Utf16ToUtf8(text) + " "; }
        void SetCheckBoxEnabled(bool enabled, bool drawn) override {
            calls += std::string(enabled ? "check+" : "check-") + (drawn ? "box " : "nobox ");
        }
        void SetCheckBoxTicked(bool ticked) override { calls += ticked ? "ticked " : "unticked "; }
        std::string calls;
    };
    Publish("office", Manifest::Current);
    CActivexRowState row;
    Controls controls;
    // The controls are attached before SetInfo and SetPaths, and the expected string is the
    // complete record, so neither of those may touch them.
    row.SetControls(&controls);
    row.SetInfo(false, u"office", u"n", u"", u"2", 1, 2, 0, false);
    row.SetPaths(Base(), work_, apps_, u"");
    row.ApplyInitialAppearance();
    // Not installed with install 1 is mandatory, hence ticked and disabled with its box still
    // drawn, while the button remains enabled.
    EXPECT_EQ("ticked check-box button+ label:安装 ", controls.calls);
}

}  // namespace
}  // namespace halvex
