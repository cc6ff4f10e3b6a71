// halvex-test-machine COMMAND [ARGS...]: runs COMMAND in a private machine of its own
// (private_machine.h), for the end-to-end cases and the benchmarks, which start the
// program and its servers from a script.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/private_machine.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: halvex-test-machine COMMAND [ARGS...]\n");
        return 2;
    }
    std::string why;
    if (!halvex::test::EnterPrivateMachine(why))
        std::fprintf(stderr, "note: no private machine (%s): %s shares the processes, ports and lock folder of the machine\n",
                     why.c_str(), argv[1]);
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
