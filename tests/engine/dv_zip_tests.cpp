#include "engine/dv_zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Posix("out")); }

    fs::path Posix(const std::string& name) const { return settings_.root().path() / name; }
    WString Win(const std::string& name) const { return FromPosixPath(Posix(name).string()); }

    // Info-ZIP's zip, storing the files without their folders.
    void InfoZip(const std::string& archive, const std::string& files) const {
        const std::string command = "cd " + settings_.root().str() + " && zip -q -j " + archive + " " + files;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    bool Unzip(const std::string& archive, const std::string& output) const {
        std::unique_ptr<CCDVZip, void (*)(CCDVZip*)> zip(CreateZipObject(), ReleaseZipObject);
        return zip->Unzip(Win(archive), Win(output));
    }

    test::IsolatedSettings settings_;
};

TEST_F(ZipTest, RoundTripReplacesAnOldOutput) {
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    WriteFile(Posix("src/sample.dll"), content);
    WriteFile(Posix("sample.dll.acm"), "an old archive");
    CCDVZip* zip = CreateZipObject();
    ASSERT_NE(zip, nullptr);
    ASSERT_TRUE(zip->Zip(Win("sample.dll.acm"), Win("src/sample.dll")));
    ReleaseZipObject(zip);
    ReleaseZipObject(nullptr);

    WriteFile(Posix("out/sample.dll"), "stale file in the way");
    EXPECT_TRUE(Unzip("sample.dll.acm", "out/sample.dll"));
    EXPECT_TRUE(ReadFile(Posix("out/sample.dll")) == content);
    // Info-ZIP reads our archive and sees the one entry under the file's own name.
    const std::string list = Posix("list.txt").string();
    ASSERT_EQ(std::system(("unzip -Z1 " + Posix("sample.dll.acm").string() + " > " + list).c_str()), 0);
    EXPECT_EQ(ReadFile(list), "sample.dll\n");
    ASSERT_EQ(std::system(("unzip -tq " + Posix("sample.dll.acm").string() + " > /dev/null").c_str()), 0);
}

TEST_F(ZipTest, ZipNeedsAReadableSource) {
    CDVZipImp zip;
    EXPECT_FALSE(zip.Zip(Win("x.acm"), Win("missing.dll")));
    EXPECT_FALSE(fs::exists(Posix("x.acm")));
    fs::create_directories(Posix("folder"));
    EXPECT_FALSE(zip.Zip(Win("folder.acm"), Win("folder")));
}

TEST_F(ZipTest, InfoZipArchivesUnpack) {
    WriteFile(Posix("setup.exe"), std::string(70000, 'x') + "tail");
    InfoZip("setup.exe.acm", "setup.exe");
    EXPECT_TRUE(Unzip("setup.exe.acm", "out/setup.exe"));
    EXPECT_EQ(ReadFile(Posix("out/setup.exe")), std::string(70000, 'x') + "tail");
}

TEST_F(ZipTest, ExecutableModeSurvivesTheArchive) {
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
    WriteFile(Posix("src/setup.sh"), "#!/bin/sh\n");
    fs::permissions(Posix("src/setup.sh"), fs::perms(0755));
    WriteFile(Posix("src/readme.txt"), "text");
    fs::permissions(Posix("src/readme.txt"), fs::perms(0644));
    CDVZipImp zip;
    ASSERT_TRUE(zip.Zip(Win("setup.sh.acm"), Win("src/setup.sh")));
    ASSERT_TRUE(zip.Zip(Win("readme.txt.acm"), Win("src/readme.txt")));
    ASSERT_TRUE(Unzip("setup.sh.acm", "out/setup.sh"));
    ASSERT_TRUE(Unzip("readme.txt.acm", "out/readme.txt"));
    EXPECT_EQ(fs::perms(0755), mode(Posix("out/setup.sh")));
    EXPECT_EQ(fs::perms(0644), mode(Posix("out/readme.txt")));
    // Info-ZIP keeps the mode the same way.
    WriteFile(Posix("setup.exe"), "#!/bin/sh\n");
    fs::permissions(Posix("setup.exe"), fs::perms(0750));
    InfoZip("setup.exe.acm", "setup.exe");
    ASSERT_TRUE(Unzip("setup.exe.acm", "out/setup.exe"));
    EXPECT_EQ(fs::perms(0750), mode(Posix("out/setup.exe")));
}

TEST_F(ZipTest, WrongArchivesFailWithNothingWritten) {
    WriteFile(Posix("a.dll"), "a");
    WriteFile(Posix("b.dll"), "b");
    InfoZip("two.acm", "a.dll b.dll");
    // An archive with no entries is only its end record.
    WriteFile(Posix("empty.acm"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    WriteFile(Posix("page.acm"), "<html><body><h1>404 Not Found</h1></body></html>");
    for (const char* archive : {"two.acm", "empty.acm", "page.acm", "missing.acm"}) {
        SCOPED_TRACE(archive);
        EXPECT_FALSE(Unzip(archive, "out/a.dll"));
        EXPECT_FALSE(fs::exists(Posix("out/a.dll")));
    }
}

TEST_F(ZipTest, EntryMustCarryTheWantedName) {
    WriteFile(Posix("Sample.DLL"), "mixed case");
    InfoZip("case.acm", "Sample.DLL");
    WriteFile(Posix("other.dll"), "other");
    InfoZip("other.acm", "other.dll");

    // Found while ignoring case, but the stored name differs: a failure.
    EXPECT_FALSE(Unzip("case.acm", "out/sample.dll"));
    // Not there at all: a failure, and an old file at the output path is gone.
    WriteFile(Posix("out/sample.dll"), "old");
    EXPECT_FALSE(Unzip("other.acm", "out/sample.dll"));
    EXPECT_FALSE(fs::exists(Posix("out/sample.dll")));
    // The exact name succeeds.
    EXPECT_TRUE(Unzip("case.acm", "out/Sample.DLL"));
}

TEST_F(ZipTest, CorruptDataFails) {
    WriteFile(Posix("data.bin"), std::string(50000, 'd'));
    InfoZip("data.bin.acm", "data.bin");
    std::string bytes = ReadFile(Posix("data.bin.acm"));
    // The compressed data follows the 30-byte local header, the name and the extra field.
    auto le16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    bytes[30 + le16(26) + le16(28) + 10] ^= 0x55;
    WriteFile(Posix("data.bin.acm"), bytes);
    EXPECT_FALSE(Unzip("data.bin.acm", "out/data.bin"));
}

}  // namespace
}  // namespace halvex
