#pragma once

class TfmSqalorForm;

// Runs the database set-up program: start-up without LED units and with
// Res.ini through the resource dictionary, the database settings dialog as
// the only window (no login, any number of copies), shut-down writing back
// only what changed. Needs a QApplication. Returns the exit code.
int RunDatabaseSetupProgram();

// The main form while the program runs, else nullptr.
TfmSqalorForm* SqalorMainForm();
