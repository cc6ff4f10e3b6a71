// Pieces of the install tests: a minisign key pair trusted through HALVEX_TRUSTED_KEYS,
// a builder of plug-in package folders (manifest, ".acm" archives, signatures), a
// progress window that records its messages, a stand-in for the registration program,
// and the run log read back as messages. In the Windows form a program's signature lies
// inside it (Authenticode, made when the tests were built), so the programs come signed
// from the build and nothing is signed at test time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/run_log.h"
#include "engine/crc_ex.h"
#include "engine/dv_zip.h"
#include "engine/progress_window.h"
#include "engine/signed_manifest.h"
#include "platform/sha256.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/signed_data.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <memory>

// The HTTP server's header first: it brings Winsock before <windows.h>.
#include "tests/support/test_http_server.h"

#include <wincrypt.h>
#endif

namespace halvex::test {

namespace fs = std::filesystem;

inline void MakeExecutable(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

#ifdef _WIN32
// The signatures lie inside the programs, signed when the tests were built: here there is
// no key to make and no file beside a program to write. Manifests and catalogues get a
// detached CMS signature by the build's certificate of `who` ("publisher", pinned, or
// "stranger"), made by the TLS front on the build machine with OpenSSL.
class TestSigner {
public:
    TestSigner(const fs::path&, const fs::path&, std::string who = "publisher") : who_(std::move(who)) {}
    void Sign(const fs::path&, bool = false) const {}
    // Writes FILE.p7s beside `file`.
    void SignData(const fs::path& file) const {
        const fs::path folder = SigningFolder();
        WriteFile(file.string() + ".p7s", FrontCmsSignature(ReadFile(folder / (who_ + ".pem")),
                                                            ReadFile(folder / (who_ + ".key")), ReadFile(file)));
    }

    // The build's certificates of the manifests' signers beside the test binary
    // (tests/engine/CMakeLists.txt, support/make_data_signers.sh); "publisher" is pinned
    // in trusted-publishers.txt there.
    static fs::path SigningFolder() { return ProgramFolder() / "signing" / "data"; }

private:
    std::string who_;
};

// The system trusts the self-signed certificate of `who` (TestSigner) for the life of
// the object: it is in the test's Root store (the settings need
// MachineKeys::Cryptography). Windows checks a CMS signature's chain; Linux has nothing
// to do, its key folder decides.
class ScopedTrustedSigner {
public:
    ScopedTrustedSigner(const fs::path& folder, const std::string& who) {
        const std::string pem = ReadFile(TestSigner::SigningFolder() / (who + ".pem"));
        DWORD size = 0;
        CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
        std::string der(size, '\0');
        CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                             nullptr, nullptr);
        WriteFile(folder / (who + ".der"), der);
        trust_ = std::make_unique<ScopedTrustedCa>(TestCertificates{(folder / (who + ".der")).string(), "", ""});
    }

private:
    std::unique_ptr<ScopedTrustedCa> trust_;
};

// The bytes of the build's signed copies (beside the test binary in "signing"): `kind` is
// "setup" (the stand-in program) or "com" (the COM server), `who` "publisher" (pinned in
// trusted-publishers.txt), "stranger" (signed, not pinned) or "unsigned".
inline std::string SignedBytes(const char* kind, const std::string& who) {
    const fs::path file = ProgramFolder() / "signing" / kind / (who == "unsigned" ? who + ".exe" : who + "-signed.exe");
    EXPECT_TRUE(fs::exists(file)) << "not built: " << file;
    return ReadFile(file);
}
#else
// A fresh minisign key pair whose public key lies in the trusted-keys folder.
class TestSigner {
public:
    // `who` names the Windows form's certificate; here the key folder says who signs.
    TestSigner(const fs::path& keyFolder, const fs::path& trustedFolder, const std::string& = "")
        : secretKey_(keyFolder / "test.key") {
        fs::create_directories(keyFolder);
        const std::string command = "minisign -G -W -f -p '" + (trustedFolder / "test.pub").string() + "' -s '" +
                                    secretKey_.string() + "' > /dev/null 2>&1";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
    }

    // Writes FILE.minisig beside `file`: prehashed, or the legacy form.
    void Sign(const fs::path& file, bool legacy = false) const {
        const std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secretKey_.string() +
                                    "' -m '" + file.string() + "' > /dev/null 2>&1";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
    }

