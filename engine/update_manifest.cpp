// The manifest "Update.ini" of a plug-in and the task lists built from it.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "platform/run_log.h"
#include "engine/http_download.h"
#include "engine/signed_manifest.h"
#include "engine/update_engine.h"
#include "platform/directory.h"
#include "platform/file_beneath.h"
#include "platform/find_file.h"
#include "platform/path.h"
#include "platform/signed_data.h"
#include "platform/system_info.h"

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

// Reads "Update.ini" line by line, at most 259 characters a line, LF or CR LF. The first
// bytes choose the encoding as the system's profile functions do: a byte-order mark
// names UTF-16 (either byte order) or UTF-8; without one the file is code page 936. A
// line that is too long, cut inside a character, or a failed read fails the reading
// for good, and says why.
class CUpdateEngine::ManifestReader {
public:
    explicit ManifestReader(const std::string& bytes) : bytes_(bytes) { ReadByteOrderMark(); }

    // True while the file has more lines and no read has failed.
    bool More() const { return !failed_ && at_ < bytes_.size(); }

    // The next line without its line end; an empty line past the end of the file. False
    // when the line cannot be taken (the read fails, and so does every later one).
    bool Read(WString& line) {
        line.clear();
        if (failed_) return false;
        bool endedByLineFeed = false;
        if (!(utf16_ ? ReadUtf16(line, endedByLineFeed) : ReadBytes(line, endedByLineFeed))) return false;
        if (endedByLineFeed && !line.empty() && line.back() == u'\r') line.pop_back();
        if (line.size() > kMaxLineUnits) return Fail(u"a line longer than 259 characters");
        ++lineNumber_;
        return true;
    }

    bool Failed() const { return failed_; }

    // Where the reading stands, to go back there after a look at the next line.
    struct Mark {
        std::size_t at;
        int lineNumber;
        bool failed;
        const char16_t* failure;
    };
    Mark Here() const { return {at_, lineNumber_, failed_, failure_}; }
    void Back(const Mark& mark) {
        at_ = mark.at;
        lineNumber_ = mark.lineNumber;
        failed_ = mark.failed;
        failure_ = mark.failure;
    }
    // What made the reading fail, with the number of the line it failed at.
    WString Failure() const { return Format(kTaskTextCapacity, u"%s at line %d", failure_, lineNumber_); }

private:
    enum class Encoding { Cp936, Utf8 };

