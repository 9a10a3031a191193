/*
 * Adds the departments and users pages to the main window's base-settings pages and binds the two
 * actions that open them. Each handler switches the client area to those pages, brings its page
 * forward and reloads its data.
 */
#include "UsersArea.h"

#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>

#include "DepartmentsPage.h"
#include "UsersPage.h"
#include "main/MainForm.h"

TUsersArea InstallUsersArea(TMainForm* main)
{
    auto* departments = new TDepartmentsPage(main);
    main->addClientPage(ClientPage::BaseSet, departments);
    auto* users = new TUsersPage(main);
    main->addClientPage(ClientPage::BaseSet, users);
    auto show = [main](QWidget* page) {
        main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::BaseSet));
        main->clientPages(ClientPage::BaseSet)->setCurrentWidget(page);
    };
    main->setActionHandler(QStringLiteral("actDepartment"), [show, departments] {
        show(departments);
        // The selected-name field is cleared before the tree reloads.
        departments->selectedEdit()->clear();
        departments->LoadDepartmentTree();
    });
    main->setActionHandler(QStringLiteral("actConsumer"), [show, users] {
        show(users);
        users->InitUserPage();
        users->LoadUserList();
    });
    return {departments, users};
}
