/*
 * Sets TZ to the system zone file only when it is unset, then reloads the zone.
 */
#include "LocalTimeZone.h"

#include <cstdlib>
#include <ctime>

void PinLocalTimeZone()
{
    if (std::getenv("TZ") != nullptr)
        return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}
