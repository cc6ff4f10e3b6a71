#include "platform/file_size_limit.h"

#include <csignal>

namespace halvex {

void ReportFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace halvex
