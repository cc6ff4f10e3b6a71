// A package folder made by halvex-pack, read back by the update engine: offline from the
// folder and online from an HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/crc_ex.h"
#include "engine/dv_zip.h"
#include "engine/http_download.h"
#include "engine/update_engine.h"
#include "platform/code_signature.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/signed_data.h"
#include "platform/system_info.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_support.h"
#include "tests/tools/run_program.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::IsolatedSettings;
using test::RunPack;
using test::RunProgram;
using test::WriteFile;

// The expected arguments in SetUp spell this folder out again, so a change here has to be made
// there too.
constexpr char16_t kAppDir[] = u"C:\\apps\\office";

// What the manifest must say about one packed file.
struct Expected {
    // Ends in a backslash unless it is empty, so that folder and file name can be joined directly:
    // "bin\" and "ctl.dll".
    WString relativeDir;
    bool registerFlag = false;
    bool runFlag = false;
    bool system32Flag = false;
    // Starts with a blank when there are arguments, and is empty when there are none.
    WString arguments;
    fs::path source;  // empty for a signature
};

// SetUp builds a source tree, packs it into out_ and fills expected_ with what the manifest should
// say. Each test then parses the package with a CUpdateEngine; the two round trips compare the
// tasks through CheckTasks, unpack each download with Install, and let CheckInstalled parse again
// with a new engine to see that the installed files count as current.
class PackRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = settings_.root().path();
        source_ = root_ / "src";
        out_ = root_ / "server";
        // The tree mixes the awkward cases: an empty file, a long run of one byte, blanks in a
        // folder and a file name, and a name outside ASCII.
        WriteFile(source_ / "readme.txt", "read me\r\n");
        WriteFile(source_ / "empty.txt", "");
        WriteFile(source_ / "bin" / "ctl.dll", std::string(100000, 'c'));
        WriteFile(source_ / "drivers" / "sys.dll", "system driver");
        WriteFile(source_ / "my docs" / "set up.sh", "#!/bin/sh\necho set up\n");
        WriteFile(source_ / "QUSetup.exe", "#!/bin/sh\necho im\n");
        // The content is the file's own name without its ending, in UTF-8.
        WriteFile(source_ / "\u8bf4\u660e.txt", "\xe8\xaf\xb4\xe6\x98\x8e");

        fs::create_directories(root_ / "keys");
        // With -W the secret key gets no password, so neither this call nor the packing stops to
        // ask for one.
        auto keys = RunProgram("minisign", {"-G", "-W", "-p", (root_ / "keys" / "k.pub").string(), "-s",
                                            (root_ / "keys" / "k.key").string()},
                               root_);
        ASSERT_EQ(keys.exitCode, 0) << keys.err;
        fs::create_directories(root_ / "trusted-keys");
        // Only the public half goes into the trusted folder; the secret key stays in keys and is
        // handed to the packer.
        fs::copy_file(root_ / "keys" / "k.pub", root_ / "trusted-keys" / "k.pub");

        // A --run value is split into path and arguments at the equals sign: "my docs/set
        // up.sh=/quiet false" should give the arguments " /quiet false", and "QUSetup.exe=" none.
        // drivers/sys.dll is named twice, since it is both registered and placed in the system
        // folder.
        auto packed = RunPack({"--key", "office", "--source", source_.string(), "--out", out_.string(),
                               "--register", "bin/ctl.dll", "--register", "drivers/sys.dll", "--system32",
                               "drivers/sys.dll", "--run", "my docs/set up.sh=/quiet false", "--run", "QUSetup.exe=",
                               "--sign-key", (root_ / "keys" / "k.key").string(), "--catalogue",
                               (root_ / "action.xml").string(), "--name", "zh_CN=\u6587\u6863\u63a7\u4ef6"},
                              root_);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // package.
        ASSERT_EQ(packed.exitCode, 0) << packed.err;

        const WString bin = u"bin\\", drivers = u"drivers\\", docs = u"my docs\\";
        // Seven files and four signatures make eleven tasks. Only files that are registered or run
        // have a signature, which shares its file's folder and system32 flag but is itself neither
        // registered nor run. The key is the bare file name, so no two files of the tree may share
        // a name, even in different folders.
        expected_ = {
            {u"readme.txt", {u"", false, false, false, u"", source_ / "readme.txt"}},
            {u"empty.txt", {u"", false, false, false, u"", source_ / "empty.txt"}},
            {u"ctl.dll", {bin, true, false, false, u" /s \"C:\\apps\\office\\bin\\ctl.dll\"", source_ / "bin" / "ctl.dll"}},
            {u"ctl.dll.minisig", {bin}},
            {u"sys.dll", {drivers, true, false, true, u" /s \"C:\\Windows\\system32\\sys.dll\"",
                          source_ / "drivers" / "sys.dll"}},
            {u"sys.dll.minisig", {drivers, false, false, true}},
            {u"set up.sh", {docs, false, true, false, u" /quiet false", source_ / "my docs" / "set up.sh"}},
            {u"set up.sh.minisig", {docs}},
            {u"QUSetup.exe", {u"", false, true, false, u"", source_ / "QUSetup.exe"}},
            {u"QUSetup.exe.minisig", {u""}},
            {u"\u8bf4\u660e.txt", {u"", false, false, false, u"", source_ / "\u8bf4\u660e.txt"}},
        };
    }

    // Checks every task of the list against expected_ and returns the file names in order.
    std::vector<WString> CheckTasks(const CUpdateFileInfoLink& list) {
        // A task that is not expected fails here, but one missing from the list does not; for that
        // the callers compare the counts.
        std::vector<WString> names;
        CRC_Ex crc;
        for (const UpdateFileInfo* info = list.head; info; info = info->next) {
            names.push_back(info->fileName);
            SCOPED_TRACE(Utf16ToUtf8(info->fileName));
            auto it = expected_.find(info->fileName);
            if (it == expected_.end()) {
                ADD_FAILURE() << "unexpected task";
                continue;
            }
            const Expected& e = it->second;
            // The target lies in the application folder even for a system32 file; Install is what
            // picks the system folder.
            EXPECT_EQ(info->targetPath, WString(kAppDir) + u"\\" + e.relativeDir + info->fileName);
            EXPECT_EQ(info->relativeDir, e.relativeDir);
            EXPECT_EQ(info->registerFlag != 0, e.registerFlag);
            EXPECT_EQ(info->runFlag != 0, e.runFlag);
            EXPECT_EQ(info->system32Flag != 0, e.system32Flag);
            EXPECT_EQ(info->arguments, e.arguments);
            // A signature is made during packing, so there is no source file to compare its CRC
            // and length with.
            if (!e.source.empty()) {
                EXPECT_EQ(info->crcValue, crc.FileCrc(Utf8ToUtf16(e.source.string())));
                EXPECT_EQ(info->length, static_cast<int32_t>(fs::file_size(e.source)));
            }
            // Turns the task's name into the archive's place below out_/office: "my docs\set
            // up.sh" becomes "my docs/set up.sh.acm".
            std::string relative = Utf16ToUtf8(e.relativeDir + info->fileName) + ".acm";
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::string archiveText = (out_ / "office" / relative).string();
            EXPECT_EQ(info->zipSize, static_cast<int32_t>(fs::file_size(archiveText)));
            // A foreign tool tests the archive, so a mistake shared by the packer and the engine's
            // own unzip code would still show.
            auto tested = RunProgram("unzip", {"-t", archiveText}, root_);
            EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
        }
        return names;
    }

    // Unpacks `archive` to the task's destination and checks its CRC there.
    void Install(const UpdateFileInfo& info, WStringView archive) {
        WString destination = info.system32Flag ? SystemFolder() + u"\\" + info.fileName : info.targetPath;
        CreateDirectoryTree(destination.substr(0, destination.rfind(u'\\')));
        CDVZipImp zip;
        // A failed ASSERT leaves only this function, so the caller's loop carries on with the next
        // task.
        ASSERT_TRUE(zip.Unzip(archive, destination)) << Utf16ToUtf8(destination);
        EXPECT_TRUE(CRC_Ex().CheckFile(destination, info.crcValue)) << Utf16ToUtf8(destination);
    }

    // After the install: nothing to update but the instant-messaging setup program, and
    // every signed file trusted where it lies.
    void CheckInstalled(WStringView downloadRoot, bool offline) {
        // A fresh engine judges the files now on disk, with nothing left over from the first
        // parse.
        CUpdateEngine engine;
        engine.Setup(offline, downloadRoot, kAppDir, Work(), u"");
        ASSERT_TRUE(engine.ParseManifest());
        EXPECT_EQ(engine.allList.count, static_cast<int>(expected_.size()));
        // allList still names every task while downloadList holds what is to be fetched. The count
        // is asserted first because the next line reads the head.
        ASSERT_EQ(engine.downloadList.count, 1);
        EXPECT_EQ(engine.downloadList.head->fileName, u"QUSetup.exe");
        for (const UpdateFileInfo* info = engine.allList.head; info; info = info->next) {
            // These flags mark exactly the files that were signed.
            if (!info->registerFlag && !info->runFlag) continue;
            WString installed = info->system32Flag ? SystemFolder() + u"\\" + info->fileName : info->targetPath;
            SCOPED_TRACE(Utf16ToUtf8(installed));
            EXPECT_EQ(VerifyCodeSignature(installed), TrustResult::Trusted);
            // Without a signature file named, minisign looks for the .minisig next to the file, so
            // this also shows that the signature was installed beside it, in the system folder for
            // sys.dll.
            auto verified = RunProgram("minisign", {"-V", "-p", (root_ / "keys" / "k.pub").string(), "-m",
                                                    ToPosixPath(installed)},
                                       root_);
            EXPECT_EQ(verified.exitCode, 0) << verified.err;
        }
    }

    WString Work() const { return Utf8ToUtf16((root_ / "work").string()); }

    // Must be declared before the members below: it is made first and destroyed last, and the
    // paths in root_, source_ and out_ lie in its temporary folder.
    IsolatedSettings settings_;
    fs::path root_, source_, out_;
    std::map<WString, Expected> expected_;
};

