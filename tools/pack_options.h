// The command line of halvex-pack: what to pack, how each file is installed, how it is
// signed and how the plug-in is listed in the catalogue.
#pragma once

#include <string>
#include <vector>

namespace halvex {

// The texts of the catalogue entry in one language.
struct PackEntryTexts {
    std::string language;      // section of the catalogue, e.g. "zh_CN"
    std::string name;          // empty: the plug-in key
    std::string description;
};

struct PackRunFile {
    std::string file;          // relative to the source folder, "/" or "\" separated
    std::string parameters;    // the text after "@filename@" in the action
};

struct PackOptions {
    bool help = false;
    std::string key;           // the plug-in key: package folder OUT/KEY
    std::string source;        // the plug-in's source folder
    std::string out;           // the folder that receives OUT/KEY
    std::vector<std::string> registerFiles;
    std::vector<PackRunFile> runFiles;
    std::vector<std::string> system32Files;
    std::string signKey;       // minisign secret key file; empty: nothing is signed
    std::string signCert;      // certificate (PEM) of the Windows form's CMS signatures
    std::string signCertKey;   // its private key (PEM); given with signCert or not at all
    std::string serial;        // the signed manifest's serial; empty: the packing time
    std::string expires;       // its expiry, "YYYY-MM-DDTHH:MM:SSZ"; empty: 90 days on
    std::string catalogue;     // catalogue file to add the entry to; empty: print it
    std::string version = "1.0.0";
    std::string install = "2";
    std::string update = "2";
    std::string type = "0";
    std::vector<PackEntryTexts> texts;  // in the order the languages first appear
};

// Reads argv[1..argc-1]. False with `error` set when an option is unknown, lacks its
// value, or a required option is missing (unless --help is given).
bool ParsePackOptions(int argc, const char* const* argv, PackOptions& options, std::string& error);

// The text of --help.
const char* PackUsage();

}  // namespace halvex
