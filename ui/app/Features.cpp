#include "Features.h"

#include "console/ConsoleCommands.h"
#include "console/ConsolePage.h"
#include "access/AccessArea.h"
#include "main/MainForm.h"
#include "records/RecordsArea.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallRecordsArea(main);
    InstallConsole(main);
    InstallConsoleCommands(ConsolePage);
    InstallAccessArea(main);
}
