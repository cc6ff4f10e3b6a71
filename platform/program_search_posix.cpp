#include "platform/program_search.h"

#include <unistd.h>

#include <filesystem>

#include "platform/settings.h"

namespace halvex {

std::optional<std::string> FindOnPath(std::string_view name) {
    const std::string folders = settings::Get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) {
            const std::filesystem::path absolute = std::filesystem::absolute(candidate, ec);
            return ec ? candidate.string() : absolute.string();
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace halvex
