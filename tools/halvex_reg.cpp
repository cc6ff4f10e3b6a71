// halvex-reg: the installer's registry records for support staff.
//
//   halvex-reg dump    every key and value of the machine and the user store, one value
//                      a line: ROOT\KEY\PATH<TAB>NAME<TAB>TYPE<TAB>TEXT
//
// A REG_SZ value shows its text up to the first zero character; other types show their
// bytes in hexadecimal. Control characters in names and texts are written as \xHH so
// that every value stays on one line. Volatile keys of an earlier boot are left out.
// Stores are only read, except that a write cut short by a crash (a hot journal beside
// the store) is rolled back first, as any later use of the store would; when that is not
// allowed the error names the journal.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace {

using halvex::RegistryKey;
using halvex::WString;

std::string Escape(halvex::WStringView text) {
    std::string out;
    for (char c : halvex::Utf16ToUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string TypeName(uint32_t type) {
    switch (type) {
    case halvex::kRegNone: return "REG_NONE";
    case halvex::kRegSz: return "REG_SZ";
    case halvex::kRegBinary: return "REG_BINARY";
    case halvex::kRegDword: return "REG_DWORD";
    default: return "REG_" + std::to_string(type);
    }
}

std::string ValueText(const halvex::RegistryValue& value) {
    if (value.type == halvex::kRegSz) {
        WString text;
        for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
            const auto unit = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
            if (unit == 0) break;
            text.push_back(unit);
        }
        return Escape(text);
    }
    std::string hex;
    for (uint8_t byte : value.data) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", byte);
        hex += two;
    }
    return hex;
}

// Prints the values of `key` and then, in name order, of every key below it.
bool DumpKey(RegistryKey key, const std::string& path) {
    bool complete = true;
    std::vector<halvex::RegistryValue> values;
    if (halvex::RegistryEnumValues(key, values) != halvex::kErrorSuccess) complete = false;
    for (const auto& value : values)
        std::printf("%s\t%s\t%s\t%s\n", path.c_str(), Escape(value.name).c_str(), TypeName(value.type).c_str(),
                    ValueText(value).c_str());
    std::vector<WString> names;
    if (halvex::RegistryEnumKeys(key, names) != halvex::kErrorSuccess) complete = false;
    for (const WString& name : names) {
        RegistryKey child = nullptr;
        if (halvex::RegistryOpenKey(key, name, halvex::kKeyRead, &child) != halvex::kErrorSuccess) {
            complete = false;
            continue;
        }
        complete = DumpKey(child, path + "\\" + Escape(name)) && complete;
        halvex::RegistryCloseKey(child);
    }
    return complete;
}

// A store that does not exist holds nothing; one that cannot be read is reported.
bool DumpRoot(halvex::RegistryRoot root, const char* rootName) {
    RegistryKey key = nullptr;
    const int error = halvex::RegistryOpenKey(halvex::RegistryRootKey(root), u"", halvex::kKeyRead, &key);
    if (error == halvex::kErrorFileNotFound) return true;
    if (error != halvex::kErrorSuccess) {
        std::fprintf(stderr, "halvex-reg: %s cannot be read (error %d)\n", rootName, error);
        const std::string journal = (root == halvex::RegistryRoot::LocalMachine ? halvex::settings::MachineRegistryPath()
                                                                               : halvex::settings::UserRegistryPath()) +
                                    "-journal";
        if (access(journal.c_str(), F_OK) == 0)
            std::fprintf(stderr, "halvex-reg: %s holds an interrupted write that only its owner can roll back\n",
                         journal.c_str());
        return false;
    }
    const bool complete = DumpKey(key, rootName);
    halvex::RegistryCloseKey(key);
    if (!complete) std::fprintf(stderr, "halvex-reg: %s was not read completely\n", rootName);
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "dump") {
        std::fprintf(stderr, "usage: halvex-reg dump\n");
        return 2;
    }
    bool complete = DumpRoot(halvex::RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE");
    complete = DumpRoot(halvex::RegistryRoot::CurrentUser, "HKEY_CURRENT_USER") && complete;
    return complete ? 0 : 1;
}
