// Working through the task lists: download, unpack and check, copy, run, register; and
// the removal of the engine's temporary folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "platform/run_log.h"
#include "engine/dv_zip.h"
#include "engine/http_download.h"
#include "engine/progress_window.h"
#include "engine/update_engine.h"
#include "platform/code_file.h"
#include "platform/code_signature.h"
#include "platform/command_line.h"
#include "platform/directory.h"
#include "platform/file_beneath.h"
#include "platform/file_attributes.h"
#include "platform/find_file.h"
#include "platform/system_info.h"
#include "platform/file_open.h"
#include "platform/path.h"
#include "platform/settings.h"
#include "platform/sha256.h"
#include "platform/shell_execute.h"
#include "platform/shell_file_operation.h"

namespace halvex {
namespace {

constexpr std::size_t kCopyBlockSize = 65536;
constexpr std::size_t kAddressCapacity = 100;
constexpr char16_t kRegsvr32Name[] = u"\\regsvr32.exe";  // in the system folder
constexpr char16_t kMsiexecName[] = u"\\msiexec.exe";    // in the system folder
constexpr char16_t kImSetupProgram[] = u"QUSetup.exe";
// The pause after each unpack, before the file just written is opened again for its
// check: time for whatever watches new files (on Windows an on-access virus scanner) to
// let go of it.
constexpr auto kUnpackSettleTime = std::chrono::milliseconds(10);

// "scheme://host" of the download root, with ":port" when the root names one.
WString ServerAddress(WStringView downloadRoot) {
    const UrlParts parts = SplitUrl(downloadRoot);
    if (parts.port.empty()) return Format(kAddressCapacity, u"%s://%s", parts.scheme, parts.host);
    return Format(kAddressCapacity, u"%s://%s:%s", parts.scheme, parts.host, parts.port);
}

// A switch of the registration program that loads nothing but the file it is given:
// silent, unregister, and "no DllRegisterServer" (which only means anything with "/i").
bool IsPlainRegistrationSwitch(WStringView token) {
    const WString upper = ToUpperAscii(token);
    return upper == u"/S" || upper == u"/U" || upper == u"/N";
}

// The registration program's parameters for the checked `destination`: the plain
// switches of the task's arguments, then the destination quoted. The arguments come from
// the server, so they name nothing else: the destination itself (quoted or bare) is taken
// out, and any other word left ("/i", "/i:...", another file) refuses the registration.
std::optional<WString> RegistrationParameters(WStringView arguments, WStringView destination) {
    if (destination.empty() || Contains(destination, u"\"")) return std::nullopt;
    WString rest(arguments);
    ReplaceAll(rest, u"\"" + WString(destination) + u"\"", u" ");
    ReplaceAll(rest, destination, u" ");
    WString parameters;
    for (const WString& token : SplitCommandLine(rest)) {
        if (!IsPlainRegistrationSwitch(token)) return std::nullopt;
        parameters += u" " + token;
    }
    return parameters + u" \"" + WString(destination) + u"\"";
}

}  // namespace

// A folder that holds bytes is left alone: every run removes what it wrote (see
// RemoveRunFiles), so bytes here are not this engine's.
CUpdateEngine::~CUpdateEngine() {
    if (!tempDir.empty() && FolderSize(tempDir) == 0) RemoveTreeBeneath(WorkFolder(), tempDir);
}

void CUpdateEngine::RemoveRunFiles() const {
    if (tempDir.empty()) return;
    const WString workFolder = WorkFolder();
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        DeleteFileBeneath(workFolder, ArchivePath(*task));
        DeleteFileBeneath(workFolder, UnpackedPath(*task));
    }
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        if (task->relativeDir.empty()) continue;
        const WString top = tempDir + u"\\" + task->relativeDir.substr(0, task->relativeDir.find_first_of(u"\\/"));
        if (FolderSize(top) == 0) RemoveTreeBeneath(workFolder, top);
    }
}

uint64_t CUpdateEngine::RoomOnDisk(WStringView folder) {
    uint64_t free = 0;
    if (!GetDiskFreeSpaceExW(folder, free) || free <= kFreeSpaceMargin) return 0;
    return free - kFreeSpaceMargin;
}

