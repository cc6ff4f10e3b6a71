#include "platform/dll_search.h"

namespace halvex {

void RestrictDllSearch() {}

}  // namespace halvex
