#include "tools/pack_source.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace halvex {
namespace fs = std::filesystem;
namespace {

// Macros of the manifest: the first two are expanded in the path lines, all of them
// in the action line.
constexpr std::u16string_view kPathMacros[] = {u"@downloadroot@", u"@appdir@"};
constexpr std::u16string_view kMacros[] = {u"@downloadroot@", u"@appdir@", u"@filename@", u"@system32@"};

// Characters that a Windows file name cannot hold, that the "key=value" split at the
// last "=" would cut, or that a URL would read as an escape, a query or a fragment.
constexpr std::u16string_view kForbiddenInNames = u"<>:\"/\\|?*=%#";

bool IsValidUtf8(const std::string& text, const WString& wide) {
    return Utf16ToUtf8(wide) == text;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

bool IsInside(const fs::path& root, const fs::path& path) {
    auto rootEnd = std::distance(root.begin(), root.end());
    if (std::distance(path.begin(), path.end()) < rootEnd) return false;
    return std::equal(root.begin(), root.end(), path.begin());
}

// The relative form "a/b/c" of a FILE argument; false when it leaves the folder.
bool NormaliseArgument(const std::string& argument, fs::path& relative) {
    std::string text = argument;
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path path = fs::path(text).lexically_normal();
    if (path.empty() || path.is_absolute() || path == "." || *path.begin() == "..") return false;
    relative = path;
    return true;
}

// The run parameters end up in the action line: no "=", no macro, nothing GBK lacks.
bool CheckParameters(const std::string& file, const std::string& parameters, WString& wide, std::string& error) {
    wide = Utf8ToUtf16(parameters);
    std::string gbk;
    bool bad = !IsValidUtf8(parameters, wide) || !Utf16ToCp936(wide, gbk) ||
               wide.find(u'=') != WString::npos || Contains(wide, u"regsvr32");
    for (char16_t c : wide) bad = bad || c < 0x20;
    for (auto macro : kMacros) bad = bad || Contains(wide, macro);
    if (bad)
        error = "the run parameters of " + Quote(file) + " cannot be carried by the manifest " +
                "(no \"=\", no control character, no \"regsvr32\" or @...@ macro, code page 936 only): " +
                Quote(parameters);
    return !bad;
}

struct FileRequest {
    const std::vector<std::string>* list;
    const char* option;
};

}  // namespace

bool CheckPackName(const std::string& name, std::string& error) {
    WString wide = Utf8ToUtf16(name);
    std::string gbk;
    std::string why;
    if (name.empty() || name == "." || name == "..")
        why = "it is empty, \".\" or \"..\"";
    else if (!IsValidUtf8(name, wide))
        why = "it is not valid UTF-8";
    else if (!Utf16ToCp936(wide, gbk))
        why = "code page 936 (GBK) of the manifest cannot carry it";
    else if (wide.find_first_of(kForbiddenInNames) != WString::npos)
        why = "it holds one of < > : \" / \\ | ? * = % #";
    else if (std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }))
        why = "it holds a control character";
    else if (wide.back() == u' ' || wide.back() == u'.')
        why = "a Windows file name cannot end in a blank or a dot";
    for (auto macro : kPathMacros)
        if (why.empty() && Contains(wide, macro)) why = "the manifest would read the macro in it";
    if (why.empty()) return true;
    error = "the name " + Quote(name) + " cannot be packed: " + why;
    return false;
}

