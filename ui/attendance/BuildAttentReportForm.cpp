/*
 * Runs an attendance report behind a modal progress dialog. ShowDialog stores the request, loads
 * the basics and calls exec; showing starts a 300 ms single-shot timer whose timeout waits for the
 * console to be free and then runs the report synchronously inside the dialog's event loop.
 * Progress callbacks update the bar and pump events so "停止" can be clicked during the run. The
 * result is m_running, true only when the run ends without a missing schedule, a stop or an error.
 */
#include "BuildAttentReportForm.h"

#include "console/ConsoleBusy.h"
#include <QApplication>
#include <QTime>

#include "common/Errors.h"
#include "common/Prompt.h"
#include "ui_BuildAttentReportForm.h"

#include "NumberedMessage.h"

TfmBuildAttentReportForm::TfmBuildAttentReportForm(TKVBLL& bll, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BuildAttentReportForm>())
    , m_run(bll)
{
    ui->setupUi(this);
    m_tmr1.setInterval(300);
    m_tmr1.setSingleShot(true);
    connect(&m_tmr1, &QTimer::timeout, this, &TfmBuildAttentReportForm::tmr1Timer);
    connect(ui->bt2, &QPushButton::clicked, this, &TfmBuildAttentReportForm::bt2Click);
}

TfmBuildAttentReportForm::~TfmBuildAttentReportForm() = default;

bool TfmBuildAttentReportForm::ShowDialog(int groupID, int consumerID, const QDate& start, const QDate& end)
{
    m_request = {groupID, consumerID, start, end};
    // Cleared first, so a dialog closed before the run starts returns false.
    m_running = false;
    LoadBasics();
    exec();
    return m_running;
}

void TfmBuildAttentReportForm::LoadBasics()
{
    try {
        // A load error is shown, but the dialog still opens and tries the run.
        m_run.LoadBasics();
    } catch (const KvError& e) {
        ShowError(e.message());
    }
    ui->pb1->setRange(0, 100);
    ui->pb1->setValue(0);
    ui->lbl1->setText(QStringLiteral("00:00:00"));
    ui->lbl2->clear();
    ui->lbl3->clear();
}

void TfmBuildAttentReportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show restarts the single-shot timer, so the run starts 300 ms later.
    m_tmr1.start();
}

void TfmBuildAttentReportForm::done(int result)
{
    // Stopping the timer here keeps a dialog closed within the 300 ms from starting the run.
    m_tmr1.stop();
    QDialog::done(result);
}

void TfmBuildAttentReportForm::bt2Click()
{
    m_running = false;
    m_run.RequestStop();
    QDialog::reject();
}

void TfmBuildAttentReportForm::reject()
{
    // Escape and the window's close button arrive here, so they stop the run just as "停止" does.
    bt2Click();
}

void TfmBuildAttentReportForm::tmr1Timer()
{
    m_tmr1.stop();
    // The run waits for a running console step, and is not started once the dialog closed.
    ConsoleBusy::RunWhenFree(this, [this] {
        if (isVisible())
            BuildReport();
    });
}

void TfmBuildAttentReportForm::showProgress(int i, int count)
{
    // The count is known only from the first callback, so the bar's range and the total label are
    // set then.
    if (i == 1) {
        ui->pb1->setRange(0, count);
        ui->lbl3->setText(QStringLiteral("[ %1 ]").arg(count));
    }
    ui->pb1->setValue(i);
    ui->lbl2->setText(QString::number(i));
    // The elapsed milliseconds wrap at one day (86400000) because QTime cannot hold 24 hours or
    // more.
    ui->lbl1->setText(QTime::fromMSecsSinceStartOfDay(int(m_started.elapsed() % 86400000)).toString(QStringLiteral("HH:mm:ss")));
    ui->pb1->repaint();
    // Lets clicks, including "停止", be handled while Run is still on the stack.
    QApplication::processEvents();
}

void TfmBuildAttentReportForm::BuildReport()
{
    m_running = true;
    m_started.start();
    try {
        const auto outcome = m_run.Run(m_request, [this](int i, int count) { showProgress(i, count); });
        // The bar is filled even when the run stopped or found no schedule.
        ui->pb1->setValue(ui->pb1->maximum());
        if (outcome == TAttendanceReportRun::Outcome::NoSchedule) {
            m_running = false;
            ShowInfoNumbered(0, m_run.ScheduleMissingUser() + QLatin1Char('\n')
                                    + NumberedMessage(9, QStringLiteral("没有排班；或者只排了部分班，没有全部排选定时间范围内的班，请先排好班！")));
        } else if (outcome == TAttendanceReportRun::Outcome::Stopped) {
            m_running = false;
        }
    } catch (const KvError& e) {
        m_running = false;
        ShowError(e.message());
    }
    // After "停止" the dialog is already rejected and hidden, so accept is skipped and the rejection
    // stands.
    if (isVisible())
        QDialog::accept();
}
