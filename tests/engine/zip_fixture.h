// Archives for the archive tests, written byte by byte so that each header field can be
// what the case needs: names in any encoding, extra fields, other methods, recorded
// sizes and CRCs that lie. The same writer serves the Linux and the Windows form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvex::test {

struct ZipEntry {
    std::string name;        // the name's bytes in both headers
    std::string content;     // the unpacked bytes
    uint16_t method = 8;     // 0 stored, 8 deflate; any other is recorded, its data stored
    uint16_t flags = 0;      // general-purpose bits (0x0800: the name is UTF-8)
    std::string extra;       // the extra field, in both headers
    uint16_t madeBy = 3 << 8 | 20;  // Unix, version 2.0
    uint32_t externalAttributes = 0;
    int64_t sizeChange = 0;  // added to the recorded unpacked size, in both headers
    int64_t crcChange = 0;   // added to the recorded CRC-32, in both headers
};

// How the archive is laid out. In zip64 form both headers mark every size (and the
// central one the offset) with 0xFFFFFFFF and carry them in a zip64 extra field before
// the entry's own, and zip64 end records precede the end record (which keeps the values
// that fit in it). `gap` bytes of zeros come before the first entry, left as a hole
// where the file system allows.
struct ZipForm {
    bool zip64 = false;
    uint64_t gap = 0;
};

// Writes a ZIP archive of `entries` to `archive`.
void WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries, ZipForm form = {});

// The little-endian number of `size` bytes at `at`.
uint64_t LeAt(const std::string& bytes, std::size_t at, int size);

// Where the single entry's central header and the end records lie in an archive.
struct ArchiveLayout {
    std::size_t central = 0;                   // the central header
    std::size_t zip64End = std::string::npos;  // the zip64 end record, when there is one
    std::size_t end = 0;                       // the end record
};
ArchiveLayout LayoutOf(const std::string& bytes);

// The zip64 parts of a one-entry archive, in this order: "local", "central" (a zip64
// field in that header), "end" (the zip64 end records); blank-separated.
std::string Zip64Parts(const std::string& bytes);

// Info-ZIP's Unicode Path extra field (0x7075): version 1, the CRC-32 of `crcOf`, then
// `utf8Name`.
std::string UnicodePathField(const std::string& utf8Name, const std::string& crcOf);

}  // namespace halvex::test
