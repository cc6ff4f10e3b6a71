#include "platform/web_browser.h"

#include "platform/find_file.h"
#include "platform/shell_execute.h"

namespace halvex {

WString BrowserProgram(WStringView preferred) {
    return PathExists(preferred) ? WString(preferred) : WString(kDefaultBrowserOpener);
}

int OpenWebPage(WStringView preferred, WStringView url) {
    return ShellExecuteW(u"open", BrowserProgram(preferred), url, u"", kSwShow);
}

}  // namespace halvex