void CUpdateEngine::RemoveTempFolder() {
    if (!tempDir.empty()) RemoveTreeBeneath(WorkFolder(), tempDir);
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

WString CUpdateEngine::InstallRoot() const {
    const std::size_t separator = appDir.find_last_of(u"\\/");
    return separator == WString::npos ? WString() : appDir.substr(0, separator);
}

WString CUpdateEngine::Destination(const UpdateFileInfo& info) {
    return info.system32Flag ? SystemFolder() + u"\\" + info.fileName : info.targetPath;
}

bool CUpdateEngine::Execute(ProgressWindow* progress) {
    if (!manifestReady) {
        Log(u"do not find the ini file");
        return false;
    }
    // Nothing of the plug-in is copied unless every unpacked file matches the hash of its
    // signed ini file (when signatures are required) and every setup program or COM server
    // would be accepted: a refused one replaces nothing.
    const bool copied = DownloadFiles(progress) && UncompressFiles(progress) && CheckFileHashes() &&
                        CheckUnpackedCode() && CopyFiles(progress);
    // Whether the run failed or not, what it left in the temporary folder is of no
    // further use, and kept it would fill the working folder's disk run after run.
    RemoveRunFiles();
    if (!copied) return false;
    const bool ran = RunFiles(progress);
    SendProgress(progress, WM_PROGRESS_RUN);
    const bool registered = RegisterFiles(progress);
    // A file dropped for its CRC, a program refused or failed, or a COM server refused
    // leaves the plug-in incomplete: not a success, so its version is not recorded and
    // the next start offers the update again.
    return ran && registered && !checkFailed;
}

bool CUpdateEngine::DownloadFiles(ProgressWindow* progress) {
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        // A stop comes between two downloads: nothing of the plug-in is installed yet,
        // so it stays as it was.
        if (StoppedBefore(progress, *task)) return false;
        SendProgress(progress, WM_PROGRESS_DOWNLOAD);
        Log(u"begin to download file(%s)", task->fileName);
        const WString archive = ArchivePath(*task);
        // The archive may take no more than the disk has to spare: offline its actual
        // size; online its declared size, and the body may pass that by the slack only
        // (when no size is declared, whatever the disk has to spare). Its folder is
        // made below the working folder without following a link; one that cannot be
        // made leaves no room.
        const WString folder = tempDir + u"\\" + task->relativeDir;
        const bool folderMade = task->relativeDir.empty() || CreateFolderBeneath(WorkFolder(), folder);
        if (!folderMade) Log(u"the folder(%s) cannot be made without following a link", folder);
        const uint64_t room = folderMade ? RoomOnDisk(tempDir) : 0;
        int32_t result = kDownloadOk;
        if (offline) {
            // The offline source is a local file; a failed copy shows at the unpack,
            // and leaves nothing half-written behind.
            std::vector<FindData> source;
            const bool isFile = FindFiles(task->url, source) && !source.front().directory;
            if (isFile && source.front().fileSize > room)
                result = kDownloadFileError;
            else if (isFile)
                CopyInto(task->url, archive);
        } else {
            const uint64_t declared = task->zipSize > 0 ? static_cast<uint64_t>(task->zipSize) : 0;
            const uint64_t maxBytes = declared > 0 ? std::min(declared + kArchiveSlackBytes, room) : room;
            result = room > 0 && declared <= room
                         ? CHttpDownload().Download(task->url, archive, LimitsForSize(maxBytes), WorkFolder())
                         : kDownloadFileError;
        }
        if (result != kDownloadOk) {
            Log(u"file\uFF08%s\uFF09download failed! and ErrorID = %ld", task->fileName, result);
            Log(u"file\uFF08%s\uFF09download failed!", task->fileName);
            return false;
        }
        manifestReady = 1;
        Log(u"file(%s) download success!", task->fileName);
    }
    return true;
}

bool CUpdateEngine::Unpack(CCDVZip& zip, const UpdateFileInfo& task, WString& failure) {
    const WString unpacked = UnpackedPath(task);
    const WString workFolder = WorkFolder();
    DeleteFileBeneath(workFolder, unpacked);
    // The manifest's length bounds what a forged archive can make us write.
    const uint64_t maxBytes = task.length > 0 ? static_cast<uint64_t>(task.length) : 0;
    const bool unzipped = zip.Unzip(ArchivePath(task), unpacked, maxBytes, workFolder, &failure);
    if (unzipped && unpackHook) unpackHook(unpacked, UnpackStep::Unpacked);
    return unzipped;
}

