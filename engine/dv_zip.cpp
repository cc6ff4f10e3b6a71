#include "engine/dv_zip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crc32.h"
#include "engine/raw_inflate.h"
#include "engine/zip_io.h"
#include "platform/file_attributes.h"
#include "platform/file_beneath.h"
#include "platform/file_open.h"
#include "platform/path.h"
#include "platform/shell_file_operation.h"

namespace halvex {
namespace {

constexpr std::size_t kBlockSize = 65536;
// Large enough that reads, the inflater and writes each run long between calls; small
// enough to stay near the core's cache.
constexpr std::size_t kInputBlockSize = 1 << 18;
constexpr std::size_t kOutputBlockSize = 1 << 18;

// Entries made on Unix carry the file's mode in the high half of the external
// attributes; only the read, write and execute bits are taken over, and the owner can
// always read the file (the unpacked file is read back and checked).
constexpr unsigned kMadeByUnix = 3;
constexpr unsigned kKeptModeBits = 0755;
constexpr unsigned kOwnerRead = 0400;
constexpr unsigned kRegularFile = 0100000;  // S_IFREG

// General-purpose flag bits of an entry.
constexpr unsigned long kFlagEncrypted = 0x0001;
constexpr unsigned long kFlagUtf8Name = 0x0800;
// Info-ZIP's Unicode Path extra field: version 1, the CRC-32 of the entry's plain name,
// then the name in UTF-8.
constexpr unsigned kUnicodePathField = 0x7075;

constexpr uLong kMethodStored = 0;
constexpr uLong kMethodDeflate = Z_DEFLATED;

// The part of a path after its last "\" (the whole path if there is none).
WStringView AfterLastBackslash(WStringView path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == WStringView::npos ? path : path.substr(slash + 1);
}

unsigned Le16(const unsigned char* bytes) { return bytes[0] | unsigned{bytes[1]} << 8; }
uint32_t Le32(const unsigned char* bytes) { return Le16(bytes) | uint32_t{Le16(bytes + 2)} << 16; }

// The UTF-8 name of a Unicode Path field in `extra` that belongs to `plainName`; false
// when there is none. A field whose CRC does not match was left by a tool that renamed
// the entry without updating it, and is ignored.
bool UnicodePath(std::string_view extra, std::string_view plainName, std::string_view& name) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const unsigned id = Le16(bytes + at);
        const std::size_t size = Le16(bytes + at + 2);
        at += 4;
        if (size > extra.size() - at) return false;
        if (id == kUnicodePathField && size >= 5 && bytes[at] == 1 &&
            Le32(bytes + at + 1) == Crc32(0, plainName.data(), plainName.size())) {
            name = extra.substr(at + 5, size - 5);
            return true;
        }
        at += size;
    }
    return false;
}

// Whether the entry carries `wanted` as its name, byte for byte in the name's encoding:
// UTF-8 when the entry is flagged so or carries a Unicode Path field (as Python's
// zipfile, 7-Zip and Info-ZIP on Linux write non-ASCII names), code page 936 otherwise.
bool NameIs(const unz_file_info64& info, std::string_view plainName, std::string_view extra, WStringView wanted) {
    std::string_view name = plainName;
    bool utf8 = (info.flag & kFlagUtf8Name) != 0;
    std::string_view unicode;
    if (!utf8 && UnicodePath(extra, plainName, unicode)) {
        name = unicode;
        utf8 = true;
    }
    std::string encoded;
    if (utf8) encoded = Utf16ToUtf8(wanted);
    else if (!Utf16ToCp936(wanted, encoded)) return false;
    return encoded == name;
}

// Where the current entry's data begins in the archive file; minizip checks the local
// header on the way.
bool DataOffset(unzFile archive, uint64_t& offset) {
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK) return false;
    offset = unzGetCurrentFileZStreamPos64(archive);
    return unzCloseCurrentFile(archive) == UNZ_OK && offset != 0;
}

