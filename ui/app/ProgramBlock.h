#pragma once
#include "common/ProgramKind.h"

class ApplicationCore;
class TMainForm;
class TfmLogin;

// The login dialog wired to the business layer: operator check and log.
TfmLogin* CreateLoginDialog();

// Loads Qt's own Chinese texts (standard buttons "确定", "取消") in the
// Chinese programs. False when the translation is not installed.
bool InstallQtTranslation(ProgramKind kind);

// The dialogs made right after the main window: the about box, then (not in
// the English edition) the card-loss dialog.
void CreateStartupDialogs(TMainForm* main);

// Runs a management program: start-up, single instance, login, main window,
// shut-down. Needs a QApplication. Returns the exit code.
int RunManagementProgram(ProgramKind kind);