bool CUpdateEngine::UncompressFiles(ProgressWindow* progress) {
    CCDVZip* zip = CreateZipObject();
    bool result = true;
    checkFailed = false;
    // Every file rests kUnpackSettleTime between the end of its unpack and its check. The
    // files after it are unpacked during that rest, so the rests overlap instead of adding
    // up; the log and the progress messages still take the files one by one, in order, and
    // nothing is unpacked past an archive that failed.
    struct Unpacked {
        bool ok;
        std::chrono::steady_clock::time_point at;
        WString failure;  // why it failed, for the log
    };
    std::deque<Unpacked> ahead;  // unpacked, not yet checked, in list order
    const UpdateFileInfo* next = downloadList.head;
    const auto unpackNext = [&] {
        WString failure;
        const bool ok = Unpack(*zip, *next, failure);
        ahead.push_back({ok, std::chrono::steady_clock::now(), std::move(failure)});
        next = next->next;
    };
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        SendProgress(progress, WM_PROGRESS_UNCOMPRESS);
        Log(u"begin to uncompress the file(%s)", task->fileName);
        if (zip == nullptr) {
            Log(u"file(%s) uncompress failed!", task->fileName);
            result = false;
            break;
        }
        if (ahead.empty()) unpackNext();
        const Unpacked current = ahead.front();
        ahead.pop_front();
        if (!current.ok) {
            Log(u"file(%s) uncompress failed!", task->fileName);
            Log(u"the archive of file(%s): %s", task->fileName, current.failure);
            result = false;
            break;
        }
        const auto settled = current.at + kUnpackSettleTime;
        while (next != nullptr && (ahead.empty() || ahead.back().ok) && std::chrono::steady_clock::now() < settled)
            unpackNext();
        // One sleep may end early on Windows, whose timer ticks are coarser than the clock.
        while (std::chrono::steady_clock::now() < settled) std::this_thread::sleep_until(settled);
        const WString unpacked = UnpackedPath(*task);
        if (unpackHook) unpackHook(unpacked, UnpackStep::Checked);
        // A file that fails its check is not installed.
        if (!crc.CheckFile(unpacked, task->crcValue)) {
            DeleteFileBeneath(WorkFolder(), unpacked);
            checkFailed = true;
        }
        DeleteFileBeneath(WorkFolder(), ArchivePath(*task));
        Log(u"file(%s) uncompress success", task->fileName);
    }
    ReleaseZipObject(zip);
    return result;
}

bool CUpdateEngine::CheckUnpackedCode() {
    // Every file is checked, so that the log names each one refused. The check before the
    // run or registration stays: it is the one that holds the file until it starts.
    bool result = true;
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        if (!task->runFlag && !task->registerFlag) continue;
        const WString unpacked = UnpackedPath(*task);
        if (!PathExists(unpacked)) continue;  // dropped for its CRC: it is not copied
        const CodeFile file(unpacked);
        const bool startable = !task->runFlag || StartKindOf(file) != StartKind::None;
        if (startable && VerifyUnpackedCodeSignature(file, Destination(*task)) == TrustResult::Trusted) continue;
        Log(u"file(%s) is refused where it was unpacked: nothing of the plug-in is copied", task->fileName);
        Log(u"file(%s) run failed!", Destination(*task));
        result = false;
    }
    return result;
}

bool CUpdateEngine::CheckFileHashes() {
    if (!signedManifest) return true;
    std::vector<char> block(kCopyBlockSize);
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        const WString unpacked = UnpackedPath(*task);
        // A file dropped by its CRC check is not copied either.
        if (!PathExists(unpacked)) continue;
        std::FILE* file = OpenReadBeneath(WorkFolder(), unpacked);
        Sha256 hash;
        bool read = file != nullptr;
        std::size_t got = 0;
        while (read && (got = std::fread(block.data(), 1, block.size(), file)) > 0) hash.Update(block.data(), got);
        if (file != nullptr) {
            read = !std::ferror(file);
            std::fclose(file);
        }
        Sha256Digest digest{};
        if (!read || !hash.Final(digest) || digest != task->sha256) {
            Log(u"file(%s) does not match the sha256 of its signed ini file", task->fileName);
            return false;
        }
    }
    return true;
}

bool CUpdateEngine::CopyFiles(ProgressWindow* progress) {
    CreateDirectoryTree(appDir);
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        SendProgress(progress, WM_PROGRESS_COPY);
        const WString unpacked = UnpackedPath(*task);
        if (!PathExists(unpacked)) continue;
        // An installed file is replaced by the copy only once the copy is complete.
        // The copy makes the folders on its way itself, from the install root that
        // holds appDir, following no link below it.
        const WString destination = Destination(*task);
        const WString root = task->system32Flag ? SystemFolder() : InstallRoot();
        const WString folder = task->system32Flag ? SystemFolder() : appDir + u"\\" + task->relativeDir;
        if (!task->system32Flag)
            Log(u"begin to copy the file(%s)\uFF0Cdest_dir = \"%s\"", task->fileName, folder);
        // The whole file is written beside the destination before it replaces it, so
        // all of it must fit on the destination's disk.
        std::vector<FindData> source;
        const bool fits = FindFiles(unpacked, source) && source.front().fileSize <= RoomOnDisk(folder);
        if (!fits || !CopyAndRemove(unpacked, destination, root, WorkFolder())) {
            Log(u"file(%s) copy failed!", task->fileName);
            return false;
        }
        Log(u"file(%s) copy success", task->fileName);
    }
    return true;
}

