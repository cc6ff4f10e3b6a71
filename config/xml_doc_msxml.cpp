// XML access on the MSXML document object model, created through COM.
#include "config/xml_doc.h"

#include <windows.h>
// After windows.h, which they need.
#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "config/xml_doc_msxml.h"
#include "platform/win_text.h"

namespace halvex {

struct XmlDocument {
    IXMLDOMDocument2* doc = nullptr;
    // An MSXML document serves one caller at a time. The language document is read from
    // the user-interface thread and the install worker, so every call into the document,
    // and every release of one of its nodes, takes this lock.
    mutable std::recursive_mutex lock;
    ~XmlDocument() {
        if (doc != nullptr) doc->Release();
    }
};

namespace {

// The interface identifiers this form asks for, spelled out: the system's import library
// does not carry them all.
const CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const CLSID kDomDocument = {0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIXMLDOMDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Releases one COM reference when it goes out of scope.
template <typename T>
class Held {
public:
    Held() = default;
    explicit Held(T* p) : p_(p) {}
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() {
        reset();
        return &p_;
    }
    T* release() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr) {
        T* old = std::exchange(p_, p);
        if (old != nullptr) old->Release();
    }

private:
    T* p_ = nullptr;
};

// A BSTR freed when it goes out of scope.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text) : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(s_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return s_; }
    BSTR* out() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    std::wstring_view view() const { return s_ ? std::wstring_view(s_, SysStringLen(s_)) : std::wstring_view(); }

private:
    BSTR s_ = nullptr;
};

WString FromBstr(const Bstr& text) { return FromWide(text.view().data(), text.view().size()); }

bool Equals(const Bstr& text, WStringView wanted) {
    const std::wstring_view have = text.view();
    return have.size() == wanted.size() &&
           std::equal(have.begin(), have.end(), wanted.begin(),
                      [](wchar_t a, char16_t b) { return static_cast<char16_t>(a) == b; });
}

// A handle's reference to `node` (whose reference it takes over): released under the
// document's lock, and keeping the document alive until then.
XmlNodeRef Hold(const std::shared_ptr<const XmlDocument>& document, IXMLDOMNode* node) {
    if (node == nullptr) return nullptr;
    return XmlNodeRef(node, [document](IXMLDOMNode* n) {
        std::lock_guard<std::recursive_mutex> guard(document->lock);
        n->Release();
    });
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    if (FAILED(node->get_nodeType(&type))) return NODE_INVALID;
    return type;
}

IXMLDOMNode* NextSibling(IXMLDOMNode* node) {
    IXMLDOMNode* next = nullptr;
    if (node->get_nextSibling(&next) != S_OK) return nullptr;
    return next;
}

IXMLDOMNode* FirstChild(IXMLDOMNode* node) {
    IXMLDOMNode* first = nullptr;
    if (node->get_firstChild(&first) != S_OK) return nullptr;
    return first;
}

// A property the MSXML at hand does not know is refused, and the document keeps its default.
void SetProperty(IXMLDOMDocument2* doc, std::wstring_view name, VARIANT value) {
    const Bstr property(name);
    doc->setProperty(property.get(), value);
}

// Keeps the library that implements `object` loaded until the process ends. The last
// CoUninitialize of a thread may unload the libraries COM loaded, while node handles,
// which keep their document alive, can outlive the CXMLDoc that started COM.
void KeepLibraryLoaded(IUnknown* object) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(*reinterpret_cast<void**>(object)), &module);
}

