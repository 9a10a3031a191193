/*
 * Binds two card commands. Automatic adding is one lambda, used as the main window's handler and
 * as the users page's AutoAdd command; it opens the auto-add dialog and then reloads the user
 * list. Card loss uses the dialog found under the main window.
 */
#include "CardsArea.h"

#include <QAction>

#include "AutoAddConsumerForm.h"
#include "CardLostForm.h"
#include "common/FormHelpers.h"
#include "main/MainForm.h"
#include "users/UsersPage.h"

void InstallCardsArea(TMainForm* main)
{
    auto* users = main->findChild<TUsersPage*>();
    auto autoAdd = [main, users] {
        main->HighlightLeftButton(main->action(QStringLiteral("actAutoAddUser")));
        AutoAddConsumerForm(main)->ShowDialog();
        if (users)
            users->LoadUserList();
    };
    main->setActionHandler(QStringLiteral("actAutoAddUser"), autoAdd);
    // Without a users page, only the main window's handler is bound.
    if (!users)
        return;
    if (QAction* a = users->command(QStringLiteral("actBaseSet_Users_AutoAdd"))) {
        QObject::connect(a, &QAction::triggered, users, [autoAdd] { Guarded(autoAdd); });
        a->setEnabled(true);
    }
    // Enabled by CreateCardLostForm: the English edition has no card loss.
    if (QAction* a = users->command(QStringLiteral("actBaseSet_Users_Loss"))) {
        QObject::connect(a, &QAction::triggered, users, [main, users] {
            Guarded([main, users] {
                auto* form = main->findChild<TfmCardLostForm*>(QString(), Qt::FindDirectChildrenOnly);
                const auto chosen = users->SelectedConsumers();
                // With no dialog, or with no consumer or several consumers selected, the command
                // does nothing.
                if (!form || chosen.size() != 1)
                    return;
                const t_b_ConsumerRecord& c = chosen.first();
                form->ShowDialog(c.ConsumerID, c.ConsumerName, c.CardNO);
                // The list is reloaded whether the dialog was accepted or cancelled.
                users->LoadUserList();
            });
        });
    }
}
