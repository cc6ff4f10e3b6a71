/*
 * Checks how an update engine turns a manifest into lists of files to install: fetching
 * Update.ini, splitting it into tasks, checking paths and values, and comparing installed files by
 * CRC. A test sets up an engine on folders of its own, then either has Parse write the manifest
 * text straight into the temporary folder or lets FetchManifest bring it from an offline package
 * or a local server. ParseManifest then fills allList with the accepted tasks and downloadList
 * with those whose file is missing or changed. Results are read from these lists, from the
 * engine's fields and from the run log. Setup must come before fetching or parsing, because it
 * creates the temporary folder both work in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "platform/run_log.h"
#include "engine/update_engine.h"
#include "platform/internet.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

using test::ReadFile;
using test::Utf16WithMark;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr char16_t kAppDir[] = u"D:\\Apps\\sample";
// Tests with this root do not contact it: they hand over the manifest text through Parse, so the
// address only shows up in the expected URLs.
constexpr char16_t kRoot[] = u"http://127.0.0.1/plugins/sample";

// One task in the usual form; the file lies in the installation folder.
std::string Task(const std::string& name, const std::string& crc = "1", const std::string& action = "action=") {
    return "task\nsrc=" + name + "\nurl=@downloadroot@/" + name + "\ntargetpath=@appdir@\\" + name +
           "\nlength=1\nzipsize=1\ncrc=" + crc + "\n" + action + "\ntaskend\n";
}

// Needed for text of several characters or bytes, such as one UTF-8 character, where
// std::string(n, c) can only repeat a single char.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Walks the links from the head and checks the stored count against the number of records found,
// so a test that compares names also checks the list's own bookkeeping.
std::vector<std::string> Names(const CUpdateFileInfoLink& list) {
    std::vector<std::string> names;
    for (const UpdateFileInfo* p = list.head; p != nullptr; p = p->next) names.push_back(Utf16ToUtf8(p->fileName));
    EXPECT_EQ(static_cast<int>(names.size()), list.count);
    return names;
}

// The pointers belong to the list, so they can be used only while the engine that holds it is
// alive and its list is unchanged.
std::vector<const UpdateFileInfo*> Records(const CUpdateFileInfoLink& list) {
    std::vector<const UpdateFileInfo*> records;
    for (const UpdateFileInfo* p = list.head; p != nullptr; p = p->next) records.push_back(p);
    return records;
}

class ManifestTest : public ::testing::Test {
protected:
    // The log goes into the test's own folder, so LogText holds only lines of this test. A derived
    // fixture with a SetUp of its own has to call this one first.
    void SetUp() override {
        logPath_ = settings_.root().path() / "halvexupdate.log";
        LogOpen(FromPosixPath(logPath_.string()));
    }

    // The first argument of Setup selects the source: false takes `root` as a web address, true
    // takes it as a package folder.
    void SetupOnline(CUpdateEngine& engine, WStringView root = kRoot) const {
        engine.Setup(false, root, kAppDir, Work(), u"/im");
    }

    // The working folder, "C:\work" of the test's own drive C:.
    WString Work() const { return WindowsPathOf(settings_.driveC() / "work"); }
    // An offline package folder "C:\pkg\NAME" of the same drive.
    WString Package(const char* name) const { return WindowsPathOf(settings_.driveC() / "pkg" / name); }

    // Parses `text` as the manifest already fetched into the temporary folder.
    bool Parse(CUpdateEngine& engine, const std::string& text) const {
        // Stands in for a successful fetch. Without manifestReady set to 1, ParseManifest would
        // start a fetch of its own from kRoot. The engine must already be set up, since the path
        // is built from its tempDir.
        engine.manifestPath = engine.tempDir + u"\\Update.ini";
        WriteFile(ToPosixPath(engine.manifestPath), text);
        engine.manifestReady = 1;
        return engine.ParseManifest();
    }

    // The run log as UTF-8.
    std::string LogText() const { return ReadLog(logPath_); }
    // The log is stored as UTF-16 with the low byte first: bytes 2D 00 become the unit 0x002D,
    // "-". A single byte left at the end is ignored.
    static std::string ReadLog(const fs::path& path) {
        const std::string bytes = ReadFile(path);
        WString units;
        // The casts to uint8_t matter where char is signed: a byte such as 0xE4 would otherwise be
        // widened to a negative number and spoil the high half of the unit.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        return Utf16ToUtf8(units);
    }

    fs::path Posix(WStringView windowsPath) const { return ToPosixPath(windowsPath); }

    // Owns the folders that the drive paths of the tests map to. An engine is a local of the test
    // body, so it is destroyed, and can still clean up its temporary folder, before this member
    // goes.
    test::IsolatedSettings settings_;
    fs::path logPath_;
};

// The counter is shared by all engines of the process, so the expected numbers are worked out back
// from its present value. If it stood at 5 before, the folders are 5 and 6, the counter ends at 7,
// and 7 - 2 and 7 - 1 give them again.
TEST_F(ManifestTest, SetupNumbersTheTemporaryFolders) {
    CUpdateEngine first, second;
    SetupOnline(first);
    SetupOnline(second);
    EXPECT_EQ(first.tempDir, Format(100, u"%s\\%d", Work().c_str(), CUpdateEngine::engineCounter - 2));
    EXPECT_EQ(second.tempDir, Format(100, u"%s\\%d", Work().c_str(), CUpdateEngine::engineCounter - 1));
    EXPECT_TRUE(fs::is_directory(Posix(first.tempDir)));
    EXPECT_TRUE(fs::is_directory(Posix(second.tempDir)));
    EXPECT_EQ(first.appDir, kAppDir);
    EXPECT_EQ(first.downloadRoot, kRoot);
    EXPECT_EQ(first.imSetupArgs, u"/im");
    EXPECT_EQ(first.offline, 0u);
    EXPECT_EQ(first.manifestReady, 0u);
}

// No temporary folder from a working folder that is empty or relative (not at the
// file-system root, not in the current folder) or too long for its paths: a cut one
// would be the working folder itself, which the engine then removes. No manifest is
// fetched for such an engine.
TEST_F(ManifestTest, NoTemporaryFolderFromAnUnfitWorkingFolder) {
    const fs::path current = settings_.root().path() / "current";
    fs::create_directories(current);
    const fs::path saved = fs::current_path();
    // The relative working folders are resolved against an empty current folder, so that anything
    // the engine made there by mistake would show in the check after each pass.
    fs::current_path(current);
    fs::path deep = settings_.root().path();
    while (FromPosixPath(deep.string()).size() < 998) deep /= std::string(100, 'w');
    // The loop ends at 998 characters or a little more, with a last name of 100. That name is
    // replaced by one shortened by the excess: at 1050 characters the excess is 52, so 48 letters
    // remain and the path is exactly 998 long.
    deep = deep.parent_path() / std::string(100 - (FromPosixPath(deep.string()).size() - 998), 'w');
    ASSERT_EQ(998u, FromPosixPath(deep.string()).size());
    fs::create_directories(deep);
    for (const WString& work : {WString(), WString(u"relative"), WString(u"C:relative"), WString(u"C:"),
                                FromPosixPath(deep.string())}) {
        {
            // The inner block destroys the engine before the folders are looked at, so the checks
            // below also cover what its clean-up removes.
            CUpdateEngine engine;
            engine.Setup(true, WindowsPathOf(settings_.driveC() / "pkg"), kAppDir, work, u"");
            EXPECT_EQ(u"", engine.tempDir) << Utf16ToUtf8(work);
            // An offline fetch returns true even when the package has no manifest (see
            // OfflineWithoutManifestFailsAtTheParse), so false here comes from the missing
            // temporary folder and not from the missing package.
            EXPECT_FALSE(engine.FetchManifest());
            EXPECT_FALSE(engine.ParseManifest());
        }
        EXPECT_TRUE(fs::is_empty(current));
        EXPECT_TRUE(fs::is_directory(deep)) << "the working folder was removed";
    }
    // The current folder belongs to the whole process, so it is put back for whatever runs next.
    fs::current_path(saved);
}

// What an earlier run left at a temporary folder's number goes before the engine uses
// it: files and folders in it, links in it (removed themselves, never followed) and a
// link in its place.
TEST_F(ManifestTest, TemporaryFolderLeftByAnEarlierRunStartsEmpty) {
    const fs::path work = Posix(Work());
    const fs::path outside = settings_.root().path() / "outside";
    fs::create_directories(outside / "folder");
    WriteFile(outside / "file", "outside");
    // Read before any engine of this test exists: it is the number the first one will take, and
    // number + 1 is the second's. The leftovers have to lie at just these numbers to be met.
    const int number = CUpdateEngine::engineCounter;
    const fs::path left = work / std::to_string(number);
    WriteFile(left / "Update.ini", "left by a run that was killed");
    WriteFile(left / "bin" / "a.dll.acm", "an old archive");
    // Tells whether the system can make folder links. If it cannot, only the leftover plain files
    // are tested and the second pass is dropped.
    const bool links = test::MakeFolderLink(outside / "folder", left / "bin" / "folder-link");
    if (links) {
        fs::create_symlink(outside / "file", left / "data.txt.acm");
        // This link stands where the second engine wants its folder. Emptying through it would
        // delete the contents of `outside`, which the last checks would notice.
        fs::create_directory_symlink(outside, work / std::to_string(number + 1));
    }
    for (int i = 0; i < (links ? 2 : 1); ++i) {
        CUpdateEngine engine;
        engine.Setup(false, kRoot, kAppDir, Work(), u"");
        EXPECT_EQ(engine.tempDir, Work() + u"\\" + Utf8ToUtf16(std::to_string(number + i)));
        // symlink_status does not follow links, so a link to a folder fails here; plain
        // is_directory on the path would accept it.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(Posix(engine.tempDir))));
        EXPECT_TRUE(fs::is_empty(Posix(engine.tempDir)));
    }
    EXPECT_EQ("outside", ReadFile(outside / "file"));
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
    // Exactly "file" and "folder" must remain, so nothing was removed from the link's target and
    // nothing was written into it.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(outside), fs::directory_iterator()));
    // Comes last so that the checks without links have already run when the test is reported as
    // skipped.
    if (!links) GTEST_SKIP() << "the cases with links: the system makes no folder link here (Wine 8 makes none)";
}

// The first task has a subfolder and is registered; the second has a blank in its name and is run.
// Together they cover both kinds of action and the escaping of a URL. ExpectExampleTasks holds the
// values that belong to this text, so the two must change together.
constexpr char kExample[] =
    "task\n"
    "src=bin\\sample.dll\n"
    "url=@downloadroot@/bin/sample.dll\n"
    "targetpath=@appdir@\\bin\\sample.dll\n"
    "length=880\n"
    "zipsize=512\n"
    "crc=9c1f0e2\n"
    "action=regsvr32 /s @filename@\n"
    "taskend\n"
    "task\n"
    "src=my setup.exe\n"
    "url=@downloadroot@/my setup.exe\n"
    "targetpath=@appdir@\\my setup.exe\n"
    "length=960\n"
    "zipsize=640\n"
    "crc=4d2a77\n"
    "action=@filename@ /quiet false\n"
    "taskend\n";

// Expects an engine set up with kRoot and kAppDir. A failed ASSERT_EQ leaves only this function,
// so the calling test carries on.
void ExpectExampleTasks(const CUpdateFileInfoLink& list) {
    const auto tasks = Records(list);
    ASSERT_EQ(tasks.size(), 2u);
    const UpdateFileInfo& dll = *tasks[0];
    // The root replaces @downloadroot@ and ".acm" is added, because the server holds the packed
    // form of each file. The target path below keeps the plain name.
    EXPECT_EQ(dll.url, WString(kRoot) + u"/bin/sample.dll.acm");
    EXPECT_EQ(dll.targetPath, u"D:\\Apps\\sample\\bin\\sample.dll");
    EXPECT_EQ(dll.fileName, u"sample.dll");
    // What lies between the installation folder and the file name, with its closing backslash; a
    // file directly in the installation folder gives an empty string.
    EXPECT_EQ(dll.relativeDir, u"bin\\");
    EXPECT_EQ(dll.length, 880);
    EXPECT_EQ(dll.zipSize, 512);
    EXPECT_EQ(dll.crcText, u"9c1f0e2");
    EXPECT_EQ(dll.crcValue, 0x9c1f0e2u);
    EXPECT_EQ(dll.registerFlag, 1);
    EXPECT_EQ(dll.runFlag, 0);
    EXPECT_EQ(dll.system32Flag, 0);
    // "regsvr32" is taken out of the action and becomes registerFlag. The rest stays, with its
    // leading blank, and @filename@ is replaced by the full target path.
    EXPECT_EQ(dll.arguments, u" /s D:\\Apps\\sample\\bin\\sample.dll");

    const UpdateFileInfo& setup = *tasks[1];
    EXPECT_EQ(setup.url, WString(kRoot) + u"/my%20setup.exe.acm");
    EXPECT_EQ(setup.targetPath, u"D:\\Apps\\sample\\my setup.exe");
    EXPECT_EQ(setup.fileName, u"my setup.exe");
    EXPECT_EQ(setup.relativeDir, u"");
    EXPECT_EQ(setup.length, 960);
    EXPECT_EQ(setup.zipSize, 640);
    EXPECT_EQ(setup.crcText, u"4d2a77");
    EXPECT_EQ(setup.crcValue, 0x4d2a77u);
    EXPECT_EQ(setup.registerFlag, 0);
    EXPECT_EQ(setup.runFlag, 1);
    EXPECT_EQ(setup.system32Flag, 0);
    // When the action names no regsvr32, @filename@ is the program to run: it sets runFlag and is
    // cut from the arguments instead of being replaced.
    EXPECT_EQ(setup.arguments, u" /quiet false");
    EXPECT_EQ(setup.next, nullptr);
}

TEST_F(ManifestTest, ExampleGivesBothTasksWithLfOrCrLf) {
    std::string crlf;
    for (char c : std::string(kExample)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {std::string(kExample), crlf}) {
        CUpdateEngine engine;
        SetupOnline(engine);
        ASSERT_TRUE(Parse(engine, text));
        // Both lists hold the same tasks because neither file exists in the installation folder,
        // so both count as needing an update.
        ExpectExampleTasks(engine.allList);
        ExpectExampleTasks(engine.downloadList);
        // The two lists hold copies of their own.
        EXPECT_NE(engine.allList.head, engine.downloadList.head);
        // The manifest is gone after the parse.
        EXPECT_FALSE(fs::exists(Posix(engine.manifestPath)));
    }
    // Both passes write to this one log, so a match shows that the line was written at least once,
    // not once per pass. The expected text has to follow the engine's messages letter for letter,
    // spelling included.
    const std::string log = LogText();
    EXPECT_NE(log.find("--- begin to pharse the ini file\n"), std::string::npos);
    EXPECT_NE(log.find("--- the file(sample.dll) need to update, url = \"http://127.0.0.1/plugins/sample/bin/"
                       "sample.dll.acm\"\n"),
              std::string::npos);
    EXPECT_NE(log.find("--- the file(my setup.exe) need to update, url = \"http://127.0.0.1/plugins/sample/"
                       "my%20setup.exe.acm\"\n"),
              std::string::npos);
    const std::string parsed = "--- the ini file pharse success and filepaht = " + Utf16ToUtf8(Work()) + "\\";
    EXPECT_NE(log.find(parsed), std::string::npos);
}

// One manifest that parses successfully as a whole, with the names of the tasks that survive. A
// malformed task is dropped without failing the manifest; texts that do fail it are in
// ManifestNotReadWholeGivesNoTask.
struct EdgeCase {
    const char* name;
    std::string text;
    std::vector<std::string> tasks;  // allList; every file is missing, so downloadList is the same
};

// A task is abandoned at the first line that does not fit, and reading goes on from there; most
// cases append Task("b.dll") to show that the next task is still found. The marker lines are not
// required. Keys end at the last "=": "url=@downloadroot@/a.dll?x=1" has the key
// "url=@downloadroot@/a.dll?x", which is not "url", so that task is dropped.
TEST_F(ManifestTest, EdgeCases) {
    // Only the first two lines of a task, so that a case can choose what stands where targetpath
    // is expected.
    const std::string head = "src=a.dll\nurl=@downloadroot@/a.dll\n";
    // Six of the seven lines. The seventh is consumed whatever it holds, even "taskend" or the end
    // of the file, so a.dll is accepted without an action line.
    const std::string body = head + "targetpath=@appdir@\\a.dll\nlength=1\nzipsize=1\ncrc=1\n";
    // The bounds on values are separate from the bound on lines. The 100 blanks in a URL make a
    // line of only 121 characters but grow to 300 as "%20". The 14 @filename@ in an action make a
    // line of 169 characters, yet each becomes the 20 characters of D:\Apps\sample\a.dll, 294 in
    // all with the blanks between them.
    const EdgeCase cases[] = {
        {"empty manifest", "", {}},
        {"only blank and marker lines", "\n\ntask\ntaskend\n\n", {}},
        {"url without the macro", "src=a.dll\nurl=http://other/a.dll\n" + Task("b.dll"), {"b.dll"}},
        {"targetpath without the macro", head + "targetpath=D:\\a.dll\n" + Task("b.dll"), {"b.dll"}},
        {"task line inside a task", head + "task\n" + Task("b.dll"), {"b.dll"}},
        {"empty line inside a task", head + "\n" + Task("b.dll"), {"b.dll"}},
        {"wrong key order", head + "length=1\n" + Task("b.dll"), {"b.dll"}},
        {"missing action line", body + "taskend\n" + Task("b.dll"), {"a.dll", "b.dll"}},
        {"missing action at the end of the file", body, {"a.dll"}},
        {"task cut off by the end of the file", head, {}},
        {"no task and taskend lines", body + "action=\nsrc=b.dll\nurl=@downloadroot@/b.dll\ntargetpath=@appdir@\\b.dll\n"
         "length=1\nzipsize=1\ncrc=1\naction=\n", {"a.dll", "b.dll"}},
        {"stray lines between tasks", "[files]\n; comment\n" + Task("a.dll") + "junk\n" + Task("b.dll"),
         {"a.dll", "b.dll"}},
        {"blanks in keys and before values", "src = a.dll\n u r l =   @downloadroot@/a.dll\ntarget path= @appdir@\\a.dll\n"
         "length= 1\nzipsize =1\ncrc = 1\naction =\n", {"a.dll"}},
        {"split at the last =", "src=a.dll\nurl=@downloadroot@/a.dll?x=1\n" + Task("b.dll"), {"b.dll"}},
        {"line of 259 characters", Task("a.dll") + "src=" + std::string(255, 'x') + "\n" + Task("b.dll"),
         {"a.dll", "b.dll"}},
        {"url past its bound", "src=a\nurl=@downloadroot@/a" + std::string(100, ' ') + "b\ntargetpath=@appdir@\\a"
         "\nlength=1\nzipsize=1\ncrc=1\naction=\n" + Task("b.dll"), {"b.dll"}},
        {"arguments past their bound", head + "targetpath=@appdir@\\a.dll\nlength=1\nzipsize=1\ncrc=1\naction=regsvr32" +
         Repeat(" @filename@", 14) + "\n" + Task("b.dll"), {"b.dll"}},
        {"crc text past its bound", head + "targetpath=@appdir@\\a.dll\nlength=1\nzipsize=1\ncrc=" +
         std::string(50, 'f') + "\naction=\n" + Task("b.dll"), {"b.dll"}},
        {"code page 936 names", "src=x\nurl=@downloadroot@/x\ntargetpath=@appdir@\\\xD6\xD0\xCE\xC4.dll\n"
         "length=1\nzipsize=1\ncrc=1\naction=\n", {"\xE4\xB8\xAD\xE6\x96\x87.dll"}},
        {"bytes that are not GBK", "src=x\nurl=@downloadroot@/x\ntargetpath=@appdir@\\\xFF.dll\n"
         "length=1\nzipsize=1\ncrc=1\naction=\n" + Task("b.dll"), {"\xEF\xBF\xBD.dll", "b.dll"}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdateEngine engine;
        SetupOnline(engine);
        EXPECT_TRUE(Parse(engine, c.text));
        EXPECT_EQ(Names(engine.allList), c.tasks);
        EXPECT_EQ(Names(engine.downloadList), c.tasks);
    }
}

// A manifest with a byte-order mark is read in the encoding it names, as the system's
// profile functions read one; line ends and line bounds count characters, not bytes.
TEST_F(ManifestTest, ByteOrderMarkNamesTheEncoding) {
    // The last line is "src=" and 255 Chinese characters: 259 characters, just within the line
    // bound, but 769 bytes in UTF-8, so counting bytes would fail the manifest. No url line
    // follows it, so it adds no task and three names are expected.
    std::string text = std::string(kExample) + Task("\xE4\xB8\xAD\xE6\x96\x87.dll") + "src=" + Repeat("\xE4\xB8\xAD", 255) + "\n";
    // The insert moves the line feed to at + 1, so the search resumes at at + 2. Resuming any
    // earlier would find the same line feed again and never end.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-16 little-endian", Utf16WithMark(text, false)},
        {"UTF-16 big-endian", Utf16WithMark(text, true)},
        {"UTF-8", "\xEF\xBB\xBF" + text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdateEngine engine;
        SetupOnline(engine);
        ASSERT_TRUE(Parse(engine, c.bytes));
        ASSERT_EQ(Names(engine.allList),
                  (std::vector<std::string>{"sample.dll", "my setup.exe", "\xE4\xB8\xAD\xE6\x96\x87.dll"}));
        EXPECT_EQ(Records(engine.allList)[0]->relativeDir, u"bin\\");
        EXPECT_EQ(Records(engine.allList)[1]->arguments, u" /quiet false");
    }
}

// A manifest is read whole or not at all: the tasks before a line that cannot be taken
// are not the plug-in, and installed they would be recorded as all of it. Nothing is
// listed and nothing can be installed until the manifest is fetched again.
TEST_F(ManifestTest, ManifestNotReadWholeGivesNoTask) {
    // Shared by the cases with an overlong line. Each begins with one Task of nine lines, which
    // puts the offending line at 10.
    const std::string longLine = "a line longer than 259 characters at line 10";
    const struct {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"line of 260 characters", Task("a.dll") + "src=" + std::string(256, 'x') + "\n" + Task("b.dll"), longLine},
        {"line of 400 characters between two tasks", Task("a.dll") + std::string(400, 'y') + "\n" + Task("b.dll"),
         longLine},
        {"very long line without an end", Task("a.dll") + std::string(100000, 'z'), longLine},
        {"UTF-16 line of 260 characters", Utf16WithMark(Task("a.dll") + std::string(260, 'y') + "\n", false), longLine},
        {"UTF-16 cut inside a character", Utf16WithMark(Task("a.dll"), false) + "x",
         "a character cut in half at line 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdateEngine engine;
        SetupOnline(engine);
        // Each case gets its own log, so the check that "pharse success" is absent cannot be upset
        // by another case. The case name serves as the file name and must be valid as one.
        LogOpen(FromPosixPath((settings_.root().path() / c.name).string()));
        EXPECT_FALSE(Parse(engine, c.bytes));
        // a.dll was complete before the bad line, so an empty list shows that tasks already read
        // are thrown away again.
        EXPECT_EQ(Names(engine.allList), std::vector<std::string>{});
        EXPECT_EQ(Names(engine.downloadList), std::vector<std::string>{});
        // The flag is cleared along with the manifest, so a later ParseManifest has to fetch a new
        // one and cannot go on with the rejected text.
        EXPECT_EQ(engine.manifestReady, 0u);
        EXPECT_FALSE(fs::exists(Posix(engine.manifestPath)));
        const std::string log = ReadLog(settings_.root().path() / c.name);
        EXPECT_NE(log.find("--- the ini file cannot be read whole: " + c.why + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("--- the ini pharse failed\n"), std::string::npos);
        EXPECT_EQ(log.find("pharse success"), std::string::npos);
        EXPECT_FALSE(engine.Execute(nullptr));
    }
}

// A manifest that cannot be read at all fails the same way: on Linux the read of a
// folder fails after its open; Windows does not open a folder as a file.
TEST_F(ManifestTest, ManifestThatCannotBeReadGivesNoTask) {
    CUpdateEngine engine;
    SetupOnline(engine);
    // Sets the fields by hand because Parse would write a regular file at this path, where the
    // test needs a folder.
    engine.manifestPath = engine.tempDir + u"\\Update.ini";
    fs::create_directories(Posix(engine.manifestPath));
    engine.manifestReady = 1;
    EXPECT_FALSE(engine.ParseManifest());
    EXPECT_EQ(engine.manifestReady, 0u);
    const std::string log = LogText();
    EXPECT_NE(log.find("--- the ini pharse failed\n"), std::string::npos);
#ifndef _WIN32
    EXPECT_NE(log.find("--- the ini file cannot be read whole: a read error at line 1\n"), std::string::npos) << log;
#endif
    EXPECT_EQ(log.find("pharse success"), std::string::npos);
}

// Two tasks that would take one file below the temporary folder (as Windows finds its
// files) fail the manifest with a line naming both, instead of one download overwriting
// the other's for ever; a file name inside a folder name is no such pair. (A name that
// ends in a dot or a blank, which Windows would make the same file as the name without
// them, never gets this far: TargetMustStayInTheInstallationFolder.)
TEST_F(ManifestTest, TasksSharingATemporaryFileFailTheManifest) {
    // Paths are compared without regard to letter case and with "/" equal to "\". The archive
    // counts too: the download for "a" is stored as "a.acm", which is also the unpacked name of
    // the second task. A folder used by two tasks is fine, but one name cannot be both a file and
    // a folder, in whichever order the tasks come.
    const struct {
        const char* name;
        std::string first, second;
        bool collide;
    } cases[] = {
        {"file name inside a folder name", "a.txt.d\\a.txt", "a.txt", false},
        {"files side by side", "bin\\a.dll", "bin\\b.dll", false},
        {"folder shared", "bin\\a.dll", "BIN\\b.dll", false},
        {"one file twice", "bin\\a.dll", "bin\\a.dll", true},
        {"letter case", "bin\\a.dll", "BIN\\A.DLL", true},
        {"forward slash", "bin\\a.dll", "bin/a.dll", true},
        {"a file where a folder goes", "a.txt", "a.txt\\b.txt", true},
        {"a folder where a file goes", "a.txt\\b.txt", "a.txt", true},
        {"the archive of another", "a", "a.acm", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdateEngine engine;
        SetupOnline(engine);
        LogOpen(FromPosixPath((settings_.root().path() / c.name).string()));
        EXPECT_EQ(!c.collide, Parse(engine, Task(c.first) + Task(c.second)));
        const std::string log = ReadLog(settings_.root().path() / c.name);
        // Both names are expected in manifest order and as written there, for example
        // file(bin\a.dll) and file(BIN\A.DLL), so that the two tasks can be found in the text.
        const std::string line = "--- the temporary paths of file(" + c.first + ") and file(" + c.second + ") are";
        EXPECT_EQ(c.collide, log.find(line) != std::string::npos) << log;
        EXPECT_EQ(c.collide, log.find("--- the ini pharse failed\n") != std::string::npos);
        EXPECT_EQ(Names(engine.allList).size(), c.collide ? 0u : 2u);
    }
}

// Numbers are read leniently: blanks before and text after them are ignored, so " -12abc" gives
// -12 and "+7" gives 7. The first task also has blanks around and inside its keys and no marker
// lines.
TEST_F(ManifestTest, ValuesAndActions) {
    CUpdateEngine engine;
    SetupOnline(engine);
    ASSERT_TRUE(Parse(engine,
                      "src = a\n u r l =   @downloadroot@/a b/x.dll\ntargetpath=@appdir@\\lib\\x64\\x.dll\n"
                      "length= -12abc\nzipsize=+7\ncrc=FF\naction=  @filename@ /q\n" +
                          Task("reg.dll", "1", "action=@system32@ regsvr32 /s @filename@") +
                          Task("sys.dll", "1", "action=@system32@") +
                          Task("plain.dll", "1", "regsvr32 /s @filename@") +
                          Task("twice.dll", "1", "action=regsvr32 @filename@ @filename@")));
    const auto tasks = Records(engine.allList);
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(tasks[0]->url, WString(kRoot) + u"/a%20b/x.dll.acm");
    EXPECT_EQ(tasks[0]->relativeDir, u"lib\\x64\\");
    EXPECT_EQ(tasks[0]->length, -12);
    EXPECT_EQ(tasks[0]->zipSize, 7);
    EXPECT_EQ(tasks[0]->crcValue, 0xFFu);
    EXPECT_EQ(tasks[0]->runFlag, 1);
    // "  @filename@ /q" loses the macro, so its two leading blanks and the one before "/q" stand
    // together as three.
    EXPECT_EQ(tasks[0]->arguments, u"   /q");  // the action keeps its leading blanks

    EXPECT_EQ(tasks[1]->system32Flag, 1);
    EXPECT_EQ(tasks[1]->registerFlag, 1);
    EXPECT_EQ(tasks[1]->runFlag, 0);
    // Cutting @system32@ and then regsvr32 leaves the blank after each, hence two. @filename@ now
    // stands for the file in the system folder, not for the targetpath given in the manifest.
    EXPECT_EQ(tasks[1]->arguments, u"  /s " + SystemFolder() + u"\\reg.dll");

    EXPECT_EQ(tasks[2]->system32Flag, 1);
    EXPECT_EQ(tasks[2]->registerFlag, 0);
    EXPECT_EQ(tasks[2]->runFlag, 0);
    EXPECT_EQ(tasks[2]->arguments, u"");

    // A seventh line without the key "action" is consumed and sets nothing.
    EXPECT_EQ(tasks[3]->registerFlag + tasks[3]->runFlag + tasks[3]->system32Flag, 0);
    EXPECT_EQ(tasks[3]->arguments, u"");

    EXPECT_EQ(tasks[4]->arguments, u" D:\\Apps\\sample\\twice.dll D:\\Apps\\sample\\twice.dll");
}

// Offline the source is a file path, so the slashes of the url line become backslashes and a blank
// stays a blank. Written as "%20", as for a server, it would name a file that is not in the
// package.
TEST_F(ManifestTest, OfflineSourceKeepsBlanks) {
    const WString root = Package("sample");
    WriteFile(ToPosixPath(root + u"\\Update.ini"), kExample);
    CUpdateEngine engine;
    engine.Setup(true, root, kAppDir, Work(), u"");
    ASSERT_TRUE(engine.FetchManifest());
    ASSERT_TRUE(engine.ParseManifest());
    const auto tasks = Records(engine.allList);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->url, root + u"\\bin\\sample.dll.acm");
    EXPECT_EQ(tasks[1]->url, root + u"\\my setup.exe.acm");
}

// The offline fetch reports success although there was nothing to copy, and the failure shows only
// in ParseManifest. Code that calls FetchManifest must therefore not take true as proof that a
// manifest exists.
TEST_F(ManifestTest, OfflineWithoutManifestFailsAtTheParse) {
    CUpdateEngine engine;
    engine.Setup(true, Package("none"), kAppDir, Work(), u"");
    EXPECT_TRUE(engine.FetchManifest());
    EXPECT_FALSE(engine.ParseManifest());
    EXPECT_NE(LogText().find("--- the ini pharse failed\n"), std::string::npos);
}

// A target has to begin with @appdir@, apart from leading blanks, name it only once and follow it
// with a separator. No part of the path may consist only of dots and blanks, but dots within a
// name are allowed, as in ".cache" and "a..b.dll". Names that merely resemble a device are kept:
// console.dll, COM10.dll, nul_1.dll. A refused target costs only its own task.
TEST_F(ManifestTest, TargetMustStayInTheInstallationFolder) {
    const struct {
        const char* target;
        bool accepted;
    } cases[] = {
        {"@appdir@\\bin\\a.dll", true},
        {" @appdir@\\bin\\a.dll", true},
        {"@appdir@\\bin\\.cache\\a..b.dll", true},
        {"@appdir@\\..\\a.dll", false},
        {"@appdir@\\bin\\..\\..\\a.dll", false},
        {"@appdir@/../a.dll", false},
        {"@appdir@\\...\\a.dll", false},
        {"@appdir@\\.. \\a.dll", false},
        {"@appdir@\\bin\\..", false},
        {"@appdir@a.dll", false},
        {"C:\\Windows\\@appdir@\\a.dll", false},
        {"@appdir@\\C:\\a.dll", false},
        {"@appdir@\\a.dll@appdir@", false},
        // Names Windows does not keep as written: devices, a trailing dot or blank.
        {"@appdir@\\NUL.dll", false},
        {"@appdir@\\bin\\aux .txt", false},
        {"@appdir@\\com1.dll", false},
        {"@appdir@\\Con\\a.dll", false},
        {"@appdir@\\LPT9", false},
        {"@appdir@\\a.dll.", false},
        {"@appdir@\\bin \\a.dll", false},
        {"@appdir@\\.\\a.dll", false},
        {"@appdir@\\console.dll", true},
        {"@appdir@\\COM10.dll", true},
        {"@appdir@\\nul_1.dll", true},
    };
    // An installation folder taken from a drive's current folder (or on Windows from the
    // current drive's root), or one with a name Windows does not keep, holds no target.
    for (const WString& appDir : {WString(u"C:plugins"), WString(kRootedPathIsAbsolute ? u"C:" : u"\\plugins"),
                                  WString(u"D:\\Apps\\AUX\\sample"), WString(u"D:\\Apps\\sample.")}) {
        // The target itself is harmless here, so an empty list can come only from the installation
        // folder. The parse still succeeds, because the manifest was read whole.
        CUpdateEngine engine;
        engine.Setup(false, kRoot, appDir, Work(), u"");
        ASSERT_TRUE(Parse(engine, Task("a.dll")));
        EXPECT_EQ(Names(engine.allList), std::vector<std::string>{}) << Utf16ToUtf8(appDir);
    }
    for (const auto& c : cases) {
        // With @system32@ the file goes to another folder, but targetpath has to pass the same
        // checks, so each target is tried with both actions.
        for (const char* action : {"action=", "action=@system32@ regsvr32 @filename@"}) {
            SCOPED_TRACE(std::string(c.target) + " " + action);
            CUpdateEngine engine;
            SetupOnline(engine);
            ASSERT_TRUE(Parse(engine, std::string("src=a\nurl=@downloadroot@/a\ntargetpath=") + c.target +
                                          "\nlength=1\nzipsize=1\ncrc=1\n" + action + "\n" + Task("next.dll")));
            std::vector<std::string> expected;
            // The file name differs from case to case and is not what is tested, so it is taken
            // from the record. The comparison checks the number of tasks and that next.dll comes
            // last.
            if (c.accepted) expected.push_back(Utf16ToUtf8(Records(engine.allList)[0]->fileName));
            expected.push_back("next.dll");
            EXPECT_EQ(Names(engine.allList), expected);
        }
    }
}

TEST_F(ManifestTest, ControlCharactersAndSystemFolderPathsAbandonTheirTask) {
    using namespace std::string_literals;
    // The parameters are strings, not char pointers, and values with a NUL use the s suffix. Both
    // keep the full length: "a\0"s has two characters, while a plain literal would be cut to "a"
    // and the case would test nothing.
    auto task = [](const std::string& src, const std::string& url, const std::string& target,
                   const std::string& action) {
        return "src=" + src + "\nurl=@downloadroot@/" + url + "\ntargetpath=@appdir@\\" + target +
               "\nlength=1\nzipsize=1\ncrc=1\naction=" + action + "\n";
    };
    const struct {
        const char* what;
        std::string task;
        bool accepted;
    } cases[] = {
        {"plain", task("a.dll", "a.dll", "a.dll", "regsvr32 /s @filename@"), true},
        {"NUL in targetpath", task("a.dll", "a.dll", "bin\\\0a.dll"s, ""), false},
        {"NUL in url", task("a.dll", "a\0.dll"s, "a.dll", ""), false},
        {"NUL in src", task("a\0"s, "a.dll", "a.dll", ""), false},
        {"NUL in action", task("a.dll", "a.dll", "a.dll", "@filename@ /x\0"s), false},
        {"tab in action", task("a.dll", "a.dll", "a.dll", "regsvr32\t/s @filename@"), false},
        {"escape in targetpath", task("a.dll", "a.dll", "a\x1b.dll", ""), false},
        {"carriage return in url", task("a.dll", "a\r.dll", "a.dll", ""), false},
        {"delete in src", task("a\x7f", "a.dll", "a.dll", ""), false},
        {"system folder file", task("a.dll", "a.dll", "a.dll", "@system32@"), true},
        {"system folder with a folder", task("h", "h", "drivers/etc/hosts", "@system32@"), false},
        {"system folder with no name", task("h", "h", "", "@system32@ regsvr32 @filename@"), false},
        {"system folder, the folder itself", task("h", "h", ".", "@system32@"), false},
        // Only the system folder takes the name alone; below the installation folder a
        // "/" is a folder of the plug-in.
        {"installation folder with a folder", task("h", "h", "drivers/etc/hosts", ""), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CUpdateEngine engine;
        SetupOnline(engine);
        ASSERT_TRUE(Parse(engine, c.task + Task("next.dll")));
        const std::vector<std::string> names = Names(engine.allList);
        // Stops the case here if nothing was listed, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.size(), c.accepted ? 2u : 1u);
        EXPECT_EQ(names.back(), "next.dll");
    }
}

TEST_F(ManifestTest, CurrentFilesStayOffTheDownloadList) {
#ifdef _WIN32
    // TODO(windows): an install folder and a system folder of the test's own.
    GTEST_SKIP() << "the install folder D:\\Apps\\sample is on a drive the Wine prefix lacks, and the "
                    "system folder would be the prefix's own";
#endif
    // "abc" has the CRC 352441c2.
    WriteFile(Posix(u"D:\\Apps\\sample\\bin\\a.dll"), "abc");
    WriteFile(Posix(u"D:\\Apps\\sample\\QUSetup.exe"), "abc");
    WriteFile(Posix(u"D:\\Apps\\sample\\qusetup.dll"), "abc");
    WriteFile(Posix(u"D:\\Apps\\sample\\empty.dat"), "");
    WriteFile(Posix(u"C:\\Windows\\system32\\sys.dll"), "abc");
    // A folder where a file is expected, listed with CRC 0, stays off the download list, whereas
    // missing.dll with the same CRC goes on it: a missing file is not treated as an empty one.
    fs::create_directories(Posix(u"D:\\Apps\\sample\\folder.dll"));
    WriteFile(Posix(u"D:\\Apps\\sample\\bin\\b.dll"), "abc");
    WriteFile(Posix(u"D:\\Apps\\sample\\bin\\c.dll"), "abc");
    auto binTask = [](const std::string& name, const std::string& crc) {
        return "src=a\nurl=@downloadroot@/bin/" + name + "\ntargetpath=@appdir@\\bin\\" + name +
               "\nlength=3\nzipsize=3\ncrc=" + crc + "\naction=\n";
    };
    CUpdateEngine engine;
    SetupOnline(engine);
    // CRCs are compared as text, not as numbers, so "352441C2" and "0352441c2" differ from the
    // computed "352441c2" although their value is the same. empty.dat counts as current with "0",
    // the CRC of no bytes. QUSetup.exe is listed although its CRC matches; qusetup.dll, which
    // shares only the stem, is not.
    ASSERT_TRUE(Parse(engine, binTask("a.dll", "352441c2") + binTask("b.dll", "352441C2") + binTask("c.dll", "0352441c2") +
                                  Task("QUSetup.exe", "352441c2") + Task("qusetup.dll", "352441c2") +
                                  Task("empty.dat", "0") + Task("sys.dll", "352441c2", "action=@system32@") +
                                  Task("folder.dll", "0") + Task("missing.dll", "0")));
    EXPECT_EQ(Names(engine.allList), (std::vector<std::string>{"a.dll", "b.dll", "c.dll", "QUSetup.exe",
                                                               "qusetup.dll", "empty.dat", "sys.dll",
                                                               "folder.dll", "missing.dll"}));
    // Upper case and leading zeros count as changed; the setup program always goes.
    EXPECT_EQ(Names(engine.downloadList),
              (std::vector<std::string>{"b.dll", "c.dll", "QUSetup.exe", "missing.dll"}));
    // The text is kept as the manifest wrote it and not brought to lower case, which is why b.dll
    // counts as changed.
    EXPECT_EQ(engine.downloadList.head->crcText, u"352441C2");

    // The same comparison called directly. The last argument picks the system folder instead of
    // the installation folder, and a file that is not found in the chosen place needs an update:
    // a.dll lies only in bin, sys.dll only in the system folder.
    EXPECT_FALSE(engine.FileNeedsUpdate(u"bin\\", u"a.dll", u"352441c2", false));
    EXPECT_TRUE(engine.FileNeedsUpdate(u"", u"a.dll", u"352441c2", false));
    EXPECT_FALSE(engine.FileNeedsUpdate(u"", u"sys.dll", u"352441c2", true));
    EXPECT_TRUE(engine.FileNeedsUpdate(u"", u"sys.dll", u"352441c2", false));
}

// The installation folder has to stand at the start of the target and the file name has to be its
// whole last component; otherwise the result is empty. For D:\A\s\dll\dll a search for the first
// "dll" would give an empty folder, where "dll\" is right. For "a.txt", the last component
// "xa.txt" does not count, though it ends the same way.
TEST(ManifestHelpers, RelativeDir) {
    const struct {
        const char16_t* target;
        const char16_t* appDir;
        const char16_t* file;
        const char16_t* expected;
    } cases[] = {
        {u"D:\\A\\s\\bin\\x.dll", u"D:\\A\\s", u"x.dll", u"bin\\"},
        {u"D:\\A\\s\\a\\b\\x.dll", u"D:\\A\\s", u"x.dll", u"a\\b\\"},
        {u"D:\\A\\s\\x.dll", u"D:\\A\\s", u"x.dll", u""},
        {u"E:\\other\\x.dll", u"D:\\A\\s", u"x.dll", u""},
        {u"D:\\A\\s", u"D:\\A\\s", u"", u""},
        // The folders are those before the last component, whatever their names hold.
        {u"D:\\A\\s\\dll\\dll", u"D:\\A\\s", u"dll", u"dll\\"},
        {u"D:\\A\\s\\a.txt.d\\a.txt", u"D:\\A\\s", u"a.txt", u"a.txt.d\\"},
        {u"D:\\A\\s\\a\\xa.txt", u"D:\\A\\s", u"a.txt", u""},
        {u"C:\\D:\\A\\s\\bin\\x.dll", u"D:\\A\\s", u"x.dll", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(CUpdateEngine::RelativeDir(c.target, c.appDir, c.file), c.expected);
}

// One character that is not a hex digit makes the whole result 0, including a blank at either end
// and the "x" of "0x1f". Beyond eight digits the upper ones drop out: 123456789 leaves 0x23456789.
// A result of 0 thus does not tell a bad text from a true zero.
TEST(ManifestHelpers, HexToNumber) {
    const struct {
        const char16_t* text;
        uint32_t value;
    } cases[] = {
        {u"9c1f0e2", 0x9c1f0e2}, {u"ABCDEF", 0xABCDEF}, {u"0", 0},           {u"", 0},
        {u"0x1f", 0},            {u" 1f", 0},           {u"1f ", 0},         {u"ffffffff", 0xFFFFFFFF},
        {u"123456789", 0x23456789}, {u"g", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CUpdateEngine::HexToNumber(c.text), c.value) << Utf16ToUtf8(c.text);
}

// ---- fetching from a server ----

class ManifestServerTest : public ManifestTest {
protected:
    // The base SetUp opens the log that these tests read. The handlers have to be registered
    // before Start, and tests can build URLs only afterwards, once the port is known.
    void SetUp() override {
        ManifestTest::SetUp();
        server_.server().Get("/plugins/sample/Update.ini", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kExample, "text/plain");
        });
        test::ServeEndless(server_.server(), "/plugins/endless/Update.ini");
        // Announces one byte more than is allowed, so this manifest can be refused by its stated
        // length, while the endless one above states none and has to be counted as it arrives.
        test::ServeEndless(server_.server(), "/plugins/announced/Update.ini", kMaxManifestBytes + 1);
        // Two bytes every 100 ms are about 20 bytes a second: data keeps coming, so a check for
        // silence alone would not end it.
        test::ServeTrickle(server_.server(), "/plugins/trickle/Update.ini", 2, std::chrono::milliseconds(100));
        server_.Start();
    }
    test::TestHttpServer server_;
};

TEST_F(ManifestServerTest, OnlineFetchAndParse) {
    const WString root = Utf8ToUtf16(server_.Url("/plugins/sample"));
    CUpdateEngine engine;
    SetupOnline(engine, root);
    // The parse fetches the manifest itself when it has not been fetched.
    ASSERT_TRUE(engine.ParseManifest());
    EXPECT_EQ(engine.manifestReady, 1u);
    EXPECT_EQ(engine.allList.count, 2);
    EXPECT_EQ(engine.downloadList.count, 2);
    const std::string log = LogText();
    // The message names the root, not the full address of Update.ini, and has no closing quote
    // after it; the expected text follows it exactly.
    const std::string fetch = "--- begin to download the ini file, url=\"" + Utf16ToUtf8(root) +
                              ", filePath = \"" + Utf16ToUtf8(engine.manifestPath) + "\"\n";
    EXPECT_NE(log.find(fetch), std::string::npos) << log;
    EXPECT_NE(log.find("--- the ini file download success\n"), std::string::npos);
}

// No handler is registered for this path, so the server answers 404. That has to count as a failed
// fetch and leave no file behind, or the error page could be parsed as a manifest.
TEST_F(ManifestServerTest, MissingManifestFailsAndInstallsNothing) {
    CUpdateEngine engine;
    SetupOnline(engine, Utf8ToUtf16(server_.Url("/plugins/absent")));
    EXPECT_FALSE(engine.FetchManifest());
    EXPECT_EQ(engine.manifestReady, 0u);
    EXPECT_FALSE(fs::exists(Posix(engine.manifestPath)));
    EXPECT_FALSE(engine.ParseManifest());
    EXPECT_EQ(engine.allList.count, 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("--- ini file downlod failed and errorID = 1\n"), std::string::npos);
    // ParseManifest finds no manifest, tries the fetch again and gives up there. It does not reach
    // the parsing, so the log has the fetch failure but no parse failure.
    EXPECT_EQ(log.find("the ini pharse failed"), std::string::npos);
}

TEST_F(ManifestServerTest, ManifestPastItsBoundOrTooSlowIsRefused) {
    // A trickle under the low-speed limit, made short for the test. Each ends on its bound,
    // before the deadline of the fetch would end it.
    SetInternetLowSpeedLimit(1024, std::chrono::seconds(2));
    for (const char* key : {"endless", "announced", "trickle"}) {
        SCOPED_TRACE(key);
        CUpdateEngine engine;
        SetupOnline(engine, Utf8ToUtf16(server_.Url("/plugins/") + key));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(engine.FetchManifest());
        // Failing alone would not show which limit was at work. Ending clearly before the
        // transfer's base time rules out the general deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - start, kTransferBaseTime - test::kClockSlack);
        EXPECT_FALSE(fs::exists(Posix(engine.manifestPath)));
    }
    // The limit is set without reference to an engine, so it would stay at two seconds for later
    // transfers if it were not set back.
    SetInternetLowSpeedLimit(1024, std::chrono::seconds(60));
    const std::string log = LogText();
    const std::string failure = "--- ini file downlod failed and errorID = 1\n";
    std::size_t failures = 0;
    for (std::size_t at = 0; (at = log.find(failure, at)) != std::string::npos; ++at) ++failures;
    // One failure per key: each engine fetches once, and a refused manifest is not tried again
    // within that call.
    EXPECT_EQ(failures, 3u);
}

TEST_F(ManifestTest, OfflineManifestPastItsBoundIsRefused) {
    const fs::path source = Posix(Package("sample") + u"\\Update.ini");
    fs::create_directories(source.parent_path());
    // One byte too many is refused and the exact bound is accepted, which fixes the comparison at
    // "no more than".
    for (std::uintmax_t size : {kMaxManifestBytes + 1, kMaxManifestBytes}) {
        {
            // The temporary stream is closed at the end of this statement, so the file is no
            // longer open when it is resized. trunc drops what the previous pass left.
            std::ofstream(source, std::ios::binary | std::ios::trunc) << "src=a\n";
        }
        fs::resize_file(source, size);  // sparse: no need to write it all
        CUpdateEngine engine;
        engine.Setup(true, Package("sample"), kAppDir, Work(), u"");
        EXPECT_EQ(engine.FetchManifest(), size <= kMaxManifestBytes) << size;
        // The engine is still alive here and nothing has been parsed, so the copy is present when
        // it was accepted. A refused one must leave no partial file.
        EXPECT_EQ(fs::exists(Posix(engine.manifestPath)), size <= kMaxManifestBytes) << size;
    }
    EXPECT_NE(LogText().find("--- ini file downlod failed and errorID = 1\n"), std::string::npos);
}

}  // namespace
}  // namespace halvex
