#include "config/xml_doc.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace halvex {

struct XmlDocument {
    xmlDocPtr doc = nullptr;
    ~XmlDocument() { xmlFreeDoc(doc); }
};

namespace {

// Nothing outside the file is ever read: every external entity, external document
// type and URL is refused before the parser opens it.
xmlParserInputPtr RefuseExternalResource(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void StartXmlService() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalResource);
        // Windows reads a file declared as GB2312 with its code page 936 (GBK), which
        // also holds the characters that GB2312 itself lacks.
        xmlAddEncodingAlias("CP936", "GB2312");
    });
}

std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The DOM name of a node: the qualified tag name of an element, the target of a
// processing instruction, "#text", "#comment" and "#cdata-section" for the others.
bool NameEquals(const xmlNode* node, std::string_view wanted) {
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        std::string_view local = View(node->name);
        if (node->ns == nullptr || node->ns->prefix == nullptr) return local == wanted;
        std::string_view prefix = View(node->ns->prefix);
        return wanted.size() == prefix.size() + 1 + local.size() && wanted.substr(0, prefix.size()) == prefix &&
               wanted[prefix.size()] == ':' && wanted.substr(prefix.size() + 1) == local;
    }
    case XML_TEXT_NODE: return wanted == "#text";
    case XML_CDATA_SECTION_NODE: return wanted == "#cdata-section";
    case XML_COMMENT_NODE: return wanted == "#comment";
    default: return View(node->name) == wanted;  // processing instruction
    }
}

}  // namespace

WString CXMLNode::GetName() const {
    if (element_ == nullptr) return WString();
    const xmlNode* node = element_;
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        return Utf8ToUtf16(std::string(View(node->ns->prefix)) + ":" + std::string(View(node->name)));
    return Utf8ToUtf16(View(node->name));
}

WString CXMLNode::GetText() const {
    if (element_ == nullptr) return WString();
    // Text and CDATA at any depth (entities were substituted at the load); nothing else.
    xmlChar* content = xmlNodeGetContent(element_);
    WString text = Utf8ToUtf16(View(content));
    xmlFree(content);
    return text;
}

std::unique_ptr<CXMLNode> CXMLNode::FindChild(WStringView name) const {
    if (element_ == nullptr) return nullptr;
    const std::string wanted = Utf16ToUtf8(name);
    for (const xmlNode* child = element_->children; child != nullptr; child = child->next) {
        if (!NameEquals(child, wanted)) continue;
        if (child->type != XML_ELEMENT_NODE) return std::make_unique<CXMLNode>();
        return std::unique_ptr<CXMLNode>(new CXMLNode(document_, child));
    }
    return nullptr;
}

CXMLNodeList CXMLNode::GetChildList() const {
    if (element_ == nullptr) return CXMLNodeList();
    return CXMLNodeList(document_, element_->children);
}

void CXMLNodeList::Next(CXMLNode& out) {
    while (next_ != nullptr && next_->type != XML_ELEMENT_NODE) next_ = next_->next;
    if (next_ == nullptr) {
        out = CXMLNode();
        return;
    }
    out = CXMLNode(document_, next_);
    next_ = next_->next;
}

CXMLDoc::CXMLDoc() { StartXmlService(); }

CXMLDoc::~CXMLDoc() = default;

std::unique_ptr<CXMLNode> CXMLDoc::Load(WStringView path) {
    const std::string posixPath = ToPosixPath(path);
    const int fd = open(posixPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;

    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        close(fd);
        return nullptr;
    }
    // White space kept (no XML_PARSE_NOBLANKS); entities substituted while parsing
    // (XML_PARSE_NOENT), so the parser's own expansion limits (no XML_PARSE_HUGE) stop a
    // document whose few bytes of references would expand to gigabytes, where an
    // expansion at GetText would not be bounded; external entities are still never
    // loaded (the loader above refuses them); no network, validation against a declared
    // document type, and the parser stays silent.
    const int options =
        XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_DTDVALID | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    auto document = std::make_shared<XmlDocument>();
    document->doc = xmlCtxtReadFd(context, fd, nullptr, nullptr, options);
    close(fd);
    const bool wellFormed = document->doc != nullptr && context->wellFormed != 0;
    const bool valid = context->valid != 0;
    xmlFreeParserCtxt(context);
    if (!wellFormed) return nullptr;

    // A document that declares a document type must keep to it; one without is not
    // validated.
    const bool declaresType = document->doc->intSubset != nullptr || document->doc->extSubset != nullptr;
    if (declaresType && !valid) return nullptr;

    const xmlNode* root = xmlDocGetRootElement(document->doc);
    if (root == nullptr) return nullptr;
    document_ = document;
    return std::unique_ptr<CXMLNode>(new CXMLNode(std::move(document), root));
}

}  // namespace halvex