// The entry's data as it streams out of the archive file, in blocks.
class EntryReader {
public:
    EntryReader(const std::filesystem::path& archivePath, uint64_t offset, uint64_t size,
                std::span<unsigned char> block)
        : left_(size), block_(block) {
        in_.rdbuf()->pubsetbuf(nullptr, 0);  // the blocks are large enough
        in_.open(archivePath, std::ios::binary);
        if (!in_ || !in_.seekg(static_cast<std::streamoff>(offset))) {
            left_ = 0;
            ok_ = false;
        }
    }
    // The next block; empty at the end and after a read error (see `ok`).
    std::span<unsigned char> Next() {
        if (!ok_ || left_ == 0) return {};
        const std::size_t want = left_ < block_.size() ? static_cast<std::size_t>(left_) : block_.size();
        in_.read(reinterpret_cast<char*>(block_.data()), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (got == 0) ok_ = false;  // the archive is shorter than its directory says
        left_ -= got;
        return {block_.data(), got};
    }
    bool ok() const { return ok_; }

private:
    std::ifstream in_;
    uint64_t left_;
    std::span<unsigned char> block_;
    bool ok_ = true;
};

// The unpacked bytes go to the output; counted so that nothing passes `limit`.
class EntryWriter {
public:
    EntryWriter(FileBeneath& out, uint64_t limit) : out_(out), limit_(limit) {}
    bool Write(const unsigned char* bytes, std::size_t length) {
        if (length > limit_ - written_) {
            over_ = true;
            return false;
        }
        written_ += length;
        if (!out_.Write(reinterpret_cast<const char*>(bytes), length)) failed_ = true;
        return !failed_;
    }
    uint64_t written() const { return written_; }
    bool over() const { return over_; }
    bool failed() const { return failed_; }

private:
    FileBeneath& out_;
    uint64_t limit_;
    uint64_t written_ = 0;
    bool over_ = false;
    bool failed_ = false;
};

bool CopyStored(EntryReader& in, EntryWriter& out, uint32_t& crc) {
    crc = 0;
    for (auto block = in.Next(); !block.empty(); block = in.Next()) {
        crc = Crc32(crc, block.data(), block.size());
        if (!out.Write(block.data(), block.size())) return false;
    }
    return in.ok();
}

// Raw deflate through the inflater, which also keeps the CRC-32 of what it produces.
bool Inflate(EntryReader& in, EntryWriter& out, std::span<unsigned char> block, const unz_file_info64& info,
             uint32_t& crc) {
    RawInflater inflater(info.compressed_size, info.uncompressed_size);
    if (!inflater.ready()) return false;
    std::span<const unsigned char> input;
    bool inputDone = false;
    for (;;) {
        if (input.empty() && !inputDone) {
            input = in.Next();
            inputDone = input.empty();
        }
        std::size_t produced = 0;
        const RawInflater::Result result = inflater.Inflate(input, block, produced);
        if (result == RawInflater::Result::Error || !out.Write(block.data(), produced)) return false;
        if (result == RawInflater::Result::End) break;
        // Input used up and nothing more to flush: the stream is cut short.
        if (inputDone && input.empty() && produced == 0) return false;
    }
    crc = inflater.crc();
    return in.ok();
}

// The blocks one unpack works with.
struct Blocks {
    std::span<unsigned char> input;
    std::span<unsigned char> output;
};

// Keeps the first reason an unpack failed for, and gives false.
bool Fail(std::string& why, std::string reason) {
    if (why.empty()) why = std::move(reason);
    return false;
}

std::string Hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// Writes the current entry of `archive`, whose data lies at `offset` of `archivePath`,
// to `outputPath` below `root` (see FileBeneath), with the entry's Unix mode when it has
// one (so a setup program stays executable); false on any error, an unpacked size or
// CRC other than the entry's included, with the reason in `why`. The output takes its
// name only when complete.
bool ExtractCurrent(const std::filesystem::path& archivePath, const unz_file_info64& info, uint64_t offset,
                    WStringView outputPath, WStringView root, uint64_t maxBytes, Blocks blocks, std::string& why) {
    if (info.flag & kFlagEncrypted) return Fail(why, "the entry is encrypted");
    if (info.compression_method != kMethodStored && info.compression_method != kMethodDeflate)
        return Fail(why, "the method is neither stored nor deflate");
    if (maxBytes > 0 && info.uncompressed_size > maxBytes)
        return Fail(why, "the entry is larger than the bound of " + std::to_string(maxBytes) + " bytes");
    // The packed data lies within the archive (a deflate stream may end before its
    // recorded size is read).
    std::error_code ec;
    const uint64_t archiveSize = std::filesystem::file_size(archivePath, ec);
    if (ec || offset > archiveSize || info.compressed_size > archiveSize - offset)
        return Fail(why, "the entry's data runs past the archive");
    EntryReader in(archivePath, offset, info.compressed_size, blocks.input);
    FileBeneath file;
    if (!file.Create(root, outputPath)) return Fail(why, "the output cannot be made");
    // One byte beyond the recorded size is enough to know the entry lies about it.
    EntryWriter out(file, info.uncompressed_size + 1);
    uint32_t crc = 0;
    const bool ok = info.compression_method == kMethodStored ? CopyStored(in, out, crc)
                                                             : Inflate(in, out, blocks.output, info, crc);
    if (!ok && !in.ok()) return Fail(why, "the archive ends inside the entry's data");
    if (!ok && out.failed()) return Fail(why, "the output cannot be written");
    if (out.over()) return Fail(why, "the entry unpacks to more than its size");
    if (!ok) return Fail(why, "the deflate data is damaged");
    if (out.written() != info.uncompressed_size)
        return Fail(why, "the entry unpacks to " + std::to_string(out.written()) + " bytes");
    if (crc != info.crc) return Fail(why, "the unpacked bytes have the crc " + Hex32(crc));
    if ((info.version >> 8) == kMadeByUnix && (info.external_fa >> 16) != 0 &&
        !file.SetMode(((info.external_fa >> 16) & kKeptModeBits) | kOwnerRead))
        return Fail(why, "the output's mode cannot be set");
    return file.Commit() || Fail(why, "the output cannot be kept");
}

// What the directory says of the entry, for the run log.
std::string EntryText(const unz_file_info64& info, std::string_view name) {
    const std::string utf8Name = (info.flag & kFlagUtf8Name) ? std::string(name) : Utf16ToUtf8(Cp936ToUtf16(name));
    return "entry(" + utf8Name + ") method " + std::to_string(info.compression_method) + ", size " +
           std::to_string(info.uncompressed_size) + ", packed " + std::to_string(info.compressed_size) +
           ", crc " + Hex32(static_cast<uint32_t>(info.crc));
}

// Reads the file through in blocks. A read error or an unknown size fails; a read that
// returns nothing before the end stops the check without failing it.
bool ReadBack(WStringView path, WStringView root, std::span<unsigned char> block) {
    std::FILE* file = OpenReadBeneath(root, path);
    if (file == nullptr) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::error_code ec;
    uint64_t remaining = std::filesystem::file_size(FileSystemPath(path), ec);
    bool ok = !ec;
    while (ok && remaining > 0) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (std::ferror(file)) ok = false;
        if (got == 0) break;
        remaining -= got < remaining ? got : remaining;
    }
    std::fclose(file);
    return ok;
}

