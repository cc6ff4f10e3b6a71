#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

TEST(PathMapping, AbsolutePaths) {
    const struct {
        const char16_t* path;
        bool absolute;
    } cases[] = {
        {u"C:\\Windows", true},
        {u"d:/w", true},
        {u"\\\\server\\share", true},
        {u"//server/share", true},
        {u"work\\log", false},
        {u"", false},
        {u"1:\\x", false},
        // From a drive's current folder.
        {u"C:work", false},
        {u"d:", false},
        {u"C:..\\w", false},
        // From the current drive's root on Windows; a Linux path on Linux.
        {u"\\halvex", kRootedPathIsAbsolute},
        {u"/tmp/w", kRootedPathIsAbsolute},
    };
    for (const auto& c : cases) EXPECT_EQ(c.absolute, IsAbsolutePath(c.path)) << Utf16ToUtf8(c.path);
}

TEST(PathMapping, NamesWindowsDoesNotKeep) {
    const struct {
        const char16_t* name;
        bool kept;
    } cases[] = {
        {u"CON", false},       {u"nul", false},      {u"Aux.txt", false},      {u"NUL.dll", false},
        {u"COM1.dll", false},  {u"lpt9", false},     {u"COM0", false},         {u"LPT\u00B9.x", false},
        {u"aux .txt", false},  {u"NUL..dll", false}, {u"prn. .x", false},      {u"CONOUT$", false},
        {u"con:stream", false}, {u"name.", false},   {u"name ", false},        {u"..", false},
        {u"", false},          {u"CONSOLE", true},   {u"COM10.dll", true},     {u"nul_1.dll", true},
        {u"LPTX", true},       {u".cache", true},    {u"a..b.dll", true},      {u"\u4E2D\u6587.dll", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kept, IsKeptName(c.name)) << Utf16ToUtf8(c.name);
    EXPECT_TRUE(HasOnlyKeptNames(u"C:\\Halvex\\RUDorezod\\bin\\a.dll"));
    EXPECT_TRUE(HasOnlyKeptNames(u"\\\\server\\share\\a.dll"));
    EXPECT_TRUE(HasOnlyKeptNames(u"/tmp/w/"));
    for (const char16_t* path : {u"C:\\Halvex\\nul\\a.dll", u"C:\\Halvex\\RUDorezod\\a.dll ", u"C:/x./a.dll"})
        EXPECT_FALSE(HasOnlyKeptNames(path)) << Utf16ToUtf8(path);
}

// A path from no root of its own is taken from the current folder, "." and ".." folded
// away; a path from a root stays as it is; an empty one has no whole form.
TEST(PathMapping, RelativePathsAreTakenFromTheCurrentFolder) {
    test::IsolatedSettings settings;
    std::filesystem::create_directories(settings.root().path() / "run");
    const test::ScopedCurrentFolder current(settings.root().path() / "run");
    const WString run = WindowsPathOf(std::filesystem::current_path());
    const WString above = WindowsPathOf(std::filesystem::current_path().parent_path());
    const struct {
        WString path;
        WString full;
    } cases[] = {
        {u"work", run + u"\\work"},
        {u"a\\b", run + u"\\a\\b"},
        {u".\\work", run + u"\\work"},
        {u"a\\.\\..\\work", run + u"\\work"},
        {u"..\\work", above + u"\\work"},
        {u"C:\\w", u"C:\\w"},
        {u"C:\\a\\..\\w", u"C:\\a\\..\\w"},
        // From the current folder's drive without a separator: from the current folder.
        {run.substr(0, 2) + u"work", run + u"\\work"},
        {run.substr(0, 2) + u"..\\work", above + u"\\work"},
#ifdef _WIN32
        // From the root of the current folder's drive.
        {u"\\w", run.substr(0, 2) + u"\\w"},
#else
        {u"/tmp/w", u"/tmp/w"},
        // Another drive's current folder is its root: a Linux process has one current folder.
        {WString(run[0] == u'C' ? u"Z:" : u"C:") + u"w", WString(run[0] == u'C' ? u"Z:" : u"C:") + u"\\w"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.path));
        const std::optional<WString> full = ResolveAgainstCurrentFolder(c.path);
        ASSERT_TRUE(full.has_value());
        EXPECT_EQ(Utf16ToUtf8(c.full), Utf16ToUtf8(*full));
    }
    EXPECT_FALSE(ResolveAgainstCurrentFolder(u"").has_value());
}

