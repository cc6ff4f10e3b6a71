#include "platform/web_browser.h"

#include <windows.h>

#include "platform/shell_execute.h"
#include "platform/win_text.h"

namespace halvex {
namespace {

bool IsWebAddress(WStringView url) {
    const WString upper = ToUpperAscii(url);
    return upper.starts_with(u"HTTP://") || upper.starts_with(u"HTTPS://");
}

bool IsFile(WStringView path) {
    const DWORD attributes = ::GetFileAttributesW(ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

int OpenWebPage(WStringView preferred, WStringView url) {
    if (!preferred.empty() && IsFile(preferred)) return ShellExecuteW(u"open", preferred, url, u"", kSwShow);
    if (!IsWebAddress(url)) return kSeErrNoAssociation;
    return ShellExecuteW(u"open", url, u"", u"", kSwShow);
}

}  // namespace halvex
