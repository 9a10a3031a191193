/*
 * Hangs the attendance area on the main window. InstallAttendanceArea creates a welcome label and
 * five pages, adds them to the attendance page stack, and registers one handler per menu action
 * that switches the client area to that stack, shows the page and runs its init or query. The
 * three settings dialogs are created on first use with the main window as parent and shown over
 * the welcome label. An AreaHolder, a child of the main window, owns the area struct and deletes
 * it with the window, and also resets the report dates each time the window is shown by the
 * program.
 */
#include "AttendanceArea.h"

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QShowEvent>
#include <QStackedWidget>

#include "AttRulesForms.h"
#include "HolidayForms.h"
#include "LeaveSignInPages.h"
#include "ReportPage.h"
#include "SchedulePage.h"
#include "ShiftForms.h"
#include "main/MainForm.h"

namespace {

// Holds the area for the main window's life and sets the report dates to
// today whenever the window is shown anew.
class AreaHolder : public QObject {
public:
    AreaHolder(TMainForm* main, TAttendanceArea* area)
        : QObject(main)
        , m_area(area)
    {
        // The holder filters the main window's own events so it sees its Show events.
        main->installEventFilter(this);
    }
    // Only the struct is deleted; the pages and dialogs have the main window as parent and are
    // deleted by Qt.
    ~AreaHolder() override { delete m_area; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous Show events come from the window system (such as restoring a minimised
        // window), so only a show triggered by the application resets the dates.
        if (watched == m_area->main && event->type() == QEvent::Show && !event->spontaneous())
            m_area->report->ResetDates();
        // Returning false lets the Show event reach the main window as usual.
        return false;
    }

private:
    TAttendanceArea* m_area;
};

} // namespace

TfmSetAttendenceForm* TAttendanceArea::rulesForm()
{
    // The same instance is reused on every later call, so the dialog keeps its state between
    // openings.
    if (!m_rules)
        m_rules = new TfmSetAttendenceForm(main);
    return m_rules;
}

TfmShiftSetForm* TAttendanceArea::shiftParamsForm()
{
    if (!m_shiftParams)
        m_shiftParams = new TfmShiftSetForm(main);
    return m_shiftParams;
}

TfmSetHolidayForm* TAttendanceArea::holidayForm()
{
    if (!m_holiday)
        m_holiday = new TfmSetHolidayForm(main);
    return m_holiday;
}

TAttendanceArea* InstallAttendanceArea(TMainForm* main)
{
    auto* area = new TAttendanceArea;
    area->main = main;
    // Not kept in a variable: its parent, the main window, owns it and through it the area.
    new AreaHolder(main, area);
    QStackedWidget* pages = main->clientPages(ClientPage::Acc);
    auto* welcome = new QLabel(QStringLiteral("考勤管理"), main);
    welcome->setTextFormat(Qt::PlainText);
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setObjectName(QStringLiteral("imgWelcomeAcc"));
    area->report = new TReportPage(main);
    area->shifts = new TShiftSetPage(main);
    area->leave = new TLeavePage(main);
    area->signIns = new TSignInPage(main);
    area->schedule = new TSchedulePage(main);
    for (QWidget* w : {static_cast<QWidget*>(welcome), static_cast<QWidget*>(area->report),
                       static_cast<QWidget*>(area->shifts), static_cast<QWidget*>(area->leave),
                       static_cast<QWidget*>(area->signIns), static_cast<QWidget*>(area->schedule)})
        main->addClientPage(ClientPage::Acc, w);
    // Dates are set once here so the report page is ready before the window is first shown.
    area->report->ResetDates();

    // Switches the outer client area to the attendance stack first, then picks the page inside
    // that stack.
    auto show = [main, pages](QWidget* page) {
        main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::Acc));
        pages->setCurrentWidget(page);
    };
    main->setActionHandler(QStringLiteral("actAttReport"), [show, area] {
        show(area->report);
        // Each time the action fires the page is re-initialised and queried again.
        area->report->InitReportPage();
        area->report->QueryReport();
    });
    main->setActionHandler(QStringLiteral("actShiftRule"), [show, area] {
        show(area->shifts);
        area->shifts->LoadShiftList();
    });
    main->setActionHandler(QStringLiteral("actLeave"), [show, area] {
        show(area->leave);
        area->leave->InitLeavePage();
    });
    main->setActionHandler(QStringLiteral("actSignIn"), [show, area] {
        show(area->signIns);
        area->signIns->InitSignInPage();
    });
    main->setActionHandler(QStringLiteral("actShiftArrange"), [show, area] {
        show(area->schedule);
        area->schedule->InitSchedulePage();
    });
    // The dialog actions show the welcome label behind the modal dialog instead of leaving a list
    // page up.
    main->setActionHandler(QStringLiteral("actShiftNormal"), [show, welcome, area] {
        show(welcome);
        area->rulesForm()->ShowDialog();
    });
    main->setActionHandler(QStringLiteral("actShiftSet"), [show, welcome, area] {
        show(welcome);
        area->shiftParamsForm()->ShowDialog();
    });
    main->setActionHandler(QStringLiteral("actHoliday"), [show, welcome, area] {
        show(welcome);
        area->holidayForm()->ShowDialog();
    });
    return area;
}