VARIANT Boolean(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT Integer(long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The file's bytes, or false when it cannot be read.
bool ReadWholeFile(WStringView path, std::string& bytes) {
    std::ifstream in(std::filesystem::path(ToWide(path)), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The encoding named by the XML declaration at the start of `bytes` (no byte-order mark):
// where its value stands, or npos when there is none.
std::pair<size_t, size_t> DeclaredEncoding(std::string_view bytes) {
    constexpr auto none = std::pair<size_t, size_t>(std::string_view::npos, 0);
    if (bytes.substr(0, 5) != "<?xml") return none;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return none;
    at = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string_view::npos || declaration[at] != '=') return none;
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return none;
    const size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos) return none;
    return {at + 1, end - at - 1};
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Windows reads a file declared as GB2312 with its code page 936 (GBK), which also holds
// the characters that GB2312 itself lacks. Not every MSXML knows the name (Wine's does
// not), so such a file is handed over as UTF-8 converted from code page 936, declared so.
void ReadGb2312AsCodePage936(std::string& bytes) {
    const auto [at, size] = DeclaredEncoding(bytes);
    if (at == std::string_view::npos || !EqualsIgnoringCase(std::string_view(bytes).substr(at, size), "gb2312"))
        return;
    bytes.replace(at, size, "UTF-8");
    bytes = Utf16ToUtf8(Cp936ToUtf16(bytes));
}

// The same bound on entity expansion as the parser of the other systems: the text that
// entity references stand for may exceed ten million bytes only while it stays below ten
// times the file itself. It is checked on the file before the parser sees it, since an
// MSXML may expand every reference while it loads, and Wine's expands them on reading.
constexpr uint64_t kEntityTextFreeLimit = 10'000'000;
constexpr uint64_t kEntityTextFileFactor = 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipSpace(std::string_view text, size_t at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

// Reckons, from the entity declarations of a document's own type, how many bytes of text
// its entity references stand for, without expanding any. Every "<!ENTITY" in the file
// counts as a declaration, those written inside another entity's value included, so an
// entity declared through a parameter entity is reckoned too; references are counted
// wherever they stand after the declarations, so the sum errs on the large side.
class EntityReckoner {
public:
    EntityReckoner(std::string_view text, uint64_t limit) : text_(text), limit_(limit) {}

    uint64_t Expansion() {
        size_t declarationsEnd = std::string_view::npos;
        for (size_t at = text_.find("<!ENTITY"); at != std::string_view::npos; at = text_.find("<!ENTITY", at)) {
            at = ReadDeclaration(at + 8);
            declarationsEnd = at;
        }
        if (values_.empty()) return 0;
        return Sum(text_.substr(declarationsEnd));
    }

private:
    // Reads one declaration's name and quoted value; returns where reading stopped.
    size_t ReadDeclaration(size_t at) {
        at = SkipSpace(text_, at);
        const bool parameter = at < text_.size() && text_[at] == '%';
        if (parameter) at = SkipSpace(text_, at + 1);
        const size_t nameStart = at;
        while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '"' && text_[at] != '\'') ++at;
        const std::string_view name = text_.substr(nameStart, at - nameStart);
        at = SkipSpace(text_, at);
        if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\'')) return at;  // external: never read
        const size_t end = text_.find(text_[at], at + 1);
        if (end == std::string_view::npos) return text_.size();
        // A parameter entity's value is read on, for the declarations it may hold; the
        // first declaration of a general entity's name is the one that holds.
        if (parameter) return at + 1;
        values_.emplace(std::string(name), text_.substr(at + 1, end - at - 1));
        return end + 1;
    }

    // Bytes that `text` reads as, references to declared entities expanded.
    uint64_t Sum(std::string_view text) {
        uint64_t total = 0;
        for (size_t at = 0; at < text.size() && total <= limit_;) {
            const size_t amp = text.find('&', at);
            if (amp == std::string_view::npos) return total + (text.size() - at);
            total += amp - at;
            const size_t semicolon = text.find(';', amp);
            const auto value = semicolon == std::string_view::npos
                                   ? values_.end()
                                   : values_.find(std::string(text.substr(amp + 1, semicolon - amp - 1)));
            if (value == values_.end()) {
                total += 1;  // a character or predefined reference, or a plain "&"
                at = amp + 1;
                continue;
            }
            total += Length(value->first, value->second);
            at = semicolon + 1;
        }
        return total;
    }

    // One entity's length, reckoned once. A reference to itself, and entities nested
    // deeper than the other systems' parser allows (40), count as over the limit.
    uint64_t Length(const std::string& name, std::string_view value) {
        if (const auto known = lengths_.find(name); known != lengths_.end()) return known->second;
        if (depth_ >= 40) return limit_ + 1;
        lengths_[name] = limit_ + 1;
        ++depth_;
        const uint64_t length = Sum(value);
        --depth_;
        lengths_[name] = length;
        return length;
    }

    std::string_view text_;
    uint64_t limit_;
    int depth_ = 0;
    std::unordered_map<std::string, std::string_view> values_;
    std::unordered_map<std::string, uint64_t> lengths_;
};

// UTF-16 (marked, or recognised by the zero byte beside a first "<") turned into UTF-8,
// which the reckoner can read; empty for any other encoding, since those keep "<", "&"
// and names in ASCII and the reckoner reads their bytes as they are.
std::string AsciiReadable(const std::string& bytes) {
    const bool littleEndian = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                                    (bytes[0] == '<' && bytes[1] == '\0'));
    const bool bigEndian = bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                                                 (bytes[0] == '\0' && bytes[1] == '<'));
    if (!littleEndian && !bigEndian) return std::string();
    WString units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return Utf16ToUtf8(units);
}

bool EntitiesWithinBounds(const std::string& bytes) {
    const uint64_t limit = std::max<uint64_t>(kEntityTextFreeLimit, kEntityTextFileFactor * bytes.size());
    const std::string converted = AsciiReadable(bytes);
    return EntityReckoner(converted.empty() ? bytes : converted, limit).Expansion() <= limit;
}

}  // namespace

