// Who may change the install root: the folder the program makes for a user's own root,
// and how a folder's rights are judged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/code_file.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/private_access_win.h"
#include "platform/win_text.h"
#else
#include <sys/stat.h>
#endif

namespace halvex {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

std::wstring CurrentUserSidString() {
    std::vector<unsigned char> user = CurrentUserSid();
    wchar_t* text = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &text)) return {};
    const LocalMemory<wchar_t> owned(text);
    return text;
}

// `sddl` with every "{user}" replaced by the current user's SID.
std::wstring ForCurrentUser(std::wstring sddl) {
    const std::wstring user = CurrentUserSidString();
    for (std::size_t at = sddl.find(L"{user}"); at != std::wstring::npos; at = sddl.find(L"{user}", at))
        sddl.replace(at, 6, user);
    return sddl;
}

// Gives `folder` the access list `sddl` (protected when it says so).
bool SetAccessList(const fs::path& folder, const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    const LocalMemory<void> owned(descriptor);
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : 0);
    return SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                                 nullptr) == ERROR_SUCCESS;
}

// The drive root's access list as Windows gives it: every signed-in user may change what
// is made below (an inherited "Authenticated Users: Modify").
bool GiveLikeTheDriveRoot(const fs::path& folder) {
    return SetAccessList(folder,
                         ForCurrentUser(L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;{user})(A;OICI;0x1301bf;;;AU)"));
}

TEST(FolderRights, DecisionOnSecurityDescriptors) {
    const struct {
        const wchar_t* sddl;
        bool isPrivate;
    } cases[] = {
        // What the program gives a user's own root.
        {L"O:{user}" L"D:P(A;OICI;FA;;;{user})(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
        {L"O:SYD:(A;;FA;;;BA)(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)", true},
        // Reading, running and denials change nothing; entries only for new children do not apply.
        {L"O:{user}D:(A;;FRFX;;;WD)(D;;FA;;;AU)", true},
        {L"O:{user}D:(A;;FA;;;SY)(A;OICIIO;0x1301bf;;;AU)", true},
        // What a folder made below the drive root inherits.
        {L"O:{user}D:(A;;FA;;;SY)(A;ID;0x1301bf;;;AU)", false},
        {L"O:{user}D:(A;;GW;;;WD)", false},
        {L"O:{user}D:(A;;GA;;;BU)", false},
        {L"O:{user}D:(A;;SD;;;BU)", false},
        {L"O:{user}D:(A;;WD;;;BU)", false},
        {L"O:{user}D:(A;;WO;;;BU)", false},
        {L"O:{user}D:(A;;DC;;;BU)", false},
        {L"O:{user}D:(A;;FA;;;S-1-5-21-1-2-3-1001)", false},
        // Another owner may give itself any right; without a list everyone may do anything.
        {L"O:BUD:(A;;FA;;;SY)", false},
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", false},
        {L"D:(A;;FA;;;SY)", false},
        {L"O:{user}", false},
    };
    const std::vector<unsigned char> user = CurrentUserSid();
    ASSERT_FALSE(user.empty());
    for (const auto& c : cases) {
        const std::wstring sddl = ForCurrentUser(c.sddl);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                         nullptr))
            << Utf16ToUtf8(FromWide(c.sddl, std::wcslen(c.sddl)));
        const LocalMemory<void> owned(descriptor);
        EXPECT_EQ(c.isPrivate, IsPrivateDescriptor(descriptor, user)) << Utf16ToUtf8(FromWide(c.sddl, std::wcslen(c.sddl)));
    }
    // A list that is there but empty allows nothing; a null one allows everything.
    for (const bool empty : {true, false}) {
        SECURITY_DESCRIPTOR descriptor;
        ACL acl;
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(InitializeAcl(&acl, sizeof acl, ACL_REVISION));
        std::vector<unsigned char> owner = user;
        ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, owner.data(), FALSE));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, empty ? &acl : nullptr, FALSE));
        EXPECT_EQ(empty, IsPrivateDescriptor(&descriptor, user));
    }
    // The program's own list, as it builds it.
    const std::wstring own = L"O:" + CurrentUserSidString() + PrivateFolderSddl(CurrentUserSidString());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(own.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    const LocalMemory<void> owned(descriptor);
    EXPECT_TRUE(IsPrivateDescriptor(descriptor, user));
}

