// Unzip on arbitrary ".acm" archive bytes: the archive's single entry "officectl.dll"
// is unpacked beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "engine/dv_zip.h"
#include "fuzz/fuzz_support.h"
#include "platform/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = halvex::fuzz::TempFolder();
    const std::string archive = folder + "/officectl.dll.acm";
    const std::string output = folder + "/officectl.dll";
    halvex::fuzz::WriteFile(archive, data, size);

    halvex::CCDVZip* zip = halvex::CreateZipObject();
    if (zip == nullptr) __builtin_trap();
    const bool unpacked = zip->Unzip(halvex::FromPosixPath(archive), halvex::FromPosixPath(output));
    halvex::ReleaseZipObject(zip);

    // A successful unpack leaves the file in place.
    std::error_code ec;
    if (unpacked && !std::filesystem::is_regular_file(output, ec)) __builtin_trap();
    std::filesystem::remove(output, ec);
    return 0;
}
