// The Windows Installer package's custom actions for trusted-publishers.txt:
// WritePublishers writes the list beside the installed program from the package's
// TRUSTEDPUBLISHERS property, RemovePublishers removes it with the product. The package
// runs this DLL from its Binary table, so nothing of it stays on the machine. Both run
// deferred, in the installation script with the installer's own rights (Program Files is
// not the installing user's to write), where a custom action sees only its
// CustomActionData:
//
//   WritePublishers   "FOLDER|VALUE"  VALUE: SHA-256 thumbprints separated by ";" or ",",
//                                     or the path of a list file to copy
//   RemovePublishers  "FOLDER"
//
// An upgrade given no TRUSTEDPUBLISHERS keeps the installed list: KeepPublishers runs
// before the older version is removed (immediate, where properties can still be set) and
// makes the installed list's thumbprints the property's value, which the upgrade then
// writes again. Removing the older version may take its list (Windows leaves it while
// UPGRADINGPRODUCTCODE is set; Wine's installer sets no such property).
//
// "|" cannot occur in a folder's name. A value that is neither thumbprints nor a readable
// list of them fails the install (which is rolled back), and the installer's log says why:
// a list the program would refuse would make it trust nobody, and a machine left without
// the publishers it was meant to pin would trust any signer the system does.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/authenticode_trust.h"
#include "platform/file_open.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/win_text.h"

using namespace halvex;

namespace {

void Log(MSIHANDLE install, const std::string& text) {
    PMSIHANDLE record = MsiCreateRecord(1);
    const std::wstring wide = ToWide(Utf8ToUtf16("halvexupdate publishers: " + text));
    // The text as the record's field, not its template: a path may hold "[...]".
    MsiRecordSetStringW(record, 0, L"[1]");
    MsiRecordSetStringW(record, 1, wide.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

WString Property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t none[1] = L"";
    MsiGetPropertyW(install, name, none, &size);
    std::wstring data(size + 1, L'\0');
    size = static_cast<DWORD>(data.size());
    if (MsiGetPropertyW(install, name, data.data(), &size) != ERROR_SUCCESS) return {};
    data.resize(size);
    return FromWide(data);
}

WString ActionData(MSIHANDLE install) { return Property(install, L"CustomActionData"); }

WString ListPath(WString folder) {
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder + kTrustedPublishersFileName;
}

// The list's text when every item of `value` is one thumbprint, else nullopt.
std::optional<std::string> ListOfThumbprints(std::string_view value) {
    std::string text = "# Written by the installer from its TRUSTEDPUBLISHERS property.\r\n";
    std::size_t items = 0;
    while (!value.empty()) {
        const std::size_t end = value.find_first_of(";,");
        const std::string_view item = value.substr(0, end);
        const std::size_t first = item.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            text.append(item.substr(first, item.find_last_not_of(" \t") - first + 1)).append("\r\n");
            ++items;
        }
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    const auto parsed = ParseTrustedPublishers(text);
    if (items == 0 || !parsed || parsed->size() != items) return std::nullopt;
    return text;
}

// The bytes of the file at `path` (at most the list's limit), nullopt when it cannot be
// read or is larger.
std::optional<std::string> ReadList(WStringView path) {
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return std::nullopt;
    std::string bytes(kMaxTrustedPublishersBytes + 1, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    if (bytes.size() > kMaxTrustedPublishersBytes) return std::nullopt;
    return bytes;
}

// The bytes of the list file at `path` when it holds at least one thumbprint and nothing
// the program would refuse, else nullopt.
std::optional<std::string> ListFromFile(WStringView path) {
    auto bytes = ReadList(path);
    if (!bytes) return std::nullopt;
    const auto parsed = ParseTrustedPublishers(*bytes);
    if (!parsed || parsed->empty()) return std::nullopt;
    return bytes;
}

// The thumbprints as the property takes them: hexadecimal, separated by ";".
std::string PropertyValue(const std::vector<Thumbprint>& thumbprints) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string value;
    for (const Thumbprint& thumbprint : thumbprints) {
        if (!value.empty()) value += ';';
        for (const unsigned char byte : thumbprint) {
            value += kDigits[byte >> 4];
            value += kDigits[byte & 0xF];
        }
    }
    return value;
}

bool Write(const WString& listPath, const std::string& text) {
    std::FILE* file = OpenFile(listPath, "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) == 0 && written) return true;
    std::error_code ignored;
    std::filesystem::remove(FileSystemPath(listPath), ignored);
    return false;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall KeepPublishers(MSIHANDLE install) {
    const WString listPath = ListPath(Property(install, L"INSTALLDIR"));
    if (!std::filesystem::exists(FileSystemPath(listPath))) return ERROR_SUCCESS;
    const auto bytes = ReadList(listPath);
    const auto parsed = bytes ? ParseTrustedPublishers(*bytes) : std::nullopt;
    // A list that trusts nobody stays so: the upgrade stops rather than drop it.
    if (!parsed || parsed->empty()) {
        Log(install, "the installed " + Utf16ToUtf8(listPath) +
                         " holds no usable thumbprint: correct it, or give TRUSTEDPUBLISHERS");
        return ERROR_INSTALL_FAILURE;
    }
    const std::wstring value = ToWide(Utf8ToUtf16(PropertyValue(*parsed)));
    if (MsiSetPropertyW(install, L"TRUSTEDPUBLISHERS", value.c_str()) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
    Log(install, "keeping the publishers of " + Utf16ToUtf8(listPath));
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall WritePublishers(MSIHANDLE install) {
    const WString data = ActionData(install);
    const std::size_t bar = data.find(u'|');
    if (bar == WString::npos) {
        Log(install, "no folder in the action's data");
        return ERROR_INSTALL_FAILURE;
    }
    const WString listPath = ListPath(data.substr(0, bar));
    const WString value = data.substr(bar + 1);
    std::optional<std::string> text = ListOfThumbprints(Utf16ToUtf8(value));
    if (!text) text = ListFromFile(value);
    if (!text) {
        Log(install, "TRUSTEDPUBLISHERS is neither SHA-256 thumbprints nor a readable list of them: " +
                         Utf16ToUtf8(value));
        return ERROR_INSTALL_FAILURE;
    }
    if (!Write(listPath, *text)) {
        Log(install, "cannot write " + Utf16ToUtf8(listPath));
        return ERROR_INSTALL_FAILURE;
    }
    Log(install, "wrote " + Utf16ToUtf8(listPath));
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RemovePublishers(MSIHANDLE install) {
    const WString listPath = ListPath(ActionData(install));
    std::error_code error;
    std::filesystem::remove(FileSystemPath(listPath), error);
    if (error) {
        Log(install, "cannot remove " + Utf16ToUtf8(listPath) + ": " + error.message());
        return ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}
