#include "engine/dv_zip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/shell_file_operation.h"

namespace halvex {
namespace {

constexpr std::size_t kBlockSize = 65536;

// Entries made on Unix carry the file's mode in the high half of the external
// attributes; only the read, write and execute bits are taken over.
constexpr unsigned kMadeByUnix = 3;
constexpr mode_t kKeptModeBits = 0755;

// The part of a path after its last "\" (the whole path if there is none).
WStringView AfterLastBackslash(WStringView path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == WStringView::npos ? path : path.substr(slash + 1);
}

// Writes the current entry of `archive` to `outputPath` in blocks; false on any error,
// a CRC mismatch included.
bool ExtractCurrent(unzFile archive, const std::string& outputPath) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    std::FILE* out = std::fopen(outputPath.c_str(), "wb");
    bool ok = out != nullptr;
    std::vector<char> block(kBlockSize);
    while (ok) {
        const int got = unzReadCurrentFile(archive, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) ok = false;
        if (got <= 0) break;
        ok = std::fwrite(block.data(), 1, static_cast<std::size_t>(got), out) == static_cast<std::size_t>(got);
    }
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
    return ok;
}

// Reads the file through in blocks. A read error or an unknown size fails; a read that
// returns nothing before the end stops the check without failing it.
bool ReadBack(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::error_code ec;
    uint64_t remaining = std::filesystem::file_size(path, ec);
    bool ok = !ec;
    std::vector<char> block(kBlockSize);
    while (ok && remaining > 0) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (std::ferror(file)) ok = false;
        if (got == 0) break;
        remaining -= got < remaining ? got : remaining;
    }
    std::fclose(file);
    return ok;
}

// Extract: every step runs even after an earlier one failed; each failure only clears
// the flag.
bool Extract(unzFile archive, WStringView outputPath) {
    bool flag = true;
    const std::string output = ToPosixPath(outputPath);
    // 1. The entry name wanted.
    std::string wanted;
    if (!Utf16ToCp936(AfterLastBackslash(outputPath), wanted)) flag = false;
    // 2. Find it, ignoring case.
    const bool found = flag && unzLocateFile(archive, wanted.c_str(), 2) == UNZ_OK;
    if (!found) flag = false;
    // 3. The stored name must be the wanted one exactly.
    unz_file_info64 info{};
    if (found) {
        char stored[1024] = {};
        if (unzGetCurrentFileInfo64(archive, &info, stored, sizeof stored, nullptr, 0, nullptr, 0) != UNZ_OK ||
            wanted != stored)
            flag = false;
    }
    // 4. Remove an old output file.
    DeleteFileW(outputPath);
    // 5. Extract the entry found, with its Unix mode when it has one (so a setup
    // program stays executable).
    if (!found || !ExtractCurrent(archive, output)) flag = false;
    else if ((info.version >> 8) == kMadeByUnix && (info.external_fa >> 16) != 0)
        chmod(output.c_str(), static_cast<mode_t>((info.external_fa >> 16) & kKeptModeBits));
    // 6. The output must exist and be readable.
    if (std::FILE* check = std::fopen(output.c_str(), "rb")) std::fclose(check);
    else flag = false;
    // 7. Read it back.
    if (!ReadBack(output)) flag = false;
    return flag;
}

// The DOS date of an entry from the file's modification time, and its Unix mode.
zip_fileinfo EntryInfo(const std::filesystem::path& source) {
    zip_fileinfo info{};
    struct stat status {};
    if (stat(source.c_str(), &status) == 0)
        info.external_fa = static_cast<uLong>(S_IFREG | (status.st_mode & kKeptModeBits)) << 16;
    std::tm local{};
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(source, ec);
    const std::time_t mtime = ec ? std::time(nullptr)
                                 : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    if (localtime_r(&mtime, &local) != nullptr) {
        info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
    }
    return info;
}

}  // namespace

bool CDVZipImp::Unzip(WStringView archivePath, WStringView outputPath) {
    // 1. Open.
    unzFile archive = unzOpen64(ToPosixPath(archivePath).c_str());
    if (archive == nullptr) return false;
    // 2. Exactly one entry.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK || global.number_entry != 1) {
        unzClose(archive);
        return false;
    }
    // 3. Extract, close.
    const bool extracted = Extract(archive, outputPath);
    unzClose(archive);
    return extracted;
}

bool CDVZipImp::Zip(WStringView archivePath, WStringView sourcePath) {
    WStringView name = sourcePath.substr(sourcePath.find_last_of(u"\\/") + 1);
    std::string entryName;
    if (name.empty() || !Utf16ToCp936(name, entryName)) return false;

    const std::filesystem::path sourceFile = ToPosixPath(sourcePath);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(sourceFile, ec);
    if (ec || !std::filesystem::is_regular_file(sourceFile, ec)) return false;
    std::FILE* source = std::fopen(sourceFile.c_str(), "rb");
    if (source == nullptr) return false;
    const std::string archiveFile = ToPosixPath(archivePath);
    zipFile archive = zipOpen64(archiveFile.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) {
        std::fclose(source);
        return false;
    }
    const zip_fileinfo entry = EntryInfo(sourceFile);
    const int zip64 = size >= 0xFFFFFFFFull ? 1 : 0;
    bool ok = zipOpenNewFileInZip4_64(archive, entryName.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix << 8, 0, zip64) == ZIP_OK;
    std::vector<char> block(kBlockSize);
    while (ok) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), source);
        if (std::ferror(source)) ok = false;
        if (got == 0) break;
        ok = ok && zipWriteInFileInZip(archive, block.data(), static_cast<unsigned>(got)) == ZIP_OK;
    }
    std::fclose(source);
    if (zipCloseFileInZip(archive) != ZIP_OK) ok = false;
    if (zipClose(archive, nullptr) != ZIP_OK) ok = false;
    if (!ok) DeleteFileW(archivePath);
    return ok;
}

CCDVZip* CreateZipObject() { return new (std::nothrow) CDVZipImp(); }

void ReleaseZipObject(CCDVZip* zip) { delete zip; }

}  // namespace halvex