bool CUpdateEngine::RunFiles(ProgressWindow* progress) {
    // Every program is started even after one failed; the step's result is whether all
    // of them succeeded. A stop comes between two programs.
    bool result = true;
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        if (!task->runFlag) continue;
        if (StoppedBefore(progress, *task)) return false;
        Log(u"begin to run the file(%s)", task->fileName);
        if (!RunFile(appDir, task->targetPath, task->arguments, progress)) result = false;
    }
    return result;
}

bool CUpdateEngine::StoppedBefore(const ProgressWindow* progress, const UpdateFileInfo& task) {
    if (!StopRequested(progress)) return false;
    Log(u"install stopped before file(%s)", task.fileName);
    return true;
}

std::optional<WString> CUpdateEngine::AcceptedRegistration(const UpdateFileInfo& info, const CodeFile& file) const {
    // The registration program loads the file from its path, so that path must stay on
    // the checked file until it has: nobody else may change the file or a folder on the
    // way to it below the install root (or the system folder).
    const WString root = info.system32Flag ? SystemFolder() : InstallRoot();
    std::optional<WString> parameters = RegistrationParameters(info.arguments, Destination(info));
    if (!parameters || VerifyCodeSignature(file) != TrustResult::Trusted || !IsPrivateBelow(root, file))
        return std::nullopt;
    return parameters;
}

bool CUpdateEngine::MayRun(const CodeFile& file) {
    return StartKindOf(file) != StartKind::None && VerifyCodeSignature(file) == TrustResult::Trusted;
}

bool CUpdateEngine::InstalledCodeRefused(const UpdateFileInfo& task) const {
    if (task.registerFlag) return !AcceptedRegistration(task, CodeFile(Destination(task)));
    if (task.runFlag) return !MayRun(CodeFile(task.targetPath));
    return false;
}

bool CUpdateEngine::RegisterFile(WStringView verb, const UpdateFileInfo& info) {
    const WString destination = Destination(info);
    const CodeFile file(destination);
    const std::optional<WString> parameters = AcceptedRegistration(info, file);
    bool started = parameters.has_value();
    if (started) {
        if (checkedHook) checkedHook(destination);
        started = ShellExecuteW(verb, SystemFolder() + kRegsvr32Name, *parameters, u"", kSwHide) > 32;
    }
    if (!started) Log(u"file(%s) run failed!", destination);
    return started;
}

bool CUpdateEngine::RegisterFiles(ProgressWindow* progress) {
    const WString verb = ElevationVerb();
    bool result = true;
    for (const UpdateFileInfo* task = downloadList.head; task != nullptr; task = task->next) {
        if (!task->registerFlag) continue;
        if (StoppedBefore(progress, *task)) return false;
        Log(u"begin to register the file(%s)", task->fileName);
        if (!RegisterFile(verb, *task)) result = false;
    }
    return result;
}

bool CUpdateEngine::RunAndRegisterAll(ProgressWindow* progress) {
    const WString verb = ElevationVerb();
    SendProgress(progress, WM_PROGRESS_DOWNLOAD);
    SendProgress(progress, WM_PROGRESS_UNCOMPRESS);
    SendProgress(progress, WM_PROGRESS_COPY);
    SendProgress(progress, WM_PROGRESS_RUN);
    bool result = true;
    for (const UpdateFileInfo* task = allList.head; task != nullptr; task = task->next) {
        if ((task->runFlag || task->registerFlag) && StoppedBefore(progress, *task)) return false;
        if (task->runFlag) {
            Log(u"begin to run the file(%s)", task->fileName);
            if (!RunFile(appDir, task->targetPath, task->arguments, progress)) result = false;
        } else if (task->registerFlag) {
            Log(u"begin to register the file(%s)", task->fileName);
            if (!RegisterFile(verb, *task)) result = false;
        }
    }
    return result;
}

