// The main window's files in tests: catalogue entries written as "action.xml" and the
// language texts of "language.xml".
#pragma once

#include <string>
#include <vector>

namespace halvex::test {

// One catalogue entry.
struct CatalogueEntry {
    std::string key;
    std::string version = "2.0";
    int install = 2;
    int update = 2;
    int type = 0;
    std::string name;         // empty: "KEY name"
    std::string description;  // XML text; empty: "KEY description"
};

// Joins the fields without escaping, so a name or description holding "&" or "<" must be passed as
// XML already. An entry with just the key "office" gets the name "office name", version 2.0,
// install 2, update 2 and type 0. An empty list still gives a well-formed document with an empty
// activexs element.
inline std::string CatalogueXml(const std::vector<CatalogueEntry>& entries) {
    std::string xml = "<language><zh_CN><activexs>";
    for (const CatalogueEntry& e : entries)
        xml += "<activex><abbreviations>" + e.key + "</abbreviations><version>" + e.version + "</version><name>" +
               (e.name.empty() ? e.key + " name" : e.name) + "</name><description>" +
               (e.description.empty() ? e.key + " description" : e.description) + "</description><install>" +
               std::to_string(e.install) + "</install><update>" + std::to_string(e.update) + "</update><type>" +
               std::to_string(e.type) + "</type></activex>";
    return xml + "</activexs></zh_CN></language>";
}

// The blank at the end of msg1 separates it from text put after it. There is no "ok" and no
// "errormsg" text here, so a test that needs those must supply its own table.
inline const char kLanguageXml[] =
    "<language><zh_CN>"
    "<start>Start</start><cancel>Close</cancel><selectall>All</selectall><title>Plug-in installer</title>"
    "<musttitle>Required</musttitle><selecttitle>Optional</selecttitle>"
    "<msg1>Installing </msg1><msg9>Note</msg9><msg10>No administrator rights</msg10>"
    "<msg11>Please close:</msg11><msg12>The run stops after this plug-in</msg12>"
    "<msg13>Waiting for %s</msg13><msg14>Stopping once %s has ended</msg14>"
    "<error>Error</error><installed>Reinstall</installed><install>Install</install>"
    "</zh_CN></language>";

}  // namespace halvex::test
