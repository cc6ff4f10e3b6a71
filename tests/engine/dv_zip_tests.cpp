#include "engine/dv_zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/path.h"
#include "tests/engine/zip_fixture.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::LayoutOf;
using test::ReadFile;
using test::WriteFile;
using test::Zip64Parts;
namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kWindowsForm = true;
#else
constexpr bool kWindowsForm = false;
#endif

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"out", "下载", "安装目录"}) fs::create_directories(Posix(folder));
    }

    // `name` is UTF-8, as the cases write it.
    fs::path Posix(const std::string& name) const {
        return settings_.root().path() / fs::path(std::u8string(name.begin(), name.end()));
    }
    WString Win(const std::string& name) const { return WindowsPathOf(Posix(name)); }

    // Info-ZIP's zip, storing the files without their folders. Info-ZIP is a Linux
    // program: the Windows form packs the same files with the fixture writer.
    void InfoZip(const std::string& archive, const std::string& files) const {
#ifdef _WIN32
        std::vector<test::ZipEntry> entries;
        std::istringstream names(files);
        for (std::string name; names >> name;) entries.push_back({name, ReadFile(Posix(name))});
        test::WriteZip(Posix(archive), entries);
#else
        const std::string command = "cd " + settings_.root().str() + " && zip -q -j " + archive + " " + files;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
#endif
    }

    bool Unzip(const std::string& archive, const std::string& output, uint64_t maxBytes = 0) const {
        return UnzipFrom(Posix(archive), output, maxBytes);
    }
    // An archive anywhere, with why it failed in `failure` when given.
    bool UnzipFrom(const fs::path& archive, const std::string& output, uint64_t maxBytes = 0,
                   WString* failure = nullptr) const {
        std::unique_ptr<CCDVZip, void (*)(CCDVZip*)> zip(CreateZipObject(), ReleaseZipObject);
        return zip->Unzip(WindowsPathOf(archive), Win(output), maxBytes, {}, failure);
    }

    // An archive as other tools write them (Python's zipfile, 7-Zip, Info-ZIP), one entry
    // named `name` (UTF-8). kind: deflated, utf8 (the name flagged UTF-8), unicode-path
    // (UTF-8 name bytes unflagged, plus the Unicode Path field; option "stale" gives the
    // field another name's CRC), cp936, stored, lzma, mode (option: the octal Unix mode),
    // size or crc (option: the change to the recorded size or CRC, in both headers;
    // option "...,stored" stores the entry).
    void MakeArchive(const std::string& archive, const std::string& kind, const std::string& name,
                     const std::string& content, const std::string& option = "") const {
        test::ZipEntry entry;
        entry.name = name;
        entry.content = content;
        if (kind == "utf8") entry.flags = 0x0800;
        if (kind == "unicode-path") entry.extra = test::UnicodePathField(name, option == "stale" ? "other" : name);
        if (kind == "cp936") {
            ASSERT_TRUE(Utf16ToCp936(Utf8ToUtf16(name), entry.name));
        }
        if (kind == "lzma") entry.method = 14;
        if (kind == "stored" || option.ends_with(",stored")) entry.method = 0;
        if (kind == "mode") entry.externalAttributes = (0100000u | std::stoul(option, nullptr, 8)) << 16;
        if (kind == "size") entry.sizeChange = std::stoll(option);
        if (kind == "crc") entry.crcChange = std::stoll(option);
        test::WriteZip(Posix(archive), {entry});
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
#ifndef _WIN32
    // Info-ZIP reads our archive and sees the one entry under the file's own name.
    const std::string list = Posix("list.txt").string();
    ASSERT_EQ(std::system(("unzip -Z1 " + Posix("sample.dll.acm").string() + " > " + list).c_str()), 0);
    EXPECT_EQ(ReadFile(list), "sample.dll\n");
    ASSERT_EQ(std::system(("unzip -tq " + Posix("sample.dll.acm").string() + " > /dev/null").c_str()), 0);
#endif
}

