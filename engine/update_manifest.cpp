// The manifest "Update.ini" of a plug-in and the task lists built from it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/run_log.h"
#include "engine/http_download.h"
#include "engine/update_engine.h"
#include "platform/directory.h"
#include "platform/file_beneath.h"
#include "platform/find_file.h"
#include "platform/file_open.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "platform/shell_file_operation.h"

namespace halvex {
namespace {

constexpr std::size_t kMaxLineUnits = 259;
constexpr char16_t kDownloadRootMacro[] = u"@downloadroot@";
constexpr char16_t kAppDirMacro[] = u"@appdir@";
constexpr char16_t kSystem32Macro[] = u"@system32@";
constexpr char16_t kRegisterMacro[] = u"regsvr32";
constexpr char16_t kFileNameMacro[] = u"@filename@";

struct KeyValue {
    WString key;
    WString value;
};

// key=value split at the last "=": the key loses every blank; the value loses its
// leading blanks, except for "action". A line without "=" is all key.
KeyValue SplitLine(WStringView line) {
    const std::size_t equals = line.rfind(u'=');
    if (equals == WStringView::npos) return {WString(line), WString()};
    KeyValue kv;
    for (char16_t c : line.substr(0, equals))
        if (c != u' ') kv.key.push_back(c);
    WStringView value = line.substr(equals + 1);
    if (kv.key != u"action")
        while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
    kv.value = WString(value);
    return kv;
}

bool Fits(const WString& text, std::size_t capacity) { return text.size() < capacity; }

// C0 and C1 controls, U+0000 included: no path, address or command of a task holds one,
// and a NUL would end the text the operating system sees after the checks read it whole.
bool HasControlCharacter(WStringView text) {
    for (char16_t c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return false;
}

// A file of the system folder is named by one plain component, so it cannot reach into
// a folder below it (as "drivers/etc/hosts" would).
bool IsPlainFileName(WStringView name) {
    return !name.empty() && name.find_first_of(u"\\/") == WStringView::npos &&
           name.find_first_not_of(u'.') != WStringView::npos;
}

}  // namespace

// Reads "Update.ini" line by line: code page 936, LF or CR LF, at most 259 characters.
class CUpdateEngine::ManifestReader {
public:
    explicit ManifestReader(std::FILE* file) : file_(file) {}

    // True while the file has more lines and no read has failed.
    bool More() {
        if (failed_) return false;
        const int c = std::getc(file_);
        if (c == EOF) return false;
        std::ungetc(c, file_);
        return true;
    }

    // The next line without its line end; an empty line past the end of the file. False
    // when the line is too long (the read fails, and so does every later one).
    bool Read(WString& line) {
        line.clear();
        if (failed_) return false;
        // A GBK character takes at most two bytes, so more bytes than this can never
        // decode to 259 characters; the rest of such a line is not read.
        constexpr std::size_t kMaxBytes = 2 * kMaxLineUnits + 1;
        std::string bytes;
        int c;
        while ((c = std::getc(file_)) != EOF && c != '\n') {
            if (bytes.size() > kMaxBytes) return Fail();
            bytes.push_back(static_cast<char>(c));
        }
        if (!bytes.empty() && bytes.back() == '\r' && c == '\n') bytes.pop_back();
        line = Cp936ToUtf16(bytes);
        if (line.size() > kMaxLineUnits) return Fail();
        return true;
    }

    bool Failed() const { return failed_; }

private:
    bool Fail() {
        failed_ = true;
        return false;
    }

