#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {

NamedMutexResult CreateNamedMutex(std::string_view name) {
    const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, ToWide(Utf8ToUtf16(name)).c_str());
    if (mutex == nullptr) return NamedMutexResult::Failed;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return NamedMutexResult::AlreadyExists;
    }
    // The handle stays open on purpose: the mutex is held until the process ends.
    return NamedMutexResult::Created;
}

}  // namespace halvex
