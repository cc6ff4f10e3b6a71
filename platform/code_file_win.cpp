#include "platform/code_file.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/private_access_win.h"
#include "platform/win_text.h"

namespace halvex {
namespace {

// Rights by which a holder could change a file's bytes, replace or delete it (or, on a
// folder, put another file in its place) or give itself such rights.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The system's installer service, owner of the system folders' files.
constexpr wchar_t kTrustedInstallerSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

}  // namespace

std::vector<unsigned char> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::vector<unsigned char> sid;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        const auto* begin = static_cast<const unsigned char*>(user);
        sid.assign(begin, begin + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

namespace {

// The current user, the local system, the administrators, the installer service, and
// "owner rights" (which stand for the owner, checked on its own).
bool IsTrustedHolder(PSID sid, const std::vector<unsigned char>& user) {
    if (!IsValidSid(sid)) return false;
    if (!user.empty() && EqualSid(sid, const_cast<unsigned char*>(user.data()))) return true;
    for (const WELL_KNOWN_SID_TYPE kind : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerRightsSid})
        if (IsWellKnownSid(sid, kind)) return true;
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(kTrustedInstallerSid, &installer)) return false;
    const LocalMemory owned(installer);
    return EqualSid(sid, installer) != FALSE;
}

}  // namespace

bool IsPrivateDescriptor(PSECURITY_DESCRIPTOR descriptor, const std::vector<unsigned char>& user) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    if (descriptor == nullptr || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return false;
    // No access list at all lets everyone do everything.
    if (owner == nullptr || !present || dacl == nullptr || !IsTrustedHolder(owner, user)) return false;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Entries only inherited by new children do not apply to this one.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
                // Both forms begin with the same mask and SID.
                auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
                ACCESS_MASK mask = allowed->Mask;
                MapGenericMask(&mask, &mapping);
                if ((mask & kChangingRights) != 0 && !IsTrustedHolder(&allowed->SidStart, user)) return false;
                break;
            }
            case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                // Grants of a form files do not use: not read, so not trusted.
                return false;
            default:
                break;  // denials, audits and labels grant nothing
        }
    }
    return true;
}

namespace {

// True when nobody outside the trusted holders owns the open file or folder or may
// change it by its access list.
bool IsPrivate(HANDLE handle, const std::vector<unsigned char>& user) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const LocalMemory owned(descriptor);
    return IsPrivateDescriptor(descriptor, user);
}

// Attributes read through the handle; nullopt when they cannot be read.
std::optional<DWORD> Attributes(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// A folder below the root: a real folder (no reparse point) that only trusted holders
// can change.
bool IsPrivateFolder(const WString& folder, const std::vector<unsigned char>& user) {
    const HANDLE handle = CreateFileW(ToWide(folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::optional<DWORD> attributes = Attributes(handle);
    const bool isFolder = attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const bool result = isFolder && IsPrivate(handle, user);
    CloseHandle(handle);
    return result;
}

}  // namespace

CodeFile::CodeFile(WStringView windowsPath) : path_(windowsPath) {
    // Read sharing only: while this handle is open the file cannot be written, renamed,
    // deleted or replaced. A reparse point is opened as itself and then refused.
    const HANDLE handle = CreateFileW(ToWide(windowsPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    const std::optional<DWORD> attributes = Attributes(handle);
    if (GetFileType(handle) != FILE_TYPE_DISK || !attributes ||
        (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(handle);
        return;
    }
    handle_ = handle;
}

CodeFile::~CodeFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

CodeFile::CodeFile(CodeFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
}

CodeFile& CodeFile::operator=(CodeFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

bool CodeFile::ReadAt(std::uint64_t offset, void* into, std::uint32_t size) const {
    if (handle_ == nullptr) return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return ReadFile(handle_, into, size, &read, &at) && read == size;
}

std::optional<std::uint64_t> CodeFile::Size() const {
    LARGE_INTEGER size{};
    if (handle_ == nullptr || !GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

// The MZ header leads to "PE\0\0" and the file header, whose characteristics name an
// executable image that is not a DLL or a system file.
bool IsPeProgram(const CodeFile& file) {
    IMAGE_DOS_HEADER dos{};
    if (!file.ReadAt(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return false;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    const DWORD at = static_cast<DWORD>(dos.e_lfanew);
    if (!file.ReadAt(at, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !file.ReadAt(at + sizeof signature, &header, sizeof header))
        return false;
    return (header.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) != 0 &&
           (header.Characteristics & (IMAGE_FILE_DLL | IMAGE_FILE_SYSTEM)) == 0;
}

}  // namespace

StartKind StartKindOf(const CodeFile& file) {
    if (!file.valid()) return StartKind::None;
    const WString name = file.FileName();
    const std::size_t dot = name.rfind(u'.');
    const WString extension = dot == WString::npos ? WString() : ToUpperAscii(name.substr(dot));
    if (extension == u".MSI") return StartKind::WindowsInstaller;
    return extension == u".EXE" && IsPeProgram(file) ? StartKind::Program : StartKind::None;
}

bool IsFolderPrivate(WStringView folder) { return IsPrivateFolder(WString(folder), CurrentUserSid()); }

bool IsPrivateBelow(WStringView root, const CodeFile& file) {
    if (!file.valid()) return false;
    const std::optional<std::vector<WString>> folders = FoldersBelow(root, file.path());
    if (!folders) return false;
    const std::vector<unsigned char> user = CurrentUserSid();
    for (const WString& folder : *folders)
        if (!IsPrivateFolder(folder, user)) return false;
    return IsPrivate(file.handle(), user);
}

}  // namespace halvex
