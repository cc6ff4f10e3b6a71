#include "ui/plugin_catalogue.h"

#include <optional>

#include "config/registry_records.h"
#include "config/show_error.h"
#include "platform/run_log.h"
#include "platform/signed_data.h"

namespace halvex {
namespace {

struct Keyword {
    WStringView abbreviation;
    WStringView keyword;
};

constexpr Keyword kFeatureKeywords[] = {
    {u"conf", u"videoconf"},        {u"RootCert", u"halvexRootCA"}, {u"identifydog", u"identificationDog"},
    {u"office", u"officeOcx"},      {u"erweima", u"erweima"},       {u"wizard", u"wizard"},
    {u"quillo", u"quillo"},
};

// The text of the entry's first child element `name`; nothing when there is none.
std::optional<WString> ChildText(const CXMLNode& entry, WStringView name) {
    std::unique_ptr<CXMLNode> child = entry.FindChild(name);
    if (!child || child->IsEmpty()) return std::nullopt;
    return child->GetText();
}

WString ChildString(const CXMLNode& entry, WStringView name) { return ChildText(entry, name).value_or(WString()); }

int32_t ChildNumber(const CXMLNode& entry, WStringView name) {
    const std::optional<WString> text = ChildText(entry, name);
    return text ? TextToInt(WStringView(*text)) : TextToInt(std::nullopt);
}

}  // namespace

ActivexInfo ReadActivexInfo(const CXMLNode& entry) {
    ActivexInfo info;
    info.abbreviation = ChildString(entry, u"abbreviations");
    info.version = ChildString(entry, u"version");
    info.name = ChildString(entry, u"name");
    info.description = ChildString(entry, u"description");
    info.install = ChildNumber(entry, u"install");
    info.update = ChildNumber(entry, u"update");
    info.type = ChildNumber(entry, u"type");
    return info;
}

WStringView FeatureKeyword(WStringView abbreviation) {
    for (const Keyword& k : kFeatureKeywords)
        if (k.abbreviation == abbreviation) return k.keyword;
    return {};
}

bool IsExcluded(WStringView abbreviation, WStringView excludeList) {
    const WStringView keyword = FeatureKeyword(abbreviation);
    return !keyword.empty() && Contains(excludeList, keyword);
}

std::optional<std::vector<CatalogueEntry>> ReadCatalogue(WStringView path, WStringView language,
                                                         WStringView excludeList, bool& hasSetupKey,
                                                         WString& setupPath) {
    // The install root, when the plug-in registry key is there.
    hasSetupKey = false;
    if (CRegistry* registry = CRegistry::Instance()) {
        hasSetupKey = registry->IsOpen();
        if (hasSetupKey) registry->ReadSetupPath(setupPath);
    }

    // Where signed data is required, a catalogue without a trusted signature beside it is
    // one that cannot be read.
    if (SignedDataRequired()) {
        const TrustResult trust = VerifySignedFile(path);
        if (trust != TrustResult::Trusted) {
            Log(u"the catalogue(%s) is refused: %s", path, SignatureRefusal(trust));
            return std::nullopt;
        }
    }

    CXMLDoc doc;
    std::unique_ptr<CXMLNode> root = doc.Load(path);
    std::unique_ptr<CXMLNode> section;
    std::unique_ptr<CXMLNode> activexs;
    if (root && root->GetName() == u"language") section = root->FindChild(language);
    if (section && !section->IsEmpty()) activexs = section->FindChild(u"activexs");
    if (!activexs || activexs->IsEmpty()) return std::nullopt;

    std::vector<CatalogueEntry> listed;
    CXMLNodeList entries = activexs->GetChildList();
    CXMLNode entry;
    for (entries.Next(entry); !entry.IsEmpty(); entries.Next(entry)) {
        CatalogueEntry item{ReadActivexInfo(entry)};
        ActivexInfo& info = item.info;
        if (IsExcluded(info.abbreviation, excludeList)) continue;
        if (info.install == 0) continue;
        info.installed = hasSetupKey && CRegistry::Instance()->HasPlugin(info.abbreviation);
        const int32_t deciding = info.installed ? info.update : info.install;
        if (info.type == 2) item.place = RowPlace::CompulsoryFirst;
        else if (deciding == 1) item.place = RowPlace::Compulsory;
        else if (deciding == 2) item.place = RowPlace::Optional;
        listed.push_back(std::move(item));
    }
    return listed;
}

void PrepareRowState(CActivexRowState& row, const ActivexInfo& info, WStringView language,
                     const LaunchParams& launch, const WString* setupPath) {
    row.SetLanguage(language);
    row.SetInfo(launch.offline, info.abbreviation, info.name, info.description, info.version, info.install,
                info.update, info.type, info.installed);
    // Without an install root the paths follow once one is chosen.
    if (setupPath != nullptr) row.SetPaths(launch.downloadBase, launch.workDir, *setupPath, launch.imSetupArgs);
}

void LoadCatalogue(WStringView path, WStringView language, CWnd* owner, const LaunchParams& launch,
                   bool& hasSetupKey, WString& setupPath, RowList& mustRows, RowList& selectRows) {
    const std::optional<std::vector<CatalogueEntry>> listed =
        ReadCatalogue(path, language, launch.excludeList, hasSetupKey, setupPath);
    if (!listed) {
        ShowError(u"errormsg1");
        return;
    }
    for (const CatalogueEntry& item : *listed) {
        auto row = std::make_unique<CActivexDlg>();
        PrepareRowState(*row, item.info, language, launch, hasSetupKey ? &setupPath : nullptr);
        row->SetBkColor(RGB(255, 255, 255));
        row->Create(kActivexDlgTemplate, owner);
        // A row in neither list is dropped here: it would take no part in display
        // or runs.
        PlaceRow(std::move(row), item.place, mustRows, selectRows);
    }
}

}  // namespace halvex
