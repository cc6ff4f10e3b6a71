// Working through the task lists: download, unpack and check, copy, run, register; and
// the removal of the engine's temporary folder.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/run_log.h"
#include "engine/dv_zip.h"
#include "engine/http_download.h"
#include "engine/progress_window.h"
#include "engine/update_engine.h"
#include "platform/code_signature.h"
#include "platform/directory.h"
#include "platform/file_mode.h"
#include "platform/find_file.h"
#include "platform/os_version.h"
#include "platform/path.h"
#include "platform/shell_execute.h"
#include "platform/shell_file_operation.h"

namespace halvex {
namespace {

constexpr uint32_t kFileOperationFlags = kFofNoConfirmation | kFofNoErrorUi;  // 0x410
constexpr std::size_t kCopyBlockSize = 65536;
constexpr std::size_t kAddressCapacity = 100;
constexpr char16_t kRegsvr32Program[] = u"regsvr32.exe";
constexpr char16_t kImSetupProgram[] = u"QUSetup.exe";
// Beside the destination while a copy is being written.
constexpr char16_t kPartialSuffix[] = u".partial";

// "scheme://host" of the download root, with ":port" when the root names one.
WString ServerAddress(WStringView downloadRoot) {
    const UrlParts parts = SplitUrl(downloadRoot);
    if (parts.port.empty()) return Format(kAddressCapacity, u"%s://%s", parts.scheme, parts.host);
    return Format(kAddressCapacity, u"%s://%s:%s", parts.scheme, parts.host, parts.port);
}

// The extension of the program's file name, from its last ".", dot included.
WString Extension(WStringView program) {
    const std::size_t slash = program.rfind(u'\\');
    const WStringView name = slash == WStringView::npos ? program : program.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    return dot == WStringView::npos ? WString() : WString(name.substr(dot));
}

}  // namespace

CUpdateEngine::~CUpdateEngine() {
    if (!tempDir.empty() && FolderSize(tempDir) == 0) SHFileOperationW(kFoDelete, tempDir, u"", kFileOperationFlags);
}

WString CUpdateEngine::ElevationVerb() {
    OsVersionInfoEx info;
    if (GetVersionExW(info) && info.majorVersion >= 6 && info.productType != kVerNtServer) return u"runas";
    return u"open";
}

WString CUpdateEngine::ArchivePath(const UpdateFileInfo& info) const {
    return UnpackedPath(info) + u".acm";
}

WString CUpdateEngine::UnpackedPath(const UpdateFileInfo& info) const {
    return tempDir + u"\\" + info.relativeDir + info.fileName;
}

WString CUpdateEngine::Destination(const UpdateFileInfo& info) {
    return info.system32Flag ? WString(kSystemFolder) + u"\\" + info.fileName : info.targetPath;
}

bool CUpdateEngine::Execute(ProgressWindow* progress) {
    if (!manifestReady) {
        Log(u"do not find the ini file");
        return false;
    }
    if (!DownloadFiles(progress)) return false;
    if (!UncompressFiles(progress)) return false;
    if (!CopyFiles(progress)) return false;
    RunFiles();
    SendProgress(progress, WM_PROGRESS_RUN);
    RegisterFiles();
    // A file dropped for its CRC leaves the plug-in incomplete: not a success, so its
    // version is not recorded and the next start offers the update again.
    return !checkFailed;
}

bool CUpdateEngine::DownloadFiles(ProgressWindow* progress) {
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        // 1-2.
        SendProgress(progress, WM_PROGRESS_DOWNLOAD);
        Log(u"begin to download file(%s)", task->fileName);
        if (!task->relativeDir.empty()) CreateDirectoryTree(tempDir + u"\\" + task->relativeDir);
        const WString archive = ArchivePath(*task);
        if (offline) {
            // 3. The offline source is a local file; a failed copy shows at the unpack.
            SHFileOperationW(kFoCopy, task->url, archive, kFileOperationFlags);
        } else {
            // 4.
            const int32_t result = CHttpDownload().Download(task->url, archive);
            if (result != kDownloadOk) {
                Log(u"file\uFF08%s\uFF09download failed! and ErrorID = %ld", task->fileName, result);
                Log(u"file\uFF08%s\uFF09download failed!", task->fileName);
                return false;
            }
        }
        // 5.
        manifestReady = 1;
        Log(u"file(%s) download success!", task->fileName);
    }
    return true;
}

bool CUpdateEngine::UncompressFiles(ProgressWindow* progress) {
    CCDVZip* zip = CreateZipObject();
    bool result = true;
    checkFailed = false;
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        // 1-2.
        SendProgress(progress, WM_PROGRESS_UNCOMPRESS);
        Log(u"begin to uncompress the file(%s)", task->fileName);
        if (zip == nullptr) {
            Log(u"file(%s) uncompress failed!", task->fileName);
            result = false;
            break;
        }
        // 3-5.
        const WString archive = ArchivePath(*task);
        const WString unpacked = UnpackedPath(*task);
        if (PathExists(unpacked)) DeleteFileW(unpacked);
        // The manifest's length bounds what a forged archive can make us write.
        const uint64_t maxBytes = task->length > 0 ? static_cast<uint64_t>(task->length) : 0;
        const bool unzipped = zip->Unzip(archive, unpacked, maxBytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!unzipped) {
            Log(u"file(%s) uncompress failed!", task->fileName);
            result = false;
            break;
        }
        // 6. A file that fails its check is not installed.
        if (!CRC_Ex().CheckFile(unpacked, task->crcValue)) {
            DeleteFileW(unpacked);
            checkFailed = true;
        }
        // 7.
        DeleteFileW(archive);
        Log(u"file(%s) uncompress success", task->fileName);
    }
    ReleaseZipObject(zip);
    return result;
}

