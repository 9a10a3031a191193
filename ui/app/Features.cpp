#include "Features.h"

#include "console/ConsoleCommands.h"
#include "console/ConsolePage.h"
#include "main/MainForm.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallConsole(main);
    InstallConsoleCommands(ConsolePage);
}
