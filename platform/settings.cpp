#include "platform/settings.h"

#include <algorithm>

namespace halvex::settings {

unsigned SetupProgramWaitSeconds() {
    constexpr unsigned kDefault = 30 * 60;
    // At most what a wait in milliseconds can count below the value that means no end.
    constexpr unsigned long long kMost = 0xFFFFFFFEull / 1000;
    const std::optional<std::string> value = Get("HALVEX_SETUP_WAIT_SECONDS");
    if (!value || value->size() > 10 || value->find_first_not_of("0123456789") != std::string::npos) return kDefault;
    return static_cast<unsigned>(std::min(std::stoull(*value), kMost));
}

std::string MediaPlayerMakerUrl() {
    if (auto v = Get("HALVEX_MAKER_URL_MEDIA_PLAYER")) return *v;
    return "https://support.apple.com/downloads/quicktime";
}

std::string DocumentReaderMakerUrl() {
    if (auto v = Get("HALVEX_MAKER_URL_DOCUMENT_READER")) return *v;
    return "https://www.adobe.com/";
}

}  // namespace halvex::settings