bool CUpdateEngine::RunFile(WStringView workDir, WStringView program, WStringView parameters,
                            ProgressWindow* progress) {
    if (program.empty()) return false;
    // Nothing is started unless its code signature verifies and it is what the signature
    // was made for: a program, or an installer package for msiexec.exe (anything else the
    // shell would hand to whatever its name is associated with). The file stays open from
    // the check to the start, and what starts is that open file.
    const CodeFile file(program);
    const StartKind kind = StartKindOf(file);
    if (!MayRun(file)) {
        Log(u"file(%s) run failed!", program);
        return false;
    }
    if (checkedHook) checkedHook(program);
    // The manifest says whether a setup program's window shows by a " true" or " false" in
    // its arguments, and writes "IP" for the server it came from; the program sees neither.
    WString edited(parameters);
    int show = kSwShow;
    if (Contains(edited, u" true")) {
        ReplaceAll(edited, u" true", u"");
    } else if (Contains(edited, u" false")) {
        ReplaceAll(edited, u" false", u"");
        show = kSwHide;
    }
    if (Contains(edited, u"IP")) ReplaceAll(edited, u"IP", ServerAddress(downloadRoot));
    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.verb = ElevationVerb();
    // The instant-messaging client's setup program is configured by the launch, not by
    // the manifest.
    const WString given = Contains(program, kImSetupProgram) ? imSetupArgs : edited;
    if (kind == StartKind::WindowsInstaller) {
        // msiexec reads the package by its path while this handle keeps it unchanged.
        info.file = SystemFolder() + kMsiexecName;
        info.parameters = u"/i \"" + WString(program) + u"\" " + given;
    } else {
        info.file = WString(program);
        info.parameters = given;
        info.image = &file;
    }
    info.directory = WString(workDir);
    info.show = show;
    AllowExecute(file);
    if (!ShellExecuteExW(info)) {
        Log(u"file(%s) run failed!", program);
        return false;
    }
    // The user sees which program the install waits for, and may ask to stop meanwhile.
    const std::size_t slash = program.rfind(u'\\');
    const WString name(slash == WStringView::npos ? program : program.substr(slash + 1));
    SendProgress(progress, WM_PROGRESS_WAITING, reinterpret_cast<WPARAM>(name.c_str()));
    // A program that has not ended by the bound fails its plug-in and is left running:
    // killing a setup program half-way could leave the system worse than waiting does.
    const unsigned bound = settings::SetupProgramWaitSeconds();
    const uint32_t waited = WaitForSingleObject(info.process, bound == 0 ? kInfinite : bound * 1000);
    if (waited == kWaitTimeout) Log(u"file(%s) did not end within %u seconds and is left running", program, bound);
    // A setup program that fails, or is killed, leaves the plug-in not installed.
    uint32_t exitCode = kStillActive;
    const bool ended = waited == kWaitObject0 && GetExitCodeProcess(info.process, exitCode);
    CloseHandle(info.process);
    if (!ended || !IsSetupSuccessCode(exitCode)) {
        Log(u"file(%s) run failed!", program);
        return false;
    }
    if (IsSetupRestartCode(exitCode)) {
        Log(u"file(%s) asks for a restart", program);
        restartRequested = true;
    }
    return true;
}

namespace {

// Copies the open file `in` to `destination` below `root` (see FileBeneath): written
// beside it under a name of its own, it replaces the destination only when complete,
// and an incomplete copy is removed. Closes `in`.
bool CopyStream(std::FILE* in, WStringView destination, WStringView root) {
    FileBeneath out;
    if (!out.Create(root, destination)) {
        std::fclose(in);
        return false;
    }
    std::vector<char> block(kCopyBlockSize);
    bool written = true;
    for (;;) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), in);
        if (read > 0 && !out.Write(block.data(), read)) {
            written = false;
            break;
        }
        if (read < block.size()) {
            written = !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    return written && out.Commit();
}

}  // namespace

bool CUpdateEngine::CopyAndRemove(WStringView source, WStringView destination, WStringView root,
                                  WStringView sourceRoot) {
    // A source below the working folder is read and deleted from there, so a link put
    // in its place cannot make the copy read or delete another file.
    std::FILE* in = sourceRoot.empty() ? OpenFile(source, "rb") : OpenReadBeneath(sourceRoot, source);
    if (in == nullptr || !CopyStream(in, destination, root)) return false;
    if (sourceRoot.empty()) DeleteFileW(source);
    else DeleteFileBeneath(sourceRoot, source);
    return true;
}

bool CUpdateEngine::CopyInto(WStringView source, WStringView destination) const {
    std::FILE* in = OpenFile(source, "rb");
    return in != nullptr && CopyStream(in, destination, WorkFolder());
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
