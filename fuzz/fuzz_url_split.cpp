// The URL split of the download on arbitrary text (UTF-16 code units from the bytes).
#include <cstddef>
#include <cstdint>

#include "engine/http_download.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    halvex::WString url(size / 2, u'\0');
    for (std::size_t i = 0; i < url.size(); ++i)
        url[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    const halvex::UrlParts parts = halvex::SplitUrl(url);
    // Parts stay within their capacities, and a split that reads nothing fills nothing.
    if (parts.count < -1 || parts.count > 4) __builtin_trap();
    if (parts.count > 0 &&
        (parts.scheme.size() >= halvex::kUrlSchemeCapacity || parts.host.size() >= halvex::kUrlHostCapacity ||
         parts.port.size() >= halvex::kUrlPortCapacity || parts.path.size() >= halvex::kUrlPathCapacity))
        __builtin_trap();
    if (parts.count >= 1 && parts.scheme.empty()) __builtin_trap();
    return 0;
}
