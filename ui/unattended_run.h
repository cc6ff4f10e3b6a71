// The install run without a window ("/quiet"): the catalogue and the rows' states as the
// main window builds them, the choice the switches make instead of the user's ticks, the
// process guard, and the install of the chosen rows in the window's order. What the
// window would show goes to the run log and to standard error.
#pragma once

#include <atomic>

#include "config/command_switches.h"
#include "config/launch_params.h"

namespace halvex {

// Runs the install for `launch` (its run log already open) with the choice of
// `switches`. `stop` is read before each plug-in and between the files of one: once set,
// the run stops at the next of those points and is cancelled.
RunOutcome RunUnattended(const LaunchParams& launch, const CommandSwitches& switches, const std::atomic<bool>& stop);

}  // namespace halvex
