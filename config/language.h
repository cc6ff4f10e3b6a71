// The language texts: every text shown to the user, looked up by key in the section of
// the launch language in "language.xml". One table per process, loaded once and then
// read from the user-interface thread and the install worker.
#pragma once

#include <memory>

#include "config/xml_doc.h"
#include "platform/text.h"

namespace halvex {

inline constexpr char16_t kLanguageFileName[] = u"language.xml";

class CLanguage {
public:
    virtual ~CLanguage();
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // The process-wide table: an existing one is returned and `fileName` ignored;
    // otherwise the file is loaded, and a failure leaves no table (null).
    static CLanguage* Create(WStringView fileName);
    // The process-wide table, or null when none was loaded.
    static CLanguage* Instance();
    // Deletes the process-wide table; the next Create loads a file again. Only while no
    // worker reads the table.
    static void Destroy();

    // Loads a table that is not the process-wide one: null when the file cannot be
    // loaded or its root element is not "language".
    static std::unique_ptr<CLanguage> Load(WStringView fileName);

    // Selects the first section named `languageCode` under the root; false when none.
    bool SelectSection(WStringView languageCode);

    // The whole text of the first entry named `key` in the selected section; empty when
    // no section is selected or it has no such entry.
    WString GetText(WStringView key) const;

private:
    CLanguage() = default;

    CXMLDoc m_doc;
    std::unique_ptr<CXMLNode> m_root;
    std::unique_ptr<CXMLNode> m_section;  // empty until a section is selected
};

// The language start-up of the main window: creates the table from "language.xml" in
// the current folder and selects `language`. A file that cannot be loaded gives
// ShowError("errormsg2") and no table; a missing section gives ShowError("errormsg3")
// with the table in place and nothing selected. True when both steps succeeded.
bool LoadLanguageTexts(WStringView language);

}  // namespace halvex
