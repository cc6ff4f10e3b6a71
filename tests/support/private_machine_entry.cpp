// Linked into every test binary of the Linux form: the binary enters its private machine
// before main (while it has a single thread, as a new user namespace requires), whether
// ctest starts it or a developer does. Each test case then starts with an empty runtime
// folder, as a new process would find it: a lock taken by an earlier test of the same
// binary is held until the process ends, and would otherwise make every later test a
// second copy. A test binary started by a test (a child case, a program of its own) stays
// in the machine of the test that started it, which also holds that test's X server and
// servers.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/private_machine.h"

namespace {

class FreshRuntimeFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::error_code error;
        const std::string folder = "/run/user/" + std::to_string(geteuid());
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            std::filesystem::remove_all(entry.path(), error);
    }
};

const bool entered = [] {
    if (const char* inside = std::getenv(halvex::test::kPrivateMachineVariable); inside && std::string(inside) == "1")
        return true;
    std::string why;
    const bool ok = halvex::test::EnterPrivateMachine(why);
    if (!ok)
        std::fprintf(stderr, "note: no private machine for this test (%s): it shares the processes, ports and lock folder of the machine\n",
                     why.c_str());
    else
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntimeFolder);
    return ok;
}();

}  // namespace

bool halvex::test::InPrivateMachine() { return entered; }