TEST_F(PackRoundTrip, OfflineFolderParsesInstallsAndThenIsCurrent) {
    // "office" is the --key given to the packer, which names the package's folder below out_.
    const WString downloadRoot = Utf8ToUtf16(out_.string()) + u"\\office";
    CUpdateEngine engine;
    engine.Setup(true, downloadRoot, kAppDir, Work(), u"");
    ASSERT_TRUE(engine.ParseManifest());
    std::vector<WString> order = CheckTasks(engine.allList);
    EXPECT_EQ(order.size(), expected_.size());
    // Each signature comes just before its file.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        // For example "ctl.dll.minisig" has to be followed by "ctl.dll". The loop stops one short
        // of the end so that order[i + 1] exists.
        if (order[i].ends_with(u".minisig")) {
            EXPECT_EQ(order[i], order[i + 1] + u".minisig");
        }
    }
    EXPECT_EQ(engine.downloadList.count, engine.allList.count);  // nothing is installed yet

    for (const UpdateFileInfo* info = engine.downloadList.head; info; info = info->next) {
        EXPECT_TRUE(info->url.ends_with(u".acm"));
        // Offline the url is the archive's own path, so it is unpacked from there without a
        // download.
        Install(*info, info->url);
    }
    CheckInstalled(downloadRoot, true);

    // Checks that the catalogue is well-formed XML; --noout keeps the document from being printed.
    auto lint = RunProgram("xmllint", {"--noout", (root_ / "action.xml").string()}, root_);
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
}

