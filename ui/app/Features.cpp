#include "Features.h"

#include "basedata/ControllersPage.h"
#include "bigscreen/SetLCDForm.h"
#include "console/ConsoleCommands.h"
#include "console/ConsolePage.h"
#include "access/AccessArea.h"
#include "attendance/AttendanceArea.h"
#include "main/MainForm.h"
#include "records/RecordsArea.h"
#include "system/SystemFeatures.h"
#include "users/UsersArea.h"

void InstallFeatures(TMainForm* main)
{
    // One line per feature area.
    InstallRecordsArea(main);
    InstallBaseData(main);
    InstallUsersArea(main);
    InstallSystemFeatures(main);
    InstallConsole(main);
    InstallConsoleCommands(ConsolePage);
    InstallBigScreen(main);
    InstallAccessArea(main);
    InstallAttendanceArea(main);
}
