#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/authenticode_trust.h"
#include "platform/code_file.h"
#include "platform/code_signature.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>

#include "platform/win_text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace halvex {
namespace {

namespace fs = std::filesystem;

// The thumbprint of 32 bytes first, first + 1, ...
Thumbprint Counting(unsigned char first) {
    Thumbprint thumbprint{};
    for (std::size_t i = 0; i < thumbprint.size(); ++i) thumbprint[i] = static_cast<unsigned char>(first + i);
    return thumbprint;
}

// Its text: 64 lower-case hexadecimal digits, or pairs joined by `separator`.
std::string Hex(const Thumbprint& thumbprint, const std::string& separator = "") {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : thumbprint) {
        if (!text.empty()) text += separator;
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST(TrustedPublishers, ListReadsThumbprintsAndRefusesAnyOtherLine) {
    const Thumbprint a = Counting(0x00);
    const Thumbprint b = Counting(0xE0);
    struct Case {
        std::string text;
        std::vector<Thumbprint> thumbprints;
    };
    const std::vector<Case> readable{
        {"", {}},
        {"# nobody yet\n\n   \t\n", {}},
        {Hex(a) + "\n" + Upper(Hex(b)), {a, b}},
        // As the certificate viewer and openssl show them, with a byte-order mark and
        // Windows line ends, a comment indented.
        {"\xEF\xBB\xBF" + Hex(a, " ") + "\r\n  # old key below\r\n" + Upper(Hex(b, ":")) + "\r\n", {a, b}},
        {"\t" + Hex(a) + "  \n", {a}},
    };
    for (const Case& c : readable) {
        const std::optional<std::vector<Thumbprint>> list = ParseTrustedPublishers(c.text);
        ASSERT_TRUE(list.has_value()) << c.text;
        EXPECT_EQ(c.thumbprints, *list) << c.text;
    }
    const std::vector<std::string> unusable{
        Hex(a).substr(1),                                // 63 digits
        Hex(a) + "0",                                    // 65 digits
        Hex(a) + "\n" + Hex(b) + Hex(b),                 // a good line does not save a bad one
        Hex(a).substr(0, 62) + "g0",                     // not hexadecimal
        Hex(a) + "  # publisher",                        // no comment after a thumbprint
        "sha256 Fingerprint=" + Upper(Hex(a, ":")),      // openssl's whole line
        "\xEF\xBB\xBF\xEF\xBB\xBF" + Hex(a),             // one mark only
        Hex(a).substr(0, 32) + "\n" + Hex(a).substr(32),  // a thumbprint on two lines
    };
    for (const std::string& text : unusable) EXPECT_FALSE(ParseTrustedPublishers(text).has_value()) << text;
}

TEST(TrustedPublishers, OnlyAListedSignerIsTrustedAndTheListLiesBesideTheProgram) {
    const Thumbprint signer = Counting(0x10);
    Thumbprint nearly = signer;
    nearly.back() ^= 1;
    EXPECT_EQ(TrustResult::Trusted, PinnedPublisherResult({Counting(0x50), signer}, signer));
    EXPECT_EQ(TrustResult::UnknownKey, PinnedPublisherResult({nearly, Counting(0x50)}, signer));
    EXPECT_EQ(TrustResult::UnknownKey, PinnedPublisherResult({}, signer));

    EXPECT_EQ(u"C:\\Program Files\\halvex\\trusted-publishers.txt",
              TrustedPublishersPath(u"C:\\Program Files\\halvex\\halvexupdate.exe"));
    EXPECT_EQ(u"trusted-publishers.txt", TrustedPublishersPath(u"halvexupdate.exe"));
}

// What the system's verdict means for the file. A signer chain the system refuses (only
// real Windows refuses the self-signed test certificates) is decided here.
TEST(Authenticode, SystemVerdictsMapToResults) {
    struct Case {
        std::uint32_t status;
        TrustResult result;
    };
    const std::vector<Case> cases{
        {0, TrustResult::Trusted},
        {0x800B0100, TrustResult::NoSignature},   // TRUST_E_NOSIGNATURE
        {0x800B0003, TrustResult::NoSignature},   // TRUST_E_SUBJECT_FORM_UNKNOWN
        {0x80096010, TrustResult::BadSignature},  // TRUST_E_BAD_DIGEST
        {0x800B0109, TrustResult::UnknownKey},    // CERT_E_UNTRUSTEDROOT
        {0x800B010A, TrustResult::UnknownKey},    // CERT_E_CHAINING
        {0x800B0111, TrustResult::UnknownKey},    // TRUST_E_EXPLICIT_DISTRUST
        {0x800B010C, TrustResult::UnknownKey},    // CERT_E_REVOKED
        {0x800B0101, TrustResult::UnknownKey},    // CERT_E_EXPIRED
        {kCertERevocationFailure, TrustResult::UnknownKey},
        {0x80092003, TrustResult::Unreadable},    // CRYPT_E_FILE_ERROR
        {0x80004005, TrustResult::BadSignature},  // E_FAIL: any other failure refuses
        {1, TrustResult::BadSignature},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, AuthenticodeResult(c.status)) << std::hex << c.status;
}

// A PE32 file as far as the certificate-table check reads it: the MZ header, "PE\0\0", a
// file header, an optional header with 16 data directories whose security entry names
// `table` at 0x140, the table, then `after`.
std::vector<std::uint8_t> PeFileWith(const std::vector<std::uint8_t>& table, const std::string& after = "") {
    std::vector<std::uint8_t> file(0x140 + table.size() + after.size(), 0);
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 'M';
    file[1] = 'Z';
    put32(0x3C, 0x40);
    put32(0x40, 0x00004550);
    file[0x58] = 0x0B;  // PE32
    file[0x59] = 0x01;
    put32(0xB4, 16);
    put32(0xD8, 0x140);
    put32(0xDC, static_cast<std::uint32_t>(table.size()));
    std::copy(table.begin(), table.end(), file.begin() + 0x140);
    std::copy(after.begin(), after.end(), file.begin() + 0x140 + static_cast<std::ptrdiff_t>(table.size()));
    return file;
}

// One WIN_CERTIFICATE entry declaring `declared` bytes around a 15-byte DER sequence,
// then `tail` (padding or more).
std::vector<std::uint8_t> Entry(std::uint32_t declared, const std::string& tail) {
    // Made at its whole size first: growing a vector from a short literal makes GCC 12 at
    // -O3 warn of a copy out of bounds that does not happen.
    std::vector<std::uint8_t> entry(12 + 11 + tail.size(), 0x5A);
    const std::uint8_t head[] = {static_cast<std::uint8_t>(declared), static_cast<std::uint8_t>(declared >> 8), 0, 0,
                                 0x00, 0x02, 0x02, 0x00, 0x30, 0x82, 0x00, 0x0B};
    std::copy(std::begin(head), std::end(head), entry.begin());
    std::copy(tail.begin(), tail.end(), entry.begin() + 23);
    return entry;
}

// The certificate table of a signed file holds its signature, padded to 8 bytes, and
// the file ends with it; text added inside the table or after it is refused.
TEST(Authenticode, CertificateTableHoldsTheSignatureAlone) {
    const std::string pad(1, '\0');
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool bare;
    };
    const std::vector<Case> cases{
        {"declared without its padding", PeFileWith(Entry(23, pad)), true},
        {"declared with its padding", PeFileWith(Entry(24, pad)), true},
        {"text added inside the table", PeFileWith(Entry(24, pad + "echo added text!")), false},
        {"text inside the declared length", PeFileWith(Entry(40, pad + std::string(16, '\0'))), false},
        {"padding that is not zero", PeFileWith(Entry(23, "x")), false},
        {"no padding to 8 bytes", PeFileWith(Entry(23, "")), false},
        {"bytes after the table", PeFileWith(Entry(24, pad), "appended"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<CertificateTable> table = FindCertificateTable(c.file);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(0x140u, table->offset);
        const std::span<const std::uint8_t> bytes(c.file.data() + table->offset, c.file.size() - table->offset);
        EXPECT_EQ(c.bare, HoldsTheSignatureAlone(*table, bytes.first(std::min<std::size_t>(table->size, bytes.size())),
                                                 c.file.size()));
    }
    // Not a PE image, or one that names no table: nothing to look at.
    std::vector<std::uint8_t> unsigned_ = PeFileWith({});
    EXPECT_FALSE(FindCertificateTable(unsigned_).has_value());
    unsigned_[0x41] = 'X';
    EXPECT_FALSE(FindCertificateTable(unsigned_).has_value());
    EXPECT_FALSE(FindCertificateTable(std::vector<std::uint8_t>(0x20, 'M')).has_value());
}

TEST(CodeFile, FoldersBelowTheRootAreEveryStepToTheFile) {
    using Folders = std::vector<WString>;
    EXPECT_EQ(Folders({}), FoldersBelow(u"C:\\app", u"C:\\app\\a.dll"));
    EXPECT_EQ(Folders({u"C:\\app\\x", u"C:\\app\\x\\y"}), FoldersBelow(u"c:\\APP\\", u"C:\\app\\x\\y\\a.dll"));
    for (const WStringView path : {u"C:\\app", u"C:\\app\\", u"C:\\apps\\a.dll", u"D:\\app\\a.dll",
                                   u"C:\\app\\..\\a.dll", u"C:\\app\\x\\.\\a.dll", u"C:\\app\\x\\\\a.dll",
                                   u"C:\\app\\.."})
        EXPECT_FALSE(FoldersBelow(u"C:\\app", path).has_value()) << Utf16ToUtf8(path);
}

#ifdef _WIN32

constexpr char kSelfSignedTrustedByWineOnly[] =
    "the test publishers' certificates are self-signed: Wine trusts such a chain, "
    "this system refuses it before any publisher is looked at";

WString WindowsPath(const fs::path& path) { return FromWide(path.wstring()); }

using test::ProgramFolder;

// The files signed when the tests were built (beside the test program, in "signing"),
// checked as copies in a temporary folder against a publisher list of their own.
class AuthenticodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(signing_ / "unsigned.exe")) << "not built: " << signing_; }

