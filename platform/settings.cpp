#include "platform/settings.h"

namespace halvex::settings {

std::string MediaPlayerMakerUrl() {
    if (auto v = Get("HALVEX_MAKER_URL_MEDIA_PLAYER")) return *v;
    return "https://support.apple.com/downloads/quicktime";
}

std::string DocumentReaderMakerUrl() {
    if (auto v = Get("HALVEX_MAKER_URL_DOCUMENT_READER")) return *v;
    return "https://www.adobe.com/";
}

}  // namespace halvex::settings
