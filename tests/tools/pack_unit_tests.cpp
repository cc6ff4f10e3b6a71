// The pieces of halvex-pack: manifest text, minisign signatures, catalogue entries.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <sodium.h>

#include <filesystem>
#include <string>

#include "platform/code_signature.h"
#include "platform/path.h"
#include "tests/support/test_support.h"
#include "tests/tools/run_program.h"
#include "tools/pack_catalogue.h"
#include "tools/pack_manifest.h"
#include "tools/pack_minisign.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::IsolatedSettings;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

// Converts expected text to the manifest's encoding. A character the code page lacks fails the
// running test, but the function still returns whatever bytes it has.
std::string Gbk(WStringView text) {
    std::string bytes;
    EXPECT_TRUE(Utf16ToCp936(text, bytes));
    return bytes;
}

// Two tasks cover the differing forms: a DLL to register in a subfolder with a non-ASCII name, and
// a program to run whose name holds a blank. The backslash of the path stays in src and targetpath
// but becomes "/" in url.
TEST(PackManifest, WritesSevenKeyedLinesPerTaskInCodePage936WithCrLf) {
    std::vector<ManifestTask> tasks = {
        {u"bin\\\u8bf4\u660e.dll", 880, 512, 0x09c1f0e2, ManifestAction(true, false, false, u"")},
        {u"my setup.exe", 0, 98, 0, ManifestAction(false, true, false, u"/quiet false")},
    };
    std::string bytes, error;
    ASSERT_TRUE(RenderManifest(tasks, bytes, error)) << error;
    // The CRC 0x09c1f0e2 is expected as 9c1f0e2, without its leading zero. Lengths are decimal,
    // and a length of 0 is still written out.
    const std::string expected = "task\r\n" + Gbk(u"src=bin\\\u8bf4\u660e.dll") + "\r\n" +
                                 Gbk(u"url=@downloadroot@/bin/\u8bf4\u660e.dll") + "\r\n" +
                                 Gbk(u"targetpath=@appdir@\\bin\\\u8bf4\u660e.dll") + "\r\n" +
                                 "length=880\r\nzipsize=512\r\ncrc=9c1f0e2\r\n"
                                 "action=regsvr32 /s \"@filename@\"\r\ntaskend\r\n"
                                 "task\r\nsrc=my setup.exe\r\nurl=@downloadroot@/my setup.exe\r\n"
                                 "targetpath=@appdir@\\my setup.exe\r\nlength=0\r\nzipsize=98\r\ncrc=0\r\n"
                                 "action=@filename@ /quiet false\r\ntaskend\r\n";
    EXPECT_EQ(bytes, expected);
    // The expected text above went through the same conversion as the manifest, so an error in it
    // could cancel out. These literal bytes check the encoding independently.
    EXPECT_NE(bytes.find("\xcb\xb5\xc3\xf7"), std::string::npos);  // GBK of the two characters
}

// The first flag selects registration through regsvr32, the second running the file itself, and
// the third puts @system32@ in front with no blank after it. Parameters follow a run action after
// one blank; when they are empty, no blank is left at the end. With no flag set the action is
// empty.
TEST(PackManifest, ActionAndCrcTexts) {
    EXPECT_EQ(ManifestAction(true, false, false, u""), u"regsvr32 /s \"@filename@\"");
    EXPECT_EQ(ManifestAction(true, false, true, u""), u"@system32@regsvr32 /s \"@filename@\"");
    EXPECT_EQ(ManifestAction(false, true, false, u""), u"@filename@");
    EXPECT_EQ(ManifestAction(false, true, false, u"/S true"), u"@filename@ /S true");
    EXPECT_EQ(ManifestAction(false, false, true, u""), u"@system32@");
    EXPECT_EQ(ManifestAction(false, false, false, u""), u"");
    EXPECT_EQ(ManifestCrcText(0), u"0");
    // Lower-case hexadecimal without padding: the two leading zeros of 0x00ab12cd disappear, while
    // zero itself keeps one digit.
    EXPECT_EQ(ManifestCrcText(0x00ab12cd), u"ab12cd");
    EXPECT_EQ(ManifestCrcText(0xCBF43926), u"cbf43926");
}

