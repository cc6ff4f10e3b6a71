#include "platform/path.h"

#include "platform/settings.h"

namespace halvex {
namespace {

char16_t UpperLetter(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::string TrimTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string DriveFolder(char16_t letter) {
    letter = UpperLetter(letter);
    if (letter == u'Z') return "";
    std::string driveC = TrimTrailingSlashes(settings::DriveCFolder());
    if (letter == u'C') return driveC;
    std::string name = "HALVEX_DRIVE_";
    name.push_back(static_cast<char>(letter));
    if (auto v = settings::Get(name.c_str())) return TrimTrailingSlashes(*v);
    std::string parent = driveC.substr(0, driveC.find_last_of('/'));
    std::string folder = "drive_";
    folder.push_back(static_cast<char>(letter - u'A' + u'a'));
    return parent + "/" + folder;
}

}  // namespace

std::string ToPosixPath(WStringView path) {
    std::string prefix;
    if (HasDriveLetter(path)) {
        prefix = DriveFolder(path[0]);
        path.remove_prefix(2);
        std::string rest = Utf16ToUtf8(path);
        for (char& c : rest)
            if (c == '\\') c = '/';
        if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
        return prefix.empty() ? rest : prefix + (rest == "/" ? std::string() : rest);
    }
    std::string rest = Utf16ToUtf8(path);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return rest;
}

std::filesystem::path FileSystemPath(WStringView windowsPath) { return ToPosixPath(windowsPath); }

WString WindowsPathOf(const std::filesystem::path& path) { return FromPosixPath(path.native()); }

std::optional<WString> ResolveAgainstCurrentFolder(WStringView windowsPath) {
    if (windowsPath.empty()) return std::nullopt;
    if (IsAbsolutePath(windowsPath)) return WString(windowsPath);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    if (HasDriveLetter(windowsPath)) {
        // "X:name": the one current folder when it lies on drive X, else that drive's root.
        const WString currentPath = FromPosixPath(current.native());
        const bool onThatDrive = UpperLetter(currentPath[0]) == UpperLetter(windowsPath[0]);
        const std::filesystem::path driveRoot = ToPosixPath(windowsPath.substr(0, 2));
        const std::filesystem::path& base = onThatDrive ? current : driveRoot;
        return FromPosixPath((base / ToPosixPath(windowsPath.substr(2))).lexically_normal().native());
    }
    return FromPosixPath((current / ToPosixPath(windowsPath)).lexically_normal().native());
}

WString FromPosixPath(std::string_view posixPath) {
    std::string driveC = TrimTrailingSlashes(settings::DriveCFolder());
    std::string_view rest;
    WString out;
    if (posixPath.size() >= driveC.size() && posixPath.substr(0, driveC.size()) == driveC &&
        (posixPath.size() == driveC.size() || posixPath[driveC.size()] == '/')) {
        out = u"C:";
        rest = posixPath.substr(driveC.size());
    } else {
        out = u"Z:";
        rest = posixPath;
    }
    WString wide = Utf8ToUtf16(rest);
    for (char16_t& c : wide)
        if (c == u'/') c = u'\\';
    if (wide.empty()) wide = u"\\";
    return out + wide;
}

}  // namespace halvex