    void ReadByteOrderMark() {
        unsigned char head[3] = {};
        const std::size_t got = std::min(bytes_.size(), sizeof head);
        for (std::size_t i = 0; i < got; ++i) head[i] = static_cast<unsigned char>(bytes_[i]);
        std::size_t skip = 0;
        if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
            utf16_ = true;
            bigEndian_ = false;
            skip = 2;
        } else if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
            utf16_ = true;
            bigEndian_ = true;
            skip = 2;
        } else if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
            encoding_ = Encoding::Utf8;
            skip = 3;
        }
        at_ = skip;
    }

    int Get() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : EOF; }

    // A line of bytes, decoded. More bytes than kMaxLineUnits characters can take are
    // never read: the line is too long whatever they are.
    bool ReadBytes(WString& line, bool& endedByLineFeed) {
        // A GBK character takes at most two bytes, a UTF-8 one at most three per unit.
        const std::size_t maxBytes = (encoding_ == Encoding::Utf8 ? 3 : 2) * (kMaxLineUnits + 1);
        std::string bytes;
        int c;
        while ((c = Get()) != EOF && c != '\n') {
            if (bytes.size() >= maxBytes) return Fail(u"a line longer than 259 characters");
            bytes.push_back(static_cast<char>(c));
        }
        endedByLineFeed = c == '\n';
        line = encoding_ == Encoding::Utf8 ? Utf8ToUtf16(bytes) : Cp936ToUtf16(bytes);
        return true;
    }

    bool ReadUtf16(WString& line, bool& endedByLineFeed) {
        for (;;) {
            const int first = Get();
            if (first == EOF) break;
            const int second = Get();
            if (second == EOF) return Fail(u"a character cut in half");
            const auto unit = static_cast<char16_t>(bigEndian_ ? (first << 8) | second : first | (second << 8));
            if (unit == u'\n') {
                endedByLineFeed = true;
                return true;
            }
            // One unit beyond the bound may still be the CR of a CR LF.
            if (line.size() > kMaxLineUnits) return Fail(u"a line longer than 259 characters");
            line.push_back(unit);
        }
        return true;
    }

    bool Fail(const char16_t* why) {
        if (!failed_) failure_ = why;
        failed_ = true;
        return false;
    }

    const std::string& bytes_;
    std::size_t at_ = 0;
    Encoding encoding_ = Encoding::Cp936;
    bool utf16_ = false;
    bool bigEndian_ = false;
    bool failed_ = false;
    int lineNumber_ = 1;  // of the line read next
    const char16_t* failure_ = u"";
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
    tempDir.clear();
    // Only an absolute working folder gets a temporary folder, and only one whose path
    // fits: a cut path could name the working folder itself (which the engine removes
    // when done) and an empty or relative one would put it at the file-system root or
    // wherever the process runs. Without it no manifest can be fetched.
    if (!IsAbsolutePath(workFolder)) {
        ++engineCounter;
        return;
    }
    CreateDirectoryTree(workFolder);
    // Whatever an earlier run left at the folder's number goes first, links removed and
    // never followed: a planted link would lead the downloads elsewhere, and old bytes
    // would stay for ever. What cannot be made a fresh empty folder is passed over for
    // the next number.
    for (int attempt = 0; attempt < kTempFolderAttempts; ++attempt) {
        const WString folder = WString(workFolder) + u"\\" + Utf8ToUtf16(std::to_string(engineCounter++));
        if ((folder + kManifestName).size() >= kEngineTextCapacity) return;
        if (RemoveTreeBeneath(workFolder, folder) && CreateFolderBeneath(workFolder, folder)) {
            tempDir = folder;
            return;
        }
        Log(u"the temporary folder(%s) cannot be made empty, the next number is tried", folder);
    }
}

WString CUpdateEngine::WorkFolder() const {
    const std::size_t separator = tempDir.find_last_of(u"\\/");
    return separator == WString::npos ? WString() : tempDir.substr(0, separator);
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
        CopyInto(source, manifestPath);
        if (SignedDataRequired()) {
            // The signature comes from the same folder; one too large is not copied.
            const WString signature = source + kSignatureSuffix;
            found.clear();
            if (!FindFiles(signature, found)) {
                Log(u"the ini file signature download failed and errorID = %ld", kDownloadFileError);
            } else if (found.front().fileSize > kMaxSignatureBytes) {
                Log(u"the ini file signature download failed and errorID = %ld", kDownloadNetworkError);
            } else {
                CopyInto(signature, SignaturePath());
            }
        }
    } else {
        Log(u"begin to download the ini file, url=\"%s, filePath = \"%s\"", downloadRoot, manifestPath);
        // Its size is declared nowhere, and the window waits for it: the base time only.
        const DownloadLimits limits{maxBytes, kTransferBaseTime};
        const int32_t result = maxBytes == 0
                                   ? kDownloadFileError
                                   : CHttpDownload().Download(downloadRoot + u"/Update.ini", manifestPath, limits,
                                                              WorkFolder());
        if (result != kDownloadOk) {
            Log(u"ini file downlod failed and errorID = %ld", result);
            return false;
        }
        if (SignedDataRequired()) {
            // Its signature, from the same base, within its own small bound; a failure
            // shows when the parse finds no signature.
            const DownloadLimits signatureLimits{std::min<uint64_t>(kMaxSignatureBytes, room), kTransferBaseTime};
            const int32_t fetched = CHttpDownload().Download(downloadRoot + u"/Update.ini" + kSignatureSuffix,
                                                             SignaturePath(), signatureLimits, WorkFolder());
            if (fetched != kDownloadOk) Log(u"the ini file signature download failed and errorID = %ld", fetched);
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
    // sha256: after the action line, or in its place. A line after the action line that
    // is something else is left for the next task.
    if (kv.key == u"action") {
        const ManifestReader::Mark mark = reader.Here();
        if (reader.More() && reader.Read(line)) kv = SplitLine(line);
        if (kv.key != kSha256KeyName) reader.Back(mark);
    }
    if (kv.key == kSha256KeyName) info.sha256Text = kv.value;
    if (info.system32Flag && !IsPlainFileName(info.fileName)) return false;
    // A value that expanded past its field's bound rejects the task rather than naming
    // a different file.
    return Fits(info.url, kTaskTextCapacity) && Fits(info.targetPath, kTaskTextCapacity) &&
           Fits(info.arguments, kTaskTextCapacity) && Fits(info.crcText, kCrcTextCapacity);
}

WString CUpdateEngine::SignaturePath() const { return tempDir + kManifestName + kSignatureSuffix; }

bool CUpdateEngine::ReadManifestBytes(std::string& bytes, bool& opened) const {
    std::FILE* file = tempDir.empty() ? nullptr : OpenReadBeneath(WorkFolder(), manifestPath);
    if (file == nullptr) return false;
    opened = true;
    bytes.clear();
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes.size() <= kMaxManifestBytes)
        bytes.append(block, got);
    const bool read = !std::ferror(file) && bytes.size() <= kMaxManifestBytes;
    std::fclose(file);
    return read;
}