#ifdef _WIN32
// On Windows the logic's path is the path itself: std::filesystem gets it wide, and
// the POSIX form is only its UTF-8 text with "/".
TEST(PathMapping, WindowsPathIsTheRealPath) {
    EXPECT_EQ(L"C:\\Program Files\\\u4E2D\u6587\\a.dll", FileSystemPath(u"C:\\Program Files\\\u4E2D\u6587\\a.dll").native());
    EXPECT_EQ(u"C:\\\u4E2D\u6587\\a.dll", WindowsPathOf(std::filesystem::path(L"C:/\u4E2D\u6587/a.dll")));
    EXPECT_EQ("C:/\xE4\xB8\xAD\xE6\x96\x87/a.dll", ToPosixPath(u"C:\\\u4E2D\u6587\\a.dll"));
    EXPECT_EQ(u"C:\\\u4E2D\u6587\\a.dll", FromPosixPath("C:/\xE4\xB8\xAD\xE6\x96\x87/a.dll"));
}
#else
TEST(PathMapping, WindowsPathsToPosix) {
    test::ScopedEnv driveC("HALVEX_DRIVE_C", "/srv/c/");
    test::ScopedEnv driveE("HALVEX_DRIVE_E", "/mnt/e");
    struct Case {
        WString windows;
        std::string posix;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\Halvex\\a.dll", "/srv/c/Program Files/Halvex/a.dll"},
        {u"c:\\Windows", "/srv/c/Windows"},
        {u"C:\\", "/srv/c"},
        {u"C:", "/srv/c"},
        {u"Z:\\tmp\\w\\log", "/tmp/w/log"},
        {u"Z:\\", "/"},
        {u"E:\\WINNT", "/mnt/e/WINNT"},
        {u"D:\\Apps\\x", "/srv/drive_d/Apps/x"},
        // Without a drive letter: a Linux path with "\" read as "/".
        {u"/tmp/w\\log", "/tmp/w/log"},
        {u"\\halvex directory", "/halvex directory"},
        {u"\u4E2D\\\u6587", "\xE4\xB8\xAD/\xE6\x96\x87"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.posix, ToPosixPath(c.windows)) << Utf16ToUtf8(c.windows);
}

TEST(PathMapping, PosixPathsToWindows) {
    test::ScopedEnv driveC("HALVEX_DRIVE_C", "/srv/c");
    EXPECT_EQ(u"C:\\Windows\\system32", FromPosixPath("/srv/c/Windows/system32"));
    EXPECT_EQ(u"C:\\", FromPosixPath("/srv/c"));
    EXPECT_EQ(u"Z:\\srv\\cc\\x", FromPosixPath("/srv/cc/x"));  // not below drive C
    EXPECT_EQ(u"Z:\\home\\u\\Documents", FromPosixPath("/home/u/Documents"));
    EXPECT_EQ(u"Z:\\", FromPosixPath("/"));
    // And back again.
    for (const char* p : {"/srv/c/a b/c.txt", "/home/u/Documents/halvex directory"})
        EXPECT_EQ(p, ToPosixPath(FromPosixPath(p)));
    EXPECT_EQ("/srv/c/a b", FileSystemPath(u"C:\\a b").native());
    EXPECT_EQ(u"C:\\a b", WindowsPathOf("/srv/c/a b"));
}

// Windows keeps a process's current folder from being removed; Linux does not, and then
// a relative path has nothing to be taken from.
TEST(PathMapping, NoCurrentFolderNoWholePath) {
    test::IsolatedSettings settings;
    const std::filesystem::path gone = settings.root().path() / "gone";
    std::filesystem::create_directories(gone);
    const test::ScopedCurrentFolder current(gone);
    std::filesystem::remove(gone);
    EXPECT_FALSE(ResolveAgainstCurrentFolder(u"work").has_value());
    EXPECT_EQ(u"C:\\w", ResolveAgainstCurrentFolder(u"C:\\w"));
}
#endif

}  // namespace
}  // namespace halvex