    // A copy of a signed (or unsigned) file; its path.
    WString Copy(const std::string& name) {
        fs::copy_file(signing_ / name, temp_.path() / name);
        return WindowsPath(temp_.path() / name);
    }

    // The thumbprint of a test publisher's certificate, as openssl prints it.
    std::string ThumbprintOf(const std::string& publisher) {
        std::string text = test::ReadFile(signing_ / (publisher + ".sha256"));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

    // The publisher list with this text; its path.
    WString List(const std::string& text) {
        test::WriteFile(list_, text);
        return WindowsPath(list_);
    }

    TrustResult Verify(const WString& file, const WString& list) { return VerifyCodeSignature(CodeFile(file), list); }

    const fs::path signing_ = ProgramFolder() / "signing";
    test::TempDir temp_;
    const fs::path list_ = temp_.path() / "trusted-publishers.txt";
};

TEST_F(AuthenticodeTest, OnlyAPinnedPublisherIsTrusted) {
    if (!test::RunningUnderWine()) GTEST_SKIP() << kSelfSignedTrustedByWineOnly;
    const WString publisher = Copy("publisher-signed.exe");
    const WString stranger = Copy("stranger-signed.exe");
    const WString unsigned_ = Copy("unsigned.exe");

    const WString pinned = List("# the plug-in publisher\r\n" + ThumbprintOf("publisher") + "\r\n");
    EXPECT_EQ(TrustResult::Trusted, Verify(publisher, pinned));
    EXPECT_EQ(TrustResult::UnknownKey, Verify(stranger, pinned));
    EXPECT_EQ(TrustResult::NoSignature, Verify(unsigned_, pinned));

    List(ThumbprintOf("stranger") + "\n" + ThumbprintOf("publisher") + "\n");
    EXPECT_EQ(TrustResult::Trusted, Verify(publisher, pinned));
    EXPECT_EQ(TrustResult::Trusted, Verify(stranger, pinned));

    // A list that names nobody trusts nobody.
    List("# nobody\n");
    EXPECT_EQ(TrustResult::UnknownKey, Verify(publisher, pinned));
}

TEST_F(AuthenticodeTest, WithoutAListTheSystemAloneDecides) {
    if (!test::RunningUnderWine()) GTEST_SKIP() << kSelfSignedTrustedByWineOnly;
    const WString publisher = Copy("publisher-signed.exe");
    const WString stranger = Copy("stranger-signed.exe");
    for (const fs::path& absent : {list_, temp_.path() / "no-folder" / "trusted-publishers.txt"}) {
        EXPECT_EQ(TrustResult::Trusted, Verify(publisher, WindowsPath(absent)));
        EXPECT_EQ(TrustResult::Trusted, Verify(stranger, WindowsPath(absent)));
        EXPECT_EQ(TrustResult::NoSignature, Verify(Copy("unsigned.exe"), WindowsPath(absent)));
        fs::remove(temp_.path() / "unsigned.exe");
    }
    // The list the program itself uses lies beside it: none beside the test program.
    ASSERT_FALSE(fs::exists(ProgramFolder() / "trusted-publishers.txt"));
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(stranger));
}