bool CUpdateEngine::ManifestSignatureTrusted(const std::string& bytes) const {
    std::string signature;
    TrustResult result = TrustResult::NoSignature;
    if (std::FILE* file = OpenReadBeneath(WorkFolder(), SignaturePath())) {
        // One byte past the bound is enough to refuse it.
        signature.resize(kMaxSignatureBytes + 1);
        signature.resize(std::fread(signature.data(), 1, signature.size(), file));
        result = std::ferror(file) ? TrustResult::Unreadable : VerifySignedData(bytes, signature, "Update.ini");
        std::fclose(file);
        DeleteFileBeneath(WorkFolder(), SignaturePath());
    }
    if (result == TrustResult::Trusted) return true;
    Log(u"the ini file is refused: %s", SignatureRefusal(result));
    return false;
}

bool CUpdateEngine::ParseManifest() {
    Log(u"begin to pharse the ini file");
    if (!manifestReady && !FetchManifest()) return false;
    signedManifest = false;
    const bool signatureRequired = SignedDataRequired();
    std::string bytes;
    bool opened = false;
    if (!ReadManifestBytes(bytes, opened)) {
        if (opened) Log(u"the ini file cannot be read whole: a read error at line 1");
        Log(u"the ini pharse failed");
        RejectManifest();
        return false;
    }
    if (signatureRequired && !ManifestSignatureTrusted(bytes)) {
        Log(u"the ini pharse failed");
        RejectManifest();
        return false;
    }
    ManifestReader reader(bytes);
    ManifestHeader header;
    // Under the signed manifests' rules a task without a valid sha256 refuses the whole
    // manifest: its file could not be checked.
    WString badHash;
    WString line;
    while (reader.More()) {
        UpdateFileInfo info;
        if (!reader.Read(line)) break;
        if (line.empty() || line == u"task" || line == u"taskend") continue;
        const KeyValue source = SplitLine(line);
        if (source.key != u"src") {
            header.Take(source.key, source.value);
            continue;
        }
        if (!ReadTask(reader, source.value, info)) continue;
        if (signatureRequired) {
            const std::optional<Sha256Digest> digest = ParseSha256(Utf16ToUtf8(info.sha256Text));
            if (!digest && badHash.empty()) badHash = info.fileName + u": \"" + info.sha256Text + u"\"";
            if (digest) info.sha256 = *digest;
        }
        // A setup program or COM server in place that would be refused is fetched again,
        // so its plug-in is never taken for installed while its code would not run.
        if (FileNeedsUpdate(info.relativeDir, info.fileName, info.crcText, info.system32Flag != 0) ||
            InstalledCodeRefused(info)) {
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
    // The tasks read before a line that cannot be taken are not the plug-in: installed,
    // they would be recorded as all of it.
    if (reader.Failed()) {
        Log(u"the ini file cannot be read whole: %s", reader.Failure());
        Log(u"the ini pharse failed");
        RejectManifest();
        return false;
    }
    if (signatureRequired) {
        std::optional<WString> refusal = ManifestHeaderRefusal(header, pluginKey, acceptedSerial,
                                                               static_cast<std::int64_t>(std::time(nullptr)),
                                                               manifestSerial);
        if (!refusal && !badHash.empty()) refusal = u"the ini file is refused: bad sha256 of file(" + badHash + u")";
        if (refusal) {
            Log(u"%s", *refusal);
            Log(u"the ini pharse failed");
            RejectManifest();
            return false;
        }
    }
    // Two tasks that would download or unpack into one file overwrite each other, and the
    // plug-in could never install.
    if (TemporaryPathsCollide()) {
        Log(u"the ini pharse failed");
        RejectManifest();
        return false;
    }
    signedManifest = signatureRequired;
    Log(u"the ini file pharse success and filepaht = %s", manifestPath);
    DeleteFileBeneath(WorkFolder(), manifestPath);
    return true;
}

void CUpdateEngine::RejectManifest() {
    downloadList.RemoveAll();
    allList.RemoveAll();
    manifestReady = 0;
    if (!tempDir.empty()) {
        DeleteFileBeneath(WorkFolder(), manifestPath);
        DeleteFileBeneath(WorkFolder(), SignaturePath());
    }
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
    // By position: the target is the installation folder, a separator, the folders and
    // then the file name as its last component. A search for the file name would stop
    // at a folder whose name contains it ("a.txt.d\a.txt").
    if (installDir.empty() || targetPath.substr(0, installDir.size()) != installDir) return WString();
    std::size_t start = installDir.size();
    if (installDir.back() != u'\\' && installDir.back() != u'/') {
        if (start >= targetPath.size() || (targetPath[start] != u'\\' && targetPath[start] != u'/')) return WString();
        ++start;
    }
    if (fileName.empty() || targetPath.size() < start + fileName.size()) return WString();
    const std::size_t end = targetPath.size() - fileName.size();
    if (targetPath.substr(end) != fileName || end == start || targetPath[end - 1] != u'\\') return WString();
    const std::size_t length = end - start;
    if (length > kMaxLineUnits) return WString();
    return WString(targetPath.substr(start, length));
}

namespace {

// A path below the temporary folder as Windows finds its file: "/" is "\", letters
// compare without case, and a component's trailing dots and blanks are dropped.
WString SameFileKey(WStringView path) {
    WString key;
    for (char16_t c : ToUpperAscii(path)) {
        if (c == u'/') c = u'\\';
        if (c == u'\\')
            while (!key.empty() && (key.back() == u'.' || key.back() == u' ')) key.pop_back();
        key.push_back(c);
    }
    while (!key.empty() && (key.back() == u'.' || key.back() == u' ')) key.pop_back();
    return key;
}

}  // namespace

bool CUpdateEngine::TemporaryPathsCollide() const {
    // Every name a task takes below the temporary folder: its archive and unpacked file,
    // and the folders on their way (which no other task's file may be).
    struct Owner {
        const UpdateFileInfo* task;
        bool folder;
    };
    std::map<WString, Owner> taken;
    const auto take = [&](const UpdateFileInfo& task, const WString& name, bool folder) {
        const auto [at, added] = taken.try_emplace(SameFileKey(name), Owner{&task, folder});
        if (added || at->second.task == &task || (folder && at->second.folder)) return true;
        Log(u"the temporary paths of file(%s) and file(%s) are the same file: %s",
            at->second.task->relativeDir + at->second.task->fileName, task.relativeDir + task.fileName, name);
        return false;
    };
    for (const UpdateFileInfo* task = allList.head; task != nullptr; task = task->next) {
        const WString unpacked = task->relativeDir + task->fileName;
        for (std::size_t at = unpacked.find_first_of(u"\\/"); at != WString::npos;
             at = unpacked.find_first_of(u"\\/", at + 1))
            if (!take(*task, unpacked.substr(0, at), true)) return true;
        if (!take(*task, unpacked, false) || !take(*task, unpacked + u".acm", false)) return true;
    }
    return false;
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
