/*
 * Starts a program directly with posix_spawn, waits for it and returns its exit code with what it
 * wrote. Standard output and error go to two files in the scratch folder and are read after the
 * program has ended, so a long output cannot block it as a full pipe would. Both files are
 * truncated at each start, so one folder serves several runs in turn but not two at once.
 */
#include "tests/tools/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/test_support.h"

extern char** environ;

namespace halvex::test {

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch) {
    ProgramResult result;
    const std::string outPath = (scratch / "program.out").string();
    const std::string errPath = (scratch / "program.err").string();
    // The array points into `program` and `args`, which outlive the call, and must end with a null
    // pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so a program that asks for input gets end of file instead of
    // hanging the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int started = program.find('/') == std::string::npos
                      ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return result;
    int status = 0;
    // A program ended by a signal keeps the exit code -1, but its output is still collected.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

const char* PackProgram() { return HALVEX_PACK_PROGRAM; }

ProgramResult RunPack(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    return RunProgram(PackProgram(), args, scratch);
}

}  // namespace halvex::test
