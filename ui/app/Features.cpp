/*
 * Installs every feature area on the main window in a fixed order. The cards area follows the
 * users area, and the console commands use ConsolePage, so they are installed right after
 * InstallConsole.
 */
#include "Features.h"

#include "basedata/ControllersPage.h"
#include "bigscreen/SetLCDForm.h"
#include "cards/CardsArea.h"
#include "console/ConsoleCommands.h"
#include "console/ConsolePage.h"
#include "access/AccessArea.h"
#include "attendance/AttendanceArea.h"
#include "doors/DoorsArea.h"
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
    InstallCardsArea(main); // after the users page, whose commands it binds
    InstallSystemFeatures(main);
    InstallConsole(main);
    InstallConsoleCommands(ConsolePage);
    InstallAccessArea(main);
    InstallDoorsArea(main);
    InstallBigScreen(main);
    InstallAttendanceArea(main);
}
