#include "Features.h"

#include "main/MainForm.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    (void)main;
}
