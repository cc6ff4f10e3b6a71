/*
 * Opens the file, checks that the range lies inside it, then maps the range through one read-only
 * mapping object, handing each view to the consumer and unmapping it before the next. A mapping
 * error before the first window leaves the caller free to read the file another way; a later one
 * fails the read, because the consumer already has part of the bytes.
 */
#include "platform/mapped_file.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

// Closes its handle at the end of the scope; copying is barred so that no handle is closed twice.
class Handle {
public:
    explicit Handle(HANDLE value) : value_(value) {}
    ~Handle() {
        if (value_ != nullptr && value_ != INVALID_HANDLE_VALUE) CloseHandle(value_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return value_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, CreateFileMappingW as null, so both are
    // tested.
    bool valid() const { return value_ != nullptr && value_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE value_;
};

}  // namespace

// Windows refuses to cut a file short while a view of it is mapped (ERROR_USER_MAPPED_FILE),
// so unlike the POSIX form no page can vanish under the consumer.
MappedRead ReadMapped(WStringView path, uint64_t offset, uint64_t length, std::size_t window,
                      const MappedBytesConsumer& consume) {
    const Handle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return MappedRead::Failed;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return MappedRead::Failed;
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Comparing with size - offset avoids the sum offset + length, which could wrap round.
    if (offset > size || length > size - offset) return MappedRead::Failed;
    if (length == 0) return MappedRead::Done;
    if (window == 0) return MappedRead::NotMappable;

    // The two zero sizes make the mapping as long as the file is now.
    const Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) return MappedRead::NotMappable;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uint64_t granularity = system.dwAllocationGranularity;
    bool first = true;
    while (length > 0) {
        // A view starts at the allocation granularity; the bytes before `offset` are mapped, not read.
        const uint64_t start = offset / granularity * granularity;
        // With a granularity of 65,536, offset 70,000 gives start 65,536 and lead 4,464.
        const std::size_t lead = static_cast<std::size_t>(offset - start);
        const std::size_t count = length < window ? static_cast<std::size_t>(length) : window;
        void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                   static_cast<DWORD>(start), lead + count);
        if (view == nullptr) return first ? MappedRead::NotMappable : MappedRead::Failed;
        first = false;
        consume(static_cast<const unsigned char*>(view) + lead, count);
        UnmapViewOfFile(view);
        offset += count;
        length -= count;
    }
    return MappedRead::Done;
}

}  // namespace halvex