bool CUpdateEngine::CopyFiles(ProgressWindow* progress) {
    CreateDirectoryTree(appDir);
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        // 1-2.
        SendProgress(progress, WM_PROGRESS_COPY);
        const WString unpacked = UnpackedPath(*task);
        if (!PathExists(unpacked)) continue;
        // 3-4. An installed file is replaced by the copy only once the copy is complete.
        const WString destination = Destination(*task);
        if (!task->system32Flag) {
            const WString folder = appDir + u"\\" + task->relativeDir;
            CreateDirectoryTree(folder);
            Log(u"begin to copy the file(%s)\uFF0Cdest_dir = \"%s\"", task->fileName, folder);
        }
        // 5-6.
        if (!CopyAndRemove(unpacked, destination)) {
            Log(u"file(%s) copy failed!", task->fileName);
            return false;
        }
        Log(u"file(%s) copy success", task->fileName);
    }
    return true;
}

bool CUpdateEngine::RunFiles() {
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        if (!task->runFlag) continue;
        Log(u"begin to run the file(%s)", task->fileName);
        RunFile(appDir, task->targetPath, task->arguments);
    }
    return true;
}

void CUpdateEngine::RegisterFile(WStringView verb, const UpdateFileInfo& info) {
    if (!IsCodeTrusted(Destination(info))) return;
    ShellExecuteW(verb, kRegsvr32Program, info.arguments, u"", kSwHide);
}

bool CUpdateEngine::RegisterFiles() {
    const WString verb = ElevationVerb();
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        if (!task->registerFlag) continue;
        Log(u"begin to register the file(%s)", task->fileName);
        RegisterFile(verb, *task);
    }
    return true;
}

bool CUpdateEngine::RunAndRegisterAll(ProgressWindow* progress) {
    const WString verb = ElevationVerb();
    SendProgress(progress, WM_PROGRESS_DOWNLOAD);
    SendProgress(progress, WM_PROGRESS_UNCOMPRESS);
    SendProgress(progress, WM_PROGRESS_COPY);
    SendProgress(progress, WM_PROGRESS_RUN);
    for (const UpdateFileInfo* task = allList.head; task != nullptr; task = task->next) {
        if (task->runFlag) {
            Log(u"begin to run the file(%s)", task->fileName);
            RunFile(appDir, task->targetPath, task->arguments);
        } else if (task->registerFlag) {
            Log(u"begin to register the file(%s)", task->fileName);
            RegisterFile(verb, *task);
        }
    }
    return true;
}

bool CUpdateEngine::RunFile(WStringView workDir, WStringView program, WStringView parameters) {
    // 1.
    if (program.empty()) return false;
    // 2. Nothing is started unless its code signature verifies.
    if (!IsCodeTrusted(program)) {
        Log(u"file(%s) run failed!", program);
        return false;
    }
    // 3.
    const WString verb = ToUpperAscii(Extension(program)) == u".EXE" ? ElevationVerb() : WString(u"open");
    // 4.
    WString edited(parameters);
    int show = kSwShow;
    if (Contains(edited, u" true")) {
        ReplaceAll(edited, u" true", u"");
    } else if (Contains(edited, u" false")) {
        ReplaceAll(edited, u" false", u"");
        show = kSwHide;
    }
    // 5.
    if (Contains(edited, u"IP")) ReplaceAll(edited, u"IP", ServerAddress(downloadRoot));
    // 6-7.
    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.verb = verb;
    info.file = WString(program);
    info.parameters = Contains(program, kImSetupProgram) ? imSetupArgs : edited;
    info.directory = WString(workDir);
    info.show = show;
    AllowExecute(program);
    // 8.
    if (!ShellExecuteExW(info)) {
        Log(u"file(%s) run failed!", program);
        return false;
    }
    // 9.
    WaitForSingleObject(info.process, kInfinite);
    CloseHandle(info.process);
    return true;
}

bool CUpdateEngine::CopyAndRemove(WStringView source, WStringView destination) {
    // 1-2. The copy is written beside the destination.
    std::FILE* in = std::fopen(ToPosixPath(source).c_str(), "rb");
    if (in == nullptr) return false;
    const WString partial = WString(destination) + kPartialSuffix;
    std::FILE* out = std::fopen(ToPosixPath(partial).c_str(), "wb+");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    // 3. Block by block until the source ends.
    std::vector<char> block(kCopyBlockSize);
    bool written = true;
    for (;;) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), in);
        if (read > 0 && std::fwrite(block.data(), 1, read, out) != read) {
            written = false;
            break;
        }
        if (read < block.size()) {
            written = !std::ferror(in);
            break;
        }
    }
    // 4. Only a complete copy replaces the destination.
    std::fclose(in);
    written = std::fclose(out) == 0 && written;
    if (!written || !MoveFileExW(partial, destination, kMovefileReplaceExisting)) {
        DeleteFileW(partial);
        return false;
    }
    DeleteFileW(source);
    return true;
}

uint32_t CUpdateEngine::FolderSize(WStringView folder) {
    std::vector<FindData> entries;
    if (!FindFiles(WString(folder) + u"\\*.*", entries)) return 1;
    uint32_t size = 0;
    for (const FindData& entry : entries) {
        if (entry.directory) {
            if (entry.fileName != u"." && entry.fileName != u"..")
                size += FolderSize(WString(folder) + u"\\" + entry.fileName);
        } else {
            size += static_cast<uint32_t>(entry.fileSize);
        }
    }
    return size;
}

}  // namespace halvex
