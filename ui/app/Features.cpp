#include "Features.h"

#include "bigscreen/SetLCDForm.h"
#include "console/ConsolePage.h"
#include "main/MainForm.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallConsole(main);
    InstallBigScreen(main);
}
