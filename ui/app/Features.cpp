#include "Features.h"

#include "bigscreen/SetLCDForm.h"
#include "main/MainForm.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallBigScreen(main);
}