bool CollectPackFiles(const PackOptions& options, std::vector<PackFile>& files, std::string& error) {
    files.clear();
    std::error_code ec;
    fs::path root = fs::canonical(options.source, ec);
    if (ec || !fs::is_directory(root)) {
        error = "the source folder " + Quote(options.source) + " does not exist or is not a folder";
        return false;
    }

    // Every file below the source folder, each checked.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        fs::path relative = entry.path().lexically_relative(root);
        for (const auto& part : relative)
            if (!CheckPackName(part.string(), error)) {
                error += " (in " + Quote(relative.generic_string()) + ")";
                return false;
            }
        if (entry.is_symlink()) {
            fs::path target = fs::canonical(entry.path(), ec);
            if (ec || !IsInside(root, target)) {
                error = "path outside the source folder: " + Quote(relative.generic_string()) +
                        " is a link that leads out of it";
                return false;
            }
            if (fs::is_directory(target)) {
                error = "a link to a folder cannot be packed: " + Quote(relative.generic_string());
                return false;
            }
        }
        if (entry.is_directory()) continue;
        if (!entry.is_regular_file()) {
            error = "only plain files can be packed: " + Quote(relative.generic_string());
            return false;
        }
        PackFile file;
        file.sourcePath = entry.path();
        file.relativePath = relative;
        file.fileName = Utf8ToUtf16(relative.filename().string());
        for (const auto& part : relative.parent_path()) file.relativeDir += Utf8ToUtf16(part.string()) + u"\\";
        // The installer finds the file's folder by the first occurrence of the file name
        // after the install folder; the name must not occur earlier in its folder path.
        if ((file.relativeDir + file.fileName).find(file.fileName) != file.relativeDir.size()) {
            error = "the name " + Quote(relative.filename().string()) + " cannot be packed: it also occurs in its " +
                    "folder path " + Quote(relative.parent_path().generic_string()) +
                    ", where the installer would look for the file";
            return false;
        }
        file.length = entry.file_size(ec);
        if (ec || file.length > static_cast<std::uintmax_t>(std::numeric_limits<int32_t>::max())) {
            error = "the file " + Quote(relative.generic_string()) + " is unreadable or larger than 2 GiB - 1";
            return false;
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        error = "the source folder " + Quote(options.source) + " cannot be read: " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const PackFile& a, const PackFile& b) { return a.relativePath < b.relativePath; });

    // The files named on the command line.
    auto find = [&](const std::string& argument, const char* option, PackFile*& found) {
        fs::path relative;
        if (!NormaliseArgument(argument, relative) || !IsInside(root, fs::weakly_canonical(root / relative, ec))) {
            error = "path outside the source folder: " + std::string(option) + " " + Quote(argument);
            return false;
        }
        auto match = std::find_if(files.begin(), files.end(),
                                  [&](const PackFile& f) { return f.relativePath == relative; });
        if (match == files.end()) {
            error = "no such file in the source folder: " + std::string(option) + " " + Quote(argument);
            return false;
        }
        found = &*match;
        return true;
    };
    PackFile* file = nullptr;
    for (const auto& argument : options.registerFiles) {
        if (!find(argument, "--register", file)) return false;
        file->registerFlag = true;
    }
    for (const auto& run : options.runFiles) {
        if (!find(run.file, "--run", file)) return false;
        if (file->runFlag || file->registerFlag) {
            error = "the file " + Quote(run.file) + " is named by --run twice or by --run and --register; " +
                    "a task has one action";
            return false;
        }
        if (!CheckParameters(run.file, run.parameters, file->parameters, error)) return false;
        file->runFlag = true;
    }
    for (const auto& argument : options.system32Files) {
        if (!find(argument, "--system32", file)) return false;
        if (file->runFlag) {
            error = "the file " + Quote(argument) + " cannot be both run and put into the system folder: " +
                    "the installer runs the copy in the plug-in folder";
            return false;
        }
        file->system32Flag = true;
    }

    // The system folder is flat: two files of the same name would overwrite each other.
    for (const auto& a : files)
        for (const auto& b : files)
            if (&a < &b && a.system32Flag && b.system32Flag && a.fileName == b.fileName) {
                error = "two files for the system folder have the same name: " +
                        Quote(a.relativePath.generic_string()) + " and " + Quote(b.relativePath.generic_string());
                return false;
            }

    // Signatures go beside the files that are run or registered.
    if (!options.signKey.empty()) {
        for (auto& f : files) {
            if (!f.runFlag && !f.registerFlag) continue;
            f.sign = true;
            fs::path signature = f.relativePath;
            signature += ".minisig";
            if (std::any_of(files.begin(), files.end(), [&](const PackFile& g) { return g.relativePath == signature; })) {
                error = "the source folder holds " + Quote(signature.generic_string()) +
                        ", which the signature made by --sign-key would replace";
                return false;
            }
        }
    }
    return true;
}

}  // namespace halvex
