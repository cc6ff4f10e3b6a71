/*
 * Runs the file functions against a real disk and checks their results from the other side. A test
 * names its files to the functions by Windows paths, from C() or WindowsPathOf, while it sets up
 * and inspects the same files through std::filesystem, so a wrong path translation shows as a
 * missing file. The first tests cover copying, deleting, listing and opening; the later ones cover
 * the functions that take a root and must refuse a path that leaves it. Tests that need a link or
 * a small disk skip themselves where none can be made.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_attributes.h"
#include "platform/file_beneath.h"
#include "platform/file_open.h"
#include "platform/find_file.h"
#include "platform/known_folders.h"
#include "platform/path.h"
#include "platform/shell_file_operation.h"
#include "platform/system_info.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// With no confirmation and no error box a call cannot stop to wait for a user, so a failure shows
// only in its return value.
constexpr uint32_t kFlags = kFofNoConfirmation | kFofNoErrorUi;
#ifdef _WIN32
// Picks the expectation where the two forms differ: how a copy treats PKG for pkg, and which mark
// stands in the temporary name of a FileBeneath.
constexpr bool kWindowsForm = true;
#else
constexpr bool kWindowsForm = false;
#endif

// Wine makes no symbolic links, nor does Windows for a user without the right.
constexpr const char* kNoLinks = "no symbolic link can be made here";

// gtest builds a new fixture for each test, so tests share no files through it and may reuse names
// such as "pkg" or "root".
class FileTest : public ::testing::Test {
protected:
    // A path on drive C: given as "C:\" + `rest`. On Linux drive C: is the test's own
    // folder; on Windows, where C: is the real drive, that folder is named by its path.
    WString C(WStringView rest) const {
#ifdef _WIN32
        // The backslash is added even for an empty rest, so C(u"") is the folder with a trailing
        // backslash, as "C:\" is in the other branch.
        return WindowsPathOf(c_) + u"\\" + WString(rest);
#else
        return u"C:\\" + WString(rest);
#endif
    }

    // Must stay declared before c_: members are initialised in the order of their declaration, and
    // c_ is taken from settings_.
    test::IsolatedSettings settings_;
    const fs::path c_ = settings_.driveC();
};

// What a destination means depends on what is there. By the third copy tmp exists, so the file
// goes into it as tmp\a.acm; copy does not exist, so tree is copied under that new name and its
// file is found at copy\x\y.dll, not at copy\tree\x\y.dll.
TEST_F(FileTest, SHFileOperationCopyFilesAndFolders) {
    const fs::path& c = c_;
    test::WriteFile(c / "src" / "a.acm", "archive");
    test::WriteFile(c / "src" / "tree" / "x" / "y.dll", "library");

    // To a file name in missing folders, then over an existing file.
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, C(u"src\\a.acm"), C(u"tmp\\1\\sub\\a.acm"), kFlags));
    EXPECT_EQ("archive", test::ReadFile(c / "tmp" / "1" / "sub" / "a.acm"));
    // The new content tells a real overwrite from a copy that reports success but leaves the old
    // file.
    test::WriteFile(c / "src" / "a.acm", "new");
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, C(u"src\\a.acm"), C(u"tmp\\1\\sub\\a.acm"), kFlags));
    EXPECT_EQ("new", test::ReadFile(c / "tmp" / "1" / "sub" / "a.acm"));
    // Into an existing folder; a folder with everything below it.
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, C(u"src\\a.acm"), C(u"tmp"), kFlags));
    EXPECT_EQ("new", test::ReadFile(c / "tmp" / "a.acm"));
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, C(u"src\\tree"), C(u"copy"), kFlags));
    EXPECT_EQ("library", test::ReadFile(c / "copy" / "x" / "y.dll"));

    EXPECT_EQ(kErrorFileNotFound, SHFileOperationW(kFoCopy, C(u"src\\missing.acm"), C(u"tmp\\m.acm"), kFlags));
    EXPECT_FALSE(fs::exists(c / "tmp" / "m.acm"));
    // A destination below a file cannot be made.
    EXPECT_NE(0, SHFileOperationW(kFoCopy, C(u"src\\a.acm"), C(u"src\\a.acm\\b.acm"), kFlags));
    // The file in the way is also the source here, so the failed copy must leave its content as it
    // was.
    EXPECT_EQ("new", test::ReadFile(c / "src" / "a.acm"));
}

// A copy into its own source could keep meeting the files it has just made, so it has to be
// refused before anything is written. The source is read back after each case to show that it is
// unharmed.
TEST_F(FileTest, SHFileOperationCopyRefusesADestinationInsideItsSource) {
    const fs::path& c = c_;
    test::WriteFile(c / "pkg" / "sub" / "a.acm", "archive");
    // The trailing backslash in the second row must not hide that source and destination overlap.
    // In the last row, where names are told apart by case, PKG is simply a missing source and
    // gives that error instead.
    const struct {
        WString from;
        WString to;
        int result;
    } cases[] = {
        {C(u"pkg"), C(u"pkg\\sub\\copy"), kDeDestSubtree},
        {C(u"pkg\\"), C(u"pkg\\sub\\copy"), kDeDestSubtree},
        {C(u"pkg"), C(u"pkg"), kDeDestSubtree},  // into itself: C:\pkg\pkg
        {C(u"PKG"), C(u"pkg\\sub\\copy"), kWindowsForm ? kDeDestSubtree : kErrorFileNotFound},  // names ignore case there
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.result, SHFileOperationW(kFoCopy, k.from, k.to, kFlags)) << Utf16ToUtf8(k.to);
        EXPECT_EQ("archive", test::ReadFile(c / "pkg" / "sub" / "a.acm"));
    }
    // These are the folders the refused copies would have begun with; pkg\pkg belongs to the third
    // row, where the existing destination would take the source in under its own name.
    EXPECT_FALSE(fs::exists(c / "pkg" / "sub" / "copy"));
    EXPECT_FALSE(fs::exists(c / "pkg" / "pkg"));
    // A sibling whose name starts like the source is not inside it.
    EXPECT_EQ(0, SHFileOperationW(kFoCopy, C(u"pkg"), C(u"pkg2"), kFlags));
    EXPECT_EQ("archive", test::ReadFile(c / "pkg2" / "sub" / "a.acm"));
}

// The link leads to pkg, so link\sub\copy is really pkg\sub\copy, which a comparison of the path
// texts alone would miss. For a single file reached by two names the result is kDeSameFile:
// opening the destination for writing could empty the source before it is read.
TEST_F(FileTest, SHFileOperationCopyThroughALinkIntoItsSourceIsRefused) {
    test::WriteFile(c_ / "pkg" / "sub" / "a.acm", "archive");
    if (!test::MakeFolderLink(c_ / "pkg", c_ / "link")) GTEST_SKIP() << kNoLinks;
    EXPECT_EQ(kDeDestSubtree, SHFileOperationW(kFoCopy, C(u"pkg"), C(u"link\\sub\\copy"), kFlags));
    EXPECT_EQ(kDeSameFile, SHFileOperationW(kFoCopy, C(u"pkg\\sub\\a.acm"), C(u"link\\sub\\a.acm"), kFlags));
    EXPECT_EQ("archive", test::ReadFile(c_ / "pkg" / "sub" / "a.acm"));
    EXPECT_FALSE(fs::exists(c_ / "pkg" / "sub" / "copy"));
}

// The parts that need no disk of the test's own: an existing folder, one still to be made
// (through its nearest existing parent) and a path with nothing of it on any disk.
TEST_F(FileTest, GetDiskFreeSpaceExOfFoldersMadeOrNot) {
    uint64_t free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExW(C(u""), free));
    EXPECT_GT(free, 0u);
    // Reset so that the figure of the first call cannot pass for a result of the second.
    free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExW(C(u"not\\yet\\made"), free));
    EXPECT_GT(free, 0u);
    // A failing call must also set the figure to zero; the one left from the call before would
    // look like real room.
    EXPECT_FALSE(GetDiskFreeSpaceExW(u"", free));
    EXPECT_EQ(0u, free);
}

TEST_F(FileTest, GetDiskFreeSpaceExRoomOnTheDiskOfAFolder) {
    const fs::path& c = c_;
    // A disk of its own makes the figures exact: 1048576 bytes free at first, then 524288 once a
    // file of half that size is written. Both sizes are whole numbers of pages, the unit in which
    // tmpfs counts; an odd size would be rounded and break the equality.
    test::ScopedTmpfs disk(c / "small", 1u << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    uint64_t free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExW(C(u"small"), free));
    EXPECT_EQ(1u << 20, free);
    test::WriteFile(c / "small" / "half", std::string(1u << 19, 'h'));
    // A folder still to be made counts as on its parent's disk.
    ASSERT_TRUE(GetDiskFreeSpaceExW(C(u"small\\not\\yet"), free));
    EXPECT_EQ(1u << 19, free);
    EXPECT_FALSE(GetDiskFreeSpaceExW(u"", free));
}

// Deleting a tree takes its empty folders along but leaves the parent. Repeating the delete is an
// error, not a silent success, so a caller that only wants the tree gone must accept
// kErrorFileNotFound too.
TEST_F(FileTest, SHFileOperationDeleteAndDeleteFile) {
    const fs::path& c = c_;
    test::WriteFile(c / "tmp" / "1" / "a" / "b.acm", "x");
    fs::create_directories(c / "tmp" / "1" / "empty");
    test::WriteFile(c / "keep.txt", "k");

    EXPECT_EQ(0, SHFileOperationW(kFoDelete, C(u"tmp\\1"), u"", kFlags));
    EXPECT_FALSE(fs::exists(c / "tmp" / "1"));
    EXPECT_TRUE(fs::exists(c / "tmp"));
    EXPECT_EQ(kErrorFileNotFound, SHFileOperationW(kFoDelete, C(u"tmp\\1"), u"", kFlags));
    // An empty path must count as naming nothing, not as the current folder.
    EXPECT_EQ(kErrorFileNotFound, SHFileOperationW(kFoDelete, u"", u"", kFlags));

    EXPECT_FALSE(DeleteFileW(C(u"tmp")));  // a folder is not a file
    EXPECT_TRUE(fs::exists(c / "tmp"));
    EXPECT_TRUE(DeleteFileW(C(u"keep.txt")));
    EXPECT_FALSE(fs::exists(c / "keep.txt"));
    EXPECT_FALSE(DeleteFileW(C(u"keep.txt")));
}

TEST_F(FileTest, FindFilesListingsAndExistenceTests) {
    const fs::path& c = c_;
    test::WriteFile(c / "t" / "a.acm", std::string(5000, 'a'));
    test::WriteFile(c / "t" / "sub" / "b", "bb");

    // In Windows patterns *.* also matches names without a dot, so "sub" has to be listed for
    // both.
    for (const WString& pattern : {C(u"t\\*.*"), C(u"t\\*")}) {
        std::vector<FindData> found;
        ASSERT_TRUE(FindFiles(pattern, found));
        ASSERT_EQ(4u, found.size());
        EXPECT_EQ(u".", found[0].fileName);
        EXPECT_EQ(u"..", found[1].fileName);
        EXPECT_TRUE(found[0].directory && found[1].directory);
        // The disk gives its entries in no fixed order, so they are sorted before being compared
        // by index. The first two stay out of the sort because "." and ".." are required to lead
        // the list.
        std::sort(found.begin() + 2, found.end(),
                  [](const FindData& a, const FindData& b) { return a.fileName < b.fileName; });
        EXPECT_EQ(u"a.acm", found[2].fileName);
        EXPECT_FALSE(found[2].directory);
        EXPECT_EQ(5000u, found[2].fileSize);
        EXPECT_EQ(u"sub", found[3].fileName);
        EXPECT_TRUE(found[3].directory);
        // A folder's size is given as 0, whatever size the file system keeps for the folder
        // itself.
        EXPECT_EQ(0u, found[3].fileSize);
    }
    // An empty folder still lists "." and "..".
    std::vector<FindData> found;
    fs::create_directories(c / "e");
    ASSERT_TRUE(FindFiles(C(u"e\\*.*"), found));
    EXPECT_EQ(2u, found.size());
    // The list still holds the two entries of the empty folder here, so the next check shows that
    // a failing call clears it.
    EXPECT_FALSE(FindFiles(C(u"missing\\*.*"), found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(FindFiles(C(u"t\\a.acm\\*.*"), found));

    // Without a wildcard the path itself is looked up: one entry, with no "." or ".." before it.
    ASSERT_TRUE(FindFiles(C(u"t\\a.acm"), found));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(u"a.acm", found[0].fileName);
    EXPECT_EQ(5000u, found[0].fileSize);
    EXPECT_TRUE(PathExists(C(u"t\\a.acm")));
    EXPECT_TRUE(PathExists(C(u"t\\sub")));
    // The same folder is found without the trailing backslash and not found with it, so a caller
    // must leave it off.
    EXPECT_FALSE(PathExists(C(u"t\\sub\\")));
    EXPECT_FALSE(PathExists(C(u"t\\none.acm")));
    EXPECT_FALSE(PathExists(u""));
}

// A walk that goes down only into entries marked as directories therefore stays inside the tree it
// was given, and cannot leave it or run in circles through a link.
TEST_F(FileTest, FindFilesListsALinkAsAFileNeverFollowed) {
    fs::create_directories(c_ / "t");
    test::WriteFile(c_ / "elsewhere" / "inside", "x");
    if (!test::MakeFolderLink(c_ / "elsewhere", c_ / "t" / "link")) GTEST_SKIP() << kNoLinks;
    std::vector<FindData> found;
    ASSERT_TRUE(FindFiles(C(u"t\\*"), found));
    // The three entries are ".", ".." and the link, so no sort is needed before using index 2.
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(u"link", found[2].fileName);
    EXPECT_FALSE(found[2].directory);
    EXPECT_EQ(0u, found[2].fileSize);
    ASSERT_TRUE(FindFiles(C(u"t\\link"), found));
    ASSERT_EQ(1u, found.size());
    EXPECT_FALSE(found[0].directory);
}

// The folders every system has: documents and programs as Windows paths, the system
// folder there (made below drive C: on Linux).
TEST_F(FileTest, KnownAndSystemFolders) {
    const std::optional<WString> documents = GetPersonalFolder();
    ASSERT_TRUE(documents);
    EXPECT_TRUE(HasDriveLetter(*documents)) << Utf16ToUtf8(*documents);
    const std::optional<WString> programs = GetProgramFilesFolder();
    ASSERT_TRUE(programs);
    EXPECT_TRUE(HasDriveLetter(*programs)) << Utf16ToUtf8(*programs);
    // Has to come before the check of SystemFolder(), which may not exist until this call has made
    // it.
    EXPECT_TRUE(EnsureSystemFolders());
    EXPECT_TRUE(PathExists(SystemFolder()));
#ifdef _WIN32
    // Only on Windows are these two sure to exist; elsewhere the form of the path is all that is
    // checked.
    EXPECT_TRUE(PathExists(*documents));
    EXPECT_TRUE(PathExists(*programs));
#endif
}

// Files open by their Windows path, names outside the ANSI code page included.
TEST_F(FileTest, OpenFileByWindowsPath) {
    // The u8 literals make fs::path read the names as UTF-8; plain ones would go through the ANSI
    // code page on Windows, which may lack these characters.
    const fs::path folder = c_ / fs::path(u8"\u4E2D\u6587");
    test::WriteFile(folder / fs::path(u8"\u6587\u4EF6.txt"), "content");
    std::FILE* file = OpenFile(C(u"\u4E2D\u6587\\\u6587\u4EF6.txt"), "rb");
    ASSERT_NE(nullptr, file);
    // Zeroed and larger than the 7 bytes read, so the text is still terminated when it is compared
    // as a string.
    char buffer[16] = {};
    EXPECT_EQ(7u, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
    EXPECT_EQ(std::string("content"), buffer);

    file = OpenFile(C(u"\u4E2D\u6587\\\u65B0.txt"), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(3u, std::fwrite("new", 1, 3, file));
    // Closing writes out what is still buffered, so its result counts as part of the write, and it
    // must come before the file is read back.
    EXPECT_EQ(0, std::fclose(file));
    EXPECT_EQ("new", test::ReadFile(folder / fs::path(u8"\u65B0.txt")));
    // Reading needs an existing file. Writing makes the file but not the folder it belongs in, as
    // the next line shows.
    EXPECT_EQ(nullptr, OpenFile(C(u"\u4E2D\u6587\\missing.txt"), "rb"));
    EXPECT_EQ(nullptr, OpenFile(C(u"missing\\new.txt"), "wb"));
}

TEST_F(FileTest, CreateDirectoryTreeResultsOfTheShellCall) {
    const test::IsolatedSettings& settings = settings_;
    const fs::path base = settings.root().path() / "a";
    const WString tree = WindowsPathOf(base / "b" / "c");
    EXPECT_EQ(kErrorSuccess, CreateDirectoryTree(tree));
    EXPECT_TRUE(fs::is_directory(base / "b" / "c"));
    // An existing folder has its own result, so a caller that only needs the folder to be there
    // must accept both this and kErrorSuccess.
    EXPECT_EQ(kErrorAlreadyExists, CreateDirectoryTree(tree));

    test::WriteFile(settings.root().path() / "file", "x");
    const WString underFile = WindowsPathOf(settings.root().path() / "file" / "log");
    // A plain file stands where a folder is needed, so nothing can be made below it; an empty path
    // gives the same result.
    EXPECT_EQ(kErrorPathNotFound, CreateDirectoryTree(underFile));
    EXPECT_EQ(kErrorPathNotFound, CreateDirectoryTree(u""));
    // More than 300 characters, beyond the 260 of MAX_PATH, so the length alone is the reason for
    // the refusal.
    EXPECT_EQ(kErrorFilenameExcedRange, CreateDirectoryTree(C(u"") + WString(300, u'x')));
}

// Only paths below the root are written, through real folders only; the file appears
// under its name only when committed.
TEST_F(FileTest, FileBeneathWritesBelowTheRootOnlyAndAppearsWhenCommitted) {
    const test::IsolatedSettings& settings = settings_;
    const fs::path root = settings.root().path() / "root";
    const fs::path outside = settings.root().path() / "outside";
    // Only "real" is made beforehand; the first row below needs Create to make new and deeper by
    // itself.
    fs::create_directories(root / "real");
    fs::create_directories(outside);
    const WString rootPath = WindowsPathOf(root);
    // A path that climbs out is refused whether it starts with ".." or reaches it later, while a
    // plain "." is accepted. "real/" stays below the root but names no file.
    const struct {
        const char* path;
        bool created;
    } cases[] = {
        {"real/new/deeper/file", true},  {"./real/file", true},     {"file", true},
        {"real/插件/文件.dll", true},
        {"../outside/file", false},      {"real/../../outside/file", false},
        {"real/", false},
    };
    for (const auto& c : cases) {
        // Each round ends without a commit, which drops the file again; what Create returns is all
        // that is looked at here.
        FileBeneath file;
        // Copied into a u8string below so that fs::path takes the bytes as UTF-8 on Windows as
        // well.
        const std::string utf8 = c.path;
        EXPECT_EQ(c.created, file.Create(rootPath, WindowsPathOf(root / std::u8string(utf8.begin(), utf8.end()))))
            << c.path;
    }
    FileBeneath elsewhere;
    EXPECT_FALSE(elsewhere.Create(rootPath, WindowsPathOf(outside / "file")));
    // A refusal must come before anything is made, so not even an empty file or folder may be
    // found here.
    EXPECT_TRUE(fs::is_empty(outside));

    {
        FileBeneath file;
        ASSERT_TRUE(file.Create(rootPath, WindowsPathOf(root / "real" / "done")));
        ASSERT_TRUE(file.Write("abc", 3));
        // Until the commit the content stands in the same folder under the temporary name, so a
        // reader of "done" cannot meet a half-written file.
        EXPECT_FALSE(fs::exists(root / "real" / "done"));
        // Windows names a stream of a file after a ":", so its form writes a "~" there.
        EXPECT_NE(std::string::npos, file.TemporaryName().find(kWindowsForm ? '~' : ':'));
        EXPECT_TRUE(fs::exists(root / "real" / file.TemporaryName()));
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ("abc", test::ReadFile(root / "real" / "done"));
    // Not committed: nothing stays, and what stood at the name is kept.
    std::size_t entries = 0;
    // A leftover temporary file has a name the test does not know in advance, so entries are
    // counted before and after instead.
    for (auto it = fs::directory_iterator(root / "real"); it != fs::directory_iterator(); ++it) ++entries;
    {
        // The inner block matters: the object has to be destroyed before the second count, since
        // that is when an uncommitted file is dropped.
        FileBeneath file;
        ASSERT_TRUE(file.Create(rootPath, WindowsPathOf(root / "real" / "done")));
        ASSERT_TRUE(file.Write("x", 1));
    }
    std::size_t after = 0;
    for (auto it = fs::directory_iterator(root / "real"); it != fs::directory_iterator(); ++it) ++after;
    EXPECT_EQ(entries, after);
    EXPECT_EQ("abc", test::ReadFile(root / "real" / "done"));
}

// The run log's open: an existing or new file below the root, appended to.
TEST_F(FileTest, OpenFileBeneathAppendsBelowTheRootOnly) {
    const fs::path root = settings_.root().path() / "work";
    // The log folder has to exist already: OpenFileBeneath can make the file but makes no folder
    // on the way to it.
    fs::create_directories(root / "log");
    const WString rootPath = WindowsPathOf(root);
    const WString logPath = WindowsPathOf(root / "log" / "halvexupdate.log");
    // Two separate opens: the first makes the file, the second must find it and write after
    // "first" instead of replacing it.
    for (const char* line : {"first\n", "second\n"}) {
        const int file = OpenFileBeneath(rootPath, logPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
        ASSERT_GE(file, 0);
        // The Windows runtime takes this length as an unsigned int and returns an int, where POSIX
        // has size_t and ssize_t; the casts let one comparison serve both.
        const auto length = static_cast<unsigned>(std::char_traits<char>::length(line));
        EXPECT_EQ(static_cast<int>(length), static_cast<int>(write(file, line, length)));
        // The descriptor belongs to the caller, which has to close it.
        EXPECT_EQ(0, close(file));
    }
    EXPECT_EQ("first\nsecond\n", test::ReadFile(root / "log" / "halvexupdate.log"));
    // Not below the root, a folder on the way missing (none is made), a folder itself.
    for (const WString& path : {WindowsPathOf(settings_.root().path() / "elsewhere.log"),
                                WindowsPathOf(root / "missing" / "a.log"), WindowsPathOf(root / "log")})
        EXPECT_EQ(-1, OpenFileBeneath(rootPath, path, O_WRONLY | O_APPEND | O_CREAT, 0666)) << Utf16ToUtf8(path);
    // The refused calls carried O_CREAT too, so a result of -1 alone would not show that nothing
    // was made.
    EXPECT_FALSE(fs::exists(settings_.root().path() / "elsewhere.log"));
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(FileTest, FileBeneathRefusesAPathThroughALink) {
    const fs::path root = settings_.root().path() / "root";
    const fs::path outside = settings_.root().path() / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    if (!test::MakeFolderLink(outside, root / "link")) GTEST_SKIP() << kNoLinks;
    // The second path would need a folder made behind the link, so it shows that the link is
    // noticed before missing folders are created.
    for (const char* path : {"link/file", "link/new/file"}) {
        FileBeneath file;
        EXPECT_FALSE(file.Create(WindowsPathOf(root), WindowsPathOf(root / path))) << path;
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

// Folders made, files deleted and trees removed below a root only.
TEST_F(FileTest, FoldersAndFilesBeneathTheRootOnly) {
    const fs::path root = settings_.root().path() / "root";
    const fs::path outside = settings_.root().path() / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    const WString rootPath = WindowsPathOf(root);
    EXPECT_TRUE(CreateFolderBeneath(rootPath, WindowsPathOf(root / "a" / "b" / "c")));
    // A folder that is already there counts as success, unlike with CreateDirectoryTree, and a
    // trailing backslash does no harm.
    EXPECT_TRUE(CreateFolderBeneath(rootPath, WindowsPathOf(root / "a" / "b") + u"\\"));
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    test::WriteFile(root / "a" / "file", "x");
    EXPECT_FALSE(CreateFolderBeneath(rootPath, WindowsPathOf(root / "a" / "file" / "d")));
    EXPECT_FALSE(CreateFolderBeneath(rootPath, WindowsPathOf(outside / "d")));
    // This path begins with the text of the root, so comparing the beginning alone would let it
    // through.
    EXPECT_FALSE(CreateFolderBeneath(rootPath, WindowsPathOf(root / ".." / "outside" / "d")));

    EXPECT_FALSE(DeleteFileBeneath(rootPath, WindowsPathOf(root / "a" / "b")));  // a folder
    EXPECT_FALSE(DeleteFileBeneath(rootPath, WindowsPathOf(root / "a" / "missing")));
    // The known content shows at the end that neither the refused delete nor the refused removal
    // of the whole folder touched this file.
    test::WriteFile(outside / "file", "kept");
    EXPECT_FALSE(DeleteFileBeneath(rootPath, WindowsPathOf(outside / "file")));
    EXPECT_TRUE(DeleteFileBeneath(rootPath, WindowsPathOf(root / "a" / "file")));
    EXPECT_FALSE(fs::exists(root / "a" / "file"));

    test::WriteFile(root / "a" / "b" / "c" / "deep", "x");
    test::WriteFile(root / "a" / "top", "x");
    EXPECT_TRUE(RemoveTreeBeneath(rootPath, WindowsPathOf(root / "a")));
    EXPECT_FALSE(fs::exists(root / "a"));
    // Removing what is already gone succeeds, so a cleanup can be repeated; kFoDelete reports an
    // error in that case.
    EXPECT_TRUE(RemoveTreeBeneath(rootPath, WindowsPathOf(root / "a")));  // nothing there
    EXPECT_FALSE(RemoveTreeBeneath(rootPath, WindowsPathOf(outside)));
    EXPECT_EQ("kept", test::ReadFile(outside / "file"));
    // Removing a tree ends at the tree itself, and the root above it stays.
    EXPECT_TRUE(fs::is_directory(root));
}

// Links below the root are removed themselves and never followed; no folder is made or
// file deleted through one.
TEST_F(FileTest, FoldersAndFilesBeneathFollowNoLink) {
    const fs::path root = settings_.root().path() / "root";
    const fs::path outside = settings_.root().path() / "outside";
    fs::create_directories(root / "tree" / "sub");
    fs::create_directories(outside / "folder");
    test::WriteFile(outside / "file", "outside");
    test::WriteFile(outside / "folder" / "inner", "outside");
    // This link lies two levels down, so the removal meets it while it is already working through
    // the tree. The check must also come before the two calls below, which throw where links
    // cannot be made.
    if (!test::MakeFolderLink(outside / "folder", root / "tree" / "sub" / "folder-link")) GTEST_SKIP() << kNoLinks;
    fs::create_symlink(outside / "file", root / "tree" / "file-link");
    fs::create_directory_symlink(outside, root / "link");
    const WString rootPath = WindowsPathOf(root);

    // The refusals are tested first because the removal of root / "link" further down takes this
    // link away.
    EXPECT_FALSE(CreateFolderBeneath(rootPath, WindowsPathOf(root / "link" / "made")));
    // The link leads to an existing folder, yet it does not count as one already made, as a real
    // folder would.
    EXPECT_FALSE(CreateFolderBeneath(rootPath, WindowsPathOf(root / "link")));
    EXPECT_FALSE(DeleteFileBeneath(rootPath, WindowsPathOf(root / "link" / "file")));
    EXPECT_TRUE(RemoveTreeBeneath(rootPath, WindowsPathOf(root / "tree")));
    EXPECT_TRUE(RemoveTreeBeneath(rootPath, WindowsPathOf(root / "link")));
    // An empty root shows that the links themselves are gone; the files read next show that what
    // they led to is still there.
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ("outside", test::ReadFile(outside / "file"));
    EXPECT_EQ("outside", test::ReadFile(outside / "folder" / "inner"));
    EXPECT_FALSE(fs::exists(outside / "made"));
}

}  // namespace
}  // namespace halvex
