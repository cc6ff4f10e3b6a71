// The update engine of one plug-in: its folders, its manifest and the two task lists
// built from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/crc_ex.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace halvex {

class CCDVZip;
class CodeFile;
class ProgressWindow;

inline constexpr std::size_t kEngineTextCapacity = 1000;  // engine paths, terminator included
inline constexpr std::size_t kTaskTextCapacity = 260;     // task texts, terminator included
inline constexpr std::size_t kCrcTextCapacity = 50;

// What the server may make us write: a manifest up to this size, an archive up to its
// declared zipsize plus the slack; and never more than the disk's free space less the
// margin, so a full disk is never our doing.
inline constexpr uint64_t kMaxManifestBytes = 16u << 20;
inline constexpr uint64_t kArchiveSlackBytes = 1u << 20;
inline constexpr uint64_t kFreeSpaceMargin = 32u << 20;

// One task of the manifest: one file of the plug-in.
struct UpdateFileInfo {
    WString url;          // source archive (".acm"): a URL online, a local path offline
    WString targetPath;   // full destination path of the unpacked file
    WString arguments;    // parameters of the register or run action
    WString fileName;     // the part of targetPath after its last "\"
    WString relativeDir;  // folders between appDir and fileName, with a trailing "\"
    int32_t length = 0;   // unpacked size as written; bounds the unpacking when > 0
    uint32_t crcValue = 0;
    WString crcText;      // "crc" exactly as written
    int32_t zipSize = 0;  // archive size as written; kept, not used
    uint8_t registerFlag = 0;
    uint8_t runFlag = 0;
    uint8_t system32Flag = 0;
    WString sha256Text;   // "sha256" as written, after the action line; empty without one
    Sha256Digest sha256{};  // its value, once a signed manifest's check has read it
    UpdateFileInfo* next = nullptr;  // next record in its list
};

// A singly linked list that owns copies of its records.
class CUpdateFileInfoLink {
public:
    CUpdateFileInfoLink() = default;
    virtual ~CUpdateFileInfoLink() { RemoveAll(); }
    CUpdateFileInfoLink(const CUpdateFileInfoLink&) = delete;
    CUpdateFileInfoLink& operator=(const CUpdateFileInfoLink&) = delete;

    // Links a copy of `info` at the tail.
    void Append(const UpdateFileInfo& info);
    void RemoveAll();

    UpdateFileInfo* head = nullptr;
    int count = 0;

private:
    UpdateFileInfo* tail_ = nullptr;
};

class CUpdateEngine {
public:
    CUpdateEngine() = default;
    // Removes tempDir with everything below it when it holds no byte of a file.
    ~CUpdateEngine();
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // Removes tempDir with everything below it: archives and unpacked copies only, never
    // what was installed. For an end that leaves no later run to use them.
    void RemoveTempFolder();
    // Takes the paths and makes the numbered temporary folder workFolder\n, fresh and
    // empty: what an earlier run left there is removed (a link itself, never what it
    // names), and a number whose place cannot be cleared is passed over. tempDir stays
    // empty when no folder can be made.
    void Setup(bool offline, WStringView downloadRoot, WStringView appDir, WStringView workFolder,
               WStringView imSetupArgs);
    // Brings "Update.ini" into tempDir: downloaded online, copied offline.
    bool FetchManifest();
    // Fills downloadList and allList from the manifest (fetching it first when needed),
    // then deletes the manifest file. A manifest that cannot be opened or read whole
    // gives false with both lists empty and manifestReady 0.
    bool ParseManifest();
    // True when the installed copy is missing or its CRC text differs from `crcText`.
    bool FileNeedsUpdate(WStringView relativeDir, WStringView fileName, WStringView crcText,
                         bool inSystemFolder) const;

