/*
 * Finds the documents folder by trying its sources in turn: the environment setting, the
 * user-dirs.dirs file, then Documents under the home folder. The last two need a home folder, so
 * without one the answer is nothing. Trailing slashes are dropped before the result is turned into
 * a Windows path.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "platform/path.h"
#include "platform/settings.h"

namespace halvex {
namespace {

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs.
std::optional<std::string> DocumentsFromUserDirs(const std::string& home) {
    std::string configHome = settings::Get("XDG_CONFIG_HOME").value_or(home + "/.config");
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // A relative or empty value is passed over and the search goes on, so the first absolute
        // one wins.
        if (!value.empty() && value.front() == '/') return value;
    }
    return std::nullopt;
}

// $HOME when it is an absolute path, else the home folder the password database gives
// this user.
std::optional<std::string> HomeFolder() {
    if (auto home = settings::Get("HOME"); home && !home->empty() && home->front() == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, hence the size chosen here.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry; only the null result tells.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    // pw_dir points into the local buffer, so the text is copied out.
    return std::string(found->pw_dir);
}

}  // namespace

std::optional<WString> GetPersonalFolder() {
    std::string folder;
    if (auto v = settings::Get("XDG_DOCUMENTS_DIR")) {
        folder = *v;
    } else {
        auto home = HomeFolder();
        if (!home) return std::nullopt;
        folder = DocumentsFromUserDirs(*home).value_or(*home + "/Documents");
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return FromPosixPath(folder);
}

std::optional<WString> GetProgramFilesFolder() { return WString(u"C:\\Program Files"); }

}  // namespace halvex
