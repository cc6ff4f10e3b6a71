#include "config/language.h"

#include "config/show_error.h"

namespace halvex {
namespace {

// Made on the user-interface thread before any worker starts, kept until the process ends.
CLanguage* gInstance = nullptr;

}  // namespace

CLanguage::~CLanguage() {
    m_section.reset();
    m_root.reset();
}

std::unique_ptr<CLanguage> CLanguage::Load(WStringView fileName) {
    std::unique_ptr<CLanguage> language(new CLanguage());
    language->m_root = language->m_doc.Load(fileName);
    if (language->m_root == nullptr) return nullptr;
    if (language->m_root->GetName() != u"language") return nullptr;
    return language;
}

CLanguage* CLanguage::Create(WStringView fileName) {
    if (gInstance != nullptr) return gInstance;
    gInstance = Load(fileName).release();
    return gInstance;
}

CLanguage* CLanguage::Instance() { return gInstance; }

void CLanguage::Destroy() {
    delete gInstance;
    gInstance = nullptr;
}

bool CLanguage::SelectSection(WStringView languageCode) {
    std::unique_ptr<CXMLNode> section = m_root->FindChild(languageCode);
    if (section == nullptr || section->IsEmpty()) return false;
    m_section = std::move(section);
    return true;
}

WString CLanguage::GetText(WStringView key) const {
    if (m_section == nullptr) return WString();
    std::unique_ptr<CXMLNode> entry = m_section->FindChild(key);
    if (entry == nullptr) return WString();
    return entry->GetText();
}

bool LoadLanguageTexts(WStringView language) {
    CLanguage* texts = CLanguage::Create(kLanguageFileName);
    if (texts == nullptr) {
        ShowError(u"errormsg2");
        return false;
    }
    if (!texts->SelectSection(language)) {
        ShowError(u"errormsg3");
        return false;
    }
    return true;
}

}  // namespace halvex
