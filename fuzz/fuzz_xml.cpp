// The XML layer on arbitrary bytes, read the way the program reads its two XML files:
// the language texts (section by language code, text by key) and the catalogue
// (language section, "activexs", every entry and its fields).
#include <cstddef>
#include <cstdint>

#include "config/language.h"
#include "config/xml_doc.h"
#include "fuzz/fuzz_support.h"
#include "platform/path.h"

namespace {

constexpr int kMostChildren = 64;  // children looked at per element
constexpr const char16_t* kEntryFields[] = {u"abbreviations", u"version", u"name", u"description",
                                            u"install", u"update", u"type"};

// Every element child of `node` in order, at most kMostChildren.
template <class Visit>
void ForEachChild(const halvex::CXMLNode& node, Visit visit) {
    halvex::CXMLNodeList list = node.GetChildList();
    halvex::CXMLNode child;
    for (int i = 0; i < kMostChildren; ++i) {
        list.Next(child);
        if (child.IsEmpty()) return;
        visit(child);
    }
}

// The language texts: each section named like a child of the root, each key named like
// a child of that section, and a few fixed ones.
void ReadLanguageTexts(const halvex::WString& path) {
    std::unique_ptr<halvex::CLanguage> texts = halvex::CLanguage::Load(path);
    if (texts == nullptr) return;
    if (texts->GetText(u"title").size() != 0) __builtin_trap();  // no section selected yet
    halvex::CXMLDoc doc;
    std::unique_ptr<halvex::CXMLNode> root = doc.Load(path);
    if (root == nullptr) __builtin_trap();  // loaded once, so it loads again
    ForEachChild(*root, [&](const halvex::CXMLNode& section) {
        if (!texts->SelectSection(section.GetName())) return;
        ForEachChild(section, [&](const halvex::CXMLNode& entry) { (void)texts->GetText(entry.GetName()); });
        (void)texts->GetText(u"errormsg1");
        (void)texts->GetText(u"#text");
    });
    (void)texts->SelectSection(u"zh_CN");
    (void)texts->SelectSection(u"#comment");
}

// The catalogue: language section, "activexs", each entry's fields as text and number.
void ReadCatalogue(const halvex::WString& path) {
    halvex::CXMLDoc doc;
    std::unique_ptr<halvex::CXMLNode> root = doc.Load(path);
    if (root == nullptr) return;
    (void)root->GetText();
    ForEachChild(*root, [&](const halvex::CXMLNode& section) {
        std::unique_ptr<halvex::CXMLNode> language = root->FindChild(section.GetName());
        if (language == nullptr || language->IsEmpty()) return;
        std::unique_ptr<halvex::CXMLNode> activexs = language->FindChild(u"activexs");
        if (activexs == nullptr || activexs->IsEmpty()) return;
        ForEachChild(*activexs, [&](const halvex::CXMLNode& entry) {
            for (const char16_t* field : kEntryFields) {
                std::unique_ptr<halvex::CXMLNode> value = entry.FindChild(field);
                if (value == nullptr || value->IsEmpty()) {
                    (void)halvex::TextToInt(std::nullopt);
                    continue;
                }
                const halvex::WString text = value->GetText();
                (void)halvex::TextToInt(halvex::WStringView(text));
            }
        });
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = halvex::fuzz::TempFolder() + "/input.xml";
    halvex::fuzz::WriteFile(file, data, size);
    const halvex::WString path = halvex::FromPosixPath(file);
    ReadLanguageTexts(path);
    ReadCatalogue(path);
    return 0;
}