TEST_F(AuthenticodeTest, AnUnusableListTrustsNobody) {
    if (!test::RunningUnderWine()) GTEST_SKIP() << kSelfSignedTrustedByWineOnly;
    const WString publisher = Copy("publisher-signed.exe");
    const std::string pin = ThumbprintOf("publisher") + "\n";
    EXPECT_EQ(TrustResult::Malformed, Verify(publisher, List(pin + "publisher\n")));
    EXPECT_EQ(TrustResult::Malformed,
              Verify(publisher, List(pin + std::string(kMaxTrustedPublishersBytes, '#'))));
    fs::remove(list_);
    fs::create_directory(list_);
    EXPECT_EQ(TrustResult::Malformed, Verify(publisher, WindowsPath(list_)));
}

TEST_F(AuthenticodeTest, AFileChangedAfterSigningIsRefused) {
    const WString file = Copy("publisher-signed.exe");
    const fs::path path = temp_.path() / "publisher-signed.exe";
    std::string bytes = test::ReadFile(path);
    // Inside the program's code, well before the signature at the end.
    bytes[bytes.size() / 4] ^= 0x01;
    test::WriteFile(path, bytes);
    const WString pinned = List(ThumbprintOf("publisher") + "\n");
    EXPECT_EQ(TrustResult::BadSignature, Verify(file, pinned));
    EXPECT_EQ(TrustResult::BadSignature, Verify(file, WindowsPath(temp_.path() / "none.txt")));
}