// The output is written below its root without following a link: a link at its place is
// replaced by the file, and a folder link on its way refuses the unpacking.
TEST_F(ZipTest, OutputFollowsNoLink) {
    WriteFile(Posix("src/a.dll"), "bytes");
    CDVZipImp zip;
    ASSERT_TRUE(zip.Zip(Win("a.dll.acm"), Win("src/a.dll")));
    fs::create_directories(Posix("outside"));
    if (!test::MakeFolderLink(Posix("outside"), Posix("out/link"))) GTEST_SKIP() << "the system makes no link here";
    fs::create_symlink(Posix("outside/a.dll"), Posix("out/a.dll"));
    EXPECT_TRUE(zip.Unzip(Win("a.dll.acm"), Win("out/a.dll"), 0, Win("out")));
    EXPECT_FALSE(fs::is_symlink(Posix("out/a.dll")));
    EXPECT_EQ("bytes", ReadFile(Posix("out/a.dll")));
    EXPECT_FALSE(zip.Unzip(Win("a.dll.acm"), Win("out/link/a.dll"), 0, Win("out")));
    EXPECT_TRUE(fs::is_empty(Posix("outside")));
}

TEST_F(ZipTest, ChineseNamesRoundTrip) {
    WriteFile(Posix("源文件/插件.dll"), "plug-in bytes");
    CDVZipImp zip;
    ASSERT_TRUE(zip.Zip(Win("下载/插件.dll.acm"), Win("源文件/插件.dll")));
    ASSERT_TRUE(Unzip("下载/插件.dll.acm", "安装目录/插件.dll"));
    EXPECT_EQ("plug-in bytes", ReadFile(Posix("安装目录/插件.dll")));
    // The entry's name is written in code page 936, as Windows tools write it.
    EXPECT_NE(std::string::npos, ReadFile(Posix("下载/插件.dll.acm")).find("\xB2\xE5\xBC\xFE.dll"));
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

// Archives in zip64 form as other tools write them (made by make_zip64_archives.sh):
// sizes in the local header's zip64 field, in the central one's with the directory's
// place in the zip64 end record, behind a data descriptor.
TEST_F(ZipTest, Zip64ArchivesOfOtherToolsUnpack) {
    const fs::path folder = test::ProgramFolder() / "zip64-archives";
    const std::string content = ReadFile(folder / "data.bin");
    ASSERT_GT(content.size(), 100000u);
    struct Case {
        const char* archive;
        const char* zip64Parts;  // what the tool writes, checked so that the row keeps its meaning
    } cases[] = {
        {"infozip.zip", "local central end"},  // zip -fz: the directory found through the zip64 records
        {"7zip.zip", "local"},                  // from a pipe, the sizes unknown at the header
        {"python.zip", "local"},                // zipfile's force_zip64
        {"bsdtar.zip", "local end"},            // --options zip:zip64, with a data descriptor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(c.zip64Parts, Zip64Parts(ReadFile(folder / c.archive)));
        WriteFile(Posix("out/data.bin"), "old");
        EXPECT_TRUE(UnzipFrom(folder / c.archive, "out/data.bin"));
        EXPECT_TRUE(ReadFile(Posix("out/data.bin")) == content);
    }
}

// The fixture writer's zip64 form: every size and the offset in zip64 fields, the
// directory found through the zip64 end records; after a gap of 4 GiB (a hole) every
// offset is past what 32 bits hold.
TEST_F(ZipTest, Zip64OffsetsPastFourGiBUnpack) {
    const std::string content(70000, 'q');
    for (const uint64_t gap : {uint64_t{0}, uint64_t{1} << 32}) {
        SCOPED_TRACE(gap);
        test::WriteZip(Posix("data.acm"), {{.name = "data.bin", .content = content}}, {.zip64 = true, .gap = gap});
        EXPECT_TRUE(Unzip("data.acm", "out/data.bin"));
        EXPECT_TRUE(ReadFile(Posix("out/data.bin")) == content);
        fs::remove(Posix("data.acm"));
    }
}

// zip64 records that point outside the file, point back into the archive's own records,
// overflow, are cut short or lie about sizes: each refuses the archive, nothing written.
TEST_F(ZipTest, ForgedZip64RecordsAreRefused) {
    const std::string content(5000, 'f');
    test::WriteZip(Posix("good.acm"), {{.name = "data.bin", .content = content}}, {.zip64 = true});
    const std::string good = ReadFile(Posix("good.acm"));
    const test::ArchiveLayout at = LayoutOf(good);
    ASSERT_EQ("local central end", Zip64Parts(good));
    const std::size_t locator = at.end - 20;
    const std::size_t centralZip64 = at.central + 46 + 8;  // after the name "data.bin"
    auto put = [](std::string& bytes, std::size_t where, uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[where + i] = static_cast<char>(value >> (8 * i));
    };
    struct Case {
        const char* what;
        std::size_t where;
        uint64_t value;
        int size;
        bool unpacks;
    } cases[] = {
        {"as written", 0, 0x04034B50, 4, true},
        {"locator past the file", locator + 8, good.size() + 100, 8, false},
        {"locator at itself", locator + 8, locator, 8, false},
        {"locator at the end record", locator + 8, at.end, 8, false},
        {"locator offset overflowing", locator + 8, ~uint64_t{0} - 8, 8, false},
        {"directory past the file", at.zip64End + 48, good.size() + 100, 8, false},
        {"directory at the zip64 end record", at.zip64End + 48, at.zip64End, 8, false},
        {"directory at the entry", at.zip64End + 48, 0, 8, false},
        {"directory offset and size overflowing", at.zip64End + 48, ~uint64_t{0} - 8, 8, false},
        {"zip64 field shorter than its fields", centralZip64 + 2, 16, 2, false},
        {"zip64 field past the extra area", at.central + 30, 20, 2, false},
        {"no zip64 field for the marked fields", centralZip64, 0x9999, 2, false},
        {"packed size past the file", centralZip64 + 12, uint64_t{1} << 40, 8, false},
        {"unpacked size at the top", centralZip64 + 4, ~uint64_t{0}, 8, false},
        {"unpacked size one more", centralZip64 + 4, content.size() + 1, 8, false},
        {"entry past the file", centralZip64 + 20, uint64_t{1} << 40, 8, false},
        {"entry at the directory", centralZip64 + 20, at.central, 8, false},
    };
    // The bytes of a zip64 locator inside an entry's data are not one.
    MakeArchive("plain.acm", "stored", "data.bin", std::string("PK\x06\x07", 4) + std::string(16, '\xFF'));
    EXPECT_TRUE(Unzip("plain.acm", "out/data.bin"));
    fs::remove(Posix("out/data.bin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string forged = good;
        put(forged, c.where, c.value, c.size);
        WriteFile(Posix("forged.acm"), forged);
        EXPECT_EQ(c.unpacks, Unzip("forged.acm", "out/data.bin"));
        EXPECT_EQ(c.unpacks, fs::exists(Posix("out/data.bin")));
        fs::remove(Posix("out/data.bin"));
    }
}

TEST_F(ZipTest, ExecutableModeSurvivesTheArchive) {
    if (kWindowsForm) GTEST_SKIP() << "Windows files have no Unix mode to keep";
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

// An entry named as a device or with a trailing dot or blank is neither unpacked (Windows
// would write to the device, or under another name) nor packed.
TEST_F(ZipTest, NamesWindowsDoesNotKeepAreRefused) {
    for (const char* name : {"NUL.dll", "aux .txt", "Com1", "name.", "name "}) {
        SCOPED_TRACE(name);
        MakeArchive("device.acm", "deflated", name, "content");
        EXPECT_FALSE(Unzip("device.acm", std::string("out/") + name));
        EXPECT_TRUE(fs::is_empty(Posix("out")));
#ifndef _WIN32
        WriteFile(Posix(std::string("src/") + name), "content");
        EXPECT_FALSE(CDVZipImp().Zip(Win("packed.acm"), Win(std::string("src/") + name)));
        EXPECT_FALSE(fs::exists(Posix("packed.acm")));
#endif
    }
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
    EXPECT_FALSE(fs::exists(Posix("out/data.bin")));
}

TEST_F(ZipTest, NamesFlaggedOrMarkedUtf8AreReadAsUtf8) {
    const std::string name = "插件.dll";
    struct Case {
        const char* kind;
        const char* option;
        bool unpacks;
    } cases[] = {
        {"utf8", "", true},                  // general-purpose bit 11, as Python and 7-Zip write
        {"unicode-path", "", true},          // Info-ZIP's 0x7075 field over unflagged bytes
        {"unicode-path", "stale", false},    // a field for another name is ignored
        {"cp936", "", true},                 // no mark: the Windows code page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.option);
        // Archive and output in folders with Chinese names too.
        MakeArchive("下载/name.acm", c.kind, name, "plug-in bytes", c.option);
        EXPECT_EQ(c.unpacks, Unzip("下载/name.acm", "安装目录/" + name));
        EXPECT_EQ(c.unpacks, fs::exists(Posix("安装目录/" + name)));
        if (c.unpacks) {
            EXPECT_EQ("plug-in bytes", ReadFile(Posix("安装目录/" + name)));
        }
    }
}

TEST_F(ZipTest, EntriesMustUnpackToTheirRecordedSizeAndCrc) {
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7) % 13 + 'a');
    struct Case {
        const char* kind;
        const char* option;
        bool unpacks;
    } cases[] = {
        {"stored", "", true},        {"deflated", "", true},  // as recorded
        {"size", "1", false},        {"size", "-1", false},
        {"size", "1,stored", false}, {"size", "-1,stored", false},
        {"crc", "1", false},         {"crc", "1,stored", false},
        {"lzma", "", false},         // a method other than stored or deflate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.option);
        MakeArchive("data.acm", c.kind, "data.bin", content, c.option);
        WriteFile(Posix("out/data.bin"), "old");
        EXPECT_EQ(c.unpacks, Unzip("data.acm", "out/data.bin"));
        EXPECT_EQ(c.unpacks, fs::exists(Posix("out/data.bin")));
        if (c.unpacks) {
            EXPECT_TRUE(ReadFile(Posix("out/data.bin")) == content);
        }
    }
}

TEST_F(ZipTest, OutputStopsAtTheGivenBound) {
    // A small archive that unpacks to 8 MiB while claiming 1,000 bytes stops early too.
    MakeArchive("bomb.acm", "size", "data.bin", std::string(8 << 20, '\0'), std::to_string(1000 - (8 << 20)));
    EXPECT_FALSE(Unzip("bomb.acm", "out/data.bin"));
    EXPECT_FALSE(fs::exists(Posix("out/data.bin")));

    const std::string content(100000, 'z');
    MakeArchive("data.acm", "deflated", "data.bin", content);
    EXPECT_FALSE(Unzip("data.acm", "out/data.bin", content.size() - 1));
    EXPECT_FALSE(fs::exists(Posix("out/data.bin")));
    EXPECT_TRUE(Unzip("data.acm", "out/data.bin", content.size()));
    EXPECT_TRUE(Unzip("data.acm", "out/data.bin", 0));  // no bound
    EXPECT_EQ(content.size(), fs::file_size(Posix("out/data.bin")));
}

TEST_F(ZipTest, OwnerCanAlwaysReadTheUnpackedFile) {
    if (kWindowsForm) GTEST_SKIP() << "Windows files have no Unix mode to keep";
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
    for (const auto& [recorded, unpacked] : {std::pair{"0", 0400}, {"200", 0600}, {"4755", 0755}}) {
        SCOPED_TRACE(recorded);
        MakeArchive("mode.acm", "mode", "setup.bin", "bytes", recorded);
        ASSERT_TRUE(Unzip("mode.acm", "out/setup.bin"));
        EXPECT_EQ(fs::perms(unpacked), mode(Posix("out/setup.bin")));
        fs::permissions(Posix("out/setup.bin"), fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace halvex