TEST(PackManifest, RefusesLinesOver259CharactersAndTextGbkLacks) {
    std::string bytes, error;
    // "targetpath=@appdir@\" is 20 units: a path of 239 gives a line of 259, one more is too long.
    WString fits(239, u'a');
    // The targetpath line is the one that decides. The url prefix "url=@downloadroot@/" has 19
    // units, so with the same path that line reaches 258 and still fits.
    EXPECT_TRUE(RenderManifest({{fits, 1, 1, 1, u""}}, bytes, error)) << error;
    EXPECT_FALSE(RenderManifest({{fits + u"b", 1, 1, 1, u""}}, bytes, error));
    EXPECT_NE(error.find("longer than 259"), std::string::npos) << error;
    // U+1F600 has no place in code page 936. The path is short, so the length rule cannot be what
    // refuses it.
    EXPECT_FALSE(RenderManifest({{u"smile\U0001F600.txt", 1, 1, 1, u""}}, bytes, error));
    EXPECT_NE(error.find("code page 936"), std::string::npos) << error;
}

// A minisign key pair made by the real minisign.
struct KeyPair {
    fs::path secretKey;
    fs::path publicKey;
};

// Creates the folder first, because it is also the scratch folder for minisign's output, which
// must exist. `-W` gives a key without a password and `-f` overwrites an earlier pair. If minisign
// fails, the test is marked failed but the paths are returned all the same.
KeyPair MakeKeyPair(const fs::path& folder) {
    fs::create_directories(folder);
    KeyPair keys{folder / "test.key", folder / "test.pub"};
    auto made = RunProgram("minisign", {"-G", "-W", "-f", "-p", keys.publicKey.string(), "-s", keys.secretKey.string()},
                           folder);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return keys;
}

// The secret-key file with its decoded bytes changed by `edit`.
void RewriteKey(const fs::path& from, const fs::path& to, void (*edit)(std::vector<unsigned char>&)) {
    std::string text = ReadFile(from);
    // The file's first line is the untrusted comment; the base64 text is the second line, from
    // `start` up to the next line end.
    std::size_t start = text.find('\n') + 1;
    std::string line = text.substr(start, text.find('\n', start) - start);
    // Decoded data is shorter than its base64 text, so a buffer of the line's length is enough. It
    // is cut to the real length before `edit` sees it, so that offsets counted from the end are
    // right.
    std::vector<unsigned char> bytes(line.size());
    std::size_t length = 0;
    // A fatal failure here leaves this function alone; the calling test continues without the
    // rewritten file.
    ASSERT_EQ(sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL), 0);
    bytes.resize(length);
    edit(bytes);
    std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // sodium_base64_ENCODED_LEN counts the terminating zero byte, which must not get into the key
    // file.
    encoded.resize(encoded.size() - 1);
    // The comment line is kept as it was, so the copy differs from a real key file in the edited
    // bytes alone.
    WriteFile(to, text.substr(0, start) + encoded + "\n");
}

