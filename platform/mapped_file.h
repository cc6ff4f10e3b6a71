// A file's bytes read in place: the pages of the file cache are mapped into the process
// (mmap here; CreateFileMappingW and MapViewOfFile on Windows) one window at a time, so
// nothing is copied out and at most one window per caller is mapped at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/text.h"

namespace halvex {

enum class MappedRead {
    Done,         // every byte of the range went to the consumer, in order
    NotMappable,  // the file cannot be mapped (its file system, a lack of address space)
                  // and nothing went to the consumer: read it instead
    Failed,       // the file cannot be opened, is not a regular file, is shorter than the
                  // range, or shrank while it was read
};

// The consumer of one window. A file cut short by someone else while it is mapped takes
// its pages with it; a consumer that touches one of them is stopped there, without
// unwinding, and the read fails. So it must not make objects that need destroying, take
// locks or allocate.
using MappedBytesConsumer = std::function<void(const unsigned char* bytes, std::size_t length)>;

// Hands the `length` bytes of the file at `path` from `offset` to `consume`, in windows of
// at most `window` bytes.
MappedRead ReadMapped(WStringView path, uint64_t offset, uint64_t length, std::size_t window,
                      const MappedBytesConsumer& consume);

}  // namespace halvex
