#include "Features.h"

#include "console/ConsolePage.h"
#include "main/MainForm.h"
#include "system/SystemFeatures.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallSystemFeatures(main);
    InstallConsole(main);
}