// Every check runs even after an earlier one failed; each failure only clears the flag
// and, the first, says why in `why`, followed by the entry's fields once they were read.
bool Extract(unzFile archive, const std::filesystem::path& archivePath, WStringView outputPath, WStringView root,
             uint64_t maxBytes, Blocks blocks, std::string& why) {
    bool flag = true;
    // The archive holds one entry; it must carry the output's file name exactly, case
    // included (finding it while ignoring case is not enough).
    unz_file_info64 info{};
    char storedName[1024];
    char extra[1024];
    const bool read = unzGoToFirstFile(archive) == UNZ_OK &&
                      unzGetCurrentFileInfo64(archive, &info, storedName, sizeof storedName, extra, sizeof extra,
                                              nullptr, 0) == UNZ_OK &&
                      info.size_filename < sizeof storedName;
    const std::string_view name = read ? std::string_view(storedName, info.size_filename) : std::string_view();
    const bool found = read && NameIs(info, name,
                                      std::string_view(extra, std::min<uLong>(info.size_file_extra, sizeof extra)),
                                      AfterLastBackslash(outputPath));
    if (!found) flag = Fail(why, read ? "the entry is not named as the file" : "the directory cannot be read");
    // An old output file goes first, whatever follows.
    DeleteFileBeneath(root, outputPath);
    uint64_t offset = 0;
    if (found && !DataOffset(archive, offset)) flag = Fail(why, "the entry's local header does not match");
    else if (found && !ExtractCurrent(archivePath, info, offset, outputPath, root, maxBytes, blocks, why))
        flag = false;
    // The output must exist, be readable and read back whole.
    if (!ReadBack(outputPath, root, blocks.output)) flag = Fail(why, "the output cannot be read back");
    if (!flag && read) why += "; " + EntryText(info, name);
    return flag;
}

