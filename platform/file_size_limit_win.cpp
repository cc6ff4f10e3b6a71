#include "platform/file_size_limit.h"

namespace halvex {

// Windows has no file-size signal: a write beyond a limit already fails.
void ReportFileSizeLimitAsWriteError() {}

}  // namespace halvex
