#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory.h"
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
