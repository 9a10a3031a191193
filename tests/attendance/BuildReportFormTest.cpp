// The progress dialog of the report run, driven offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

#include "attendance/BuildAttentReportForm.h"
#include "bll/KVBLL.h"
#include "db/DbFixture.h"
#include "support/RecordingPrompt.h"

namespace {

// Monday to Sunday is seven days, so each user yields seven report rows.
const QDate kMon(2024, 6, 3);
const QDate kSun(2024, 6, 9);

// Builds the report form over its own business layer on the test database; prompt.shown is read
// back to check what the form displayed.
class BuildReportFormTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RunValues.FunctionSwitches.fill(false);
        bll = std::make_unique<TKVBLL>(info);
        form = std::make_unique<TfmBuildAttentReportForm>(*bll);
    }
    void TearDown() override
    {
        // The form is destroyed before the business layer it was given by reference.
        form.reset();
        bll.reset();
        DbTest::TearDown();
    }
    // Inserts n attendance-enabled users numbered from 1, with cards from 5000; for example, n = 3
    // gives user1 to user3 with cards 5000 to 5002.
    void addUsers(int n, int shift = 0)
    {
        QSqlQuery q(sql->Database());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, "
                                              "f_AttendEnabled, f_ShiftEnabled) values ('%1', 'user%1', %2, 1, %3)")
                                   .arg(i + 1)
                                   .arg(5000 + i)
                                   .arg(shift)));
    }
    int count(const char* table)
    {
        QSqlQuery q(sql->Database());
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from ") + QString::fromLatin1(table)));
        // Returns -1 when the count query yields no row.
        return q.next() ? q.value(0).toInt() : -1;
    }
    QLabel* label(const char* name) { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* stopButton() { return form->findChild<QPushButton*>(QStringLiteral("bt2")); }

    RecordingPrompt prompt;
    std::unique_ptr<TKVBLL> bll;
    std::unique_ptr<TfmBuildAttentReportForm> form;
};

} // namespace

TEST_F(BuildReportFormTest, RunsWhenShownAndClosesItself)
{
    addUsers(3);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("生成考勤报表"));
    EXPECT_EQ(stopButton()->text(), QStringLiteral("停止"));
    // ShowDialog blocks until the run ends and the form hides itself, returning true when the run
    // completed.
    EXPECT_TRUE(form->ShowDialog(0, 0, kMon, kSun));
    EXPECT_FALSE(form->isVisible());
    // 3 users × 7 days gives 21 report rows, plus one statistics row per user.
    EXPECT_EQ(count("t_d_shift_AttReport"), 21);
    EXPECT_EQ(count("t_d_shift_AttStatistic"), 3);
    // After the run, lbl3 shows the user count in brackets, while lbl2 and the progress bar both
    // end at 3 of 3.
    EXPECT_EQ(label("lbl3")->text(), QStringLiteral("[ 3 ]"));
    EXPECT_EQ(label("lbl2")->text(), QStringLiteral("3"));
    auto* bar = form->findChild<QProgressBar*>(QStringLiteral("pb1"));
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // shown again: the labels start over and the run repeats
    QTimer::singleShot(100, form.get(), [&] { EXPECT_EQ(label("lbl1")->text(), QStringLiteral("00:00:00")); });
    // One day for 3 users gives 3 rows, and the 21 rows of the first run are gone.
    EXPECT_TRUE(form->ShowDialog(0, 0, kMon, kMon));
    EXPECT_EQ(count("t_d_shift_AttReport"), 3);
}

TEST_F(BuildReportFormTest, StopBeforeTheStartRunsNothing)
{
    addUsers(2);
    QSqlQuery q(sql->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_d_shift_AttStatistic (f_ConsumerID) values (77)")));
    // Pressed 50 ms in, before the run has started.
    QTimer::singleShot(50, form.get(), [&] { stopButton()->click(); });
    EXPECT_FALSE(form->ShowDialog(0, 0, kMon, kSun));
    QElapsedTimer wait;
    wait.start();
    // Events are pumped for half a second, so a run that started late would still show in the
    // counts.
    while (wait.elapsed() < 500)
        QApplication::processEvents();
    EXPECT_EQ(count("t_d_shift_AttStatistic"), 1) << "the old report stays";
    EXPECT_EQ(count("t_d_shift_AttReport"), 0);
}

TEST_F(BuildReportFormTest, StopDuringTheRunKeepsTheUsersDone)
{
    addUsers(20);
    QTimer poll;
    poll.setInterval(0);
    // A zero-interval timer fires between the run's events and clicks stop as soon as lbl2 reads
    // 2.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (label("lbl2")->text() == QLatin1String("2")) {
            poll.stop();
            stopButton()->click();
        }
    });
    poll.start();
    EXPECT_FALSE(form->ShowDialog(0, 0, kMon, kSun));
    // pressed as the second user came up: the stop is seen before that user
    EXPECT_EQ(count("t_d_shift_AttStatistic"), 1);
    EXPECT_EQ(count("t_d_shift_AttReport"), 7);
    // The log row for the range is written even though the run stopped.
    EXPECT_EQ(count("t_a_Attendence where f_EName='LogCreateReport' and f_Value='2024-06-03--2024-06-09'"), 1);
}

TEST_F(BuildReportFormTest, MissingScheduleIsShown)
{
    // Switch 12 is on and both users are shift-enabled with no schedule rows, so the first user,
    // user1, stops the run with a single prompt.
    RunValues.FunctionSwitches[12] = true;
    addUsers(2, 1);
    EXPECT_FALSE(form->ShowDialog(0, 0, kMon, kSun));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("系统提示"));
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("user1\n没有排班"))) << prompt.shown[0].text.toStdString();
    // The stopped user still gets its statistics row.
    EXPECT_EQ(count("t_d_shift_AttStatistic"), 1);
}
