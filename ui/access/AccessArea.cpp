/*
 * Builds the access-control area inside the main window and hands back its two pages. The
 * privileges page is registered as the ControlSet client page. The time-segment page puts itself
 * into that page's inner stack in its own constructor. Three menu actions switch to the pages and
 * load them, and the users page gets a single-row command that opens the per-user privilege
 * dialog. Only the registration of the actions happens here; all loading waits until an action
 * fires.
 */
#include "AccessArea.h"

#include <QAction>
#include <QStackedWidget>

#include "ControlSegPage.h"
#include "PrivilegeManagerForm.h"
#include "PrivilegePage.h"
#include "UserPrivilegeSetForm.h"
#include "users/UsersPage.h"
#include "main/MainForm.h"
#include "settings/RunValues.h"

TAccessArea InstallAccessArea(TMainForm* main)
{
    TAccessArea area;
    area.privileges = new TPrivilegePage(main);
    area.segments = new TControlSegPage(main);
    main->addClientPage(ClientPage::ControlSet, area.privileges);

    // The page is nested two levels deep, so both levels are set: first the ControlSet slot of the
    // client area, then the given widget inside that slot's own stack.
    auto show = [main](QWidget* page) {
        main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::ControlSet));
        main->clientPages(ClientPage::ControlSet)->setCurrentWidget(page);
    };
    main->setActionHandler(QStringLiteral("actPrivilege"), [show, page = area.privileges] {
        show(page);
        page->InitPrivilegePage();
        // Element 8 of FunctionSwitches (switch number 9). When it is off, the privilege query
        // runs right after InitPrivilegePage. When it is on, only the init runs.
        if (!RunValues.FunctionSwitches[9 - 1])
            page->QueryPrivileges();
    });
    // The users page opens the single-user dialog for its one selected row.
    if (auto* users = main->findChild<TUsersPage*>())
        users->bindSingleRowCommand(QStringLiteral("actBaseSet_Users_Power"),
                                    [page = area.privileges](const t_b_ConsumerRecord& c) { page->userPrivilegeForm()->ShowDialog(c); });
    // The manager dialog opens over whatever page is current; the client area is not switched.
    main->setActionHandler(QStringLiteral("actPrivilegeManager"), [page = area.privileges] { page->managerForm()->ShowDialog(); });
    // The order is: show the page, then set the grid headings, then fill the list, so the rows
    // land under the right headings.
    main->setActionHandler(QStringLiteral("actControlSeg"), [main, show, page = area.segments] {
        show(page);
        main->SetGridHeadings();
        page->LoadTimeSegmentList();
    });
    return area;
}
