#pragma once
#include <functional>

// Runs work under the console's busy guard, so no polling pass (real-time
// monitoring or collection), console command or other maintenance step runs
// meanwhile. False, without running work, when the guard is held.
bool RunWithPollingHeld(const std::function<void()>& work);
// Lets timers and painting run during such work; user input stays queued.
void ProcessEventsWhileHeld();
