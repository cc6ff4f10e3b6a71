#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {

NamedMutexResult CreateNamedMutex(std::string_view name) {
    const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, ToWide(Utf8ToUtf16(name)).c_str());
    // A mutex of that name that this user may not open (one a copy running with other
    // rights made, with an access list that leaves this user out) is held by another copy
    // as surely as one that opens: going on as the first would run two copies on one
    // install root.
    if (mutex == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? NamedMutexResult::AlreadyExists : NamedMutexResult::Failed;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return NamedMutexResult::AlreadyExists;
    }
    // The handle stays open on purpose: the mutex is held until the process ends.
    return NamedMutexResult::Created;
}

}  // namespace halvex
