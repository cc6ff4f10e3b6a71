// Whether the test process runs with a private /run (see private_runtime.cpp), where a
// test may change the user's runtime folder without touching the machine's.
#pragma once

namespace halvex::test {

bool InPrivateRuntime();

}  // namespace halvex::test
