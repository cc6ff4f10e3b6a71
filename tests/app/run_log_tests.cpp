#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/halvex_update_app.h"
#include "platform/run_log.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// The file's bytes read back as UTF-16LE units.
WString ReadUtf16(const fs::path& path) {
    std::string bytes = test::ReadFile(path);
    WString units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

std::vector<WString> Lines(const WString& text) {
    std::vector<WString> lines;
    std::size_t start = 0;
    for (std::size_t lf = text.find(u'\n'); lf != WString::npos; lf = text.find(u'\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    EXPECT_EQ(start, text.size()) << "the file ends in the middle of a line";
    return lines;
}

class RunLogTest : public ::testing::Test {
protected:
    test::IsolatedSettings settings;
    fs::path logFile = settings.root().path() / "work" / "log" / "halvexupdate.log";
    WString logPath = FromPosixPath(logFile.string());
};

TEST_F(RunLogTest, NewFileHoldsExactlyTheLineBytes) {
    fs::create_directories(logFile.parent_path());
    ASSERT_TRUE(LogOpen(logPath));
    LogWrite(43981, u"", kLogLevel, u"the ini file download success");
    LogWrite(6700, u"", kLogLevel, u"file\uFF08%s\uFF09download failed! and ErrorID = %ld", u"a.dll", 3L);
    LogWrite(6700, u"", 4, u"level 4 has a bit in the mask");
    LogWrite(6700, u"", 8, u"level 8 has none and is dropped");

    const std::string expected = [] {
        WString text = u"[]:[abcd] --- the ini file download success\n"
                       u"[]:[1a2c] --- file\uFF08a.dll\uFF09download failed! and ErrorID = 3\n"
                       u"[]:[1a2c] --- level 4 has a bit in the mask\n";
        std::string bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    }();
    // No byte-order mark, LF only, little-endian units.
    EXPECT_EQ(expected, test::ReadFile(logFile));
}

TEST_F(RunLogTest, ExistingFileIsAppendedAndLinesKeepTheirLineFeeds) {
    test::WriteFile(logFile, std::string("o\0l\0d\0\n\0", 8));
    ASSERT_TRUE(LogOpen(logPath));
    Log(u"two\nlines");
    Log(u"ends with its own line feed\n");
    std::vector<WString> lines = Lines(ReadUtf16(logFile));
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(u"old", lines[0]);
    EXPECT_EQ(u"two", lines[1].substr(lines[1].size() - 3));
    EXPECT_EQ(u"lines", lines[2]);
    EXPECT_EQ(u"ends with its own line feed", lines[3].substr(lines[3].find(u"--- ") + 4));
    EXPECT_EQ(u"", lines[4]);
}

TEST_F(RunLogTest, OverlongLineIsCutToTheBufferKeepingTheLineFeed) {
    fs::create_directories(logFile.parent_path());
    ASSERT_TRUE(LogOpen(logPath));
    const WString longPath(3000, u'p');
    Log(u"begin to download file(%s)", longPath);
    WString text = ReadUtf16(logFile);
    EXPECT_EQ(1023u, text.size());  // 1024 units with the terminator
    EXPECT_EQ(u'\n', text.back());
    EXPECT_EQ(1u, Lines(text).size());
}

TEST_F(RunLogTest, TwoThreadsWriteWholeLines) {
    fs::create_directories(logFile.parent_path());
    ASSERT_TRUE(LogOpen(logPath));
    constexpr int kLines = 2000;
    auto writer = [](char16_t letter) {
        const WString body(200, letter);
        for (int i = 0; i < kLines; ++i) Log(u"%s %d", body, i);
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    std::vector<WString> lines = Lines(ReadUtf16(logFile));
    ASSERT_EQ(2u * kLines, lines.size());
    int next[2] = {0, 0};
    for (const WString& line : lines) {
        WString message = line.substr(line.find(u"--- ") + 4);
        const char16_t letter = message[0];
        ASSERT_TRUE(letter == u'a' || letter == u'b');
        // The body is one letter only and the numbers of each thread come in order.
        ASSERT_EQ(WString(200, letter), message.substr(0, 200));
        int& expected = next[letter - u'a'];
        ASSERT_EQ(Utf8ToUtf16(std::to_string(expected)), message.substr(201));
        ++expected;
    }
}

TEST_F(RunLogTest, FolderThatCannotBeCreatedLeavesOnlyTheDebuggerOutput) {
    test::WriteFile(settings.root().path() / "work", "a file where the folder should be");
    test::ScopedEnv debug("HALVEX_DEBUG_OUTPUT", "1");
    testing::internal::CaptureStderr();
    OpenRunLog(FromPosixPath((settings.root().path() / "work").string()));
    Log(u"still written");
    std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(logFile));
    EXPECT_NE(std::string::npos, stderrText.find("] --- still written\n"));
    EXPECT_NE(std::string::npos,
              stderrText.find("] --- ##############################################################\n"));
}

// A line that does not fit (the file-size limit, as a full disk) is taken back whole:
// the file keeps only complete lines. In a child, whose limit cannot reach other tests.
TEST_F(RunLogTest, ALineThatDoesNotFitIsTakenBackWhole) {
    fs::create_directories(logFile.parent_path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // as the program does: the write fails instead
        if (!LogOpen(logPath)) _exit(2);
        Log(u"%s", WString(100, u'a'));  // 4 + 4 + 5 + 100 + 1 units: 228 bytes
        const rlimit limit{300, 300};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        Log(u"%s", WString(100, u'b'));  // would end at byte 456
        Log(u"c");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    std::vector<WString> lines = Lines(ReadUtf16(logFile));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(WString(100, u'a'), lines[0].substr(lines[0].find(u"--- ") + 4));
    EXPECT_EQ(u"c", lines[1].substr(lines[1].find(u"--- ") + 4));
}

// No log for a working folder that is empty or relative (not at the file-system root,
// not in the current folder) or whose log path does not fit (not at a cut path); a link
// planted at the log's place is not followed.
TEST_F(RunLogTest, OnlyAFittingAbsoluteWorkingFolderHasALogAndLinksAreNotFollowed) {
    const fs::path current = settings.root().path() / "current";
    fs::create_directories(current);
    const fs::path saved = fs::current_path();
    fs::current_path(current);
    const fs::path deep = settings.root().path() / std::string(240 - settings.root().str().size(), 'd');
    const WString cases[] = {u"", u"relative", FromPosixPath(deep.string())};
    for (const WString& workDir : cases) {
        OpenRunLog(workDir);
        Log(u"nowhere");
        EXPECT_TRUE(fs::is_empty(current)) << Utf16ToUtf8(workDir);
        EXPECT_FALSE(fs::exists(deep)) << "a log folder at a cut path";
    }
    fs::current_path(saved);
    EXPECT_FALSE(LogOpen(FromPosixPath("/" + std::string(300, 'x'))));

    const fs::path outside = settings.root().path() / "outside";
    test::WriteFile(outside, "keep");
    fs::create_directories(logFile.parent_path());
    fs::create_symlink(outside, logFile);
    EXPECT_FALSE(LogOpen(logPath));
    Log(u"line");
    OpenRunLog(FromPosixPath((settings.root().path() / "work").string()));
    EXPECT_EQ("keep", test::ReadFile(outside));

    // The "log" folder itself a link to a folder outside: nothing is written there.
    const fs::path outsideFolder = settings.root().path() / "outside-folder";
    fs::create_directories(outsideFolder);
    fs::create_directories(settings.root().path() / "work2");
    fs::create_directory_symlink(outsideFolder, settings.root().path() / "work2" / "log");
    OpenRunLog(FromPosixPath((settings.root().path() / "work2").string()));
    Log(u"line");
    EXPECT_TRUE(fs::is_empty(outsideFolder));
}

TEST_F(RunLogTest, BannerOfThreeLines) {
    test::ScopedEnv tz("TZ", "UTC");
    OpenRunLog(FromPosixPath((settings.root().path() / "work").string()));
    std::vector<WString> lines = Lines(ReadUtf16(logFile));
    ASSERT_EQ(3u, lines.size());
    const WString hashes(62, u'#');
    for (const WString& line : lines) EXPECT_EQ(u"[]:[", line.substr(0, 4));
    EXPECT_EQ(hashes, lines[0].substr(lines[0].find(u"--- ") + 4));
    EXPECT_EQ(hashes, lines[2].substr(lines[2].find(u"--- ") + 4));
    WString middle = lines[1].substr(lines[1].find(u"--- ") + 4);
    EXPECT_EQ(WString(11, u'#'), middle.substr(0, 11));
    EXPECT_EQ(WString(29, u'#'), middle.substr(middle.size() - 29));
    // "2026/12/30 04:29:23 Wednesday " : date, blank, time, blank, weekday, blank.
    WString time = middle.substr(11, middle.size() - 40);
    ASSERT_GE(time.size(), 27u);
    EXPECT_EQ(u'/', time[4]);
    EXPECT_EQ(u' ', time[10]);
    EXPECT_EQ(u':', time[13]);
    EXPECT_EQ(u' ', time.back());
}

}  // namespace
}  // namespace halvex