TEST_F(PackRoundTrip, OnlineServerParsesDownloadsInstallsAndThenIsCurrent) {
    test::TestHttpServer server;
    // out_ is served as the root, so "/office" on the server is the same package the offline test
    // reads from disk.
    ASSERT_TRUE(server.server().set_mount_point("/", out_.string()));
    server.Start();
    const WString downloadRoot = Utf8ToUtf16(server.Url("/office"));

    CUpdateEngine engine;
    engine.Setup(false, downloadRoot, kAppDir, Work(), u"");
    ASSERT_TRUE(engine.ParseManifest());
    CheckTasks(engine.allList);
    int n = 0;
    for (const UpdateFileInfo* info = engine.downloadList.head; info; info = info->next) {
        SCOPED_TRACE(Utf16ToUtf8(info->url));
        EXPECT_TRUE(info->url.starts_with(downloadRoot + u"/"));
        // "my docs\set up.sh" has blanks in both parts, so its address is right only when they are
        // escaped.
        EXPECT_FALSE(Contains(info->url, u" "));
        // The running number keeps the archives apart in the one work folder: the third download
        // starts with "2-".
        WString archive = Work() + u"\\" + Format(32, u"%d", n++) + u"-" + info->fileName + u".acm";
        ASSERT_EQ(CHttpDownload().Download(info->url, archive), kDownloadOk);
        Install(*info, archive);
    }
    // The server has to be still running here, since the second engine fetches the manifest from
    // it again.
    CheckInstalled(downloadRoot, false);
}

