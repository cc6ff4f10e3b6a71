// Signed manifests: where the administrator requires them, a manifest must carry a
// trusted signature, name its plug-in, keep a serial that never goes back and an expiry
// not yet passed, and give every file's SHA-256, which is checked before anything is
// copied. A refused manifest leaves its row unavailable with a line that says why, and
// nothing of the plug-in is fetched beyond the manifest and its signature. Clients that
// do not require signatures install from a signed server as before.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "config/registry_records.h"
#include "engine/plugin_install.h"
#include "engine/signed_manifest.h"
#include "platform/sha256.h"
#include "platform/signed_data.h"
#include "tests/support/install_test_support.h"
#include "tests/support/test_http_server.h"

namespace halvex {
namespace {

using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

// Used both as a file name in the published folder and as the path a client asks for, so the two
// cannot drift apart.
const std::string kSignatureName = "Update.ini" + Utf16ToUtf8(kSignatureSuffix);

class SignedManifestTest : public ::testing::Test {
protected:
    // The publisher's second folder is trusted-keys, the one handed to RequireSignedData. The
    // stranger is given only folders of its own, so a manifest it signs comes from a signer the
    // client does not know.
    SignedManifestTest()
        : settings_(test::MachineKeys::Cryptography),
          root_(settings_.root().path()),
          apps_(test::InstallFolder(root_, "Apps")),
          work_(test::InstallFolder(root_, "work")),
          trusted_(root_, "publisher"),
          publisher_(root_ / "keys", root_ / "trusted-keys", "publisher"),
          stranger_(root_ / "stranger-keys", root_ / "stranger-keys", "stranger") {}

    void SetUp() override {
        LogOpen(WindowsPathOf(root_ / "halvexupdate.log"));
        fs::create_directories(root_ / "server");
        server_.server().set_mount_point("/plugins", (root_ / "server").string());
        // Noted before the answer goes out, so the client cannot be ahead of the list.
        server_.server().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            // The handler runs on the server's threads while RequestsFor reads the list from the
            // test's thread, so both take the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request.path);
            // Unhandled lets the request go on to the mounted folder; the handler only takes
            // notes.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Start();
        ASSERT_TRUE(CRegistry::Instance()->CreateKey());
    }

    void TearDown() override {
        CRegistry::Destroy();
        // A failure shows the run log, which says why a manifest was refused.
        if (HasFailure())
            for (const std::string& line : test::LogMessages(root_ / "halvexupdate.log")) std::printf("log: %s\n", line.c_str());
    }

    // Two files, "a.txt" and "bin/data.bin", in a manifest signed as `signing` says.
    test::PackageBuilder Package(const std::string& key) {
        // Nothing is on disk until the caller calls Write, which leaves room to add SignManifest
        // first. Without that call the manifest goes out unsigned, as "plain" does in the offline
        // test.
        return test::PackageBuilder(root_ / "server" / key, root_ / "staging" / key, &publisher_)
            .Add({.relative = "a.txt", .content = "first file", .action = "action="})
            .Add({.relative = "bin/data.bin", .content = std::string(64, 'd'), .action = "action="});
    }

    // A description that passes every check for this key. The refusal cases start from it and
    // spoil one field at a time, so each refusal has a single cause.
    test::PackageBuilder::ManifestSigning Signed(const std::string& key, const std::string& serial = "5") {
        return {.plugin = key, .serial = serial, .signer = &publisher_};
    }

    // The manifest is fetched and judged inside SetPaths, so the package, the signature
    // requirement and any recorded serial must be in place before this is called. The offline base
    // needs its closing backslash because the key is appended to it directly.
    std::unique_ptr<CActivexRowState> Row(const std::string& key, bool offline = false) {
        auto row = std::make_unique<CActivexRowState>();
        row->SetInfo(offline, Utf8ToUtf16(key), u"Name", u"", u"2.0", 2, 2, 0, false);
        const WString base = offline ? WindowsPathOf(root_ / "server") + u"\\" : Utf8ToUtf16(server_.Url("/plugins"));
        row->SetPaths(base, work_, apps_, u"");
        return row;
    }

    fs::path Installed(const std::string& key, const std::string& relative) const {
        return FileSystemPath(apps_ + u"\\" + Utf8ToUtf16(key)) / relative;
    }

    std::vector<std::string> RequestsFor(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> found;
        // The slash after the key keeps "p1" from also matching "p10". The cut is 9 characters for
        // "/plugins/", the key, and 1 for that slash: for "office" it removes 16 and leaves
        // "Update.ini".
        for (const std::string& path : requests_)
            if (path.starts_with("/plugins/" + key + "/")) found.push_back(path.substr(10 + key.size()));
        return found;
    }

