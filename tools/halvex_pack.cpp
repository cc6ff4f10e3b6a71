// halvex-pack: turns a folder of plug-in files into the plug-in's package folder for a
// plug-in server or an offline package folder, and its entry in the catalogue.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack_builder.h"
#include "tools/pack_catalogue.h"
#include "tools/pack_minisign.h"
#include "tools/pack_options.h"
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

    if (!BuildPackage(options.out, options.key, files, options.signKey.empty() ? nullptr : &key, error))
        return Fail(error);
    if (options.catalogue.empty()) {
        std::fwrite(catalogue.data(), 1, catalogue.size(), stdout);
    } else if (!WriteCatalogue(options.catalogue, catalogue, error)) {
        return Fail(error + " (the package folder \"" + (std::filesystem::path(options.out) / options.key).string() +
                    "\" is complete)");
    }
    return 0;
}
