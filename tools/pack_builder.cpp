#include "tools/pack_builder.h"

#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/crc_ex.h"
#include "engine/dv_zip.h"
#include "engine/signed_manifest.h"
#include "platform/sha256.h"
#include "tools/pack_folder.h"
#include "tools/pack_manifest.h"

namespace halvex {
namespace fs = std::filesystem;
namespace {

struct ZipDeleter {
    void operator()(CCDVZip* zip) const { ReleaseZipObject(zip); }
};

WString WideOf(const fs::path& path) { return Utf8ToUtf16(path.string()); }

// Packs `source` into "packageDir/relativeDir/NAME.acm" and describes it as a task.
bool PackOne(CCDVZip& zip, const CRC_Ex& crc, const fs::path& source, const fs::path& packageDir,
             const fs::path& relativePath, const WString& action, ManifestTask& task, std::string& error) {
    fs::path archive = packageDir / relativePath;
    archive += ".acm";
    std::error_code ec;
    fs::create_directories(archive.parent_path(), ec);
    if (ec || !zip.Zip(WideOf(archive), WideOf(source))) {
        error = "the archive \"" + archive.string() + "\" cannot be written";
        return false;
    }
    std::uintmax_t length = fs::file_size(source, ec);
    std::uintmax_t zipSize = ec ? 0 : fs::file_size(archive, ec);
    if (ec) {
        error = "the size of \"" + source.string() + "\" or its archive cannot be read";
        return false;
    }
    WString relative;
    for (const auto& part : relativePath) {
        if (!relative.empty()) relative += u"\\";
        relative += Utf8ToUtf16(part.string());
    }
    task = ManifestTask{relative, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(zipSize),
                        crc.FileCrc(WideOf(source)), action, {}};
    return true;
}

// The SHA-256 of the file as the manifest writes it; false when it cannot be read.
bool FileSha256(const fs::path& path, WString& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    Sha256 hash;
    std::vector<char> block(65536);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        hash.Update(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    Sha256Digest digest{};
    if (in.bad() || !hash.Final(digest)) {
        error = "the file \"" + path.string() + "\" cannot be read for its sha256";
        return false;
    }
    text = Utf8ToUtf16(Sha256Text(digest));
    return true;
}

}  // namespace

bool BuildPackage(const fs::path& out, const std::string& key, const std::vector<PackFile>& files,
                  const PackSigning& signing, std::string& error) {
    const MinisignSecretKey* signKey = signing.minisign;
    PackageFolder folder;
    if (!folder.Create(out, key, error)) return false;
    std::unique_ptr<CCDVZip, ZipDeleter> zip(CreateZipObject());
    if (!zip) {
        error = "no archive object can be made";
        return false;
    }
    CRC_Ex crc;
    std::vector<ManifestTask> tasks;
    ManifestTask task;

    for (const auto& file : files) {
        // The signature is a task of its own, installed beside the file before it runs.
        if (file.sign && signKey) {
            fs::path relative = file.relativePath;
            relative += ".minisig";
            fs::path signature = folder.path() / relative;
            std::error_code ec;
            fs::create_directories(signature.parent_path(), ec);
            if (!WriteMinisignSignature(*signKey, file.sourcePath, signature, error)) return false;
            if (!PackOne(*zip, crc, signature, folder.path(), relative,
                         ManifestAction(false, false, file.system32Flag, u""), task, error) ||
                (signing.Signs() && !FileSha256(signature, task.sha256, error)))
                return false;
            tasks.push_back(task);
            fs::remove(signature, ec);
        }
        if (!PackOne(*zip, crc, file.sourcePath, folder.path(), file.relativePath,
                     ManifestAction(file.registerFlag, file.runFlag, file.system32Flag, file.parameters), task, error) ||
            (signing.Signs() && !FileSha256(file.sourcePath, task.sha256, error)))
            return false;
        tasks.push_back(task);
    }

    std::string manifest;
    std::vector<WString> header;
    if (signing.Signs())
        header = {u"plugin=" + Utf8ToUtf16(key), u"serial=" + Utf8ToUtf16(std::to_string(signing.serial)),
                  u"expires=" + Utf8ToUtf16(signing.expires)};
    if (!RenderManifest(tasks, manifest, error, header)) return false;
    std::ofstream ini(folder.path() / "Update.ini", std::ios::binary | std::ios::trunc);
    ini.write(manifest.data(), static_cast<std::streamsize>(manifest.size()));
    ini.close();
    if (!ini) {
        error = "the manifest \"Update.ini\" cannot be written";
        return false;
    }
    if (signing.Signs() && !SignDataFile(signing, folder.path() / "Update.ini", error)) return false;
    return folder.Commit(error);
}

}  // namespace halvex