    // Writes FILE.minisig beside a manifest or catalogue.
    void SignData(const fs::path& file) const { Sign(file); }

private:
    fs::path secretKey_;
};

class ScopedTrustedSigner {
public:
    ScopedTrustedSigner(const fs::path&, const std::string&) {}
};

#endif

// Asks for signed manifests and catalogues (platform/signed_data.h): on Linux the marker
// file in the trusted-keys folder `trustedKeys`, on Windows the policy value in the
// test's private registry.
inline void RequireSignedData([[maybe_unused]] const fs::path& trustedKeys) {
#ifdef _WIN32
    RegistryKey key = nullptr;
    ASSERT_EQ(0, RegistryCreateKey(RegistryRootKey(RegistryRoot::LocalMachine), kSignedDataPolicyKey,
                                   kRegOptionNonVolatile, kKeyAllAccess, &key));
    const uint32_t one = 1;
    EXPECT_EQ(0, RegistrySetValue(key, kSignedDataPolicyValue, kRegDword, &one, sizeof one));
    RegistryCloseKey(key);
#else
    WriteFile(trustedKeys / Utf16ToUtf8(kSignedDataMarker), "");
#endif
}

// A folder the installs go to or work in, as the Windows path "C:\NAME". On Windows drive
// C is the system's own, shared by the test processes running side by side, so there the
// folder lies in the test's temporary folder `root`.
inline WString InstallFolder([[maybe_unused]] const fs::path& root, const std::string& name) {
#ifdef _WIN32
    return WindowsPathOf(root / name);
#else
    return u"C:\\" + Utf8ToUtf16(name);
#endif
}

// A setup program's name from its stem: a shell script on Linux, a program on Windows.
inline std::string Exe(const std::string& stem) {
#ifdef _WIN32
    return stem + ".exe";
#else
    return stem + ".sh";
#endif
}

// The bytes of a setup program (see kSetupScript) and of a COM server: on Linux the
// script and `linuxBytes`, signed by the package when its file says so; on Windows the
// build's copies signed by `who`.
inline std::string SetupProgram([[maybe_unused]] const std::string& who = "publisher");
inline std::string ComServer([[maybe_unused]] const std::string& linuxBytes,
                             [[maybe_unused]] const std::string& who = "publisher") {
#ifdef _WIN32
    return SignedBytes("com", who);
#else
    return linuxBytes;
#endif
}

// One plug-in package folder: FOLDER/KEY/Update.ini and one ".acm" archive per file, at
// the file's relative path. The same folder serves an HTTP server and offline mode.
class PackageBuilder {
public:
    struct File {
        std::string relative;  // "bin/x.dll"
        std::string content;
        std::string action;    // the whole action line, e.g. "action=regsvr32 /s @filename@"
        bool sign = false;
        bool legacySignature = false;
        const TestSigner* signedBy = nullptr;  // another signer than the package's
        std::string signedAs;  // the signature is made for a file of this name, same bytes
        std::string crc;       // empty: the file's own CRC
        bool brokenArchive = false;  // the ".acm" is not a ZIP archive
        bool executable = false;
        std::string zipSize;   // empty: the archive's own size
        std::string sha256;    // with SignManifest, the sha256 line's value; empty: the file's own
    };

    // The header of a signed manifest (engine/signed_manifest.h) and who signs it.
    struct ManifestSigning {
        std::string plugin;
        std::string serial = "1";
        std::string expires = "2099-12-31T00:00:00Z";
        const TestSigner* signer = nullptr;  // none: header and hashes, but no signature
    };

    PackageBuilder(fs::path packageFolder, fs::path staging, const TestSigner* signer)
        : folder_(std::move(packageFolder)), staging_(std::move(staging)), signer_(signer) {}

    PackageBuilder& Add(File file) {
        files_.push_back(std::move(file));
        return *this;
    }

    PackageBuilder& SignManifest(ManifestSigning signing) {
        signing_ = std::move(signing);
        signed_ = true;
        return *this;
    }

    // Writes the package (manifest and archives).
    void Write() const {
        fs::create_directories(folder_);
        std::string manifest;
        if (signed_)
            manifest = "plugin=" + signing_.plugin + "\nserial=" + signing_.serial + "\nexpires=" + signing_.expires + "\n";
        for (const File& file : files_) {
            const fs::path source = staging_ / file.relative;
            WriteFile(source, file.content);
            if (file.executable) MakeExecutable(source);
            manifest += Pack(file.relative, source, file.crc, file.brokenArchive, file.action, file.zipSize, file.sha256);
            if (file.sign) {
                const TestSigner& signer = file.signedBy != nullptr ? *file.signedBy : *signer_;
                if (file.signedAs.empty()) {
                    signer.Sign(source, file.legacySignature);
                } else {
                    const fs::path other = staging_ / "signed-as" / file.signedAs;
                    WriteFile(other, file.content);
                    signer.Sign(other, file.legacySignature);
                    fs::copy_file(other.string() + ".minisig", source.string() + ".minisig",
                                  fs::copy_options::overwrite_existing);
                }
#ifndef _WIN32
                // The signature goes where its file goes.
                const bool system32 = file.action.find("@system32@") != std::string::npos;
                manifest += Pack(file.relative + ".minisig", fs::path(source.string() + ".minisig"), "", false,
                                 system32 ? "action=@system32@" : "action=");
#endif
            }
        }
        WriteFile(folder_ / "Update.ini", manifest);
        if (signed_ && signing_.signer != nullptr) signing_.signer->SignData(folder_ / "Update.ini");
    }