#endif

TEST(FolderRights, AUsersOwnRootIsMadePrivateBelowAFolderEveryoneMayChange) {
    test::TempDir temp;
    const fs::path drive = temp.path() / "drive";
    fs::create_directories(drive);
#ifdef _WIN32
    // On Windows a folder made the ordinary way below it would take its entries (Wine
    // passes none on).
    ASSERT_TRUE(GiveLikeTheDriveRoot(drive));
#else
    // Here a process whose folders everyone may change.
    struct ScopedUmask {
        mode_t saved = ::umask(0);
        ~ScopedUmask() { ::umask(saved); }
    } everyoneMayChange;
    ASSERT_EQ(kErrorSuccess, CreateDirectoryTree(WindowsPathOf(drive / "plain")));
    EXPECT_FALSE(IsFolderPrivate(WindowsPathOf(drive / "plain")));
#endif

    const fs::path root = drive / "Halvex" / "RUDorezod";
    ASSERT_EQ(kErrorSuccess, CreatePrivateDirectoryTree(WindowsPathOf(root)));
    EXPECT_TRUE(IsFolderPrivate(WindowsPathOf(root)));
#ifdef _WIN32
    // What the install makes below it later takes its entries: private too.
    ASSERT_EQ(kErrorSuccess, CreateDirectoryTree(WindowsPathOf(root / "office" / "bin")));
    EXPECT_TRUE(IsFolderPrivate(WindowsPathOf(root / "office" / "bin")));
#endif

    // A root that is there already is left as it is, and then judged as it is.
#ifdef _WIN32
    ASSERT_TRUE(test::GrantEveryoneChange(root));
#else
    fs::permissions(root, fs::perms::group_write, fs::perm_options::add);
#endif
    EXPECT_EQ(kErrorAlreadyExists, CreatePrivateDirectoryTree(WindowsPathOf(root)));
    EXPECT_FALSE(IsFolderPrivate(WindowsPathOf(root)));
    EXPECT_FALSE(IsFolderPrivate(WindowsPathOf(drive / "missing")));
}

#ifdef _WIN32
// True when the folder keeps an access list set on it: Wine keeps one only where the file
// system has extended attributes, and otherwise makes one up from the mode bits.
bool KeepsAccessLists(const fs::path& folder) {
    const std::wstring sddl = ForCurrentUser(L"D:P(A;;FA;;;{user})(A;;FA;;;SY)");
    if (!SetAccessList(folder, sddl)) return false;
    PSECURITY_DESCRIPTOR read = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &read) != ERROR_SUCCESS)
        return false;
    const LocalMemory<void> ownedRead(read);
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(read, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                              nullptr))
        return false;
    const LocalMemory<wchar_t> ownedText(text);
    return sddl == text;
}

TEST(FolderRights, TheAccessListSetIsReadBack) {
    test::TempDir temp;
    fs::create_directories(temp.path() / "probe");
    if (!KeepsAccessLists(temp.path() / "probe")) GTEST_SKIP() << "the file system here keeps no access lists";
    const fs::path root = temp.path() / "Halvex" / "RUDorezod";
    ASSERT_EQ(kErrorSuccess, CreatePrivateDirectoryTree(WindowsPathOf(root)));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              GetNamedSecurityInfoW(root.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor));
    const LocalMemory<void> owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    ASSERT_NE(dacl, nullptr);
    EXPECT_NE(0, control & SE_DACL_PROTECTED);
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    const LocalMemory<wchar_t> ownedText(text);
    EXPECT_EQ(PrivateFolderSddl(CurrentUserSidString()), std::wstring(text));
}
#endif

}  // namespace
}  // namespace halvex
