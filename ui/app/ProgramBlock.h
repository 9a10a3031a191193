#pragma once
#include "common/ProgramKind.h"

class ApplicationCore;
class TfmLogin;

// The login dialog wired to the business layer: operator check and log.
TfmLogin* CreateLoginDialog();

// Runs a management program: start-up, single instance, login, main window,
// shut-down. Needs a QApplication. Returns the exit code.
int RunManagementProgram(ProgramKind kind);
