// halvex-pack: turns a folder of plug-in files into the plug-in's package folder for a
// plug-in server or an offline package folder, and its entry in the catalogue.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack_builder.h"
#include "tools/pack_catalogue.h"
#include "tools/pack_minisign.h"
#include "tools/pack_options.h"
#include "tools/pack_signing.h"
#include "engine/signed_manifest.h"
#include "tools/pack_source.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "halvex-pack: %s\n", message.c_str());
    return 1;
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const std::filesystem::path& outer, const std::filesystem::path& inner) {
    std::error_code ec;
    auto a = std::filesystem::weakly_canonical(outer, ec);
    auto b = std::filesystem::weakly_canonical(inner, ec);
    auto rel = b.lexically_relative(a);
    return !rel.empty() && *rel.begin() != "..";
}

constexpr std::int64_t kDefaultValidity = 90 * 86400;

// The serial given, else the packing time as the digits YYYYMMDDHHMMSS, which grow with
// every later packing.
std::uint64_t SerialOrDefault(const std::string& given, std::int64_t now) {
    if (!given.empty()) return *halvex::ParseSerial(given);
    std::string digits;
    for (char c : halvex::FormatUtcTime(now))
        if (c >= '0' && c <= '9') digits.push_back(c);
    return *halvex::ParseSerial(digits);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace halvex;
    PackOptions options;
    std::string error;
    if (!ParsePackOptions(argc, argv, options, error)) return Fail(error);
    if (options.help) {
        std::fputs(PackUsage(), stdout);
        return 0;
    }

    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // Every check comes before anything is written.
    if (!CheckPackName(options.key, error)) return Fail("--key: " + error);
    if (options.source.find('\\') != std::string::npos || options.out.find('\\') != std::string::npos)
        return Fail("the source and output folders must not hold \"\\\"");
    std::vector<PackFile> files;
    if (!CollectPackFiles(options, files, error)) return Fail(error);
    if (IsWithin(options.source, options.out))
        return Fail("the output folder \"" + options.out + "\" lies inside the source folder");
    MinisignSecretKey key;
    if (!options.signKey.empty() && !LoadMinisignSecretKey(options.signKey, key, error)) return Fail(error);
    CmsSigningKey cms;
    if (!options.signCert.empty() && !cms.Load(options.signCert, options.signCertKey, error)) return Fail(error);
    PackSigning signing;
    signing.minisign = options.signKey.empty() ? nullptr : &key;
    signing.cms = options.signCert.empty() ? nullptr : &cms;
    signing.serial = SerialOrDefault(options.serial, now);
    signing.expires = options.expires.empty() ? FormatUtcTime(now + kDefaultValidity) : options.expires;
    if (signing.Signs() && *ParseUtcTime(signing.expires) <= now)
        return Fail("--expires " + signing.expires + " has passed already");
    for (const auto& file : files)
        if ((file.runFlag || file.registerFlag) && !file.sign) {
            std::filesystem::path signature = file.relativePath;
            signature += ".minisig";
            bool present = false;
            for (const auto& other : files) present = present || other.relativePath == signature;
            if (!present)
                std::fprintf(stderr, "halvex-pack: warning: \"%s\" is run or registered but not signed; "
                             "the installer will not start it (use --sign-key)\n",
                             file.relativePath.generic_string().c_str());
        }
    std::string catalogue;
    if (!RenderCatalogue(options.catalogue, CatalogueEntryOf(options), catalogue, error)) return Fail(error);

    if (!BuildPackage(options.out, options.key, files, signing, error)) return Fail(error);
    if (options.catalogue.empty()) {
        std::fwrite(catalogue.data(), 1, catalogue.size(), stdout);
    } else if (!WriteCatalogue(options.catalogue, catalogue, error) ||
               (signing.Signs() && !SignDataFile(signing, options.catalogue, error))) {
        return Fail(error + " (the package folder \"" + (std::filesystem::path(options.out) / options.key).string() +
                    "\" is complete)");
    }
    return 0;
}
