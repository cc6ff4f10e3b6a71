// The system folder chooser on Linux: the desktop's dialog through its command-line
// program (zenity or kdialog).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/gui/folder_chooser.h"
#include "platform/gui/message_loop.h"
#include "platform/path.h"
#include "platform/program_search.h"

extern char** environ;

namespace halvex {

namespace {

namespace fs = std::filesystem;

// Runs the desktop's dialog while the UI loop goes on; nothing when it was cancelled.
// `ran` tells whether a desktop dialog could be started at all.
std::optional<std::string> DesktopChooser(WStringView prompt, bool* ran) {
    *ran = false;
    // argv below points into these strings, so args must stay unchanged until posix_spawn has
    // returned.
    std::vector<std::string> args;
    const std::string title = Utf16ToUtf8(prompt);
    if (auto zenity = FindOnPath("zenity")) {
        args = {*zenity, "--file-selection", "--directory", "--title=" + title};
    } else if (auto kdialog = FindOnPath("kdialog")) {
        args = {*kdialog, "--getexistingdirectory", ".", "--title", title};
    } else {
        return std::nullopt;
    }
    int out[2];
    // ran is still false here, as it is when posix_spawn fails, so BrowseForFolder goes on to the
    // layer's own dialog.
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program prints the chosen folder on its standard output, which becomes the pipe's write
    // end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end: while a copy stays open, read reports no end of file
    // and the reader thread would keep waiting.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    *ran = true;
    std::string output;
    int status = -1;
    std::atomic<bool> done{false};
    // Drains the pipe before waitpid, since a program blocked on a full pipe would not exit. done
    // is set before the message is posted, so a loop woken by it finds the condition true.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        waitpid(pid, &status, 0);
        done = true;
        PostMessage(nullptr, WM_NULL);
    });
    RunMessageLoop([&] { return done.load(); });
    // output and status belong to the reader until this join.
    reader.join();
    // A cancelled dialog exits with a non-zero code. A status left at -1 by a failed waitpid does
    // not count as an exit either.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty() || !fs::is_directory(output)) return std::nullopt;
    return output;
}

}  // namespace

std::optional<WString> SystemFolderChooser(HWND, WStringView prompt, const std::string&, bool* ran) {
    std::optional<std::string> chosen = DesktopChooser(prompt, ran);
    if (!chosen) return std::nullopt;
    return FromPosixPath(*chosen);
}

}  // namespace halvex
