#include "Features.h"

#include "console/ConsolePage.h"
#include "main/MainForm.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallConsole(main);
}