    std::FILE* file_;
    bool failed_ = false;
};

void CUpdateFileInfoLink::Append(const UpdateFileInfo& info) {
    auto* node = new UpdateFileInfo(info);
    node->next = nullptr;
    if (tail_ != nullptr) tail_->next = node;
    else head = node;
    tail_ = node;
    ++count;
}

void CUpdateFileInfoLink::RemoveAll() {
    while (head != nullptr) {
        UpdateFileInfo* next = head->next;
        delete head;
        head = next;
    }
    tail_ = nullptr;
    count = 0;
}

namespace {
constexpr char16_t kManifestName[] = u"\\Update.ini";  // in the temporary folder
}  // namespace

void CUpdateEngine::Setup(bool offlineMode, WStringView root, WStringView installDir, WStringView workFolder,
                          WStringView imArgs) {
    offline = offlineMode ? 1 : 0;
    downloadRoot = WString(CutUnits(root, kEngineTextCapacity - 1));
    appDir = WString(CutUnits(installDir, kEngineTextCapacity - 1));
    imSetupArgs = WString(CutUnits(imArgs, kEngineTextCapacity - 1));
    const int n = engineCounter++;
    // Only an absolute working folder gets a temporary folder, and only one whose path
    // fits: a cut path could name the working folder itself (which the engine removes
    // when done) and an empty or relative one would put it at the file-system root or
    // wherever the process runs. Without it no manifest can be fetched.
    tempDir = WString(workFolder) + u"\\" + Utf8ToUtf16(std::to_string(n));
    if (!IsAbsolutePath(workFolder) || (tempDir + kManifestName).size() >= kEngineTextCapacity) {
        tempDir.clear();
        return;
    }
    // A link planted at the temporary folder's place would lead every download and
    // unpacked file elsewhere: such a folder is not used.
    CreateDirectoryTree(tempDir);
    if (!IsFolderNotLink(tempDir)) tempDir.clear();
}

bool CUpdateEngine::FetchManifest() {
    if (tempDir.empty()) return false;
    manifestPath = tempDir + kManifestName;
    // A manifest is never larger than kMaxManifestBytes, nor than the disk can take.
    const uint64_t room = RoomOnDisk(tempDir);
    const uint64_t maxBytes = std::min(kMaxManifestBytes, room);
    if (offline) {
        // Copied from the offline folder; a failed copy shows when the parse opens it,
        // and leaves no half-copied manifest to parse.
        const WString source = downloadRoot + u"\\Update.ini";
        std::vector<FindData> found;
        if (FindFiles(source, found) && found.front().fileSize > maxBytes) {
            Log(u"ini file downlod failed and errorID = %ld",
                found.front().fileSize > kMaxManifestBytes ? kDownloadNetworkError : kDownloadFileError);
            return false;
        }
        if (SHFileOperationW(kFoCopy, source, manifestPath, kFofNoConfirmation | kFofNoErrorUi) != kErrorSuccess)
            DeleteFileW(manifestPath);
    } else {
        Log(u"begin to download the ini file, url=\"%s, filePath = \"%s\"", downloadRoot, manifestPath);
        // Its size is declared nowhere, and the window waits for it: the base time only.
        const DownloadLimits limits{maxBytes, kTransferBaseTime};
        const int32_t result = maxBytes == 0
                                   ? kDownloadFileError
                                   : CHttpDownload().Download(downloadRoot + u"/Update.ini", manifestPath, limits);
        if (result != kDownloadOk) {
            Log(u"ini file downlod failed and errorID = %ld", result);
            return false;
        }
    }
    Log(u"the ini file download success");
    manifestReady = 1;
    return true;
}

bool CUpdateEngine::TargetStaysInAppDir(WStringView targetValue, WStringView targetPath) const {
    // The target comes from the server: it must start with the installation folder and
    // must not leave it through a ".." component or another drive. An installation folder
    // that is not absolute ("C:name", "\name") would put the files wherever the process
    // runs: no target is in it.
    if (!IsAbsolutePath(appDir)) return false;
    if (targetValue.substr(0, std::char_traits<char16_t>::length(kAppDirMacro)) != kAppDirMacro) return false;
    WStringView rest = targetPath.substr(appDir.size());
    const bool appDirEndsInSeparator = !appDir.empty() && (appDir.back() == u'\\' || appDir.back() == u'/');
    if (!appDirEndsInSeparator && (rest.empty() || (rest.front() != u'\\' && rest.front() != u'/'))) return false;
    if (Contains(rest, u":")) return false;
    // Every folder and file name of the whole target, the installation folder's included,
    // must be kept by Windows as it is written: ".." (and ". .", "...", which Windows reads
    // as ".."), "name." and "name " end in a dot or a blank, and a device name ("NUL.dll")
    // would write to the device. Both forms refuse them, so a package installs alike.
    return HasOnlyKeptNames(targetPath);
}

// Lines 2 to 7 of a task (the "src" line with the value `source` has been read). False
// abandons the task.
bool CUpdateEngine::ReadTask(ManifestReader& reader, WStringView source, UpdateFileInfo& info) const {
    if (HasControlCharacter(source)) return false;
    WString line;
    // url
    if (!reader.Read(line)) return false;
    KeyValue kv = SplitLine(line);
    if (kv.key != u"url" || !Contains(kv.value, kDownloadRootMacro) || HasControlCharacter(kv.value)) return false;
    info.url = kv.value;
    ReplaceAll(info.url, kDownloadRootMacro, downloadRoot);
    info.url += u".acm";
    ReplaceAll(info.url, u" ", u"%20");
    // targetpath
    if (!reader.Read(line)) return false;
    kv = SplitLine(line);
    if (kv.key != u"targetpath" || !Contains(kv.value, kAppDirMacro) || HasControlCharacter(kv.value)) return false;
    if (offline) {
        info.url = kv.value;
        ReplaceAll(info.url, kAppDirMacro, downloadRoot);
        info.url += u".acm";
    }
    info.targetPath = kv.value;
    ReplaceAll(info.targetPath, kAppDirMacro, appDir);
    if (!TargetStaysInAppDir(kv.value, info.targetPath)) return false;
    const std::size_t slash = info.targetPath.rfind(u'\\');
    info.fileName = slash == WString::npos ? WString() : info.targetPath.substr(slash + 1);
    info.relativeDir = RelativeDir(info.targetPath, appDir, info.fileName);
    // length, zipsize
    if (!reader.Read(line)) return false;
    kv = SplitLine(line);
    if (kv.key != u"length") return false;
    info.length = DecimalValue(kv.value);
    if (!reader.Read(line)) return false;
    kv = SplitLine(line);
    if (kv.key != u"zipsize") return false;
    info.zipSize = DecimalValue(kv.value);
    // crc
    if (!reader.Read(line)) return false;
    kv = SplitLine(line);
    if (kv.key != u"crc") return false;
    info.crcText = kv.value;
    info.crcValue = HexToNumber(kv.value);
    // action: the line is consumed even when it is something else.
    if (!reader.Read(line)) return false;
    kv = SplitLine(line);
    if (kv.key == u"action") {
        if (HasControlCharacter(kv.value)) return false;
        WString action = kv.value;
        if (Contains(action, kSystem32Macro)) {
            info.system32Flag = 1;
            ReplaceAll(action, kSystem32Macro, u"");
        }
        if (Contains(action, kRegisterMacro)) {
            info.registerFlag = 1;
            ReplaceAll(action, kRegisterMacro, u"");
            const WString installed = info.system32Flag ? SystemFolder() + u"\\" + info.fileName : info.targetPath;
            ReplaceAll(action, kFileNameMacro, installed);
            info.arguments = action;
        } else if (Contains(action, kFileNameMacro)) {
            info.runFlag = 1;
            ReplaceAll(action, kFileNameMacro, u"");
            info.arguments = action;
        }
    }
    if (info.system32Flag && !IsPlainFileName(info.fileName)) return false;
    // A value that expanded past its field's bound rejects the task rather than naming
    // a different file.
    return Fits(info.url, kTaskTextCapacity) && Fits(info.targetPath, kTaskTextCapacity) &&
           Fits(info.arguments, kTaskTextCapacity) && Fits(info.crcText, kCrcTextCapacity);
}

bool CUpdateEngine::ParseManifest() {
    Log(u"begin to pharse the ini file");
    if (!manifestReady && !FetchManifest()) return false;
    std::FILE* file = OpenFile(manifestPath, "rb");
    if (file == nullptr) {
        Log(u"the ini pharse failed");
        return false;
    }
    ManifestReader reader(file);
    WString line;
    while (reader.More()) {
        UpdateFileInfo info;
        if (!reader.Read(line)) break;
        if (line.empty() || line == u"task" || line == u"taskend") continue;
        const KeyValue source = SplitLine(line);
        if (source.key != u"src") continue;
        if (!ReadTask(reader, source.value, info)) continue;
        if (FileNeedsUpdate(info.relativeDir, info.fileName, info.crcText, info.system32Flag != 0)) {
            Log(u"the file(%s) need to update, url = \"%s\"", info.fileName, info.url);
            downloadList.Append(info);
            allList.Append(info);
        } else if (info.fileName == u"QUSetup.exe") {
            // The instant-messaging setup program is fetched and run on every update.
            downloadList.Append(info);
            allList.Append(info);
        } else {
            allList.Append(info);
        }
    }
    std::fclose(file);
    Log(u"the ini file pharse success and filepaht = %s", manifestPath);
    DeleteFileW(manifestPath);
    return true;
}

bool CUpdateEngine::FileNeedsUpdate(WStringView relativeDir, WStringView fileName, WStringView crcText,
                                    bool inSystemFolder) const {
    const WString local = inSystemFolder ? SystemFolder() + u"\\" + WString(fileName)
                                         : appDir + u"\\" + WString(relativeDir) + WString(fileName);
    if (!PathExists(local)) return true;
    // Compared as text, in the form the manifest writes a CRC: lower-case hexadecimal
    // without leading zeros; any other spelling counts as a change.
    const WString actual = Format(kCrcTextCapacity, u"%x", crc.FileCrc(local));
    return actual != crcText;
}

WString CUpdateEngine::RelativeDir(WStringView targetPath, WStringView installDir, WStringView fileName) {
    const std::size_t at = targetPath.find(installDir);
    if (at == WStringView::npos) return WString();
    const std::size_t start = at + installDir.size() + 1;
    if (start > targetPath.size()) return WString();
    const std::size_t end = targetPath.find(fileName, start);
    if (end == WStringView::npos) return WString();
    const std::size_t length = end - start;
    if (length < 1 || length > kMaxLineUnits) return WString();
    return WString(targetPath.substr(start, length));
}

uint32_t CUpdateEngine::HexToNumber(WStringView text) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    uint32_t value = 0;
    for (char16_t c : text) {
        const char16_t upper = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        const char16_t* digit = std::char_traits<char16_t>::find(kDigits, 16, upper);
        if (digit == nullptr) return 0;
        value = value * 16 + static_cast<uint32_t>(digit - kDigits);
    }
    return value;
}

}  // namespace halvex
