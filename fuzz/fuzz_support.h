// What the fuzz targets share: one private temporary folder per fuzzing process,
// with every HALVEX_ setting and XDG folder pointed into it, and file writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvex::fuzz {

// The process's temporary folder (a POSIX path). Made on the first call, with the
// settings pointed into it; removed with everything below it when the process exits.
const std::string& TempFolder();

// Writes `size` bytes to the POSIX path `path`, replacing the file; aborts on failure,
// since a run that cannot write its input would test nothing.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace halvex::fuzz