// Signs a file with the tool's own code, then has two independent readers judge it: the minisign
// program and the code-signature check. Both must accept the signature, and both must refuse it
// once the file has changed.
TEST(PackMinisign, SignatureIsAcceptedByMinisignAndTheCodeSignatureCheck) {
    IsolatedSettings settings;
    KeyPair keys = MakeKeyPair(settings.root().path() / "keys");
    fs::create_directories(settings.root().path() / "trusted-keys");
    // VerifyCodeSignature is given no key, so the public key has to be in trusted-keys under the
    // isolated root before the check is called.
    fs::copy_file(keys.publicKey, settings.root().path() / "trusted-keys" / "test.pub");

    fs::path file = settings.root().path() / "setup.exe";
    WriteFile(file, std::string(200000, 'x') + "end");
    MinisignSecretKey key;
    std::string error;
    ASSERT_TRUE(LoadMinisignSecretKey(keys.secretKey, key, error)) << error;
    // The fixed timestamp makes the trusted comment predictable, so it can be compared as literal
    // text below.
    ASSERT_TRUE(WriteMinisignSignature(key, file, file.string() + ".minisig", error, 1700000000)) << error;

    std::string signature = ReadFile(file.string() + ".minisig");
    ASSERT_TRUE(signature.starts_with("untrusted comment: signature from minisign secret key\n"));
    // Algorithm "ED": the prehashed form.
    std::string line = signature.substr(signature.find('\n') + 1, 100);
    line = line.substr(0, line.find('\n'));
    // Minisign's signature layout: 2 bytes of algorithm, 8 of key id and 64 of signature.
    unsigned char head[74];
    std::size_t length = 0;
    ASSERT_EQ(sodium_base642bin(head, sizeof head, line.data(), line.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL), 0);
    EXPECT_EQ(length, 74u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 2), "ED");
    // The trusted comment names the file without its folder, with tabs between the fields.
    EXPECT_NE(signature.find("\ntrusted comment: timestamp:1700000000\tfile:setup.exe\thashed\n"), std::string::npos);

    // No signature path is given: minisign looks for the file's name with ".minisig" added, which
    // is where the signature was written.
    auto verified = RunProgram("minisign", {"-V", "-p", keys.publicKey.string(), "-m", file.string()},
                               settings.root().path());
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_EQ(VerifyCodeSignature(FromPosixPath(file.string())), TrustResult::Trusted);

    // One letter changes and the size stays 200003 bytes, so neither a size comparison nor reading
    // just the start of the file would notice.
    WriteFile(file, std::string(200000, 'x') + "End");
    auto changed = RunProgram("minisign", {"-V", "-p", keys.publicKey.string(), "-m", file.string()},
                              settings.root().path());
    EXPECT_NE(changed.exitCode, 0);
    EXPECT_EQ(VerifyCodeSignature(FromPosixPath(file.string())), TrustResult::BadSignature);
}

