/*
 * Holds what the writers below a folder share: a stream wrapper over OpenFileBeneath, and the
 * naming of partial files. A name from NewName is registered with Started before its file is
 * created and dropped with Ended afterwards. IsLeftBehind consults the same set under the mutex,
 * so a cleanup on another thread spares files still being written.
 */
#include "platform/file_beneath.h"

#include <fcntl.h>

#include <cstdio>
#include <mutex>
#include <random>
#include <set>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace halvex {

std::FILE* OpenReadBeneath(WStringView root, WStringView path) {
    const int file = OpenFileBeneath(root, path, O_RDONLY, 0);
    if (file < 0) return nullptr;
#ifdef _WIN32
    std::FILE* stream = _fdopen(file, "rb");
    if (stream == nullptr) _close(file);
#else
    std::FILE* stream = fdopen(file, "rb");
    // fdopen takes over the descriptor only on success; after a failure it would leak unless
    // closed here.
    if (stream == nullptr) close(file);
#endif
    return stream;
}

namespace partial {
namespace {

constexpr std::string_view kPrefix = ".halvex";
constexpr std::string_view kSuffix = ".partial";
constexpr std::size_t kRandomDigits = 16;

std::mutex g_mutex;
// Callers hold g_mutex for as long as they use the returned set.
std::set<std::string>& Writing() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

std::string NewName(char mark) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof text, "%.*s%c%016llx%.*s", static_cast<int>(kPrefix.size()), kPrefix.data(), mark,
                  static_cast<unsigned long long>(generator()), static_cast<int>(kSuffix.size()), kSuffix.data());
    return text;
}

bool IsLeftBehind(std::string_view name, char mark) {
    // The exact length, 7 + 1 + 16 + 8 = 32, comes first because the indexing and substr calls
    // below rely on it.
    if (name.size() != kPrefix.size() + 1 + kRandomDigits + kSuffix.size()) return false;
    if (name.substr(0, kPrefix.size()) != kPrefix || name[kPrefix.size()] != mark ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    for (char c : name.substr(kPrefix.size() + 1, kRandomDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::lock_guard lock(g_mutex);
    return Writing().count(std::string(name)) == 0;
}

void Started(const std::string& name) {
    std::lock_guard lock(g_mutex);
    Writing().insert(name);
}

void Ended(const std::string& name) {
    std::lock_guard lock(g_mutex);
    Writing().erase(name);
}

}  // namespace partial
}  // namespace halvex
