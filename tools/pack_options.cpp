/*
 * Parses the command line of the packing tool into PackOptions and holds its help text.
 * ParsePackOptions walks the arguments in pairs of option and value, checks the form of some
 * values on the spot, and tests which options are missing or belong together after the last pair.
 * Values are mostly kept as the text that was typed. TextsOf collects names and descriptions into
 * one record per language.
 */
#include "tools/pack_options.h"

#include <cstring>
#include <string_view>

#include "engine/signed_manifest.h"

namespace halvex {
namespace {

// The texts record of `language`, made on first use so the languages keep their order.
PackEntryTexts& TextsOf(PackOptions& options, std::string_view language) {
    // A linear search is enough for a handful of languages. The reference returned points into the
    // vector, so it is valid only until another language is added.
    for (auto& texts : options.texts)
        if (texts.language == language) return texts;
    options.texts.push_back(PackEntryTexts{std::string(language), {}, {}});
    return options.texts.back();
}

// "LANG=TEXT", split at the first "=".
bool SplitLanguageText(std::string_view value, std::string& language, std::string& text) {
    // "en=a=b" gives "en" and "a=b", and "en=" gives an empty text. "en" and "=a" are refused, and
    // the two outputs then stay unchanged.
    std::size_t eq = value.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    language = std::string(value.substr(0, eq));
    text = std::string(value.substr(eq + 1));
    return true;
}

// Accepts an optional minus and one to nine digits, so the number fits into 32 bits. "-5" and
// "007" pass; "-", "+5" and "1.0" do not.
bool IsInteger(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    // Tested after the minus is gone, so a lone "-" counts as empty and the sign does not use up
    // one of the nine digits.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The text repeats defaults that are set in code, such as zh_CN at the end of ParsePackOptions, so
// the two have to be changed together. It is a string literal, which the caller must not free.
const char* PackUsage() {
    return "Usage: halvex-pack --key KEY --source DIR --out DIR [options]\n"
           "\n"
           "Packs every file below DIR into the package folder OUT/KEY of a plug-in server or\n"
           "an offline package folder: one FILE.acm archive per file, in the file's own relative\n"
           "folder, and the manifest \"Update.ini\". The folder appears whole or not at all; an\n"
           "older OUT/KEY is replaced.\n"
           "\n"
           "Files (FILE is relative to the source folder):\n"
           "  --register FILE        register FILE as a COM server (regsvr32 /s) after copying\n"
           "  --run FILE=PARAMS      run FILE after copying with PARAMS (may be empty);\n"
           "                         \" true\" shows and \" false\" hides its window; it must\n"
           "                         end with exit code 0, 3010 or 1641 (reboot needed)\n"
           "  --system32 FILE        install FILE into the Windows system folder\n"
           "  --sign-key KEYFILE     sign every file that is run or registered with this\n"
           "                         unencrypted minisign secret key (minisign -G -W); the\n"
           "                         signature FILE.minisig is installed beside the file.\n"
           "                         Its trusted comment carries file:NAME, and the installer\n"
           "                         accepts it only for a file of that NAME (letter case\n"
           "                         aside): a signed file renamed, or signed by minisign\n"
           "                         with a comment (-t) without file:NAME, is refused.\n"
           "                         It also signs the manifest (Update.ini.minisig) and the\n"
           "                         catalogue given with --catalogue (FILE.minisig)\n"
           "  --sign-cert CERT --sign-cert-key KEY\n"
           "                         for the Windows form: sign the manifest and the catalogue\n"
           "                         with the publisher's code-signing certificate and its\n"
           "                         unencrypted private key (PEM files) as a detached CMS\n"
           "                         signature (Update.ini.p7s, FILE.p7s); the certificate's\n"
           "                         thumbprint belongs in the clients' trusted-publishers.txt\n"
           "  --serial N             the signed manifest's serial (default: the packing time as\n"
           "                         YYYYMMDDHHMMSS); a client never goes back to a lower one\n"
           "  --expires TIME         when the signed manifest stops being accepted, in UTC as\n"
           "                         YYYY-MM-DDTHH:MM:SSZ (default: 90 days after packing);\n"
           "                         pack and publish again before then\n"
           "  A signed manifest names its plug-in and carries the SHA-256 of every file. Clients\n"
           "  require it once the file \"require-signed-manifests\" lies in their trusted-keys\n"
           "  folder (Windows: the machine policy RequireSignedManifests, see the README);\n"
           "  other clients pass the added lines over.\n"
           "\n"
           "Catalogue entry (\"action.xml\"):\n"
           "  --catalogue FILE       add the entry to FILE (made when missing; an entry with the\n"
           "                         same key is replaced); without it the entry is printed\n"
           "  --name LANG=TEXT       display name in language LANG (default: the key)\n"
           "  --description LANG=TEXT  tooltip text in language LANG\n"
           "  --version TEXT         catalogue version (default 1.0.0)\n"
           "  --install N            1 compulsory, 2 optional, 0 not offered (default 2)\n"
           "  --update N             1 compulsory, 2 optional, 0 not listed (default 2)\n"
           "  --type N               2 listed first, 1 needs administrator rights (default 0)\n"
           "  The entry is written for every LANG named (zh_CN when none is).\n"
           "\n"
           "  --help                 show this text\n";
}

// Fills `options` as it goes, so after a failure they hold whatever came before the bad argument.
// A single-valued option given twice keeps the last value, while --register, --run and --system32
// collect theirs in order. True is also returned for --help, with required options possibly empty,
// so the caller has to look at options.help first.
bool ParsePackOptions(int argc, const char* const* argv, PackOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // Tested before a value is asked for, because help is the one option without one. The
        // arguments after it are not read.
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        if (i + 1 >= argc) {
            error = "option " + std::string(option) + " needs a value";
            return false;
        }
        // Moves on to the value, and the loop's own step then reaches the next option. The value
        // is taken whatever it looks like: "--key --out" sets the key to "--out".
        std::string value = argv[++i];
        std::string language, text;
        if (option == "--key") {
            options.key = value;
        } else if (option == "--source") {
            options.source = value;
        } else if (option == "--out") {
            options.out = value;
        } else if (option == "--register") {
            options.registerFiles.push_back(value);
        } else if (option == "--run") {
            // Split at the first "=", so parameters may hold more of them: "a.exe=/x=1" runs
            // "a.exe" with "/x=1", and "a.exe=" runs it with none. A file name that holds "="
            // itself cannot be given this way.
            std::size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--run needs FILE=PARAMS (PARAMS may be empty): " + value;
                return false;
            }
            options.runFiles.push_back(PackRunFile{value.substr(0, eq), value.substr(eq + 1)});
        } else if (option == "--system32") {
            options.system32Files.push_back(value);
        } else if (option == "--sign-key") {
            options.signKey = value;
        } else if (option == "--sign-cert") {
            options.signCert = value;
        } else if (option == "--sign-cert-key") {
            options.signCertKey = value;
        } else if (option == "--serial") {
            // The parser is used only as a check here. The text is what gets stored, and an option
            // left out leaves the field as PackOptions sets it.
            if (!ParseSerial(value)) {
                error = "--serial needs a whole number from 1 to 18446744073709551615: " + value;
                return false;
            }
            options.serial = value;
        } else if (option == "--expires") {
            // Checked now so that a mistyped time stops the tool at its command line; the text is
            // stored as typed.
            if (!ParseUtcTime(value)) {
                error = "--expires needs a UTC time as YYYY-MM-DDTHH:MM:SSZ: " + value;
                return false;
            }
            options.expires = value;
        } else if (option == "--catalogue") {
            options.catalogue = value;
        } else if (option == "--name" || option == "--description") {
            if (!SplitLanguageText(value, language, text)) {
                error = std::string(option) + " needs LANG=TEXT: " + value;
                return false;
            }
            // Both options fill the same record: "--name en=A" and "--description en=B" give one
            // "en" entry in either order. A second --name for a language replaces the first.
            PackEntryTexts& texts = TextsOf(options, language);
            (option == "--name" ? texts.name : texts.description) = text;
        } else if (option == "--version") {
            options.version = value;
        } else if (option == "--install" || option == "--update" || option == "--type") {
            // The three share one check, and the conditional below picks the field. The values
            // stay text, since the catalogue entry also holds them as strings.
            if (!IsInteger(value)) {
                error = std::string(option) + " needs a whole number: " + value;
                return false;
            }
            (option == "--install" ? options.install : option == "--update" ? options.update : options.type) = value;
        } else {
            error = "unknown option " + std::string(option) + " (see --help)";
            return false;
        }
    }
    // Tested after the loop because the options may come in any order. An empty value, as in --key
    // "", counts as missing.
    if (options.key.empty() || options.source.empty() || options.out.empty()) {
        error = "--key, --source and --out are required (see --help)";
        return false;
    }
    // True when exactly one of the two is given; both or neither pass.
    if (options.signCert.empty() != options.signCertKey.empty()) {
        error = "--sign-cert and --sign-cert-key go together (see --help)";
        return false;
    }
    // Neither --name nor --description was used. One record gives the catalogue entry a section to
    // go into, and its empty name makes the entry show the key.
    if (options.texts.empty()) options.texts.push_back(PackEntryTexts{"zh_CN", {}, {}});
    return true;
}

}  // namespace halvex
