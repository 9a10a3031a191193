#include "Features.h"

#include "basedata/ControllersPage.h"
#include "main/MainForm.h"
#include "records/RecordsArea.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallBaseData(main);
    InstallRecordsArea(main);
}
