#include "platform/web_browser.h"

#include "platform/find_file.h"

namespace halvex {

WString BrowserProgram(WStringView preferred) {
    return PathExists(preferred) ? WString(preferred) : WString(kDefaultBrowserOpener);
}

}  // namespace halvex
