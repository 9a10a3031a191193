#pragma once
#include <functional>

// Runs work while no polling pass of the main window (real-time monitoring
// or collection) can run, for database maintenance that replaces the file.
void RunWithPollingHeld(const std::function<void()>& work);
