/*
 * Builds zip archives in memory, byte by byte, and reads offsets and extra fields back out of
 * finished ones. WriteZip grows two strings side by side, one with local headers and data, the
 * other with central headers, then joins them and adds the end records. The recorded sizes and CRC
 * can be shifted away from the real content, while the data itself stays intact. LayoutOf finds
 * the end records from the back of the bytes, and Zip64Parts uses its result to reach the central
 * directory.
 */
#include "tests/engine/zip_fixture.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace halvex::test {
namespace {

// Appends the low 16 bits, low byte first, and drops the rest: 0x1234 becomes 34 12. Le32 and Le64
// are built on this, so the byte order is decided here.
void Le16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Le32(std::string& out, uint32_t value) {
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

void Le64(std::string& out, uint64_t value) {
    Le32(out, static_cast<uint32_t>(value));
    Le32(out, static_cast<uint32_t>(value >> 32));
}

constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

uint32_t CrcOf(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The unpacked size the headers claim: 10 bytes of content with a sizeChange of 5 are recorded as
// 15.
uint64_t RecordedSize(const ZipEntry& entry) {
    return static_cast<uint64_t>(static_cast<int64_t>(entry.content.size()) + entry.sizeChange);
}

std::string RawDeflate(const std::string& content) {
    z_stream stream{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // what a zip entry holds.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound makes the buffer large enough for the single Z_FINISH call to end the stream;
    // the resize below cuts it to the bytes produced.
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so the stream's memory is released on failure too.
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// The fields both headers share, from "version needed" on: flags, method, time, date,
// CRC, sizes (marked for zip64 in that form), name and extra lengths.
void SharedFields(std::string& out, const ZipEntry& entry, const std::string& data, bool zip64,
                  std::size_t extraSize) {
    Le16(out, zip64 ? 45 : 20);
    Le16(out, entry.flags);
    Le16(out, entry.method);
    Le16(out, 0);               // 00:00:00
    // The year counts from 1980, so 44 gives 2024; month and day start at 1.
    Le16(out, (44 << 9) | (1 << 5) | 1);  // 2024-01-01
    // The CRC covers the unpacked content, even when the data is deflated.
    Le32(out, static_cast<uint32_t>(CrcOf(entry.content) + entry.crcChange));
    Le32(out, zip64 ? kZip64Marker : static_cast<uint32_t>(data.size()));
    Le32(out, zip64 ? kZip64Marker : static_cast<uint32_t>(RecordedSize(entry)));
    Le16(out, static_cast<uint32_t>(entry.name.size()));
    Le16(out, static_cast<uint32_t>(extraSize));
}

// The zip64 extra field: the unpacked and packed sizes, then the offset when given.
std::string Zip64Field(const ZipEntry& entry, const std::string& data, const uint64_t* offset) {
    std::string field;
    Le16(field, 0x0001);
    Le16(field, offset != nullptr ? 24 : 16);
    // Unpacked comes before packed here, the reverse of the order in SharedFields.
    Le64(field, RecordedSize(entry));
    Le64(field, data.size());
    if (offset != nullptr) Le64(field, *offset);
    return field;
}

// Whether the extra field of the header at `at` (its fixed part `fixed` bytes long, the
// name's and extra's lengths at `lengths`) holds a zip64 field.
bool HasZip64Field(const std::string& bytes, std::size_t at, std::size_t fixed, std::size_t lengths) {
    std::size_t field = at + fixed + LeAt(bytes, at + lengths, 2);
    const std::size_t end = field + LeAt(bytes, at + lengths + 2, 2);
    // Each field is a 2-byte id, a 2-byte body size and the body, so a 16-byte body moves the walk
    // on by 20. A tail shorter than 4 bytes is ignored.
    for (; field + 4 <= end; field += 4 + LeAt(bytes, field + 2, 2))
        if (LeAt(bytes, field, 2) == 1) return true;
    return false;
}

}  // namespace

void WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries, ZipForm form) {
    std::string file;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string data = entry.method == 8 ? RawDeflate(entry.content) : entry.content;
        // Taken before the local header is appended, so it is where that header will start in the
        // finished file, gap included.
        const uint64_t offset = form.gap + file.size();
        const std::string localExtra = (form.zip64 ? Zip64Field(entry, data, nullptr) : "") + entry.extra;
        const std::string centralExtra = (form.zip64 ? Zip64Field(entry, data, &offset) : "") + entry.extra;
        Le32(file, 0x04034B50);
        SharedFields(file, entry, data, form.zip64, localExtra.size());
        file += entry.name + localExtra + data;

        Le32(directory, 0x02014B50);
        // Only the central header has this value, between the signature and the shared fields.
        Le16(directory, entry.madeBy);
        SharedFields(directory, entry, data, form.zip64, centralExtra.size());
        Le16(directory, 0);  // comment
        Le16(directory, 0);  // disk
        Le16(directory, 0);  // internal attributes
        Le32(directory, entry.externalAttributes);
        Le32(directory, form.zip64 ? kZip64Marker : static_cast<uint32_t>(offset));
        directory += entry.name + centralExtra;
    }
    const uint64_t directoryOffset = form.gap + file.size();
    file += directory;
    if (form.zip64) {
        const uint64_t recordOffset = form.gap + file.size();
        Le32(file, 0x06064B50);
        // Two 2-byte versions, two 4-byte disk numbers and four 8-byte values: 4 + 8 + 32 = 44.
        Le64(file, 44);  // the record's size after this field
        Le16(file, 45);
        Le16(file, 45);
        Le32(file, 0);
        Le32(file, 0);
        Le64(file, entries.size());
        Le64(file, entries.size());
        Le64(file, directory.size());
        Le64(file, directoryOffset);
        Le32(file, 0x07064B50);  // the locator
        Le32(file, 0);
        Le64(file, recordOffset);
        Le32(file, 1);
    }
    Le32(file, 0x06054B50);
    Le16(file, 0);
    Le16(file, 0);
    // As bsdtar writes it, the end record keeps the values that fit beside the zip64
    // ones; a reader that falls back to it past a broken zip64 record would find them.
    Le16(file, static_cast<uint32_t>(entries.size()));
    Le16(file, static_cast<uint32_t>(entries.size()));
    Le32(file, static_cast<uint32_t>(directory.size()));
    // An offset too large for 32 bits is replaced by the marker, not truncated.
    Le32(file, directoryOffset < kZip64Marker ? static_cast<uint32_t>(directoryOffset) : kZip64Marker);
    Le16(file, 0);
    if (form.gap == 0) {
        WriteFile(archive, file);
        return;
    }
    // Past the end of a new file the gap is never written: a hole.
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.seekp(static_cast<std::streamoff>(form.gap));
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // A failed open, seek or write leaves the stream in a failed state, so this one check covers
    // them as well.
    if (!out.flush()) throw std::runtime_error("writing " + archive.string());
}

// Reads from the highest byte down: 50 4B with size 2 gives 0x4B50. Reading past the end throws,
// through at().
uint64_t LeAt(const std::string& bytes, std::size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes.at(at + i));
    return value;
}

ArchiveLayout LayoutOf(const std::string& bytes) {
    ArchiveLayout layout;
    layout.end = bytes.rfind(std::string("PK\x05\x06", 4));
    // The zip64 locator is 20 bytes long and sits directly before the end record. Its record
    // offset starts 8 bytes in, hence end - 12.
    if (layout.end >= 20 && bytes.compare(layout.end - 20, 4, "PK\x06\x07") == 0)
        layout.zip64End = static_cast<std::size_t>(LeAt(bytes, layout.end - 12, 8));
    layout.central = static_cast<std::size_t>(layout.zip64End != std::string::npos ? LeAt(bytes, layout.zip64End + 48, 8)
                                                                                   : LeAt(bytes, layout.end + 16, 4));
    return layout;
}

// Lists where zip64 structures occur, such as "local central end", or returns an empty string.
// Only the first entry's headers are examined, and its local header must be at byte 0, so the
// archive needs an entry and no gap.
std::string Zip64Parts(const std::string& bytes) {
    const ArchiveLayout layout = LayoutOf(bytes);
    std::string parts;
    if (HasZip64Field(bytes, 0, 30, 26)) parts += " local";
    if (HasZip64Field(bytes, layout.central, 46, 28)) parts += " central";
    if (layout.zip64End != std::string::npos) parts += " end";
    return parts.empty() ? parts : parts.substr(1);
}

std::string UnicodePathField(const std::string& utf8Name, const std::string& crcOf) {
    std::string field;
    Le16(field, 0x7075);
    // The body is a version byte, a 4-byte CRC and the name: a 3-byte name gives 8.
    Le16(field, static_cast<uint32_t>(5 + utf8Name.size()));
    field.push_back(1);
    Le32(field, CrcOf(crcOf));
    return field + utf8Name;
}

}  // namespace halvex::test
