// The plug-in's entry in the catalogue "action.xml": root "language", one section per
// language code, each with "activexs" and one element per plug-in holding
// "abbreviations", "version", "name", "description", "install", "update" and "type".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack_options.h"

namespace halvex {

struct CatalogueEntry {
    std::string abbreviation;
    std::string version;
    std::string install;
    std::string update;
    std::string type;
    std::vector<PackEntryTexts> texts;  // one per language; an empty name means the key
};

CatalogueEntry CatalogueEntryOf(const PackOptions& options);

// The catalogue text with `entry` in each of its languages: `path` read when it exists
// (an entry with the same key replaced in place, a new one appended to "activexs",
// missing sections made), a new document otherwise; an empty path also gives a new
// document. False with `error` set when the file is not a well-formed catalogue, a
// language code is not an XML name, or a text is not valid UTF-8.
bool RenderCatalogue(const std::filesystem::path& path, const CatalogueEntry& entry, std::string& xml,
                     std::string& error);

// Writes `xml` to `path` through a temporary file beside it and a rename.
bool WriteCatalogue(const std::filesystem::path& path, const std::string& xml, std::string& error);

}  // namespace halvex
