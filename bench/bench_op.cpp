// Runs one engine operation as a process of its own, so that it can be timed beside a
// command-line tool doing the same job:
//
//   halvex-bench-op zip ARCHIVE SOURCE          CDVZipImp::Zip
//   halvex-bench-op unzip ARCHIVE OUTPUT        CDVZipImp::Unzip
//   halvex-bench-op crc FILE                    CRC_Ex::FileCrc, printed in hex
//   halvex-bench-op download URL OUTPUT         CHttpDownload::Download
//   halvex-bench-op install ROOT APPDIR WORK    one plug-in's install run from ROOT
//
// Exit status 0 on success, 1 when the operation failed, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/run_log.h"
#include "engine/crc_ex.h"
#include "engine/dv_zip.h"
#include "engine/http_download.h"
#include "engine/update_engine.h"
#include "platform/directory.h"
#include "platform/text.h"

namespace {

using halvex::Utf8ToUtf16;
using halvex::WString;

// The engine takes Windows paths: a Linux path is handed over with "\\" separators.
WString WindowsPath(const char* path) {
    WString text = Utf8ToUtf16(path);
    for (char16_t& c : text)
        if (c == u'/') c = u'\\';
    return text;
}

int Usage() {
    std::fputs("usage: halvex-bench-op zip|unzip|crc|download|install ARGS...\n", stderr);
    return 2;
}

// The install run of one plug-in as the install worker does it: the engine fetches and
// parses the manifest, then downloads, unpacks, checks and copies the files it needs.
bool Install(const WString& root, const WString& appDir, const WString& work) {
    halvex::CreateDirectoryTree(work + u"\\log");
    halvex::LogOpen(work + u"\\log\\halvexupdate.log");
    halvex::CUpdateEngine engine;
    engine.Setup(false, root, appDir, work, u"");
    return engine.ParseManifest() && engine.Execute(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string op = argv[1];
    if (op == "crc" && argc == 3) {
        std::printf("%x\n", halvex::CRC_Ex().FileCrc(WindowsPath(argv[2])));
        return 0;
    }
    if ((op == "zip" || op == "unzip") && argc == 4) {
        halvex::CDVZipImp zip;
        const WString archive = WindowsPath(argv[2]);
        const WString file = WindowsPath(argv[3]);
        return (op == "zip" ? zip.Zip(archive, file) : zip.Unzip(archive, file)) ? 0 : 1;
    }
    if (op == "download" && argc == 4)
        return halvex::CHttpDownload().Download(Utf8ToUtf16(argv[2]), WindowsPath(argv[3])) == halvex::kDownloadOk ? 0 : 1;
    if (op == "install" && argc == 5)
        return Install(Utf8ToUtf16(argv[2]), WindowsPath(argv[3]), WindowsPath(argv[4])) ? 0 : 1;
    return Usage();
}
