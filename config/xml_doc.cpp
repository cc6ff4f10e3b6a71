#include "config/xml_doc.h"

namespace halvex {

int32_t TextToInt(std::optional<WStringView> text) {
    if (!text || text->empty()) return -1;
    return DecimalValue(*text);
}

}  // namespace halvex
