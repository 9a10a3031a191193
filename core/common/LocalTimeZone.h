#pragma once
// The local time zone of the process, pinned once at start.
//
// Without TZ the C library looks at /etc/localtime again on every local
// date-time conversion (a file status call each time); with TZ set it reads
// the zone once and reuses it.

// When TZ is unset, sets it to ":/etc/localtime", the file the C library
// reads by default, so local times stay those of the system. A TZ already
// set (even empty) is left alone. Call it first in main(), before any thread
// starts: it changes the environment.
void PinLocalTimeZone();
