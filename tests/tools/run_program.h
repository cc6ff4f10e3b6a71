// Runs a program of the package tests (halvex-pack, unzip, xmllint, minisign) without a
// shell and collects its exit code and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace halvex::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// `program` is looked up on PATH when it holds no "/". Output goes through files in
// `scratch`, which must exist.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch);

// halvex-pack of this build.
const char* PackProgram();
ProgramResult RunPack(const std::vector<std::string>& args, const std::filesystem::path& scratch);

}  // namespace halvex::test
