/*
 * Checks the XML reader from file bytes to node text. Most tests write a small document into a
 * temporary folder, load it through CXMLDoc and look at the root node that comes back, where null
 * means that the document was refused. From the root they go on with FindChild or a child list,
 * whose end is shown by an empty node. Around that they pin down the limits on entity expansion,
 * validation against the document type, the ban on outside resources, the encodings and the
 * conversion of text to numbers.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <msxml2.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <vector>

#include "config/xml_doc.h"
#include "platform/path.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/test_support.h"
#ifdef _WIN32
#include "config/xml_doc_msxml.h"
#endif

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Writes `bytes` as a file in `dir` and loads it.
std::unique_ptr<CXMLNode> LoadBytes(CXMLDoc& doc, const test::TempDir& dir, const std::string& bytes) {
    // The name is fixed, so successive loads from one folder go through the same path and each
    // replaces the document before it.
    const fs::path file = dir.path() / "doc.xml";
    test::WriteFile(file, bytes);
    return doc.Load(FromPosixPath(file.string()));
}

// `text` in UTF-16 with its byte-order mark.
std::string Utf16Bytes(WStringView text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // Built from two chars rather than from a C string, because one of them is often zero: '<'
        // is 00 3C in big-endian order and would be cut off at the zero.
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

// A 50 KB entity referenced 20,000 times, declared as given: 1 GB of text.
std::string BigEntityDocument(const std::string& declaration) {
    // The declaration must end up defining an entity named big, either directly or by expanding a
    // parameter entity.
    std::string bytes = "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>" + declaration + "]><a>";
    for (int i = 0; i < 20000; ++i) bytes += "&big;";
    return bytes + "</a>";
}

TEST(CXMLDoc, InputThatIsNotAGoodDocumentGivesNull) {
    test::TempDir dir;
    const std::string x50k(50000, 'x');
    // Each level repeats the one below ten times, so l9 stands for 10^9 copies of the two letters
    // in l0, about two billion characters from a file of under a kilobyte.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a (#PCDATA)>"
        "<!ENTITY l0 \"ha\">"
        "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
        "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
        "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
        "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
        "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
        "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
        "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">"
        "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
        "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">"
        "]><a>&l9;</a>";
    // The last two cases vary how the large entity is declared. In one it comes into being only
    // when %d; is expanded; in the other every ASCII character is followed by a zero byte, so a
    // search of the raw bytes for the declaration finds nothing.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"unclosed tag", "<language><zh_CN></language>"},
        {"two roots", "<a/><b/>"},
        {"entity expansion bomb", laughs},
        {"entity blow-up declared through a parameter entity",
         BigEntityDocument("<!ENTITY % d \"<!ENTITY big '" + x50k + "'>\"> %d;")},
        {"entity blow-up in UTF-16",
         Utf16Bytes(Utf8ToUtf16(BigEntityDocument("<!ENTITY big \"" + x50k + "\">")), false)},
    };
    // A new CXMLDoc for each case keeps one failed load from influencing the next.
    for (const auto& c : cases) {
        CXMLDoc doc;
        EXPECT_EQ(nullptr, LoadBytes(doc, dir, c.bytes)) << c.what;
    }
    CXMLDoc doc;
    EXPECT_EQ(nullptr, doc.Load(FromPosixPath((dir.path() / "missing.xml").string())));
}

TEST(CXMLDoc, ADocumentThatBreaksItsDeclaredTypeGivesNull) {
    if (test::RunningUnderWine()) GTEST_SKIP() << "Wine's MSXML does not validate against a document type";
    test::TempDir dir;
    // All three documents are well-formed, so a null result can come only from validation against
    // the declared type.
    const struct {
        const char* what;
        const char* bytes;
    } cases[] = {
        {"content where the type allows none", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>text</a>"},
        {"an undeclared element", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>"},
        {"an undeclared root", "<!DOCTYPE a [<!ELEMENT a ANY>]><b/>"},
    };
    for (const auto& c : cases) {
        CXMLDoc doc;
        EXPECT_EQ(nullptr, LoadBytes(doc, dir, c.bytes)) << c.what;
    }
}

#ifdef _WIN32
// Where the Windows form decides what the parser does: MSXML 6 would refuse every
// document type and skip validation if left as it comes.
TEST(CXMLDoc, TheWindowsParserValidatesAndFetchesNothing) {
    // COM must be initialised on this thread before the parser is created, and the parser is
    // released before CoUninitialize ends it.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IXMLDOMDocument2* parser = NewXmlParser();
    ASSERT_NE(nullptr, parser);
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ(S_OK, parser->get_validateOnParse(&value));
    EXPECT_EQ(VARIANT_TRUE, value);
    EXPECT_EQ(S_OK, parser->get_preserveWhiteSpace(&value));
    EXPECT_EQ(VARIANT_TRUE, value);
    EXPECT_EQ(S_OK, parser->get_resolveExternals(&value));
    EXPECT_EQ(VARIANT_FALSE, value);
    EXPECT_EQ(S_OK, parser->get_async(&value));
    EXPECT_EQ(VARIANT_FALSE, value);
    // Wine takes the property but cannot give it back.
    if (!test::RunningUnderWine()) {
        // getProperty takes its name as a BSTR, which has to be allocated and freed by the caller.
        // The property must be false, since a parser that prohibits document types could not load
        // a document in order to validate it.
        BSTR name = SysAllocString(L"ProhibitDTD");
        VARIANT prohibit;
        VariantInit(&prohibit);
        EXPECT_EQ(S_OK, parser->getProperty(name, &prohibit));
        EXPECT_EQ(VT_BOOL, prohibit.vt);
        EXPECT_EQ(VARIANT_FALSE, prohibit.boolVal);
        SysFreeString(name);
    }
    parser->Release();
    CoUninitialize();
}
#endif

// One 50 KB entity referenced 20,000 times: 150 KB of file that would read as 1 GB
// of text. The load fails, quickly and within little memory, as the caller reads it
// (the root's text is asked for when a root comes back). On Linux a forked child shows
// the memory it needed on its own; on Windows the growth of the process's peak does.
TEST(CXMLDoc, AnEntityThatWouldExpandToGigabytesIsRefusedAtTheLoad) {
    test::TempDir dir;
    const fs::path file = dir.path() / "bomb.xml";
    test::WriteFile(file, BigEntityDocument("<!ENTITY big \"" + std::string(50000, 'x') + "\">"));

    const auto start = std::chrono::steady_clock::now();
#ifdef _WIN32
    // The peak working set belongs to the whole process and never falls, so the test takes it
    // before and after the load and judges the difference.
    PROCESS_MEMORY_COUNTERS before{}, after{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
    {
        CXMLDoc doc;
        auto root = doc.Load(FromPosixPath(file.string()));
        // Either outcome is accepted here: no root at all, or a root whose text comes back empty.
        // Asking for the text matters because expansion could otherwise be put off until after the
        // measurement.
        EXPECT_TRUE(root == nullptr || root->GetText().empty()) << "the document loaded";
    }
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    // The counters are in bytes; divided by 1024 they are compared with 400 * 1024 kilobytes, that
    // is 400 MB.
    EXPECT_LT((after.PeakWorkingSetSize - before.PeakWorkingSetSize) / 1024, 400u * 1024) << "peak kilobytes";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The exit status carries the result: 0 for a refused load, 1 for a root with text, 2 for a
    // root without. Unlike on Windows, a root with empty text also fails. _exit leaves without
    // running the exit handlers or flushing the output buffers copied from the parent.
    if (child == 0) {
        CXMLDoc doc;
        auto root = doc.Load(FromPosixPath(file.string()));
        if (root == nullptr) _exit(0);
        _exit(root->GetText().size() > 0 ? 1 : 2);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the resource usage of this one child, so memory used by earlier tests does not
    // count towards the limit. Linux gives ru_maxrss in kilobytes.
    ASSERT_EQ(child, wait4(child, &status, 0, &usage));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The exit status means something only after a normal exit; a child killed for its memory use
    // would end by a signal and is reported as such.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the document loaded";
    EXPECT_LT(seconds, 10.0);
    EXPECT_LT(usage.ru_maxrss, 400L * 1024) << "peak kilobytes";  // 1 GB unbounded
#endif

    // Entities of ordinary size still read.
    CXMLDoc doc;
    // Three references to 2000 characters must give all 6000, so the limit that stops the large
    // document may not refuse entities as such.
    auto root = LoadBytes(doc, dir, "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e \"" + std::string(2000, 'y') +
                                        "\">]><a>&e;&e;&e;</a>");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(6000u, root->GetText().size());
}

TEST(CXMLDoc, ADocumentThatKeepsToItsTypeLoadsWithItsEntitiesExpanded) {
    test::TempDir dir;
    CXMLDoc doc;
    // Three kinds of reference meet in one text: the entity e, which itself holds a character
    // reference, the predefined &amp; and the numeric &#65;. The pieces must join in order: 1, E
    // and U+4E2D, 2, &, A.
    auto root = LoadBytes(doc, dir,
                          "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e \"E&#x4E2D;\">]>"
                          "<a>1&e;2&amp;&#65;</a>");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(u"1E\u4E2D2&A", root->GetText());
}

TEST(CXMLDoc, NothingOutsideTheFileIsRead) {
    test::TempDir dir;
    // The marker text LEAK lies in a plain file and, as the entity s, in a DTD. It can reach a
    // node's text only if one of these files was read.
    test::WriteFile(dir.path() / "secret.txt", "LEAK");
    test::WriteFile(dir.path() / "type.dtd", "<!ELEMENT a (#PCDATA)><!ENTITY s \"LEAK\">");

    // A listening socket on loopback shows whether anything tried to fetch a URL.
    test::LoopbackListener listener;
    // Without a working listener the final check would pass without proving anything, so the test
    // stops here.
    ASSERT_TRUE(listener.listening());
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/x";
    const std::string secret = (dir.path() / "secret.txt").string();
    const std::string dtd = (dir.path() / "type.dtd").string();

    // The outside resource is named as a general entity, as the external part of the document type
    // and as a parameter entity, by absolute path, relative path, file URL and HTTP URL. Two
    // documents use &s;, which only the DTD file defines.
    const std::string cases[] = {
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"" + dtd + "\"><a>&s;</a>",
        "<!DOCTYPE a SYSTEM \"type.dtd\"><a>x</a>",
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"" + url + "\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"" + url + "\"><a>x</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a>x</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]><a>&s;</a>",
    };
    for (const std::string& bytes : cases) {
        CXMLDoc doc;
        auto root = LoadBytes(doc, dir, bytes);
        // Whether such a document loads is left open: null is as good as a root without the
        // outside text.
        if (root != nullptr) {
            EXPECT_FALSE(Contains(root->GetText(), u"LEAK")) << bytes;
        }
    }
    // Looked at once after all cases, so a connection made by any of the documents with an HTTP
    // address fails the test.
    EXPECT_FALSE(listener.Connected()) << "a URL was fetched";
}

TEST(CXMLNode, NamesTextsAndChildren) {
    test::TempDir dir;
    struct Case {
        const char* xml;
        const char16_t* child;  // null: the root itself
        const char16_t* name;
        const char16_t* text;
    };
    // Text is gathered from all descendants in document order, without comments and processing
    // instructions: 1, 2 and the 3 inside b give 123. White space and CDATA content are kept as
    // written. Names include their prefix, and the search takes the first child whose name matches
    // in case too, so version skips Version and gives 2.
    const Case cases[] = {
        {"<a> x </a>", nullptr, u"a", u" x "},
        {"<a>1<!--c-->2<b>3</b><?pi 4?></a>", nullptr, u"a", u"123"},
        {"<a>\n  <b> y </b>\n</a>", nullptr, u"a", u"\n   y \n"},
        {"<a><![CDATA[<x>]]>&lt;</a>", nullptr, u"a", u"<x><"},
        {"<p:language xmlns:p=\"urn:p\"><p:zh_CN>t</p:zh_CN></p:language>", nullptr, u"p:language", u"t"},
        {"<p:language xmlns:p=\"urn:p\"><p:zh_CN>t</p:zh_CN></p:language>", u"p:zh_CN", u"p:zh_CN", u"t"},
        {"<a><Version>1</Version><version>2</version><version>3</version></a>", u"version", u"version", u"2"},
        {"<a><Version>1</Version><version>2</version></a>", u"Version", u"Version", u"1"},
        {"<a>hi<text>t</text></a>", u"text", u"text", u"t"},
        {"<a><b></b></a>", u"b", u"b", u""},
    };
    for (const Case& c : cases) {
        CXMLDoc doc;
        auto root = LoadBytes(doc, dir, c.xml);
        ASSERT_NE(nullptr, root) << c.xml;
        // Without a child name the root handle itself moves into node and root is left null, so
        // only node is used from here on.
        std::unique_ptr<CXMLNode> node = c.child ? root->FindChild(c.child) : std::move(root);
        ASSERT_NE(nullptr, node) << c.xml;
        EXPECT_FALSE(node->IsEmpty()) << c.xml;
        EXPECT_EQ(c.name, node->GetName()) << c.xml;
        EXPECT_EQ(c.text, node->GetText()) << c.xml;
    }
}

TEST(CXMLNode, FindChildComparesExactlyOverNodesOfEveryKind) {
    test::TempDir dir;
    CXMLDoc doc;
    // The processing instruction has the same name as the element that follows it, and it stands
    // first.
    auto root = LoadBytes(doc, dir,
                          "<language><!--c--><?zh_CN x?><zh_CN>t</zh_CN><Version>1</Version></language>");
    ASSERT_NE(nullptr, root);
    // A name that differs only in case matches nothing, and neither does an empty one.
    EXPECT_EQ(nullptr, root->FindChild(u"version"));
    EXPECT_EQ(nullptr, root->FindChild(u"ZH_CN"));
    EXPECT_EQ(nullptr, root->FindChild(u""));

    // The processing instruction comes first and matches: an empty handle, and the
    // element after it is not looked at.
    auto pi = root->FindChild(u"zh_CN");
    // FindChild has three outcomes: null when no name matches, a handle to an element, or an empty
    // handle when the first match is another kind of node. A caller that needs an element must
    // check IsEmpty as well as null.
    ASSERT_NE(nullptr, pi);
    EXPECT_TRUE(pi->IsEmpty());
    EXPECT_EQ(u"", pi->GetName());
    EXPECT_EQ(u"", pi->GetText());
    EXPECT_EQ(nullptr, pi->FindChild(u"anything"));
    // The child list of an empty handle can be walked like any other and ends at once.
    CXMLNode out;
    pi->GetChildList().Next(out);
    EXPECT_TRUE(out.IsEmpty());

    // Comments take part in the search under the standard DOM name #comment, again giving an empty
    // handle.
    auto comment = root->FindChild(u"#comment");
    ASSERT_NE(nullptr, comment);
    EXPECT_TRUE(comment->IsEmpty());
}

TEST(CXMLNodeList, WalksElementsOnlyThenStaysEmpty) {
    test::TempDir dir;
    CXMLDoc doc;
    auto root = LoadBytes(doc, dir, "<activexs> text <a/><!--c--><?p x?><![CDATA[d]]><b/> </activexs>");
    ASSERT_NE(nullptr, root);
    CXMLNodeList list = root->GetChildList();
    CXMLNode node;
    std::vector<WString> names;
    // Next signals the end by leaving the node empty, so the list is advanced before each test of
    // the node. Text, the comment, the processing instruction and the CDATA section are passed
    // over without ending the walk.
    for (list.Next(node); !node.IsEmpty(); list.Next(node)) names.push_back(node.GetName());
    EXPECT_EQ((std::vector<WString>{u"a", u"b"}), names);
    // Calling Next once more after the end must neither start over nor fail.
    list.Next(node);
    EXPECT_TRUE(node.IsEmpty());

    // A copy starts again at the first child.
    CXMLNodeList copy = list;
    copy.Next(node);
    EXPECT_EQ(u"a", node.GetName());

    CXMLNodeList none = CXMLNode().GetChildList();
    // The node still holds a from the walk above, so finding it empty shows that Next clears its
    // argument even when the list has no document behind it.
    none.Next(node);
    EXPECT_TRUE(node.IsEmpty());
}

TEST(CXMLNode, AHandleKeepsItsDocumentAlive) {
    test::TempDir dir;
    // Declared outside the block so that it outlives both the document object and the root handle,
    // which are destroyed at the closing brace.
    std::unique_ptr<CXMLNode> section;
    {
        CXMLDoc doc;
        auto root = LoadBytes(doc, dir, "<language><zh_CN><ok>OK</ok></zh_CN></language>");
        ASSERT_NE(nullptr, root);
        section = root->FindChild(u"zh_CN");
    }
    ASSERT_NE(nullptr, section);
    // Going one level deeper needs the parsed tree itself, so this would fail if the handle had
    // kept only its own name and text.
    auto entry = section->FindChild(u"ok");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(u"OK", entry->GetText());
}

TEST(CXMLDoc, EncodingsFromByteOrderMarkOrDeclaration) {
    test::TempDir dir;
    const WString text = u"\u4E2D\u6587 \u5803";  // the last one is in GBK, not in GB2312
    std::string gbk;
    // The GBK bytes are made by the program's own conversion, which must succeed for all the
    // characters or the cases that use them would prove nothing.
    ASSERT_TRUE(Utf16ToCp936(text, gbk));
    // The declaration says UTF-16 without a byte order, so the same text serves both orders and
    // the mark put in front by Utf16Bytes decides.
    const WString document = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>" + text + u"</a>";
    // The UTF-8 documents have no declaration and rely on the default or the mark. The GB2312 rows
    // vary case, quotes and the spaces around the equals sign, since the declared name has to be
    // recognised in every such form.
    const struct {
        const char* what;
        std::string bytes;
        WString expected;
    } cases[] = {
        {"UTF-8", "<a>" + Utf16ToUtf8(text) + "</a>", text},
        {"UTF-8 with mark", "\xEF\xBB\xBF<a>" + Utf16ToUtf8(text) + "</a>", text},
        {"UTF-16LE with mark", Utf16Bytes(document, false), text},
        {"UTF-16BE with mark", Utf16Bytes(document, true), text},
        {"GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><a>" + gbk + "</a>", text},
        // As Windows reads it: code page 936, which holds what GB2312 lacks.
        {"GB2312", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a>" + gbk + "</a>", text},
        {"gb2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>" + gbk + "</a>", text},
        {"gb2312 in single quotes", "<?xml version='1.0' encoding = 'gb2312' ?><a>" + gbk + "</a>", text},
    };
    for (const auto& c : cases) {
        CXMLDoc doc;
        auto root = LoadBytes(doc, dir, c.bytes);
        ASSERT_NE(nullptr, root) << c.what;
        EXPECT_EQ(c.expected, root->GetText()) << c.what;
    }
}

TEST(TextToInt, ReadsAsWcstolInBaseTen) {
    // Absent text gives -1, and so does empty text in the table below. There the result parts from
    // wcstol, which returns 0 for an empty string; a single space still gives 0.
    EXPECT_EQ(-1, TextToInt(std::nullopt));
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is no digit: " 7x" gives 7 and "1 2" gives 1. Without any digit the result is 0. Values
    // beyond 32 bits stop at the nearest limit instead of wrapping, so 2147483648 gives INT32_MAX.
    const struct {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"", -1},         {u"2", 2},         {u"-3", -3},       {u" 7x", 7},
        {u"abc", 0},       {u"+5", 5},        {u"-", 0},         {u" ", 0},
        {u"\t\r\n 12", 12}, {u"0012", 12},    {u"1 2", 1},       {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},           {u"99999999999999999999", INT32_MAX},
        {u"-2147483648", INT32_MIN},          {u"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, TextToInt(WStringView(c.text))) << Utf16ToUtf8(c.text);
}

}  // namespace
}  // namespace halvex
