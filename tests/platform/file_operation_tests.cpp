#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/disk_space.h"
#include "platform/find_file.h"
#include "platform/shell_file_operation.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFlags = kFofNoConfirmation | kFofNoErrorUi;

TEST(SHFileOperation, CopyFilesAndFolders) {
    test::IsolatedSettings settings;
    const fs::path c = settings.driveC();
    test::WriteFile(c / "src" / "a.acm", "archive");
    test::WriteFile(c / "src" / "tree" / "x" / "y.dll", "library");

    // To a file name in missing folders, then over an existing file.
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, u"C:\\src\\a.acm", u"C:\\tmp\\1\\sub\\a.acm", kFlags));
    EXPECT_EQ("archive", test::ReadFile(c / "tmp" / "1" / "sub" / "a.acm"));
    test::WriteFile(c / "src" / "a.acm", "new");
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, u"C:\\src\\a.acm", u"C:\\tmp\\1\\sub\\a.acm", kFlags));
    EXPECT_EQ("new", test::ReadFile(c / "tmp" / "1" / "sub" / "a.acm"));
    // Into an existing folder; a folder with everything below it.
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, u"C:\\src\\a.acm", u"C:\\tmp", kFlags));
    EXPECT_EQ("new", test::ReadFile(c / "tmp" / "a.acm"));
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, u"C:\\src\\tree", u"C:\\copy", kFlags));
    EXPECT_EQ("library", test::ReadFile(c / "copy" / "x" / "y.dll"));

    EXPECT_EQ(kErrorFileNotFound, SHFileOperationW(kFoCopy, u"C:\\src\\missing.acm", u"C:\\tmp\\m.acm", kFlags));
    EXPECT_FALSE(fs::exists(c / "tmp" / "m.acm"));
    // A destination below a file cannot be made.
    EXPECT_NE(0, SHFileOperationW(kFoCopy, u"C:\\src\\a.acm", u"C:\\src\\a.acm\\b.acm", kFlags));
    EXPECT_EQ("new", test::ReadFile(c / "src" / "a.acm"));
}

TEST(SHFileOperation, CopyRefusesADestinationInsideItsSource) {
    test::IsolatedSettings settings;
    const fs::path c = settings.driveC();
    test::WriteFile(c / "pkg" / "sub" / "a.acm", "archive");
    fs::create_directory_symlink(c / "pkg", c / "link");
    const struct {
        const char16_t* from;
        const char16_t* to;
        int result;
    } cases[] = {
        {u"C:\\pkg", u"C:\\pkg\\sub\\copy", kDeDestSubtree},
        {u"C:\\pkg\\", u"C:\\pkg\\sub\\copy", kDeDestSubtree},
        {u"C:\\pkg", u"C:\\pkg", kDeDestSubtree},  // into itself: C:\pkg\pkg
        {u"C:\\pkg", u"C:\\link\\sub\\copy", kDeDestSubtree},
        {u"C:\\pkg\\sub\\a.acm", u"C:\\link\\sub\\a.acm", kDeSameFile},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.result, SHFileOperationW(kFoCopy, k.from, k.to, kFlags)) << Utf16ToUtf8(k.to);
        EXPECT_EQ("archive", test::ReadFile(c / "pkg" / "sub" / "a.acm"));
    }
    EXPECT_FALSE(fs::exists(c / "pkg" / "sub" / "copy"));
    EXPECT_FALSE(fs::exists(c / "pkg" / "pkg"));
    // A sibling whose name starts like the source is not inside it.
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, u"C:\\pkg", u"C:\\pkg2", kFlags));
    EXPECT_EQ("archive", test::ReadFile(c / "pkg2" / "sub" / "a.acm"));
}

