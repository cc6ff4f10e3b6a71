#include "engine/zip_io.h"

#include <windows.h>
#include <minizip/iowin32.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

zlib_filefunc64_def WideFileFunctions() {
    zlib_filefunc64_def functions{};
    fill_win32_filefunc64W(&functions);
    return functions;
}

}  // namespace

// With the wide functions minizip takes the file name as a wchar_t string; it opens the
// file at once, so the string need only outlive the call.
unzFile OpenArchiveFile(WStringView archivePath) {
    zlib_filefunc64_def functions = WideFileFunctions();
    return unzOpen2_64(ToWide(archivePath).c_str(), &functions);
}

zipFile CreateArchiveFile(WStringView archivePath) {
    zlib_filefunc64_def functions = WideFileFunctions();
    return zipOpen2_64(ToWide(archivePath).c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
}

bool LocalTimeOf(std::time_t when, std::tm& local) { return localtime_s(&local, &when) == 0; }

}  // namespace halvex
