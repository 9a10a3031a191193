#pragma once
// Kept for the tests that include it by this name.
#include "WaitFor.h"