    // The install of downloadList: download, unpack and check, copy, run, register.
    // Stage messages go to `progress` (none: not sent). Whatever the outcome, the files
    // the run wrote to the temporary folder are gone once the copy is done or failed.
    bool Execute(ProgressWindow* progress);
    // The SHA-256 of every unpacked file of downloadList against its signed manifest's,
    // before anything is copied; true at once for a manifest that was not signed.
    bool CheckFileHashes();
    // The run and register actions of every task of allList, without downloading; false
    // when one of them was refused or failed.
    bool RunAndRegisterAll(ProgressWindow* progress);
    bool DownloadFiles(ProgressWindow* progress);
    // Unpacks and checks every file of downloadList; each file rests at least 10 ms
    // between its unpack and its check, while the files after it are unpacked.
    bool UncompressFiles(ProgressWindow* progress);
    // Checks every setup program and COM server of downloadList where it was unpacked,
    // before anything is copied: its code signature, and for a program what it may be
    // started as. False, with "file(%s) run failed!" for each one refused, when any is:
    // then nothing of the plug-in is copied, so an installed copy stays as it was and the
    // next start still needs the file.
    bool CheckUnpackedCode();
    bool CopyFiles(ProgressWindow* progress);
    // Every program of downloadList is run; false when one was refused or failed, or a
    // stop asked for on `progress` came before one of them.
    bool RunFiles(ProgressWindow* progress = nullptr);
    // Every COM server of downloadList is handed over; false when one was refused or a
    // stop came before one.
    bool RegisterFiles(ProgressWindow* progress = nullptr);
    // Starts a program whose code signature verifies and waits until it has ended; true
    // when it ended with a setup program's success code. The wait is bounded by
    // settings::SetupProgramWaitSeconds: a program still running then fails, with a line
    // naming it, and is left running. `progress` is told the program's name before the
    // wait (WM_PROGRESS_WAITING). The parameter edits (" true", " false", "IP") work on
    // a copy of `parameters`.
    bool RunFile(WStringView workDir, WStringView program, WStringView parameters,
                 ProgressWindow* progress = nullptr);
    // Copies `source` to `destination` below `root` and deletes the source. The copy is
    // written beside the destination under a new name no task can use and replaces it
    // only when complete, so a failed copy leaves an existing destination file as it
    // was; no symbolic link below `root` is followed on the way. With `sourceRoot` the
    // source is read and deleted from there without following a link too.
    static bool CopyAndRemove(WStringView source, WStringView destination, WStringView root,
                              WStringView sourceRoot = {});
    // Bytes of all files below `folder` (low 32 bits each); 1 when it cannot be listed.
    static uint32_t FolderSize(WStringView folder);
    // "runas" on a workstation of major version 6 or higher, where a setup program must ask
    // for elevation to install; else "open".
    static WString ElevationVerb();

    // The folders of `targetPath` between `appDir` and `fileName`, its last component,
    // with their trailing "\"; empty when the file lies in appDir itself or the target is
    // not appDir, a separator, folders and the file name.
    static WString RelativeDir(WStringView targetPath, WStringView appDir, WStringView fileName);
    static uint32_t HexToNumber(WStringView text);

    // Called with the path of each program or COM server whose signature has just
    // verified, right before it is started or handed to the registration program; lets a
    // test act in between. Empty: nothing is called.
    std::function<void(WStringView path)> checkedHook;
    // Called with the unpacked path of each file right after its unpack succeeded and
    // right before its CRC check; lets a test time the rest between the two. Empty:
    // nothing is called.
    enum class UnpackStep { Unpacked, Checked };
    std::function<void(WStringView path, UnpackStep step)> unpackHook;

    // The plug-in the manifest must name and the serial accepted before; set before
    // FetchManifest, used when signed manifests are required.
    WString pluginKey;
    uint64_t acceptedSerial = 0;
    // Set by ParseManifest when the manifest passed the signed manifests' rules, with its
    // serial.
    bool signedManifest = false;
    uint64_t manifestSerial = 0;