// The package of SetUp is signed with the minisign key: where signed manifests are
// required the engine accepts it, with the packing time as its serial, and the catalogue
// is trusted. The Windows form's CMS signature, made from a certificate and its key,
// verifies over the manifest it stands beside.
TEST_F(PackRoundTrip, SignedManifestAndCatalogueAreAcceptedWhereRequired) {
    // The file is empty, so its presence alone is the switch. It is written before the engine is
    // set up.
    WriteFile(root_ / "trusted-keys" / "require-signed-manifests", "");
    const WString downloadRoot = Utf8ToUtf16(out_.string()) + u"\\office";
    CUpdateEngine engine;
    // The same name the packer got as --key.
    engine.pluginKey = u"office";
    engine.Setup(true, downloadRoot, kAppDir, Work(), u"");
    ASSERT_TRUE(engine.ParseManifest());
    EXPECT_TRUE(engine.signedManifest);
    EXPECT_EQ(engine.allList.count, static_cast<int>(expected_.size()));
    for (const UpdateFileInfo* info = engine.allList.head; info; info = info->next)
        EXPECT_EQ(info->sha256Text.size(), 64u) << Utf16ToUtf8(info->fileName);
    // The serial's first eight digits are compared with today's date in UTC: a package made on 7
    // May 2031 has a serial starting with 20310507.
    const std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y%m%d", std::gmtime(&now));
    EXPECT_EQ(std::to_string(engine.manifestSerial).substr(0, 8), today);
    EXPECT_EQ(VerifySignedFile(Utf8ToUtf16((root_ / "action.xml").string())), TrustResult::Trusted);

    // The certificate is self-signed, so it can serve as its own authority in the check below, and
    // -nodes leaves the key without a password for the packer.
    auto certificate = RunProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                              "/CN=publisher", "-keyout", (root_ / "c.key").string(), "-out",
                                              (root_ / "c.pem").string()},
                                  root_);
    ASSERT_EQ(certificate.exitCode, 0) << certificate.err;
    // Packs the same source again under another key, so the package lands in out_/cms beside the
    // first. The fixed serial and expiry make the manifest's header predictable.
    auto packed = RunPack({"--key", "cms", "--source", source_.string(), "--out", out_.string(), "--sign-cert",
                           (root_ / "c.pem").string(), "--sign-cert-key", (root_ / "c.key").string(), "--serial", "42",
                           "--expires", "2099-01-01T00:00:00Z"},
                          root_);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const fs::path manifest = out_ / "cms" / "Update.ini";
    // The search text spans the line ends, so it also fixes the order of the fields, their CRLF
    // endings and their place directly before the first task.
    EXPECT_NE(test::ReadFile(manifest).find("plugin=cms\r\nserial=42\r\nexpires=2099-01-01T00:00:00Z\r\ntask\r\n"),
              std::string::npos);
    // A package signed with a certificate carries its signature in the .p7s file and gets no
    // minisign one.
    EXPECT_FALSE(fs::exists(out_ / "cms" / "Update.ini.minisig"));
    // The signature is detached, so the manifest is passed as -content, and -binary keeps openssl
    // from converting its line ends. With -purpose any the certificate need not be one made for
    // mail.
    auto verified = RunProgram("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", manifest.string() + ".p7s",
                                           "-content", manifest.string(), "-CAfile", (root_ / "c.pem").string(),
                                           "-purpose", "any", "-out", (root_ / "verified").string()},
                               root_);
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    // One added byte must make the same command fail, which shows that the signature covers the
    // manifest's content and that the success above was no accident of the options.
    WriteFile(manifest, test::ReadFile(manifest) + "\n");
    verified = RunProgram("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", manifest.string() + ".p7s",
                                      "-content", manifest.string(), "-CAfile", (root_ / "c.pem").string(), "-purpose",
                                      "any", "-out", (root_ / "verified").string()},
                          root_);
    EXPECT_NE(verified.exitCode, 0);
}

}  // namespace
}  // namespace halvex