    // Compares complete messages, so the serials, times and file names inside them have to match
    // too.
    bool Logged(const std::string& line) const {
        const std::vector<std::string> log = test::LogMessages(root_ / "halvexupdate.log");
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    test::IsolatedSettings settings_;
    fs::path root_;
    WString apps_;
    WString work_;
    test::ScopedTrustedSigner trusted_;
    test::TestSigner publisher_;
    test::TestSigner stranger_;
    test::TestHttpServer server_;
    // Guards requests_, which the server's threads fill.
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

TEST_F(SignedManifestTest, SignedPackageInstallsAndItsSerialIsRecorded) {
    // Must come before the row is made, because the requirement applies while the manifest is
    // being read.
    test::RequireSignedData(root_ / "trusted-keys");
    Package("office").SignManifest(Signed("office", "5")).Write();
    auto row = Row("office");
    ASSERT_EQ(0u, row->unavailable);
    ASSERT_TRUE(row->InstallPlugin(nullptr));
    EXPECT_EQ("first file", ReadFile(Installed("office", "a.txt")));
    EXPECT_EQ(std::string(64, 'd'), ReadFile(Installed("office", "bin/data.bin")));
    // The serial is recorded by the successful install, and it is what later manifests of this
    // plug-in are measured against.
    EXPECT_EQ(5u, CRegistry::Instance()->ReadSerial(u"office"));
    WString version;
    EXPECT_TRUE(CRegistry::Instance()->ReadVersion(u"office", version));

    // The same serial again is the same manifest: still accepted on the next start.
    EXPECT_EQ(0u, Row("office")->unavailable);
}

TEST_F(SignedManifestTest, ClientWithoutTheRequirementInstallsFromASignedServer) {
    Package("office").SignManifest(Signed("office")).Write();
    auto row = Row("office");
    ASSERT_EQ(0u, row->unavailable);
    // Neither file is installed yet, so both are tasks; the signature lines added to the manifest
    // do not count as files.
    EXPECT_EQ(2, row->TaskCount());
    ASSERT_TRUE(row->InstallPlugin(nullptr));
    EXPECT_EQ("first file", ReadFile(Installed("office", "a.txt")));
    EXPECT_EQ(std::string(64, 'd'), ReadFile(Installed("office", "bin/data.bin")));
    // Such a client checks no serial, so it records none.
    EXPECT_EQ(0u, CRegistry::Instance()->ReadSerial(u"office"));
}

// The last four bytes of `bytes` replaced so that its CRC-32 is `crc`: the forward step
// of the table-driven CRC is inverted byte by byte from the wanted register.
std::string WithCrc(std::string bytes, uint32_t crc) {
    uint32_t table[256];
    // The usual reflected CRC-32 table: entry n is the register after byte n has been shifted out
    // bit by bit.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    uint8_t index[4];
    // The published CRC is the complement of the register, so the search starts from the
    // complement of the wanted value.
    uint32_t wanted = ~crc;
    for (int i = 3; i >= 0; --i) {
        // A forward step is (reg >> 8) ^ table[i]. The shift clears the top byte, so the top byte
        // of the result comes from the table entry alone. The 256 entries have different top
        // bytes, so exactly one matches.
        index[i] = static_cast<uint8_t>(std::find_if(table, table + 256, [&](uint32_t t) { return t >> 24 == wanted >> 24; }) - table);
        // Removing the entry and shifting back restores the upper three bytes of the earlier
        // register; its low byte is unknown and left zero. One more byte is lost with each step,
        // but after three of them the top byte is still right, and the fourth search needs no more
        // than that.
        wanted = (wanted ^ table[index[i]]) << 8;
    }
    // The register after everything except the last four bytes, again with the final complement
    // undone. The input must have at least four bytes, or the length would wrap around.
    uint32_t reg = ~CRC_Ex().Compute(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) {
        // The table index is the data byte xor the low byte of the register, so xoring the wanted
        // index with that low byte gives the data byte to store. The register then steps forward
        // for the next one.
        bytes[bytes.size() - 4 + i] = static_cast<char>(index[i] ^ (reg & 0xFF));
        reg = (reg >> 8) ^ table[index[i]];
    }
    return bytes;
}

TEST_F(SignedManifestTest, FileSwappedWithAForgedCrcIsRefusedByItsSha256) {
    Package("office").SignManifest(Signed("office")).Write();
    // Another data file of the same length and CRC-32 takes the archive's place.
    const std::string original(64, 'd');
    // 64 bytes of 'x' with the last four recomputed, so the length and the CRC both equal those of
    // the original while the content differs.
    const std::string forged = WithCrc(std::string(64, 'x'), CRC_Ex().Compute(original.data(), original.size()));
    ASSERT_EQ(CRC_Ex().Compute(original.data(), original.size()), CRC_Ex().Compute(forged.data(), forged.size()));
    const fs::path swap = root_ / "swap" / "data.bin";
    WriteFile(swap, forged);
    CDVZipImp zip;
    // Only the archive is replaced. The manifest and its signature remain as published and still
    // verify, which leaves the file's own digest as the one check that can notice the change.
    ASSERT_TRUE(zip.Zip(WindowsPathOf(root_ / "server" / "office" / "bin" / "data.bin.acm"), WindowsPathOf(swap)));

    // A client that checks only the CRC installs the swapped file.
    {
        auto row = Row("office");
        ASSERT_TRUE(row->InstallPlugin(nullptr));
        EXPECT_EQ(forged, ReadFile(Installed("office", "bin/data.bin")));
    }
    // Removes what the first client installed, so that a file found below could only have come
    // from the second one.
    fs::remove_all(FileSystemPath(apps_));
    ASSERT_TRUE(CRegistry::Instance()->CreateKey());

    test::RequireSignedData(root_ / "trusted-keys");
    auto row = Row("office");
    // The manifest is accepted, so the row is available; the refusal comes later, during the
    // install, once the archive has been fetched.
    ASSERT_EQ(0u, row->unavailable);
    EXPECT_FALSE(row->InstallPlugin(nullptr));
    EXPECT_TRUE(Logged("file(data.bin) does not match the sha256 of its signed ini file"));
    // Nothing of the plug-in is copied, not even the file that matched, and nothing is
    // recorded.
    EXPECT_FALSE(fs::exists(Installed("office", "a.txt")));
    EXPECT_FALSE(fs::exists(Installed("office", "bin/data.bin")));
    EXPECT_EQ(0u, CRegistry::Instance()->ReadSerial(u"office"));
}

TEST_F(SignedManifestTest, RefusedManifestsLeaveTheRowUnavailableAndFetchNothingMore) {
    using Signing = test::PackageBuilder::ManifestSigning;
    struct Case {
        const char* what;
        // Edits the values before signing, so the signature is good for the bad text and the
        // refusal has to come from reading the text itself.
        std::function<void(Signing&, std::string& sha256)> sign;  // before the package is written
        std::function<void(const fs::path& folder)> after;        // after it is written
        uint64_t accepted;                                        // the serial recorded before
        // Each of these must appear in the log as a complete message.
        std::vector<std::string> lines;
    };
    const auto signature = [](const fs::path& folder) { return folder / kSignatureName; };
    const auto none = [](Signing&, std::string&) {};
    const auto keep = [](const fs::path&) {};
    const std::string refused = "the ini file is refused: ";
    // Some of the values sit right at a limit. 18446744073709551616 is 2^64, one more than a
    // 64-bit serial can hold. 2099 is not a leap year, so its 29 February is refused. A serial of
    // "5\nserial=9" carries its own line break and so yields two serial lines. The 1 MiB signature
    // is reported as a failed download, and the manifest then counts as unsigned.
    const std::vector<Case> cases{
        {"unsigned", none, [&](const fs::path& f) { fs::remove(signature(f)); }, 0,
         {"the ini file signature download failed and errorID = 1", refused + "it has no signature"}},
        {"signed by an unknown key", [&](Signing& s, std::string&) { s.signer = &stranger_; }, keep, 0,
         {refused + "its signer is not trusted"}},
        {"changed after signing", none, [](const fs::path& f) { WriteFile(f / "Update.ini", ReadFile(f / "Update.ini") + "\n"); },
         0, {refused + "its signature does not verify"}},
        {"changed after signing, with the digest inside the signature changed to match",
         none,
         [&](const fs::path& f) {
             const std::string before = ReadFile(f / "Update.ini");
             const std::string after = before + "\n";
             WriteFile(f / "Update.ini", after);
             // A CMS signature states the SHA-256 of what it signs among the attributes its
             // signature covers; minisign states none.
             const auto digest = [](const std::string& bytes) {
                 // The raw 32 bytes rather than hexadecimal text, since that is the form in which
                 // a signature of this kind holds the digest.
                 const Sha256Digest d = *ParseSha256(test::PackageBuilder::Sha256Of(bytes));
                 return std::string(d.begin(), d.end());
             };
             std::string bytes = ReadFile(signature(f));
             const std::size_t at = bytes.find(digest(before));
             // The new digest is as long as the old one, so the lengths encoded around it stay
             // valid and the file still parses. When no digest is found the signature is written
             // back as it was, and the changed manifest has to be refused all the same.
             if (at != std::string::npos) bytes.replace(at, 32, digest(after));
             WriteFile(signature(f), bytes);
         },
         0, {refused + "its signature does not verify"}},
        {"an older serial", none, keep, 7, {refused + "its serial 5 is older than the accepted serial 7"}},
        {"expired", [](Signing& s, std::string&) { s.expires = "2001-01-01T00:00:00Z"; }, keep, 0,
         {refused + "it expired at 2001-01-01T00:00:00Z"}},
        {"another plug-in's manifest", [](Signing& s, std::string&) { s.plugin = "other"; }, keep, 0,
         {refused + "it is made for the plug-in(other)"}},
        {"a second serial line", [](Signing& s, std::string&) { s.serial = "5\nserial=9"; }, keep, 0,
         {refused + "it needs one plugin, serial and expires line each"}},
        // Bad text in the added keys.
        {"serial with letters", [](Signing& s, std::string&) { s.serial = "5x"; }, keep, 0, {refused + "bad serial(5x)"}},
        {"negative serial", [](Signing& s, std::string&) { s.serial = "-5"; }, keep, 0, {refused + "bad serial(-5)"}},
        {"serial 0", [](Signing& s, std::string&) { s.serial = "0"; }, keep, 0, {refused + "bad serial(0)"}},
        {"serial past 64 bits", [](Signing& s, std::string&) { s.serial = "18446744073709551616"; }, keep, 0,
         {refused + "bad serial(18446744073709551616)"}},
        {"expiry without its T and Z", [](Signing& s, std::string&) { s.expires = "2099-12-31 00:00:00"; }, keep, 0,
         {refused + "bad expiry time(2099-12-31 00:00:00)"}},
        {"expiry on a day that does not exist", [](Signing& s, std::string&) { s.expires = "2099-02-29T00:00:00Z"; },
         keep, 0, {refused + "bad expiry time(2099-02-29T00:00:00Z)"}},
        {"sha256 too short", [](Signing&, std::string& h) { h = std::string(63, 'a'); }, keep, 0,
         {refused + "bad sha256 of file(data.bin: \"" + std::string(63, 'a') + "\")"}},
        {"sha256 not hexadecimal", [](Signing&, std::string& h) { h = std::string(64, 'g'); }, keep, 0,
         {refused + "bad sha256 of file(data.bin: \"" + std::string(64, 'g') + "\")"}},
        // Bad signature files.
        {"empty signature", none, [&](const fs::path& f) { WriteFile(signature(f), ""); }, 0,
         {refused + "it has no signature"}},
        {"truncated signature", none,
         [&](const fs::path& f) { const std::string s = ReadFile(signature(f)); WriteFile(signature(f), s.substr(0, s.size() / 2)); },
         0, {refused + "its signature is not in a known form"}},
        {"signature of another format", none,
         [&](const fs::path& f) { WriteFile(signature(f), "untrusted comment: x\n-----BEGIN PKCS7-----\nMIIB\n"); }, 0,
         {refused + "its signature is not in a known form"}},
        {"huge signature", none, [&](const fs::path& f) { WriteFile(signature(f), std::string(1 << 20, 'A')); }, 0,
         {"the ini file signature download failed and errorID = 1", refused + "it has no signature"}},
    };
    test::RequireSignedData(root_ / "trusted-keys");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A key for each case keeps the recorded serials and the request lists apart.
        const std::string key = "p" + std::to_string(n++);
        Signing signing = Signed(key, "5");
        std::string sha256;
        c.sign(signing, sha256);
        test::PackageBuilder package(root_ / "server" / key, root_ / "staging" / key, &publisher_);
        package.Add({.relative = "a.txt", .content = "first file", .action = "action="})
            .Add({.relative = "bin/data.bin", .content = "data", .action = "action=", .sha256 = sha256})
            .SignManifest(signing)
            .Write();
        // Runs once the package is complete, so a change made here is not covered by the
        // signature.
        c.after(root_ / "server" / key);
        // Only the older-serial case records one: 7 was accepted before, and the manifest offers
        // 5.
        if (c.accepted != 0) {
            ASSERT_TRUE(CRegistry::Instance()->WriteVersion(Utf8ToUtf16(key), u"1.0"));
            ASSERT_TRUE(CRegistry::Instance()->WriteSerial(Utf8ToUtf16(key), c.accepted));
        }
        auto row = Row(key);
        EXPECT_EQ(1u, row->unavailable);
        EXPECT_EQ(0, row->TaskCount());
        for (const std::string& line : c.lines) EXPECT_TRUE(Logged(line)) << line;
        // Logged in addition to the specific reason, whatever that reason was; the spelling is
        // that of the message itself.
        EXPECT_TRUE(Logged("the ini pharse failed"));
        // The list is compared in full and in order: first the manifest, then its signature, and
        // no archive. The signature is asked for even when the server does not have it.
        EXPECT_EQ((std::vector<std::string>{"Update.ini", kSignatureName}), RequestsFor(key));
        // An install from the row fetches nothing either.
        EXPECT_FALSE(row->InstallPlugin(nullptr));
        // The count stays at 2, so the failed install did not try the manifest again either.
        EXPECT_EQ(2u, RequestsFor(key).size());
    }
}

TEST_F(SignedManifestTest, OfflineFolderFollowsTheSameRules) {
    test::RequireSignedData(root_ / "trusted-keys");
    Package("office").SignManifest(Signed("office", "5")).Write();
    Package("older").SignManifest(Signed("older", "3")).Write();
    Package("plain").Write();
    ASSERT_TRUE(CRegistry::Instance()->WriteVersion(u"older", u"1.0"));
    // Accepted serial 4 against the manifest's 3 makes "older" a step back, while "office" has no
    // recorded serial and may start at 5.
    ASSERT_TRUE(CRegistry::Instance()->WriteSerial(u"older", 4));

    // Offline rows read the same published folder by its path instead of through the server.
    auto row = Row("office", true);
    ASSERT_EQ(0u, row->unavailable);
    ASSERT_TRUE(row->InstallPlugin(nullptr));
    EXPECT_EQ("first file", ReadFile(Installed("office", "a.txt")));
    // An offline install records the serial too, so the two sources share one history.
    EXPECT_EQ(5u, CRegistry::Instance()->ReadSerial(u"office"));

    EXPECT_EQ(1u, Row("older", true)->unavailable);
    EXPECT_TRUE(Logged("the ini file is refused: its serial 3 is older than the accepted serial 4"));
    EXPECT_EQ(1u, Row("plain", true)->unavailable);
    EXPECT_TRUE(Logged("the ini file is refused: it has no signature"));
}

TEST(SignedManifestKeys, Sha256AndUtcTimeOfKnownValues) {
    const struct {
        std::string bytes;
        std::size_t pieces;
        const char* digest;
    } hashes[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), 7, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& h : hashes) {
        Sha256 hash;
        // Rounded up so that the given number of pieces is enough: 1000000 in 7 makes pieces of
        // 142858 bytes, the last one 142852. That is no multiple of the 64-byte SHA-256 block, so
        // the hash must carry part of a block from one Update to the next. For the empty input the
        // loop does not run, and Final is called without an Update.
        const std::size_t piece = h.bytes.size() / h.pieces + 1;
        for (std::size_t at = 0; at < h.bytes.size(); at += piece)
            hash.Update(h.bytes.data() + at, std::min(piece, h.bytes.size() - at));
        Sha256Digest digest{};
        ASSERT_TRUE(hash.Final(digest));
        EXPECT_EQ(h.digest, Sha256Text(digest));
        // Reading the text back must give the same digest, which checks both directions of the
        // conversion.
        EXPECT_EQ(digest, ParseSha256(h.digest));
    }
    // 2000 is a leap year and 2100 is not, so the same day is accepted in one and refused in the
    // other. 4102444799 is past the signed 32-bit range. Month 13, hour 24, an offset in place of
    // Z and a one-digit month are refused instead of being adjusted.
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } times[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T12:30:05Z", 951827405},
        {"2099-12-31T23:59:59Z", 4102444799},
        {"2100-02-29T00:00:00Z", std::nullopt},
        {"2027-13-01T00:00:00Z", std::nullopt},
        {"2027-01-01T24:00:00Z", std::nullopt},
        {"2027-01-01T00:00:00+01:00", std::nullopt},
        {"2027-1-01T00:00:00Z", std::nullopt},
    };
    for (const auto& t : times) {
        // Both sides are optional, so this one comparison covers the accepted times and the
        // refused ones.
        EXPECT_EQ(t.seconds, ParseUtcTime(t.text)) << t.text;
        if (t.seconds) {
            EXPECT_EQ(t.text, FormatUtcTime(*t.seconds));
        }
    }
}

}  // namespace
}  // namespace halvex