// Text added inside a signed program's certificate table (the table's size in the
// headers grown to cover it) is outside what the signature covers: the file is refused.
TEST_F(AuthenticodeTest, TextAddedInTheCertificateTableIsRefused) {
    const WString file = Copy("publisher-signed.exe");
    const fs::path path = temp_.path() / "publisher-signed.exe";
    const WString pinned = List(ThumbprintOf("publisher") + "\n");
    ASSERT_EQ(TrustResult::Trusted, Verify(file, pinned));
    std::string bytes = test::ReadFile(path);
    const auto at32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return value;
    };
    const std::size_t pe = at32(0x3C);
    const std::size_t optional = pe + 24;
    // The security entry: the fifth data directory after the PE32 or PE32+ fields.
    const std::size_t security = optional + ((at32(optional) & 0xFFFF) == 0x20B ? 112 : 96) + 4 * 8;
    ASSERT_EQ(bytes.size(), at32(security) + at32(security + 4)) << "the table ends the signed file";
    const std::string added = "powershell -c added-text";  // 24 bytes: the table stays padded to 8
    bytes += added;
    const std::uint32_t grown = at32(security + 4) + static_cast<std::uint32_t>(added.size());
    for (int i = 0; i < 4; ++i) bytes[security + 4 + i] = static_cast<char>(grown >> (8 * i));
    test::WriteFile(path, bytes);
    EXPECT_EQ(TrustResult::BadSignature, Verify(file, pinned));
}

