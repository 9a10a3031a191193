/*
 * Runs work only when the console busy guard can be taken, and pumps events meanwhile.
 */
#include "PollingHold.h"

#include "console/ConsoleBusy.h"

bool RunWithPollingHeld(const std::function<void()>& work)
{
    ConsoleBusy busy;
    if (!busy)
        return false;
    work();
    return true;
}

void ProcessEventsWhileHeld()
{
    ConsoleBusy::ProcessEvents();
}
