// halvex-pack as administrators run it: its checks, the atomic package folder and the
// demo build.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/run_program.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunPack;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

// Everything in `folder`, hidden entries included.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload ends the loop at once for a folder that does not exist, so a missing
    // folder and an empty one both give an empty list and nothing is thrown. Directory order is
    // unspecified, so compare the result with a fixed list only when at most one entry is
    // expected.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(PackTool, HelpDescribesTheOptions) {
    TempDir dir;
    auto result = RunPack({"--help"}, dir.path());
    EXPECT_EQ(result.exitCode, 0);
    // The option's text may stand anywhere in standard output; a failure prints the option that
    // was not found.
    for (const char* option : {"--key", "--source", "--out", "--register", "--run", "--system32", "--sign-key",
                               "--catalogue", "--sign-cert", "--sign-cert-key", "--serial", "--expires",
                               "require-signed-manifests"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

// One refused command line: `prepare` lays out the files, `args` is appended to the fixed options
// and `message` must occur in standard error. In `args`, KEY stands for the path of k.key and
// CATALOGUE for that of action.xml, because the temporary folder holding them does not exist yet
// when the table is built.
struct BadInput {
    const char* name;
    // `source` is root/src and has not been created at this point, so a case that prepares nothing
    // runs without a source folder.
    std::function<void(const fs::path& source, const fs::path& root)> prepare;
    std::vector<std::string> args;  // after --key office --source SRC --out OUT
    const char* message;
};

TEST(PackTool, EachBadInputGivesItsMessageAndLeavesNoFolder) {
    // Two names of 130 characters joined by a separator make a path of 261, over the limit before
    // a manifest key is put in front. Splitting it keeps each name below the 255 bytes that file
    // systems commonly allow for one name.
    const std::string longFolder(130, 'd'), longName(130, 'f');
    const std::vector<BadInput> cases = {
        {"name with =", [](auto& s, auto&) { WriteFile(s / "a=b.txt", "x"); }, {}, "cannot be packed"},
        {"name outside code page 936", [](auto& s, auto&) { WriteFile(s / "smile\xF0\x9F\x98\x80.txt", "x"); }, {},
         "code page 936"},
        {"name ending in a dot", [](auto& s, auto&) { WriteFile(s / "bin." / "a.txt", "x"); }, {}, "end in a blank"},
        {"name inside its folder path", [](auto& s, auto&) { WriteFile(s / "ab" / "a", "x"); }, {},
         "also occurs in its folder path"},
        {"--register outside", [](auto& s, auto& r) { WriteFile(s / "a.dll", "x"); WriteFile(r / "b.dll", "x"); },
         {"--register", "../b.dll"}, "path outside the source folder"},
        {"link out of the source", [](auto& s, auto& r) {
             WriteFile(r / "secret.txt", "x");
             // create_symlink makes no parent folders, so src has to exist first. The link's
             // target lies beside src, not inside it.
             fs::create_directories(s);
             fs::create_symlink(r / "secret.txt", s / "link.txt");
         }, {}, "path outside the source folder"},
        {"line over 259 characters", [&](auto& s, auto&) { WriteFile(s / longFolder / longName, "x"); }, {},
         "longer than 259"},
        {"--run file missing", [](auto& s, auto&) { WriteFile(s / "a.txt", "x"); }, {"--run", "setup.exe=/S"},
         "no such file in the source folder"},
        {"run parameters with =", [](auto& s, auto&) { WriteFile(s / "setup.exe", "x"); },
         {"--run", "setup.exe=/dir=C:\\x"}, "run parameters"},
        {"run from the system folder", [](auto& s, auto&) { WriteFile(s / "setup.exe", "x"); },
         {"--run", "setup.exe=", "--system32", "setup.exe"}, "cannot be both run"},
        {"bad key", [](auto& s, auto&) { WriteFile(s / "a.txt", "x"); }, {"--key", "a/b"}, "--key"},
        {"missing source", [](auto&, auto&) {}, {}, "does not exist"},
        {"signature in the way", [](auto& s, auto& r) {
             WriteFile(s / "setup.exe", "x");
             WriteFile(s / "setup.exe.minisig", "x");
             // An empty file is no usable key, yet the message expected is the one about the
             // signature name already being taken by a source file.
             WriteFile(r / "k.key", "");
         }, {"--run", "setup.exe=", "--sign-key", "KEY"}, "would replace"},
        {"encrypted key", [](auto& s, auto& r) {
             WriteFile(s / "setup.exe", "x");
             // minisign's form of a password-protected key ("Sc" = scrypt).
             WriteFile(r / "k.key", "untrusted comment: minisign encrypted secret key\n"
                                    "RWRTY0IyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n");
         }, {"--run", "setup.exe=", "--sign-key", "KEY"}, "encrypted with a password"},
        {"broken catalogue", [](auto& s, auto& r) { WriteFile(s / "a.txt", "x"); WriteFile(r / "action.xml", "<a"); },
         {"--catalogue", "CATALOGUE"}, "not well-formed"},
        {"unknown option", [](auto&, auto&) {}, {"--frobnicate", "1"}, "unknown option"},
        {"serial with letters", [](auto& s, auto&) { WriteFile(s / "a.txt", "x"); }, {"--serial", "12a"},
         "--serial needs a whole number"},
        {"serial 0", [](auto& s, auto&) { WriteFile(s / "a.txt", "x"); }, {"--serial", "0"},
         "--serial needs a whole number"},
        {"expiry without a time", [](auto& s, auto&) { WriteFile(s / "a.txt", "x"); }, {"--expires", "2099-01-01"},
         "--expires needs a UTC time"},
        {"expiry passed", [](auto& s, auto& r) {
             WriteFile(s / "a.txt", "x");
             // `-W` makes a key without a password, so the key is acceptable and the past expiry
             // is what is left to refuse.
             RunProgram("minisign", {"-G", "-W", "-p", (r / "k.pub").string(), "-s", (r / "k.key").string()}, r);
         }, {"--sign-key", "KEY", "--expires", "2001-01-01T00:00:00Z"}, "has passed already"},
        {"certificate without its key", [](auto& s, auto&) { WriteFile(s / "a.txt", "x"); }, {"--sign-cert", "c.pem"},
         "go together"},
        {"certificate not in PEM form", [](auto& s, auto& r) { WriteFile(s / "a.txt", "x"); WriteFile(r / "k.key", "x"); },
         {"--sign-cert", "KEY", "--sign-cert-key", "KEY"}, "cannot be read (PEM)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so files prepared for one case cannot change the outcome of the
        // next.
        TempDir dir;
        fs::path source = dir.path() / "src", out = dir.path() / "out";
        c.prepare(source, dir.path());
        std::vector<std::string> args = {"--key", "office", "--source", source.string(), "--out", out.string()};
        // `arg` is a copy, so the placeholders can be replaced while the table stays const. The
        // case's options come after the fixed ones: "bad key" passes --key twice, first office and
        // then a/b.
        for (auto arg : c.args) {
            if (arg == "KEY") arg = (dir.path() / "k.key").string();
            if (arg == "CATALOGUE") arg = (dir.path() / "action.xml").string();
            args.push_back(arg);
        }
        auto result = RunPack(args, dir.path());
        // A program that could not be started also ends up here with -1, but its `err` is then
        // empty and the two message checks below fail.
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.err.starts_with("halvex-pack: ")) << result.err;
        // Hidden names count as well, so a half-built folder left under a temporary name fails
        // this just as a finished package would. An output folder that was not created passes.
        EXPECT_EQ(Entries(out), std::vector<std::string>{});
    }
}

TEST(PackTool, RebuildReplacesThePackageFolderWhole) {
    TempDir dir;
    fs::path source = dir.path() / "src", out = dir.path() / "out";
    WriteFile(source / "old.txt", "old");
    ASSERT_EQ(RunPack({"--key", "office", "--source", source.string(), "--out", out.string()}, dir.path()).exitCode, 0);
    // The second build sees a source without old.txt; if it merged into the existing package
    // folder, old.txt.acm would survive.
    fs::remove(source / "old.txt");
    WriteFile(source / "new.txt", "new");
    auto result = RunPack({"--key", "office", "--source", source.string(), "--out", out.string()}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The key's folder must be the sole entry: no temporary or set-aside copy of the earlier
    // package may stay beside it.
    EXPECT_EQ(Entries(out), std::vector<std::string>{"office"});
    EXPECT_TRUE(fs::exists(out / "office" / "new.txt.acm"));
    EXPECT_FALSE(fs::exists(out / "office" / "old.txt.acm"));
    // Printed without --catalogue: a catalogue document with the entry.
    EXPECT_NE(result.out.find("<abbreviations>office</abbreviations>"), std::string::npos) << result.out;

    // A failed rebuild keeps the last good folder.
    WriteFile(source / "bad=name.txt", "x");
    // The "=" in the file name makes the tool refuse the source, as in the table of bad inputs.
    // The checks after it show that the refusal came without touching the package built before.
    EXPECT_NE(RunPack({"--key", "office", "--source", source.string(), "--out", out.string()}, dir.path()).exitCode, 0);
    EXPECT_EQ(Entries(out), std::vector<std::string>{"office"});
    EXPECT_TRUE(fs::exists(out / "office" / "new.txt.acm"));
}

TEST(PackTool, DemoPackagesBuildAndMatchTheCommittedCatalogue) {
    TempDir dir;
    // RunProgram hands the test's environment to the child, so the variable set here reaches the
    // shell script. It has to stay in scope until the script has ended.
    test::ScopedEnv pack("HALVEX_PACK", test::PackProgram());
    auto result = RunProgram("sh", {std::string(HALVEX_DEMO_DIR) + "/make_packages.sh", (dir.path() / "demo").string()},
                             dir.path());
    // The later checks read files the script makes, so there is no point in going on after a
    // failure.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    fs::path demo = dir.path() / "demo";
    for (const char* key : {"office", "erweima", "identifydog", "wizard", "quillo"})
        EXPECT_TRUE(fs::exists(demo / "packages" / key / "Update.ini")) << key;
    EXPECT_TRUE(fs::exists(demo / "trusted-keys" / "demo.pub"));
    EXPECT_TRUE(fs::exists(demo / "title.bmp"));
    // A byte-for-byte comparison: a change to the demo packages that alters the generated
    // catalogue needs the committed action.xml updated with it.
    EXPECT_EQ(ReadFile(demo / "action.xml"), ReadFile(fs::path(HALVEX_DEMO_DIR) / "action.xml"));
    for (const char* xml : {"action.xml", "language.xml"}) {
        // With --noout, xmllint prints no document and reports through its exit code whether the
        // file could be parsed.
        auto lint = RunProgram("xmllint", {"--noout", (demo / xml).string()}, dir.path());
        EXPECT_EQ(lint.exitCode, 0) << xml << lint.err;
    }
}

}  // namespace
}  // namespace halvex
