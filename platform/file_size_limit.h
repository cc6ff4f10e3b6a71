// A write beyond the process's file-size limit (RLIMIT_FSIZE) ends the process with
// SIGXFSZ unless the signal is ignored; Windows has no such signal, a write just fails.
#pragma once

namespace halvex {

// From now on a write beyond the limit fails with an error the caller sees.
void ReportFileSizeLimitAsWriteError();

}  // namespace halvex