TEST(PackMinisign, RefusesEncryptedDamagedAndForeignKeyFiles) {
    TempDir dir;
    KeyPair keys = MakeKeyPair(dir.path());
    MinisignSecretKey key;
    std::string error;

    // Bytes 2 and 3 name the key derivation. The rest of the key stays unencrypted, so the refusal
    // has to come from this marker. RewriteKey takes a plain function pointer, so the lambda
    // cannot capture.
    RewriteKey(keys.secretKey, dir.path() / "encrypted.key", [](std::vector<unsigned char>& b) {
        b[2] = 'S';
        b[3] = 'c';
    });
    EXPECT_FALSE(LoadMinisignSecretKey(dir.path() / "encrypted.key", key, error));
    EXPECT_NE(error.find("encrypted with a password"), std::string::npos) << error;

    // The last byte of the public half, just before the 32-byte checksum.
    RewriteKey(keys.secretKey, dir.path() / "damaged.key", [](std::vector<unsigned char>& b) { b[b.size() - 33] ^= 1; });
    EXPECT_FALSE(LoadMinisignSecretKey(dir.path() / "damaged.key", key, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;

    // A public key file has the same outer form, a comment line and a base64 line, so it must be
    // told apart by its decoded content.
    EXPECT_FALSE(LoadMinisignSecretKey(keys.publicKey, key, error));
    EXPECT_NE(error.find("not a minisign secret key"), std::string::npos) << error;
    EXPECT_FALSE(LoadMinisignSecretKey(dir.path() / "missing.key", key, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// Texts at an XPath of the catalogue, in document order.
std::vector<std::string> Texts(const std::string& xml, const char* xpath) {
    std::vector<std::string> texts;
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "action.xml", nullptr, XML_PARSE_NONET);
    // Text that does not parse gives an empty list, so a comparison with expected texts fails
    // instead of the helper crashing.
    if (!doc) return texts;
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathObject* result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context);
    // `nodesetval` can be null when nothing matches, so it is tested before its count is read.
    for (int i = 0; result && result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
        // xmlNodeGetContent returns a copy owned by the caller, with entities resolved: "&amp;" in
        // the file comes back as "&".
        xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        texts.emplace_back(reinterpret_cast<const char*>(content));
        xmlFree(content);
    }
    // The result's nodes belong to the document, so the document is freed last.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return texts;
}

// Fills the three setting fields with fixed texts; the tests below read the "1" back as install
// and the "0" as type.
CatalogueEntry Entry(const std::string& key, const std::string& version, std::vector<PackEntryTexts> texts) {
    return CatalogueEntry{key, version, "1", "2", "0", std::move(texts)};
}

TEST(PackCatalogue, NewEntryAddedAndReplacedInEveryLanguage) {
    TempDir dir;
    fs::path path = dir.path() / "action.xml";
    std::string xml, error;
    // action.xml does not exist yet, so this has to start a new document. RenderCatalogue returns
    // text in `xml`; the file changes with WriteCatalogue, and the next call builds on what was
    // written.
    ASSERT_TRUE(RenderCatalogue(path, Entry("office", "1.0", {{"zh_CN", "\u6587\u6863", "a & <b>"}, {"en", "", ""}}),
                                xml, error))
        << error;
    ASSERT_TRUE(WriteCatalogue(path, xml, error)) << error;
    EXPECT_EQ(Texts(xml, "/language/zh_CN/activexs/*/name"), std::vector<std::string>{"\u6587\u6863"});
    // The description holds markup characters, which must come back from the parser as plain text
    // and not as elements.
    EXPECT_EQ(Texts(xml, "/language/zh_CN/activexs/*/description"), std::vector<std::string>{"a & <b>"});
    EXPECT_EQ(Texts(xml, "/language/en/activexs/*/name"), std::vector<std::string>{"office"});  // the key
    EXPECT_EQ(Texts(xml, "/language/en/activexs/*/install"), std::vector<std::string>{"1"});

    ASSERT_TRUE(RenderCatalogue(path, Entry("erweima", "2.0", {{"zh_CN", "QR", ""}}), xml, error)) << error;
    ASSERT_TRUE(WriteCatalogue(path, xml, error)) << error;
    // The new office entry names zh_CN and fr but not en. It takes the old one's place in zh_CN,
    // so office still comes before erweima; en keeps version 1.0; and a section for fr is added.
    ASSERT_TRUE(RenderCatalogue(path, Entry("office", "1.1", {{"zh_CN", "D", ""}, {"fr", "Doc", ""}}), xml, error))
        << error;
    EXPECT_EQ(Texts(xml, "/language/zh_CN/activexs/*/abbreviations"), (std::vector<std::string>{"office", "erweima"}));
    EXPECT_EQ(Texts(xml, "/language/zh_CN/activexs/*/version"), (std::vector<std::string>{"1.1", "2.0"}));
    EXPECT_EQ(Texts(xml, "/language/en/activexs/*/version"), std::vector<std::string>{"1.0"});
    EXPECT_EQ(Texts(xml, "/language/fr/activexs/*/name"), std::vector<std::string>{"Doc"});
    // Four entries in total: two in zh_CN and one each in en and fr. A duplicate office entry
    // would make it five.
    EXPECT_EQ(Texts(xml, "/language/*/activexs/*/type"), (std::vector<std::string>{"0", "0", "0", "0"}));
}

TEST(PackCatalogue, RefusesBadCataloguesAndLanguageCodes) {
    TempDir dir;
    std::string xml, error;
    WriteFile(dir.path() / "broken.xml", "<language><zh_CN></language>");
    EXPECT_FALSE(RenderCatalogue(dir.path() / "broken.xml", Entry("a", "1", {{"zh_CN", "", ""}}), xml, error));
    EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
    // XML names are case-sensitive, so this well-formed document has a root other than "language".
    WriteFile(dir.path() / "root.xml", "<Language/>");
    EXPECT_FALSE(RenderCatalogue(dir.path() / "root.xml", Entry("a", "1", {{"zh_CN", "", ""}}), xml, error));
    // The empty path leaves no catalogue to read, so the blank in the language code is what gets
    // refused: the code becomes an element name, which cannot hold one.
    EXPECT_FALSE(RenderCatalogue({}, Entry("a", "1", {{"zh CN", "", ""}}), xml, error));
    EXPECT_NE(error.find("not an XML element name"), std::string::npos) << error;
}

}  // namespace
}  // namespace halvex
