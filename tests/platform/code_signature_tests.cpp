#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/code_signature.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace halvex {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace halvex
