#include "platform/publisher_list_win.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <string>

#include "platform/system_dll_win.h"
#include "platform/win_text.h"

namespace halvex {

PublisherList ReadPublisherList(WStringView path) {
    const HANDLE handle = CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND, std::nullopt};
    }
    PublisherList list{true, std::nullopt};
    LARGE_INTEGER size{};
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart >= 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= kMaxTrustedPublishersBytes) {
        std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        if (text.empty() || (ReadFile(handle, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                             got == text.size()))
            list.thumbprints = ParseTrustedPublishers(text);
    }
    CloseHandle(handle);
    return list;
}

std::optional<Thumbprint> CertificateThumbprint(const unsigned char* der, unsigned long size) {
    Thumbprint thumbprint{};
    DWORD length = thumbprint.size();
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, der, size, thumbprint.data(), &length) ||
        length != thumbprint.size())
        return std::nullopt;
    return thumbprint;
}

}  // namespace halvex