    // The sha256 line's value for `bytes`.
    static std::string Sha256Of(const std::string& bytes) {
        Sha256 hash;
        hash.Update(bytes.data(), bytes.size());
        Sha256Digest digest{};
        EXPECT_TRUE(hash.Final(digest));
        return Sha256Text(digest);
    }

    static std::string CrcText(const std::string& bytes) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", CRC_Ex().Compute(bytes.data(), bytes.size()));
        return text;
    }

private:
    std::string Pack(const std::string& relative, const fs::path& source, const std::string& crc, bool broken,
                     const std::string& action, const std::string& zipSize = "", const std::string& sha256 = "") const {
        const fs::path archive = folder_ / (relative + ".acm");
        fs::create_directories(archive.parent_path());
        if (broken) {
            WriteFile(archive, "<html>not an archive</html>");
        } else {
            CDVZipImp zip;
            EXPECT_TRUE(zip.Zip(FromPosixPath(archive.string()), FromPosixPath(source.string()))) << relative;
        }
        std::string windowsRelative = relative;
        for (char& c : windowsRelative)
            if (c == '/') c = '\\';
        const std::string content = ReadFile(source);
        return "task\nsrc=" + windowsRelative + "\nurl=@downloadroot@/" + relative + "\ntargetpath=@appdir@\\" +
               windowsRelative + "\nlength=" + std::to_string(content.size()) + "\nzipsize=" +
               (zipSize.empty() ? std::to_string(fs::file_size(archive)) : zipSize) + "\ncrc=" +
               (crc.empty() ? CrcText(content) : crc) + "\n" + action + "\n" +
               (signed_ ? "sha256=" + (sha256.empty() ? Sha256Of(content) : sha256) + "\n" : "") + "taskend\n";
    }

    fs::path folder_;
    fs::path staging_;
    const TestSigner* signer_;
    std::vector<File> files_;
    ManifestSigning signing_;
    bool signed_ = false;
};

// Records every message; the names that 1124, 1131 and 1134 carry as text. `onWaiting`,
// when set, is called at 1134 (the install waits for a setup program), on the worker.
class RecordingProgress : public ProgressWindow {
public:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM) override {
        messages.push_back(message);
        if ((message == WM_PROGRESS_PLUGIN || message == WM_PROGRESS_FAILED || message == WM_PROGRESS_WAITING) &&
            wParam != 0)
            names.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wParam)));
        if (message == WM_PROGRESS_WAITING && onWaiting) onWaiting();
        return 0;
    }
    bool StopRequested() const override { return stop; }
    std::vector<UINT> messages;
    std::vector<std::string> names;
    std::function<void()> onWaiting;
    bool stop = false;
};

// The run log's messages (the text after " --- " of each line), as UTF-8.
inline std::vector<std::string> LogMessages(const fs::path& logFile) {
    const std::string bytes = ReadFile(logFile);
    WString units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    std::vector<std::string> messages;
    std::string text = Utf16ToUtf8(units);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t mark = line.find(" --- ");
        messages.push_back(mark == std::string::npos ? line : line.substr(mark + 5));
        start = end + 1;
    }
    return messages;
}

// A setup program: writes its working folder and then each argument, one a line, to
// $SETUP_RECORD (the file appears only once the program is done). The Windows form's
// stand-in program does the same, and ends with the exit code in $SETUP_EXIT_CODE.
inline const char kSetupScript[] =
    "#!/bin/sh\n"
    "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$SETUP_RECORD.tmp\"\n"
    "mv \"$SETUP_RECORD.tmp\" \"$SETUP_RECORD\"\n";

inline std::string SetupProgram([[maybe_unused]] const std::string& who) {
#ifdef _WIN32
    return SignedBytes("setup", who);
#else
    return kSetupScript;
#endif
}

// A setup program, named "wait" (test::Exe), that waits for a file "go" in its folder and
// then writes "done" there: on Linux a script, on Windows the stand-in, which takes that
// from its name (and also writes "pid" first). It ends on its own after five seconds.
inline std::string WaitingProgram() {
#ifdef _WIN32
    return SetupProgram();
#else
    return "#!/bin/sh\ni=0\nwhile [ ! -e go ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\necho done > done\n";
#endif
}

// The registration program: appends its arguments, tab-separated, as one line to
// $REGSVR32_RECORD.
inline const char kRegsvr32Script[] =
    "#!/bin/sh\n"
    "line=''\n"
    "for a in \"$@\"; do if [ -z \"$line\" ]; then line=$a; else line=$(printf '%s\\t%s' \"$line\" \"$a\"); fi; done\n"
    "printf '%s\\n' \"$line\" >> \"$REGSVR32_RECORD\"\n";

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace halvex::test
