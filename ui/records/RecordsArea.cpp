/*
 * Creates the swipe record page, adds it to the operations client pages and binds the card-records
 * action so it brings that page forward, highlights its left button and opens it.
 */
#include "RecordsArea.h"

#include <QAction>
#include <QStackedWidget>

#include "SwipeRecordPage.h"
#include "main/MainForm.h"

TSwipeRecordPage* InstallRecordsArea(TMainForm* main)
{
    auto* page = new TSwipeRecordPage(main);
    main->addClientPage(ClientPage::BaseOp, page);
    main->setActionHandler(QStringLiteral("actCardRecords"), [main, page] {
        main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::BaseOp));
        main->clientPages(ClientPage::BaseOp)->setCurrentWidget(page);
        main->HighlightLeftButton(main->action(QStringLiteral("actCardRecords")));
        page->Open();
    });
    return page;
}
