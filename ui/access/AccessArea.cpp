#include "AccessArea.h"

#include <QAction>
#include <QStackedWidget>

#include "ControlSegPage.h"
#include "PrivilegeManagerForm.h"
#include "PrivilegePage.h"
#include "main/MainForm.h"
#include "settings/RunValues.h"

TAccessArea InstallAccessArea(TMainForm* main)
{
    TAccessArea area;
    area.privileges = new TPrivilegePage(main);
    area.segments = new TControlSegPage(main);
    main->addClientPage(ClientPage::ControlSet, area.privileges);

    auto show = [main](QWidget* page) {
        main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::ControlSet));
        main->clientPages(ClientPage::ControlSet)->setCurrentWidget(page);
    };
    main->setActionHandler(QStringLiteral("actPrivilege"), [show, page = area.privileges] {
        show(page);
        page->InitPrivilegePage();
        if (!RunValues.FunctionSwitches[9 - 1])
            page->QueryPrivileges();
    });
    main->setActionHandler(QStringLiteral("actPrivilegeManager"), [page = area.privileges] { page->managerForm()->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actControlSeg"), [main, show, page = area.segments] {
        show(page);
        main->SetGridHeadings();
        page->LoadTimeSegmentList();
    });
    return area;
}