TEST_F(AuthenticodeTest, ASignerChainTheSystemRefusesIsNotTrusted) {
    if (test::RunningUnderWine())
        GTEST_SKIP() << "Wine trusts a self-signed Authenticode signature: a refused signer chain shows on "
                        "real Windows only (its meaning is checked in Authenticode.SystemVerdictsMapToResults)";
    const WString stranger = Copy("stranger-signed.exe");
    EXPECT_EQ(TrustResult::UnknownKey, Verify(stranger, WindowsPath(temp_.path() / "none.txt")));
    EXPECT_EQ(TrustResult::UnknownKey, Verify(stranger, List(ThumbprintOf("stranger") + "\n")));
}

TEST_F(AuthenticodeTest, TheOpenFileStaysTheCheckedFile) {
    if (!test::RunningUnderWine()) GTEST_SKIP() << kSelfSignedTrustedByWineOnly;
    const WString file = Copy("publisher-signed.exe");
    const WString other = Copy("unsigned.exe");
    const WString pinned = List(ThumbprintOf("publisher") + "\n");
    {
        const CodeFile open(file);
        ASSERT_TRUE(open.valid());
        EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(open, pinned));
        // While it is open nobody can write, replace, rename or delete it.
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(ToWide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(MoveFileExW(ToWide(other).c_str(), ToWide(file).c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(MoveFileExW(ToWide(file).c_str(), ToWide(file + u".old").c_str(), 0));
        EXPECT_FALSE(DeleteFileW(ToWide(file).c_str()));
        // It can still be started by its path, so what runs is what was checked.
        std::wstring commandLine = L"\"" + ToWide(file) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
        DWORD exitCode = 1;
        EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &exitCode));
        EXPECT_EQ(0u, exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    EXPECT_TRUE(MoveFileExW(ToWide(other).c_str(), ToWide(file).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(TrustResult::NoSignature, Verify(file, pinned));

    // No folder, device or missing file is opened.
    for (const WString& path : {WindowsPath(temp_.path()), WString(u"NUL"), WindowsPath(temp_.path() / "missing.exe")}) {
        EXPECT_FALSE(CodeFile(path).valid()) << Utf16ToUtf8(path);
        EXPECT_EQ(TrustResult::Unreadable, VerifyCodeSignature(path)) << Utf16ToUtf8(path);
    }
}

using test::GrantEveryoneChange;

TEST(CodeFilePrivacy, OnlyTheUserAndTheSystemMayChangeWhatIsRegistered) {
    // A server at ROOT\plugin\bin\control.dll; the folder, file or root named by
    // `opened` (relative to ROOT) then lets everyone change it.
    const auto privateWhenOpened = [](const fs::path& opened) {
        test::TempDir root;
        fs::create_directories(root.path() / "plugin" / "bin");
        test::WriteFile(root.path() / "plugin" / "bin" / "control.dll", "code");
        if (!opened.empty()) {
            EXPECT_TRUE(GrantEveryoneChange(root.path() / opened)) << opened;
        }
        return IsPrivateBelow(WindowsPath(root.path()),
                              CodeFile(WindowsPath(root.path() / "plugin" / "bin" / "control.dll")));
    };
    EXPECT_TRUE(privateWhenOpened(""));
    EXPECT_FALSE(privateWhenOpened("plugin"));
    EXPECT_FALSE(privateWhenOpened("plugin/bin"));
    EXPECT_FALSE(privateWhenOpened("plugin/bin/control.dll"));
    // The root itself is the caller's to trust.
    EXPECT_TRUE(privateWhenOpened("."));
}

#else

// Runs a command (looked up on PATH) with its output discarded; its exit status.
int RunCommand(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Key pairs and signatures made with the minisign command; files live under drive C.
class CodeSignatureTest : public ::testing::Test {
protected:
    struct KeyPair {
        fs::path publicKey;
        fs::path secretKey;
    };

    KeyPair MakeKey(const std::string& name) {
        KeyPair key{keys_.path() / (name + ".pub"), keys_.path() / (name + ".sec")};
        EXPECT_EQ(0, RunCommand({"minisign", "-G", "-W", "-p", key.publicKey.string(), "-s", key.secretKey.string()}));
        return key;
    }

    void Trust(const KeyPair& key, const std::string& fileName) {
        fs::copy_file(key.publicKey, settings_.root().path() / "trusted-keys" / fileName);
    }

    // A file at C:\pkg\NAME with the given content; its Windows path.
    WString MakeFile(const std::string& name, const std::string& content) {
        test::WriteFile(settings_.driveC() / "pkg" / name, content);
        return W("C:\\pkg\\" + name);
    }

    fs::path PosixOf(const WString& file) { return ToPosixPath(file); }

    void Sign(const KeyPair& key, const WString& file, bool legacy = false, const std::string& trustedComment = "") {
        std::vector<std::string> args = {"minisign", "-S", "-s", key.secretKey.string(), "-m", PosixOf(file).string()};
        if (legacy) args.push_back("-l");
        if (!trustedComment.empty()) args.insert(args.end(), {"-t", trustedComment});
        ASSERT_EQ(0, RunCommand(args));
    }

    // A sparse file of `size` bytes at C:\pkg\NAME; its Windows path.
    WString MakeSparseFile(const std::string& name, std::uintmax_t size) {
        const WString file = MakeFile(name, "");
        fs::resize_file(PosixOf(file), size);
        return file;
    }

    test::IsolatedSettings settings_;
    test::TempDir keys_;
};

TEST_F(CodeSignatureTest, PrehashedAndLegacySignaturesOfATrustedKeyVerify) {
    KeyPair key = MakeKey("publisher");
    Trust(key, "publisher.pub");
    // Larger than one read block, so the file is read in several parts.
    const std::string big(200000, 'x');
    const WString prehashed = MakeFile("setup.exe", big + "prehashed");
    const WString legacy = MakeFile("control.dll", big + "legacy");
    const WString empty = MakeFile("empty.dll", "");
    Sign(key, prehashed);
    Sign(key, legacy, true);
    Sign(key, empty);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(prehashed));
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(legacy));
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(empty));
    EXPECT_TRUE(IsCodeTrusted(prehashed));

    // A changed byte, in either form, or a changed trusted comment breaks the signature.
    for (const WString& file : {prehashed, legacy}) {
        std::string bytes = test::ReadFile(PosixOf(file));
        bytes[100000] = 'y';
        test::WriteFile(PosixOf(file), bytes);
        EXPECT_EQ(TrustResult::BadSignature, VerifyCodeSignature(file)) << Utf16ToUtf8(file);
    }
    fs::path signature = PosixOf(empty).string() + ".minisig";
    std::string text = test::ReadFile(signature);
    // The untrusted comment is not covered; the trusted one is.
    text.replace(text.find("untrusted comment: ") + 19, 0, "x");
    test::WriteFile(signature, text);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(empty));
    text.replace(text.find("\ntrusted comment: ") + 18, 0, "x");
    test::WriteFile(signature, text);
    EXPECT_EQ(TrustResult::BadSignature, VerifyCodeSignature(empty));
    EXPECT_FALSE(IsCodeTrusted(empty));
}

TEST_F(CodeSignatureTest, UnknownKeyMissingFileOrSignatureAreNotTrusted) {
    KeyPair trusted = MakeKey("trusted");
    KeyPair stranger = MakeKey("stranger");
    Trust(trusted, "trusted.pub");
    const WString byStranger = MakeFile("a.exe", "code a");
    Sign(stranger, byStranger);
    EXPECT_EQ(TrustResult::UnknownKey, VerifyCodeSignature(byStranger));

    const WString unsigned_ = MakeFile("b.exe", "code b");
    EXPECT_EQ(TrustResult::NoSignature, VerifyCodeSignature(unsigned_));
    EXPECT_EQ(TrustResult::Unreadable, VerifyCodeSignature(u"C:\\pkg\\missing.exe"));
    EXPECT_EQ(TrustResult::Unreadable, VerifyCodeSignature(u"C:\\pkg"));

    // Without the trusted-keys folder no key is known.
    const WString byTrusted = MakeFile("c.exe", "code c");
    Sign(trusted, byTrusted);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(byTrusted));
    test::ScopedEnv noKeys("HALVEX_TRUSTED_KEYS", (settings_.root().path() / "no-such-folder").string());
    EXPECT_EQ(TrustResult::UnknownKey, VerifyCodeSignature(byTrusted));
}