// The DOS date of an entry from the file's modification time, and its Unix mode.
zip_fileinfo EntryInfo(WStringView sourcePath, const std::filesystem::path& source) {
    zip_fileinfo info{};
    if (const auto mode = FileMode(sourcePath)) info.external_fa = static_cast<uLong>(kRegularFile | (*mode & kKeptModeBits)) << 16;
    std::tm local{};
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(source, ec);
    const std::time_t mtime = ec ? std::time(nullptr)
                                 : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    if (LocalTimeOf(mtime, local)) {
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

bool CDVZipImp::Unzip(WStringView archivePath, WStringView outputPath, uint64_t maxBytes, WStringView root,
                      WString* failure) {
    std::string why;
    const bool extracted = Unpack(archivePath, outputPath, maxBytes, root, why);
    if (!extracted && failure != nullptr) *failure = Utf8ToUtf16(why);
    return extracted;
}

bool CDVZipImp::Unpack(WStringView archivePath, WStringView outputPath, uint64_t maxBytes, WStringView root,
                       std::string& why) {
    // The entry carries the output's name: one Windows would not keep (a device, a
    // trailing dot or blank) is not unpacked, and nothing at the output is touched.
    if (!IsKeptName(AfterLastBackslash(outputPath))) return Fail(why, "the file's name is not one Windows keeps");
    const std::size_t separator = outputPath.find_last_of(u"\\/");
    if (root.empty() && separator != WStringView::npos) root = outputPath.substr(0, separator);
    unzFile archive = OpenArchiveFile(archivePath);
    if (archive == nullptr) return Fail(why, "not a ZIP archive that can be read");
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK || global.number_entry != 1) {
        unzClose(archive);
        return Fail(why, "the archive holds " + std::to_string(global.number_entry) + " entries, not one");
    }
    input_.resize(kInputBlockSize);
    output_.resize(kOutputBlockSize);
    const bool extracted =
        Extract(archive, FileSystemPath(archivePath), outputPath, root, maxBytes, {input_, output_}, why);
    unzClose(archive);
    // Nothing half-written or unchecked is left behind.
    if (!extracted) DeleteFileBeneath(root, outputPath);
    return extracted;
}

bool CDVZipImp::Zip(WStringView archivePath, WStringView sourcePath) {
    WStringView name = sourcePath.substr(sourcePath.find_last_of(u"\\/") + 1);
    std::string entryName;
    // No entry is written under a name the unpacking refuses.
    if (!IsKeptName(name) || !Utf16ToCp936(name, entryName)) return false;

    const std::filesystem::path sourceFile = FileSystemPath(sourcePath);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(sourceFile, ec);
    if (ec || !std::filesystem::is_regular_file(sourceFile, ec)) return false;
    std::FILE* source = OpenFile(sourcePath, "rb");
    if (source == nullptr) return false;
    zipFile archive = CreateArchiveFile(archivePath);
    if (archive == nullptr) {
        std::fclose(source);
        return false;
    }
    const zip_fileinfo entry = EntryInfo(sourcePath, sourceFile);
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
