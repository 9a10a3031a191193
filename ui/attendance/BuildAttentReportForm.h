#pragma once
// The progress dialog of an attendance report run: it starts the run 300 ms
// after it is shown and offers "停止", which stops the run before its next user.
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "attreport/AttendanceReportRun.h"

namespace Ui {
class BuildAttentReportForm;
}
class TKVBLL;

class TfmBuildAttentReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmBuildAttentReportForm(TKVBLL& bll, QWidget* parent = nullptr);
    ~TfmBuildAttentReportForm() override;

    // Runs the report for the department or user (0: not given) over the two
    // days; true when the run went through every selected user.
    bool ShowDialog(int groupID, int consumerID, const QDate& start, const QDate& end);

public slots:
    void bt2Click();
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadBasics();
    void tmr1Timer();
    void BuildReport();
    void showProgress(int i, int count);

    std::unique_ptr<Ui::BuildAttentReportForm> ui;
    TAttendanceReportRun m_run;
    TAttendanceReportRequest m_request;
    QTimer m_tmr1;
    QElapsedTimer m_started;
    bool m_running = false;
};