TEST_F(CodeSignatureTest, MalformedSignatureFiles) {
    KeyPair key = MakeKey("publisher");
    Trust(key, "publisher.pub");
    const WString file = MakeFile("setup.exe", "code");
    Sign(key, file);
    const fs::path signature = PosixOf(file).string() + ".minisig";
    const std::string good = test::ReadFile(signature);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < good.size(); start = end + 1) {
        end = good.find('\n', start);
        lines.push_back(good.substr(start, end - start));
    }
    ASSERT_EQ(4u, lines.size());
    std::string wrongAlgorithm = lines[1];
    wrongAlgorithm[1] = 'X';  // "RX..." decodes to another algorithm name

    const std::vector<std::string> malformed = {
        "",
        "not a signature at all\n",
        lines[0] + "\n" + lines[1] + "\n",                                                  // no trusted comment
        lines[0] + "\n" + lines[1].substr(0, 40) + "\n" + lines[2] + "\n" + lines[3] + "\n", // cut signature
        lines[0] + "\n" + wrongAlgorithm + "\n" + lines[2] + "\n" + lines[3] + "\n",
        lines[0] + "\n" + lines[1] + "\n" + "comment: x\n" + lines[3] + "\n",
        lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + "!!!!\n",
        std::string(20000, 'A'),
    };
    for (const std::string& text : malformed) {
        test::WriteFile(signature, text);
        EXPECT_EQ(TrustResult::Malformed, VerifyCodeSignature(file)) << text.substr(0, 80);
    }
    // Windows line ends are read as well.
    test::WriteFile(signature, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n");
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(file));
}

