#include "platform/find_file.h"

#include <filesystem>
#include <system_error>

#include "platform/path.h"

namespace halvex {
namespace {

FindData EntryOf(const std::filesystem::path& path, const std::filesystem::file_status& status) {
    FindData data;
    data.fileName = Utf8ToUtf16(path.filename().string());
    data.directory = std::filesystem::is_directory(status);
    if (std::filesystem::is_regular_file(status)) {
        std::error_code ec;
        std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec) data.fileSize = size;
    }
    return data;
}

}  // namespace

bool FindFiles(WStringView pattern, std::vector<FindData>& found) {
    found.clear();
    std::error_code ec;
    WStringView folder;
    if (!IsListingPattern(pattern, folder)) {
        if (pattern.empty() || pattern.back() == u'\\') return false;
        std::filesystem::path path = FileSystemPath(pattern);
        std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::exists(status)) return false;
        found.push_back(EntryOf(path, status));
        return true;
    }

    std::filesystem::directory_iterator it(FileSystemPath(folder), ec);
    if (ec) return false;
    found.push_back({u".", true, 0});
    found.push_back({u"..", true, 0});
    // The listing ends at the first entry that cannot be read.
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        std::filesystem::file_status status = it->symlink_status(ec);
        if (ec) break;
        found.push_back(EntryOf(it->path(), status));
    }
    return true;
}

}  // namespace halvex
