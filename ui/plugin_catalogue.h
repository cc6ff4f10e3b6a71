// The plug-in catalogue "action.xml": the plug-ins the installer offers, one entry per
// plug-in and language. Loading it makes one plug-in row per offered plug-in and sorts
// the rows into the main window's two lists: mustRows (compulsory installs and updates)
// and selectRows (optional ones).
//
// Format: root element "language"; its first child named after the language code; that
// element's first child "activexs"; every element child of "activexs" is one entry, and
// the entry's first children "abbreviations", "version", "name", "description",
// "install", "update" and "type" hold its fields. Names compare exactly.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "config/launch_params.h"
#include "config/xml_doc.h"
#include "platform/gui/window.h"
#include "platform/text.h"
#include "ui/activex_dlg.h"

namespace halvex {

inline constexpr char16_t kCatalogueFileName[] = u"action.xml";

// One plug-in as the catalogue and the registry describe it.
struct ActivexInfo {
    WString abbreviation;  // the plug-in key
    WString name;
    WString description;
    WString version;
    int32_t install = -1;  // not installed: 1 compulsory, 2 optional, 0 not offered at all
    int32_t update = -1;   // installed: 1 compulsory list, 2 optional list, 0 not listed
    int32_t type = -1;     // 2 listed first among the compulsory ones; 1 needs administrator rights
    bool installed = false;
};

// The fields of one entry element; a missing element gives an empty text or -1.
ActivexInfo ReadActivexInfo(const CXMLNode& entry);

// The feature keyword of a plug-in key (a web client hides the plug-in by naming it in
// the exclude list); empty for keys without one. Keys compare case-sensitively.
WStringView FeatureKeyword(WStringView abbreviation);

// Whether `excludeList` hides the plug-in: its key has a keyword that occurs anywhere
// in the list.
bool IsExcluded(WStringView abbreviation, WStringView excludeList);

// Which of the main window's lists a listed plug-in's row goes to.
enum class RowPlace { CompulsoryFirst, Compulsory, Optional, Neither };

struct CatalogueEntry {
    ActivexInfo info;  // `installed` from the registry
    RowPlace place = RowPlace::Neither;
};

// The plug-ins the catalogue at `path` lists for `language` and `excludeList`, in its
// order, with their place; nothing when the catalogue cannot be read. Sets hasSetupKey
// and setupPath from the registry.
std::optional<std::vector<CatalogueEntry>> ReadCatalogue(WStringView path, WStringView language,
                                                         WStringView excludeList, bool& hasSetupKey,
                                                         WString& setupPath);

// A row's state from its entry, as the window's rows take it: the language, the entry and,
// when the install root is known (`setupPath` given), the paths and the manifest.
void PrepareRowState(CActivexRowState& row, const ActivexInfo& info, WStringView language,
                     const LaunchParams& launch, const WString* setupPath);

// Puts `row` into its list: the front of mustRows, the end of one, or none (dropped).
template <class Row>
void PlaceRow(std::unique_ptr<Row> row, RowPlace place, std::vector<std::unique_ptr<Row>>& mustRows,
              std::vector<std::unique_ptr<Row>>& selectRows) {
    switch (place) {
        case RowPlace::CompulsoryFirst: mustRows.insert(mustRows.begin(), std::move(row)); break;
        case RowPlace::Compulsory: mustRows.push_back(std::move(row)); break;
        case RowPlace::Optional: selectRows.push_back(std::move(row)); break;
        case RowPlace::Neither: break;
    }
}

using RowList = std::vector<std::unique_ptr<CActivexDlg>>;

// Reads the catalogue at `path` for `language` on behalf of the main window `owner`:
// sets hasSetupKey and setupPath from the registry, makes a hidden row window under the
// owner for each listed plug-in and appends it to mustRows or selectRows (type 2 rows go
// to the front of mustRows). A catalogue that cannot be read gives
// ShowError("errormsg1") and no row; so does one without a trusted signature
// ("action.xml.minisig", on Windows "action.xml.p7s") where signed data is required
// (platform/signed_data.h).
void LoadCatalogue(WStringView path, WStringView language, CWnd* owner, const LaunchParams& launch,
                   bool& hasSetupKey, WString& setupPath, RowList& mustRows, RowList& selectRows);

}  // namespace halvex