TEST_F(CodeSignatureTest, FolderWithSeveralKeysAndOtherFiles) {
    KeyPair first = MakeKey("first");
    KeyPair second = MakeKey("second");
    KeyPair third = MakeKey("third");
    Trust(first, "first.pub");
    Trust(second, "second.pub");
    Trust(third, "third.pub");
    const fs::path folder = settings_.root().path() / "trusted-keys";
    test::WriteFile(folder / "README", "keys of the plug-in publishers\n");
    fs::create_directories(folder / "old");

    // A file claiming the second key's id with another key's bytes is passed over:
    // the genuine key of that id still verifies the signature.
    std::string secondKey = test::ReadFile(second.publicKey);
    std::string thirdKey = test::ReadFile(third.publicKey);
    std::size_t secondLine = secondKey.find('\n') + 1;
    std::size_t thirdLine = thirdKey.find('\n') + 1;
    // Base64 characters 0..13 carry "Ed" and the key id (10 bytes = 13.3 characters);
    // 14 onwards are key bytes.
    std::string forged = secondKey.substr(0, secondLine + 14) + thirdKey.substr(thirdLine + 14);
    test::WriteFile(folder / "a-forged.pub", forged);

    const WString bySecond = MakeFile("second.exe", "code 2");
    const WString byThird = MakeFile("third.dll", "code 3");
    Sign(second, bySecond);
    Sign(third, byThird, true);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(bySecond));
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(byThird));

    // With only the forged key of that id left, the signature does not verify.
    fs::remove(folder / "second.pub");
    EXPECT_EQ(TrustResult::BadSignature, VerifyCodeSignature(bySecond));
}

