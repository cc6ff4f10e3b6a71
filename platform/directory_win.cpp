/*
 * Creates folder trees through the shell and narrows its results to the few error numbers callers
 * know. The private form first builds an access list from the current user's SID, creates the tree
 * with it, then applies the list again by name. Everything that can fail in building the list
 * comes before the creation, so such a failure leaves no folder behind.
 */
#include "platform/directory.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/private_access_win.h"
#include "platform/win_text.h"

namespace halvex {

namespace {

// SHCreateDirectoryExW with `security` for the last folder, its result as
// CreateDirectoryTree gives it.
int CreateTree(WStringView windowsPath, SECURITY_ATTRIBUTES* security) {
    if (windowsPath.empty()) return kErrorPathNotFound;
    if (windowsPath.size() > 259) return kErrorFilenameExcedRange;
    switch (const int result = SHCreateDirectoryExW(nullptr, ToWide(windowsPath).c_str(), security)) {
    case ERROR_SUCCESS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_ACCESS_DENIED:
    case ERROR_FILENAME_EXCED_RANGE: return result;
    case ERROR_FILE_EXISTS: return kErrorAlreadyExists;  // a file of that name
    default: return kErrorPathNotFound;
    }
}

// Lets unique_ptr release what the SID and descriptor conversions allocate, since Windows requires
// LocalFree for both.
struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

// P keeps the parent's entries out, and OICI passes each entry on to files and subfolders made
// inside. SY is the local system, BA the administrators and BU the users.
std::wstring PrivateFolderSddl(const std::wstring& userSid) {
    // FA: full control; 0x1200a9: read, list and run (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
    return L"D:P(A;OICI;FA;;;" + userSid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
}

int CreateDirectoryTree(WStringView windowsPath) { return CreateTree(windowsPath, nullptr); }

int CreatePrivateDirectoryTree(WStringView windowsPath) {
    std::vector<unsigned char> user = CurrentUserSid();
    wchar_t* userSid = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &userSid)) return kErrorAccessDenied;
    const std::unique_ptr<wchar_t, LocalFreeDeleter> ownedSid(userSid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(PrivateFolderSddl(userSid).c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return kErrorAccessDenied;
    // Must outlive the last call below, because the DACL pointer taken later points into this
    // descriptor.
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const int result = CreateTree(windowsPath, &security);
    // A folder that existed already returns here with 183, before its access list could be
    // touched.
    if (result != kErrorSuccess) return result;
    // Set once more by name: the shell's call may leave a folder's list to its parent (Wine's does).
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    // The PROTECTED flag is needed here too, so that the parent's inheritable entries are not
    // merged in. A failure returns 5 with the folder already made.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
        SetNamedSecurityInfoW(const_cast<wchar_t*>(ToWide(windowsPath).c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                              nullptr) != ERROR_SUCCESS)
        return kErrorAccessDenied;
    return kErrorSuccess;
}

}  // namespace halvex