    uint32_t manifestReady = 0;
    // Set by UncompressFiles when a file failed its CRC check and was not installed.
    bool checkFailed = false;
    // Set by RunFile when a setup program ended with a code that asks for a restart.
    bool restartRequested = false;
    WString downloadRoot;
    WString tempDir;
    WString appDir;
    WString imSetupArgs;
    WString manifestPath;
    uint32_t offline = 0;
    CUpdateFileInfoLink downloadList;  // tasks whose file is fetched, unpacked and copied
    CUpdateFileInfoLink allList;       // every task, in file order
    CRC_Ex crc;

    // Numbers the temporary folders of the process.
    static inline int engineCounter = 0;

private:
    class ManifestReader;
    // Numbers Setup tries before it gives up on a temporary folder.
    static constexpr int kTempFolderAttempts = 16;
    // The working folder that holds tempDir. Everything below it is reached from it
    // without following a link (platform/file_beneath.h), since others may be able to
    // write there (a user's documents) while the installer runs with more rights.
    WString WorkFolder() const;
    // Copies the file `source` (outside the working folder: the offline package) to
    // `destination` below the working folder; a failed copy leaves nothing.
    bool CopyInto(WStringView source, WStringView destination) const;
    WString ArchivePath(const UpdateFileInfo& info) const;
    WString UnpackedPath(const UpdateFileInfo& info) const;
    static WString Destination(const UpdateFileInfo& info);
    // The folder that holds appDir: the install root the user chose.
    WString InstallRoot() const;
    // The bytes that may still be written on the disk of `folder`: its free space less
    // kFreeSpaceMargin; 0 when the disk cannot be asked.
    static uint64_t RoomOnDisk(WStringView folder);
    // Unpacks the archive of `task` to its unpacked path, replacing what was there; false
    // when the archive does not unpack, with why in `failure`.
    bool Unpack(CCDVZip& zip, const UpdateFileInfo& task, WString& failure);
    // Deletes the archive and the unpacked file of every task of downloadList, and
    // their folders below tempDir once those hold no file.
    void RemoveRunFiles() const;
    // Hands a COM server whose code signature verifies, and which only the current user
    // can change, to the registration program with parameters made from its checked path.
    // False, with "file(%s) run failed!", when it is refused or the program cannot start.
    bool RegisterFile(WStringView verb, const UpdateFileInfo& info);
    // The checks before a start: the file is what its signature may be started as, and
    // the signature verifies.
    static bool MayRun(const CodeFile& file);
    // The checks before a registration of the COM server of `info`, opened as `file` at
    // its destination: the registration parameters its action gives, when the signature
    // verifies and nobody but the current user can change the file by its path.
    std::optional<WString> AcceptedRegistration(const UpdateFileInfo& info, const CodeFile& file) const;
    // True when `task` is a setup program or COM server whose installed copy the check
    // before its run or registration refuses: such a copy is not the publisher's file,
    // whatever its CRC, so it never counts as current.
    bool InstalledCodeRefused(const UpdateFileInfo& task) const;
    // True, with a line naming the task, when a stop was asked for on `progress`.
    static bool StoppedBefore(const ProgressWindow* progress, const UpdateFileInfo& task);
    // Forgets a manifest that was not read whole: no task of it, and Execute refuses to
    // run until one is fetched again.
    void RejectManifest();
    // True, with a line naming both, when two tasks of allList would take one file below
    // the temporary folder: archive, unpacked file, or a folder on the way to one.
    bool TemporaryPathsCollide() const;
    bool ReadTask(ManifestReader& reader, WStringView source, UpdateFileInfo& info) const;
    // The manifest file whole (at most kMaxManifestBytes); false when it cannot be
    // read, with `opened` set when it could be opened.
    bool ReadManifestBytes(std::string& bytes, bool& opened) const;
    // Under the signed manifests' rules: whether the manifest's signature is trusted; a
    // refusal is logged.
    bool ManifestSignatureTrusted(const std::string& bytes) const;
    WString SignaturePath() const;
    bool TargetStaysInAppDir(WStringView targetValue, WStringView targetPath) const;
};

}  // namespace halvex