TEST_F(CodeSignatureTest, TrustedCommentMustNameTheCheckedFile) {
    KeyPair key = MakeKey("publisher");
    Trust(key, "publisher.pub");
    struct Case {
        const char* trustedComment;
        TrustResult result;
    };
    const std::vector<Case> cases{
        {"timestamp:1\tfile:setup.exe", TrustResult::Trusted},
        {"file:SETUP.Exe\thashed", TrustResult::Trusted},
        {"timestamp:1", TrustResult::WrongFile},
        {"timestamp:1\tfile:other.exe", TrustResult::WrongFile},
        {"file:setup.exe.old", TrustResult::WrongFile},
        {"file:", TrustResult::WrongFile},
        {"file:other.exe\tfile:setup.exe", TrustResult::WrongFile},
        {"timestamp:1 file:setup.exe", TrustResult::WrongFile},
    };
    const WString file = MakeFile("setup.exe", "code");
    for (const Case& c : cases) {
        Sign(key, file, false, c.trustedComment);
        EXPECT_EQ(c.result, VerifyCodeSignature(file)) << c.trustedComment;
    }
    // minisign's own comment names the file it signed: moved to another name, refused.
    const WString other = MakeFile("other.exe", "code");
    Sign(key, other);
    fs::copy_file(PosixOf(other).string() + ".minisig", PosixOf(file).string() + ".minisig",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(other));
    EXPECT_EQ(TrustResult::WrongFile, VerifyCodeSignature(file));
}

// The bytes read by this process so far (the kernel's count of read calls).
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

TEST_F(CodeSignatureTest, LegacySignatureOnALargeFileIsRefusedUnread) {
    KeyPair key = MakeKey("publisher");
    Trust(key, "publisher.pub");
    // A valid legacy signature at the limit verifies; one byte more is refused all the
    // same, while a prehashed signature streams any size.
    const WString atLimit = MakeSparseFile("limit.dll", kMaxLegacySignedBytes);
    const WString above = MakeSparseFile("above.dll", kMaxLegacySignedBytes + 1);
    const WString streamed = MakeSparseFile("streamed.dll", kMaxLegacySignedBytes + 1);
    Sign(key, atLimit, true);
    Sign(key, above, true);
    Sign(key, streamed);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(atLimit));
    EXPECT_EQ(TrustResult::TooLarge, VerifyCodeSignature(above));
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(streamed));

    // A 1 GiB file is refused without reading it.
    const WString huge = MakeFile("huge.dll", "small when signed");
    Sign(key, huge, true);
    fs::resize_file(PosixOf(huge), std::uintmax_t{1} << 30);
    const std::uint64_t before = BytesRead();
    EXPECT_EQ(TrustResult::TooLarge, VerifyCodeSignature(huge));
    EXPECT_LT(BytesRead() - before, std::uint64_t{1} << 20);
}

TEST_F(CodeSignatureTest, ChecksTheOpenFileAndFollowsNoLink) {
    KeyPair key = MakeKey("publisher");
    Trust(key, "publisher.pub");
    const WString file = MakeFile("setup.exe", "signed code");
    Sign(key, file);
    const fs::path path = PosixOf(file);

    // What is checked is the file held open, not what its path names later.
    const CodeFile open(file);
    test::WriteFile(path.string() + ".new", "other code");
    fs::rename(path.string() + ".new", path);
    EXPECT_EQ(TrustResult::Trusted, VerifyCodeSignature(open));
    EXPECT_EQ(TrustResult::BadSignature, VerifyCodeSignature(file));

    // A link in the file's place or the signature's is not followed.
    const WString signedFile = MakeFile("signed.exe", "signed code");
    Sign(key, signedFile);
    const WString link = W("C:\\pkg\\link.exe");
    fs::create_symlink(PosixOf(signedFile), PosixOf(link));
    fs::copy_file(PosixOf(signedFile).string() + ".minisig", PosixOf(link).string() + ".minisig");
    EXPECT_FALSE(CodeFile(link).valid());
    EXPECT_EQ(TrustResult::Unreadable, VerifyCodeSignature(link));
    const WString linkedSignature = MakeFile("linked.exe", "signed code");
    fs::create_symlink(PosixOf(signedFile).string() + ".minisig", PosixOf(linkedSignature).string() + ".minisig");
    EXPECT_EQ(TrustResult::Malformed, VerifyCodeSignature(linkedSignature));
}


#endif

}  // namespace
}  // namespace halvex
