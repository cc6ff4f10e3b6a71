#include "tests/engine/zip_fixture.h"

#include <zlib.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace halvex::test {
namespace {

void Le16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Le32(std::string& out, uint32_t value) {
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

uint32_t CrcOf(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string RawDeflate(const std::string& content) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// The fields both headers share, from "version needed" on: flags, method, time, date,
// CRC, sizes, name and extra lengths.
void SharedFields(std::string& out, const ZipEntry& entry, const std::string& data) {
    Le16(out, 20);
    Le16(out, entry.flags);
    Le16(out, entry.method);
    Le16(out, 0);               // 00:00:00
    Le16(out, (44 << 9) | (1 << 5) | 1);  // 2024-01-01
    Le32(out, static_cast<uint32_t>(CrcOf(entry.content) + entry.crcChange));
    Le32(out, static_cast<uint32_t>(data.size()));
    Le32(out, static_cast<uint32_t>(static_cast<int64_t>(entry.content.size()) + entry.sizeChange));
    Le16(out, static_cast<uint32_t>(entry.name.size()));
    Le16(out, static_cast<uint32_t>(entry.extra.size()));
}

}  // namespace

void WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries) {
    std::string file;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string data = entry.method == 8 ? RawDeflate(entry.content) : entry.content;
        const auto offset = static_cast<uint32_t>(file.size());
        Le32(file, 0x04034B50);
        SharedFields(file, entry, data);
        file += entry.name + entry.extra + data;

        Le32(directory, 0x02014B50);
        Le16(directory, entry.madeBy);
        SharedFields(directory, entry, data);
        Le16(directory, 0);  // comment
        Le16(directory, 0);  // disk
        Le16(directory, 0);  // internal attributes
        Le32(directory, entry.externalAttributes);
        Le32(directory, offset);
        directory += entry.name + entry.extra;
    }
    const auto directoryOffset = static_cast<uint32_t>(file.size());
    file += directory;
    Le32(file, 0x06054B50);
    Le16(file, 0);
    Le16(file, 0);
    Le16(file, static_cast<uint32_t>(entries.size()));
    Le16(file, static_cast<uint32_t>(entries.size()));
    Le32(file, static_cast<uint32_t>(directory.size()));
    Le32(file, directoryOffset);
    Le16(file, 0);
    WriteFile(archive, file);
}

std::string UnicodePathField(const std::string& utf8Name, const std::string& crcOf) {
    std::string field;
    Le16(field, 0x7075);
    Le16(field, static_cast<uint32_t>(5 + utf8Name.size()));
    field.push_back(1);
    Le32(field, CrcOf(crcOf));
    return field + utf8Name;
}

}  // namespace halvex::test
