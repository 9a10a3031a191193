#pragma once

class TMainForm;

// Hangs the pages and dialogs of every feature area on the main window.
// One call per area; each area binds its actions with setActionHandler().
void InstallFeatures(TMainForm* main);
