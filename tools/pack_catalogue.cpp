/*
 * Merges one plug-in's entry into the XML catalogue in memory and writes the result to disk as a
 * separate step. CatalogueEntryOf turns the command-line options into an entry; RenderCatalogue
 * loads or starts a libxml2 tree, puts a fresh element into the section of each language and hands
 * back the text without changing the file. WriteCatalogue takes that text and replaces the file.
 * The tree keeps its blank text nodes, and the indent helpers rely on them to fit new elements
 * into the existing layout.
 */
#include "tools/pack_catalogue.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <fstream>
#include <memory>
#include <system_error>

namespace halvex {
namespace {

// xmlFreeDoc frees the whole tree, so a node linked into the document must not be freed on its
// own; a node taken out of it must be.
struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// The pointer lives only as long as the string behind it. That is enough even for a temporary,
// because libxml2 copies names and text when it makes a node.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const xmlChar* X(const std::string& text) { return X(text.c_str()); }

bool NameIs(const xmlNode* node, const std::string& name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

xmlNode* FirstChild(xmlNode* parent, const std::string& name) {
    for (xmlNode* child = parent->children; child; child = child->next)
        if (NameIs(child, name)) return child;
    return nullptr;
}

// Text of the element, as the catalogue reader takes it (all text inside it).
std::string TextOf(xmlNode* node) {
    // xmlNodeGetContent returns a new buffer that the caller frees with xmlFree. Entities are
    // resolved in it, so "a&amp;b" in the file compares equal to the key "a&b".
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Two blanks per level: depth 0 gives a bare line end, depth 3 a line end and six blanks.
void Indent(xmlNode* parent, int depth) {
    xmlAddChild(parent, xmlNewText(X("\n" + std::string(2 * depth, ' '))));
}

// Appends `child` as the last element of `parent`, indented to `depth`, keeping the
// parent's closing tag on a line of its own.
void AppendIndented(xmlNode* parent, xmlNode* child, int depth) {
    // In a file laid out on several lines, the last child is the blank text before the closing
    // tag. The new element goes in front of that text, so the closing tag keeps its place.
    xmlNode* last = parent->last;
    if (last && last->type == XML_TEXT_NODE && xmlIsBlankNode(last)) {
        // Element first: a text node added next to a text node is merged into it.
        xmlAddPrevSibling(last, child);
        xmlAddPrevSibling(child, xmlNewText(X("\n" + std::string(2 * depth, ' '))));
    } else {
        // No blank text ends the parent, as with an element just made, so the line end before the
        // closing tag is added too, one level further out than the child.
        Indent(parent, depth);
        xmlAddChild(parent, child);
        Indent(parent, depth - 1);
    }
}

// Builds an element that is not yet part of a document; the caller links it in and the tree then
// owns it. The order of the array is the order in the file. At depth 3 the fields stand at eight
// blanks and the closing tag at six; the indent before the opening tag is left to the caller, so a
// replaced entry reuses the one already there.
xmlNode* MakeEntry(const CatalogueEntry& entry, const PackEntryTexts& texts, int depth) {
    xmlNode* node = xmlNewNode(nullptr, X("activex"));
    const std::pair<const char*, const std::string*> fields[] = {
        {"abbreviations", &entry.abbreviation},
        {"version", &entry.version},
        {"name", texts.name.empty() ? &entry.abbreviation : &texts.name},
        {"description", &texts.description},
        {"install", &entry.install},
        {"update", &entry.update},
        {"type", &entry.type},
    };
    for (const auto& [name, value] : fields) {
        Indent(node, depth + 1);
        // xmlNewTextChild escapes "&" and "<" in the value; xmlNewChild would take "&" as the
        // start of an entity reference.
        xmlNewTextChild(node, nullptr, X(name), X(*value));
    }
    Indent(node, depth);
    return node;
}

bool CheckTexts(const CatalogueEntry& entry, std::string& error) {
    for (const auto& texts : entry.texts) {
        // The language code becomes an element name, so "zh_CN" passes and "1a" does not. The 0
        // refuses blanks around the name.
        if (xmlValidateName(X(texts.language), 0) != 0) {
            error = "the language code \"" + texts.language + "\" is not an XML element name";
            return false;
        }
        for (const std::string* text : {&texts.name, &texts.description, &entry.version})
            if (xmlCheckUTF8(X(*text)) == 0) {
                error = "a text of the catalogue entry is not valid UTF-8";
                return false;
            }
    }
    return true;
}

}  // namespace

// The fields are filled by position and nearly all are strings, so a changed order in
// CatalogueEntry would still compile but mix up the values.
CatalogueEntry CatalogueEntryOf(const PackOptions& options) {
    return CatalogueEntry{options.key, options.version, options.install, options.update, options.type, options.texts};
}

bool RenderCatalogue(const std::filesystem::path& path, const CatalogueEntry& entry, std::string& xml,
                     std::string& error) {
    if (!CheckTexts(entry, error)) return false;
    DocPtr doc;
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) {
        // No network access while parsing, and no parser messages on the error stream; the caller
        // gets `error` instead. Blank text is not dropped, since AppendIndented looks for it.
        doc.reset(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
        xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (!root || !NameIs(root, "language")) {
            error = "the catalogue \"" + path.string() + "\" is not well-formed or its root is not \"language\"";
            return false;
        }
    } else {
        doc.reset(xmlNewDoc(X("1.0")));
        xmlNode* root = xmlNewNode(nullptr, X("language"));
        xmlDocSetRootElement(doc.get(), root);
        Indent(root, 0);
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());

    for (const auto& texts : entry.texts) {
        xmlNode* section = FirstChild(root, texts.language);
        if (!section) {
            section = xmlNewNode(nullptr, X(texts.language));
            AppendIndented(root, section, 1);
        }
        xmlNode* activexs = FirstChild(section, "activexs");
        if (!activexs) {
            activexs = xmlNewNode(nullptr, X("activexs"));
            AppendIndented(section, activexs, 2);
        }
        xmlNode* fresh = MakeEntry(entry, texts, 3);
        xmlNode* old = nullptr;
        // Entries are matched by the text of "abbreviations", not by element name, and the search
        // stops at the first match.
        for (xmlNode* child = activexs->children; child && !old; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            xmlNode* key = FirstChild(child, "abbreviations");
            if (key && TextOf(key) == entry.abbreviation) old = child;
        }
        if (old) {
            // xmlReplaceNode only unlinks the old element, which then belongs to nobody and has to
            // be freed here.
            xmlReplaceNode(old, fresh);
            xmlFreeNode(old);
        } else {
            AppendIndented(activexs, fresh, 3);
        }
    }

    xmlChar* text = nullptr;
    int size = 0;
    // The output is UTF-8 whatever encoding the file had when read. The buffer comes from libxml2
    // and goes back through xmlFree.
    xmlDocDumpMemoryEnc(doc.get(), &text, &size, "UTF-8");
    if (!text) {
        error = "the catalogue cannot be written out";
        return false;
    }
    xml.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return true;
}

bool WriteCatalogue(const std::filesystem::path& path, const std::string& xml, std::string& error) {
    std::filesystem::path temporary = path;
    // "+=" appends to the file name ("action.xml.partial"), where "/=" would add a path component.
    // Staying in the same folder keeps the rename within one file system.
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
        // Closing flushes the last bytes, so the check below also catches a full disk, as well as
        // a failed open or write.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "the catalogue \"" + path.string() + "\" cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "the catalogue \"" + path.string() + "\" cannot be replaced: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace halvex
