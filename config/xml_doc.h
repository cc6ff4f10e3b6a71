// Read-only access to one XML file by element name: the root element, a child by
// name, the element children in order, an element's name and text.
// The parser keeps white space, never fetches or reads anything outside the file
// (no network, no external entities or document types), validates a document that
// declares a document type, and limits entity expansion. Names compare exactly.
// A loaded document is never changed, so it may be read from several threads at once;
// handles themselves belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/text.h"

#ifdef _WIN32
struct IXMLDOMNode;  // MSXML's node
#else
struct _xmlNode;  // libxml2's node
#endif

namespace halvex {

struct XmlDocument;  // the parsed document, shared by the CXMLDoc and its node handles
class CXMLNodeList;

#ifdef _WIN32
// A counted COM reference: each handle holds its node, released under the document's lock.
using XmlNodeRef = std::shared_ptr<IXMLDOMNode>;
#else
// The document owns its nodes; a handle keeps the document alive.
using XmlNodeRef = const _xmlNode*;
#endif

// A handle to one element, or an empty node.
class CXMLNode {
public:
    CXMLNode() = default;
    virtual ~CXMLNode() = default;
    CXMLNode(const CXMLNode&) = default;
    CXMLNode& operator=(const CXMLNode&) = default;

    // The tag name as written, prefix included; empty for an empty node.
    WString GetName() const;
    // Every text and CDATA section inside the element at any depth, in document order,
    // entity references expanded; comments and processing instructions add nothing.
    WString GetText() const;
    // The first child node of any kind whose name equals `name`: a handle to it when it
    // is an element, an empty handle when it is not (a processing instruction), null
    // when no child has that name.
    std::unique_ptr<CXMLNode> FindChild(WStringView name) const;
    // An iterator before the first child.
    CXMLNodeList GetChildList() const;
    bool IsEmpty() const { return element_ == nullptr; }

private:
    friend class CXMLDoc;
    friend class CXMLNodeList;
    CXMLNode(std::shared_ptr<const XmlDocument> document, XmlNodeRef element)
        : document_(std::move(document)), element_(std::move(element)) {}

    std::shared_ptr<const XmlDocument> document_;  // keeps the element alive
    XmlNodeRef element_ = nullptr;
};

// Walks the element children of one element.
class CXMLNodeList {
public:
    CXMLNodeList() = default;
    // A copy shares the list and starts again before its first entry.
    CXMLNodeList(const CXMLNodeList& other) : document_(other.document_), first_(other.first_), next_(other.first_) {}
    CXMLNodeList& operator=(const CXMLNodeList& other) {
        document_ = other.document_;
        first_ = next_ = other.first_;
        return *this;
    }

    // Fills `out` with the next element child, skipping every other node; makes it
    // empty when the list is exhausted, and on every call after that.
    void Next(CXMLNode& out);

private:
    friend class CXMLNode;
    CXMLNodeList(std::shared_ptr<const XmlDocument> document, XmlNodeRef first)
        : document_(std::move(document)), first_(first), next_(std::move(first)) {}

    std::shared_ptr<const XmlDocument> document_;
    XmlNodeRef first_ = nullptr;  // first child node
    XmlNodeRef next_ = nullptr;   // next node to look at
};

// Owns at most one parsed document. Constructing one starts the XML service for the
// calling thread and destroying it stops the service again (on Windows COM, once per
// object); node handles keep their document alive and stay usable after it is gone.
class CXMLDoc {
public:
    CXMLDoc();
    virtual ~CXMLDoc();
    CXMLDoc(const CXMLDoc&) = delete;
    CXMLDoc& operator=(const CXMLDoc&) = delete;

    // Parses the file at `path` (a Windows path; a bare name is read from the current
    // folder). On success keeps the document, dropping an earlier one, and returns a
    // handle to its root element; on any failure returns null and keeps what it had.
    std::unique_ptr<CXMLNode> Load(WStringView path);

private:
    std::shared_ptr<const XmlDocument> document_;
#ifdef _WIN32
    bool comStarted_ = false;  // CoInitialize succeeded and is balanced by the destructor
#endif
};

// A number from an element's text, as wcstol reads it in base 10 and clamped to the
// signed 32-bit range: -1 for an absent or empty text, 0 when there are no digits.
int32_t TextToInt(std::optional<WStringView> text);

}  // namespace halvex
