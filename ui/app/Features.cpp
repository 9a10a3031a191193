#include "Features.h"

#include "basedata/ControllersPage.h"
#include "main/MainForm.h"
#include "records/RecordsArea.h"
#include "users/UsersArea.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallRecordsArea(main);
    InstallBaseData(main);
    InstallUsersArea(main);
}
