#include "PollingHold.h"

void RunWithPollingHeld(const std::function<void()>& work)
{
    // The passes run on this thread from timers; while work runs without
    // pumping user input, a pass can only start from a timer tick.
    work();
}