IXMLDOMDocument2* NewXmlParser() {
    IXMLDOMDocument2* doc = nullptr;
    // MSXML 6 where it is installed (every Windows from 7 on), else the version-independent
    // document of MSXML 3. In process only: the document is read through plain calls.
    if (FAILED(CoCreateInstance(kDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2,
                                reinterpret_cast<void**>(&doc))) &&
        FAILED(CoCreateInstance(kDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2,
                                reinterpret_cast<void**>(&doc))))
        return nullptr;
    KeepLibraryLoaded(doc);
    // The parse is complete when load returns; white space stays as written; nothing
    // outside the file is fetched (no external entities or document types, no URL).
    // A document type declared inside the file is allowed, and a document that declares
    // one must keep to it: MSXML 6 forbids document types and skips validation unless told.
    if (FAILED(doc->put_async(VARIANT_FALSE)) || FAILED(doc->put_preserveWhiteSpace(VARIANT_TRUE)) ||
        FAILED(doc->put_resolveExternals(VARIANT_FALSE)) || FAILED(doc->put_validateOnParse(VARIANT_TRUE))) {
        doc->Release();
        return nullptr;
    }
    SetProperty(doc, L"ProhibitDTD", Boolean(false));
    // Hardening that is already MSXML 6's default, stated so an older MSXML keeps it too.
    SetProperty(doc, L"AllowDocumentFunction", Boolean(false));
    SetProperty(doc, L"AllowXsltScript", Boolean(false));
    SetProperty(doc, L"ServerHTTPRequest", Boolean(false));
    SetProperty(doc, L"MaxElementDepth", Integer(256));
    return doc;
}

WString CXMLNode::GetName() const {
    if (element_ == nullptr) return WString();
    std::lock_guard<std::recursive_mutex> guard(document_->lock);
    Bstr name;
    if (FAILED(element_->get_nodeName(name.out()))) return WString();
    return FromBstr(name);
}

WString CXMLNode::GetText() const {
    if (element_ == nullptr) return WString();
    std::lock_guard<std::recursive_mutex> guard(document_->lock);
    Bstr text;
    if (FAILED(element_->get_text(text.out()))) return WString();
    return FromBstr(text);
}

std::unique_ptr<CXMLNode> CXMLNode::FindChild(WStringView name) const {
    if (element_ == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(document_->lock);
    for (Held<IXMLDOMNode> child(FirstChild(element_.get())); child.get() != nullptr;
         child.reset(NextSibling(child.get()))) {
        Bstr childName;
        if (FAILED(child->get_nodeName(childName.out())) || !Equals(childName, name)) continue;
        if (TypeOf(child.get()) != NODE_ELEMENT) return std::make_unique<CXMLNode>();
        return std::unique_ptr<CXMLNode>(new CXMLNode(document_, Hold(document_, child.release())));
    }
    return nullptr;
}

CXMLNodeList CXMLNode::GetChildList() const {
    if (element_ == nullptr) return CXMLNodeList();
    std::lock_guard<std::recursive_mutex> guard(document_->lock);
    return CXMLNodeList(document_, Hold(document_, FirstChild(element_.get())));
}

void CXMLNodeList::Next(CXMLNode& out) {
    if (document_ == nullptr) {
        out = CXMLNode();
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(document_->lock);
    while (next_ != nullptr && TypeOf(next_.get()) != NODE_ELEMENT) next_ = Hold(document_, NextSibling(next_.get()));
    if (next_ == nullptr) {
        out = CXMLNode();
        return;
    }
    out = CXMLNode(document_, next_);
    next_ = Hold(document_, NextSibling(next_.get()));
}

// COM for this thread, single-threaded apartment; a thread already in another apartment
// keeps it, and only a start that succeeded is balanced by the destructor.
CXMLDoc::CXMLDoc() : comStarted_(SUCCEEDED(CoInitialize(nullptr))) {}

CXMLDoc::~CXMLDoc() {
    document_.reset();
    if (comStarted_) CoUninitialize();
}

std::unique_ptr<CXMLNode> CXMLDoc::Load(WStringView path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    ReadGb2312AsCodePage936(bytes);
    if (!EntitiesWithinBounds(bytes)) return nullptr;

    auto document = std::make_shared<XmlDocument>();
    document->doc = NewXmlParser();
    if (document->doc == nullptr) return nullptr;

    // The bytes are handed over, not a path, so the parser reads the encoding from the
    // byte-order mark or the declaration, and has no address to resolve anything against.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) return nullptr;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return nullptr;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT result = document->doc->load(source, &loaded);
    VariantClear(&source);
    if (result != S_OK || loaded != VARIANT_TRUE) return nullptr;

    Held<IXMLDOMElement> root;
    if (document->doc->get_documentElement(root.out()) != S_OK || root.get() == nullptr) return nullptr;

    document_ = document;
    return std::unique_ptr<CXMLNode>(new CXMLNode(document, Hold(document, root.release())));
}

}  // namespace halvex
