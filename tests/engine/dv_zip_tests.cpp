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

    bool Unzip(const std::string& archive, const std::string& output, uint64_t maxBytes = 0) const {
        std::unique_ptr<CCDVZip, void (*)(CCDVZip*)> zip(CreateZipObject(), ReleaseZipObject);
        return zip->Unzip(Win(archive), Win(output), maxBytes);
    }

    // An archive made by Python's zipfile (see kMakeArchive), as other tools write them.
    void PythonZip(const std::string& archive, const std::string& kind, const std::string& name,
                   const std::string& content, const std::string& option = "") const {
        WriteFile(Posix("make_archive.py"), kMakeArchive);
        WriteFile(Posix("content"), content);
        const std::string command = "python3 " + Posix("make_archive.py").string() + " " + kind + " " +
                                    Posix(archive).string() + " '" + name + "' " + Posix("content").string() + " " +
                                    option;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // kind: deflated, utf8 (the name flagged UTF-8), unicode-path (UTF-8 name bytes unflagged, plus
    // the Unicode Path field; option "stale" gives the field another name's CRC), cp936,
    // stored, lzma, mode (option: the octal Unix mode), size or crc (option: the change
    // to the recorded size or CRC, in both headers; option "stored" stores the entry).
    static constexpr const char* kMakeArchive = R"PY(
import struct, sys, zipfile, zlib
kind, path, name, content = sys.argv[1], sys.argv[2], sys.argv[3], open(sys.argv[4], "rb").read()
option = sys.argv[5] if len(sys.argv) > 5 else ""
method = zipfile.ZIP_DEFLATED
raw = None  # the name's bytes in the headers, written over an ASCII placeholder
if kind == "unicode-path":
    raw = name.encode("utf-8")
elif kind == "cp936":
    raw = name.encode("gbk")
elif kind == "lzma":
    method = zipfile.ZIP_LZMA
elif kind == "stored" or option.endswith(",stored"):
    method = zipfile.ZIP_STORED
info = zipfile.ZipInfo("p" * len(raw) if raw else name)
info.compress_type = method
if kind == "unicode-path":
    crc = zlib.crc32(b"other" if option == "stale" else raw)
    field = struct.pack("<BI", 1, crc) + raw
    info.extra = struct.pack("<HH", 0x7075, len(field)) + field
if kind == "mode":
    info.create_system = 3
    info.external_attr = (0o100000 | int(option, 8)) << 16
with zipfile.ZipFile(path, "w") as archive:
    archive.writestr(info, content)
data = bytearray(open(path, "rb").read())
if raw:
    data = bytearray(data.replace(b"p" * len(raw), raw))
def patch(field, change):
    for signature, offset in ((b"PK\x03\x04", {"crc": 14, "size": 22}), (b"PK\x01\x02", {"crc": 16, "size": 24})):
        at = data.find(signature) + offset[field]
        data[at:at + 4] = struct.pack("<I", (struct.unpack("<I", data[at:at + 4])[0] + change) & 0xFFFFFFFF)
if kind in ("size", "crc"):
    patch(kind, int(option.split(",")[0]))
open(path, "wb").write(data)
)PY";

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
        PythonZip("name.acm", c.kind, name, "plug-in bytes", c.option);
        EXPECT_EQ(c.unpacks, Unzip("name.acm", "out/" + name));
        EXPECT_EQ(c.unpacks, fs::exists(Posix("out/" + name)));
        if (c.unpacks) {
            EXPECT_EQ("plug-in bytes", ReadFile(Posix("out/" + name)));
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
        PythonZip("data.acm", c.kind, "data.bin", content, c.option);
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
    PythonZip("bomb.acm", "size", "data.bin", std::string(8 << 20, '\0'), std::to_string(1000 - (8 << 20)));
    EXPECT_FALSE(Unzip("bomb.acm", "out/data.bin"));
    EXPECT_FALSE(fs::exists(Posix("out/data.bin")));

    const std::string content(100000, 'z');
    PythonZip("data.acm", "deflated", "data.bin", content);
    EXPECT_FALSE(Unzip("data.acm", "out/data.bin", content.size() - 1));
    EXPECT_FALSE(fs::exists(Posix("out/data.bin")));
    EXPECT_TRUE(Unzip("data.acm", "out/data.bin", content.size()));
    EXPECT_TRUE(Unzip("data.acm", "out/data.bin", 0));  // no bound
    EXPECT_EQ(content.size(), fs::file_size(Posix("out/data.bin")));
}

TEST_F(ZipTest, OwnerCanAlwaysReadTheUnpackedFile) {
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
    for (const auto& [recorded, unpacked] : {std::pair{"0", 0400}, {"200", 0600}, {"4755", 0755}}) {
        SCOPED_TRACE(recorded);
        PythonZip("mode.acm", "mode", "setup.bin", "bytes", recorded);
        ASSERT_TRUE(Unzip("mode.acm", "out/setup.bin"));
        EXPECT_EQ(fs::perms(unpacked), mode(Posix("out/setup.bin")));
        fs::permissions(Posix("out/setup.bin"), fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace halvex