TEST(GetDiskFreeSpaceEx, RoomOnTheDiskOfAFolder) {
    test::IsolatedSettings settings;
    const fs::path c = settings.driveC();
    test::ScopedTmpfs disk(c / "small", 1u << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    uint64_t free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\small", free));
    EXPECT_EQ(1u << 20, free);
    test::WriteFile(c / "small" / "half", std::string(1u << 19, 'h'));
    // A folder still to be made counts as on its parent's disk.
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\small\\not\\yet", free));
    EXPECT_EQ(1u << 19, free);
    EXPECT_FALSE(GetDiskFreeSpaceExW(u"", free));
}

TEST(SHFileOperation, DeleteAndDeleteFile) {
    test::IsolatedSettings settings;
    const fs::path c = settings.driveC();
    test::WriteFile(c / "tmp" / "1" / "a" / "b.acm", "x");
    fs::create_directories(c / "tmp" / "1" / "empty");
    test::WriteFile(c / "keep.txt", "k");

    EXPECT_EQ(0, SHFileOperationW(kFoDelete, u"C:\\tmp\\1", u"", kFlags));
    EXPECT_FALSE(fs::exists(c / "tmp" / "1"));
    EXPECT_TRUE(fs::exists(c / "tmp"));
    EXPECT_EQ(kErrorFileNotFound, SHFileOperationW(kFoDelete, u"C:\\tmp\\1", u"", kFlags));
    EXPECT_EQ(kErrorFileNotFound, SHFileOperationW(kFoDelete, u"", u"", kFlags));

    EXPECT_FALSE(DeleteFileW(u"C:\\tmp"));  // a folder is not a file
    EXPECT_TRUE(fs::exists(c / "tmp"));
    EXPECT_TRUE(DeleteFileW(u"C:\\keep.txt"));
    EXPECT_FALSE(fs::exists(c / "keep.txt"));
    EXPECT_FALSE(DeleteFileW(u"C:\\keep.txt"));
}

TEST(FindFiles, ListingsAndExistenceTests) {
    test::IsolatedSettings settings;
    const fs::path c = settings.driveC();
    test::WriteFile(c / "t" / "a.acm", std::string(5000, 'a'));
    test::WriteFile(c / "t" / "sub" / "b", "bb");
    fs::create_directory_symlink(c / "t", c / "t" / "loop");

    for (const char16_t* pattern : {u"C:\\t\\*.*", u"C:\\t\\*"}) {
        std::vector<FindData> found;
        ASSERT_TRUE(FindFiles(pattern, found));
        ASSERT_EQ(5u, found.size());
        EXPECT_EQ(u".", found[0].fileName);
        EXPECT_EQ(u"..", found[1].fileName);
        EXPECT_TRUE(found[0].directory && found[1].directory);
        std::sort(found.begin() + 2, found.end(),
                  [](const FindData& a, const FindData& b) { return a.fileName < b.fileName; });
        EXPECT_EQ(u"a.acm", found[2].fileName);
        EXPECT_FALSE(found[2].directory);
        EXPECT_EQ(5000u, found[2].fileSize);
        EXPECT_EQ(u"loop", found[3].fileName);  // a link, not followed
        EXPECT_FALSE(found[3].directory);
        EXPECT_EQ(0u, found[3].fileSize);
        EXPECT_EQ(u"sub", found[4].fileName);
        EXPECT_TRUE(found[4].directory);
        EXPECT_EQ(0u, found[4].fileSize);
    }
    // An empty folder still lists "." and "..".
    std::vector<FindData> found;
    fs::create_directories(c / "e");
    ASSERT_TRUE(FindFiles(u"C:\\e\\*.*", found));
    EXPECT_EQ(2u, found.size());
    EXPECT_FALSE(FindFiles(u"C:\\missing\\*.*", found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(FindFiles(u"C:\\t\\a.acm\\*.*", found));

    ASSERT_TRUE(FindFiles(u"C:\\t\\a.acm", found));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(u"a.acm", found[0].fileName);
    EXPECT_EQ(5000u, found[0].fileSize);
    EXPECT_TRUE(PathExists(u"C:\\t\\a.acm"));
    EXPECT_TRUE(PathExists(u"C:\\t\\sub"));
    EXPECT_FALSE(PathExists(u"C:\\t\\sub\\"));
    EXPECT_FALSE(PathExists(u"C:\\t\\none.acm"));
    EXPECT_FALSE(PathExists(u""));
}

}  // namespace
}  // namespace halvex
