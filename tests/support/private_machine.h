// A machine of the test's own: the process guard and the single-instance lock are
// machine-wide by design, so a test that saw the machine's processes, loopback ports or
// lock folder could be turned red by anything else running there (another clone's tests,
// a demo, a stand-in left by an earlier test). A test process enters new namespaces
// before it does anything else:
//
//  - processes: it sees only its own children, and whatever it leaves behind ends with it;
//    a first process in the namespace reaps orphans, so none lingers as a zombie;
//  - mounts: /proc of that process namespace, an empty /run with the user's runtime folder
//    (the lock folder), an empty /tmp (the X server's sockets and locks; a new folder of
//    the real /tmp, removed after a run that passed, kept after one that failed) and an
//    empty /var/lib/xkb (the X server's compiled keymaps);
//  - network: a loopback of its own, so ports and X displays never meet another run's;
//  - user (for a user without root), which makes the others possible.
//
// Where the system allows no namespaces the test goes on in the shared machine and says so
// on standard error.
#pragma once

#include <string>

namespace halvex::test {

// Moves the calling process into a private machine. The process must have a single
// thread. It forks twice: the caller returns only in the innermost child (true when the
// machine was entered, else false with `why`); the outer processes wait for it and end
// with its exit status.
bool EnterPrivateMachine(std::string& why);

// Whether this test process runs in a private machine (tests/support/private_machine_entry.cpp).
bool InPrivateMachine();

// Set in the environment of everything that runs inside a private machine.
inline constexpr const char* kPrivateMachineVariable = "HALVEX_PRIVATE_MACHINE";

}  // namespace halvex::test
