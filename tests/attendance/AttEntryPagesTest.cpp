// Leave, sign-ins, the report page, the statistics view and the advanced
// query, driven through the real main window offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>

#include "AttUiFixture.h"
#include "attendance/LeaveSignInPages.h"
#include "attendance/ReportPage.h"
#include "common/FormHelpers.h"
#include "common/ListExcel.h"
#include "common/UserPicker.h"
#include "support/QueuedKeys.h"

namespace {

// Two departments with one user each: 张三 (card 1007) in 研发部 and 李四 (card 1008) in 运维部. Counts and
// filters below depend on this split.
class AttEntryTest : public AttUiTest {
protected:
    void SetUp() override
    {
        AttUiTest::SetUp();
        dev = addGroup(QStringLiteral("研发部"));
        ops = addGroup(QStringLiteral("运维部"));
        zhang = addUser(QStringLiteral("7"), QStringLiteral("张三"), 1007, dev);
        li = addUser(QStringLiteral("8"), QStringLiteral("李四"), 1008, ops);
    }
    // The pages are looked up as children of the main window on each call, so the helpers always
    // reach the instance that the last run() used.
    TReportPage* reportPage() { return main->findChild<TReportPage*>(); }
    TLeavePage* leavePage() { return main->findChild<TLeavePage*>(); }
    TSignInPage* signInPage() { return main->findChild<TSignInPage*>(); }

    // Builds a cleared report row for one user at midnight of the day with two reads. Tests then
    // fill only the fields they check.
    t_d_shift_AttReportRecord reportRow(int user, const QDate& day)
    {
        t_d_shift_AttReportRecord r;
        BLL->SQL.ClearShiftAttReport(r);
        r.RowState = 1;
        r.ConsumerID = user;
        r.ShiftDate = QDateTime(day, QTime(0, 0));
        r.ReadTimes = 2;
        return r;
    }
    // All rows go in one transaction, and the inserted count must equal the vector size, otherwise
    // the database error is printed.
    void insertReport(const std::vector<t_d_shift_AttReportRecord>& rows)
    {
        ASSERT_TRUE(BLL->SQL.BeginTransaction());
        EXPECT_EQ(BLL->SQL.InsertRows(rows), int(rows.size())) << BLL->SQL.LastError.toStdString();
        ASSERT_TRUE(BLL->SQL.CommitTransaction());
    }
    // The range is stored through SetAttendenceValue, while the notes are written directly by SQL.
    // The report page shows the notes as its log text and splits the range at "--" into its dates.
    void setReportRange(const QString& range, const QString& notes = QString())
    {
        ASSERT_TRUE(BLL->SetAttendenceValue(QStringLiteral("LogCreateReport"), range));
        exec(QStringLiteral("update t_a_Attendence set f_Notes='%1' where f_EName='LogCreateReport'").arg(notes));
    }
    // Both dates are set before the query button is clicked, so the query always sees the new
    // range.
    void query(const QDate& from, const QDate& to)
    {
        reportPage()->fromDate()->setDate(from);
        reportPage()->toDate()->setDate(to);
        click(reportPage(), QStringLiteral("btAcc1_Inq"));
    }

    int dev = 0, ops = 0, zhang = 0, li = 0;
};

} // namespace

// The handler is registered before the click that opens the dialog and runs inside its modal loop.
// edt3 is the start date, edt2 the end date, and cbb2/cbb3 the half-day of each end. Saving with
// no chosen users, or with an end before the start, only prompts. Choosing both users stores one
// row each, and bt2 then empties the chosen list.
TEST_F(AttEntryTest, LeaveEntryStoresRowsAndCountsThem)
{
    run("actLeave");
    onModal(QStringLiteral("fmLeaveAddForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmLeaveAddForm*>(d);
        EXPECT_EQ(f->edt2->date(), f->edt3->date()) << "the end starts at the start date";
        EXPECT_EQ(f->cbb1->itemText(1), QStringLiteral("病假"));
        EXPECT_EQ(f->picker->availableModel()->rowCount(), 2);
        click(d, QStringLiteral("bt13"));
        EXPECT_EQ(prompt.shown.last().text, QStringLiteral("请选择需要添加的用户"));
        f->picker->groups()->setCurrentIndex(f->picker->groups()->findData(dev));
        EXPECT_EQ(f->picker->availableModel()->rowCount(), 1);
        f->picker->groups()->setCurrentIndex(0);
        click(d, QStringLiteral("bt3")); // ">>"
        f->cbb1->setCurrentIndex(1);
        f->edt3->setDate(QDate(2024, 3, 3));
        f->edt2->setDate(QDate(2024, 3, 2));
        click(d, QStringLiteral("bt13"));
        EXPECT_EQ(prompt.shown.last().text, QStringLiteral("结束日期不能早于开始日期"));
        f->edt2->setDate(QDate(2024, 3, 5));
        f->cbb2->setCurrentIndex(1);
        f->cbb3->setCurrentIndex(0);
        f->edt1->setText(QStringLiteral("感冒"));
        click(d, QStringLiteral("bt13"));
        EXPECT_EQ(prompt.shown.last().text, QStringLiteral("成功添加2条记录"));
        click(d, QStringLiteral("bt2"));
        EXPECT_EQ(f->picker->chosenModel()->rowCount(), 0);
    });
    // This click opens the leave dialog, and the handler above runs before the click returns.
    click(leavePage(), QStringLiteral("btAcc3_Add"));
    EXPECT_EQ(rows(QStringLiteral("select f_ConsumerID, f_Value, f_Value1, f_Value2, f_Value3, f_HolidayType, f_Notes "
                                  "from t_d_Leave order by f_ConsumerID")),
              (QStringList{QStringLiteral("%1|2024-03-03|下午|2024-03-05|上午|病假|感冒").arg(zhang),
                           QStringLiteral("%1|2024-03-03|下午|2024-03-05|上午|病假|感冒").arg(li)}));

    TLeavePage* page = leavePage();
    page->fromDate()->setDate(QDate(2024, 1, 1));
    page->toDate()->setDate(QDate(2024, 12, 31));
    // Picking 李四 leaves one of the two stored rows. The first column is skipped by mid(1) and not
    // checked.
    page->userCombo()->setCurrentIndex(page->userCombo()->findData(li));
    EXPECT_EQ(page->userCombo()->currentText(), QStringLiteral("(8)-李四-1008"));
    click(page, QStringLiteral("btAcc3_Inq"));
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(rowText(page->model(), 0).mid(1),
              (QStringList{"运维部", "8", "李四", "2024-03-03", "下午", "2024-03-05", "上午", "病假", "感冒"}));
    // The queued Yes answers the delete confirmation, so only 张三's row is left in t_d_Leave.
    prompt.answers = {PromptService::Answer::Yes};
    page->grid()->selectRow(0);
    click(page, QStringLiteral("btAcc3_Delete"));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("确定需要删除【1】条记录吗？"));
    EXPECT_EQ(page->model()->rowCount(), 0);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from t_d_Leave")), QStringList{"1"});
}

// The dialog starts at 08:30. Adding the same users and time twice stores two identical rows per
// user rather than rejecting the duplicate. The 17:45:10 sign-in is then listed when the query
// covers only that day.
TEST_F(AttEntryTest, SignInsAreStoredAndListedForTheWholeDay)
{
    run("actSignIn");
    onModal(QStringLiteral("fmManualCardAddForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmManualCardAddForm*>(d);
        EXPECT_EQ(f->edtTime1->time(), QTime(8, 30));
        f->edt3->setDate(QDate(2024, 3, 4));
        f->edtTime1->setTime(QTime(17, 45, 10));
        f->edt1->setText(QStringLiteral("补卡"));
        click(d, QStringLiteral("bt3"));
        click(d, QStringLiteral("bt13"));
        click(d, QStringLiteral("bt13")); // the same users and time twice: both stored
    });
    click(signInPage(), QStringLiteral("btAcc4_Add"));
    EXPECT_EQ(messages(), (QStringList{"成功添加2条签到记录", "成功添加2条签到记录"}));
    EXPECT_EQ(rows(QStringLiteral("select f_CardNO, f_ReadDate, f_DutyOnOff, f_Character, f_ReaderID, f_Note "
                                  "from t_d_ManualCardRecord where f_ConsumerID=%1").arg(zhang)),
              QStringList(2, QStringLiteral("1007|2024-03-04 17:45:10|3|0|0|补卡")));

    TSignInPage* page = signInPage();
    page->fromDate()->setDate(QDate(2024, 3, 4));
    page->toDate()->setDate(QDate(2024, 3, 4));
    // Filtering by 研发部 leaves 张三's two duplicate sign-ins. The following day's query returns none.
    page->groupCombo()->setCurrentIndex(page->groupCombo()->findData(dev));
    click(page, QStringLiteral("btAcc4_Inq"));
    ASSERT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(rowText(page->model(), 0).mid(1),
              (QStringList{"研发部", "7", "张三", "2024-03-04 17:45:10 星期一", "补卡"}));
    page->fromDate()->setDate(QDate(2024, 3, 5));
    page->toDate()->setDate(QDate(2024, 3, 5));
    click(page, QStringLiteral("btAcc4_Inq"));
    EXPECT_EQ(page->model()->rowCount(), 0);
}

// The layout follows EveryDayReadCardTimes and FunctionSwitches[12]. Two reads give 13 columns,
// four or six reads give 17, and the switch gives 27. Values shown: 10.24 late minutes becomes
// "10.2", and an unset time or a zero early leave becomes an empty cell.
TEST_F(AttEntryTest, ReportPageLayoutsAndCells)
{
    auto r = reportRow(zhang, QDate(2024, 3, 4));
    r.OnDuty1 = QDateTime(QDate(2024, 3, 4), QTime(8, 40, 5));
    r.OnDuty1AttDesc = QStringLiteral("迟到");
    r.OffDuty1AttDesc = QStringLiteral("旷工");
    r.OnDuty2 = QDateTime(QDate(2024, 3, 4), QTime(13, 0));
    r.LateMinutes = 10.24f;
    r.OvertimeHours = 1.5f;
    r.AbsenceDays = 0.5f;
    r.NotReadCardCount = 1;
    insertReport({r});
    // The range must be stored before run(), since opening the report page reads it into the date
    // edits and the log label.
    setReportRange(QStringLiteral("2024-03-04--2024-03-08"), QStringLiteral("上次报表"));
    // Every layout shows the whole date with its weekday, never "2024-0…".
    auto dateFits = [this](const char* layout) {
        QTableView* grid = reportPage()->grid();
        const QString cell = grid->model()->index(0, 3).data().toString();
        EXPECT_EQ(cell, QStringLiteral("2024-03-04 星期一")) << layout;
        EXPECT_GE(grid->columnWidth(3), grid->fontMetrics().horizontalAdvance(cell) + 6) << layout;
    };

    run("actAttReport");
    TReportPage* page = reportPage();
    dateFits("two reads");
    EXPECT_EQ(page->fromDate()->date(), QDate(2024, 3, 4));
    EXPECT_EQ(page->toDate()->date(), QDate(2024, 3, 8));
    EXPECT_EQ(page->logLabel()->text(), QStringLiteral("上次报表"));
    EXPECT_EQ(headers(page->model()),
              (QStringList{"部门", "工号", "姓名", "日期", "上午上班", "上班描述", "下午下班", "下班描述", "迟到分钟",
                           "早退分钟", "加班小时", "旷工（天）", "未刷次数"}));
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(rowText(page->model(), 0), (QStringList{"研发部", "7", "张三", "2024-03-04 星期一", "08:40:05", "迟到", "",
                                                      "旷工", "10.2", "", "1.5", "0.5", "1"}));

    // Writing the value in t_a_Attendence and running the action again rebuilds the layout on the
    // same page object.
    exec(QStringLiteral("update t_a_Attendence set f_Value='4' where f_EName='EveryDayReadCardTimes'"));
    run("actAttReport");
    EXPECT_EQ(headers(page->model()).size(), 17);
    EXPECT_EQ(rowText(page->model(), 0).mid(4, 8), (QStringList{"08:40:05", "迟到", "", "旷工", "13:00:00", "", "", ""}));
    dateFits("four reads");
    exec(QStringLiteral("update t_a_Attendence set f_Value='6' where f_EName='EveryDayReadCardTimes'"));
    run("actAttReport");
    EXPECT_EQ(headers(page->model()).size(), 17) << "another read count keeps the layout";
    RunValues.FunctionSwitches[12] = true;
    run("actAttReport");
    EXPECT_EQ(headers(page->model()).size(), 27);
    EXPECT_EQ(rowText(page->model(), 0).mid(3, 4), (QStringList{"2024-03-04 星期一", "0", "2", "08:40:05"}));
    dateFits("shifts");
}

// Rows are inserted newest first and with 李四 before 张三. The listing must still give all 600 of
// 张三's rows by ascending date, followed by 李四's.
TEST_F(AttEntryTest, ReportListsEveryRowByUserAndDateAndExportsThem)
{
    std::vector<t_d_shift_AttReportRecord> rowsIn;
    const QDate first(2024, 1, 1);
    for (int i = 599; i >= 0; --i)
        for (int user : {li, zhang})
            rowsIn.push_back(reportRow(user, first.addDays(i)));
    insertReport(rowsIn);
    run("actAttReport");
    TReportPage* page = reportPage();
    query(first, first.addDays(599));
    ASSERT_EQ(page->model()->rowCount(), 1200);
    EXPECT_EQ(rowText(page->model(), 0).mid(2, 2), (QStringList{"张三", "2024-01-01 星期一"}));
    EXPECT_EQ(rowText(page->model(), 599).mid(2, 1), QStringList{"张三"});
    EXPECT_EQ(rowText(page->model(), 600).mid(2, 2), (QStringList{"李四", "2024-01-01 星期一"}));

    // a chosen user wins over the department
    page->userCombo()->setCurrentIndex(page->userCombo()->findData(li));
    // 李四 belongs to 运维部, so when a user is chosen the 研发部 choice must not filter rows out.
    page->groupCombo()->setCurrentIndex(page->groupCombo()->findData(dev));
    click(page, QStringLiteral("btAcc1_Inq"));
    EXPECT_EQ(page->model()->rowCount(), 600);
    EXPECT_EQ(rowText(page->model(), 0).value(0), QStringLiteral("运维部"));

    // The sheet holds one header line plus the 600 rows currently shown, which gives 601.
    const QString file = dir.file(QStringLiteral("report.xls"));
    prompt.fileNames = {file};
    click(page, QStringLiteral("btAcc1_Excel"));
    const QList<QStringList> sheet = ReadXlsFirstSheet(file);
    EXPECT_EQ(sheet.size(), 601);
    EXPECT_EQ(sheet.value(0).value(3), QStringLiteral("日期"));
}

// Each ticked box matches its words against sixteen description columns. The words are bound as
// values, never spliced into the SQL text. Box 0 finds the 迟到 row, and adding box 5 finds the 加班
// row. With no box ticked, all three rows come back.
TEST_F(AttEntryTest, AdvancedQueryBindsTheChosenWords)
{
    auto late = reportRow(zhang, QDate(2024, 3, 4));
    late.OnDuty1AttDesc = QStringLiteral("迟到");
    auto over = reportRow(zhang, QDate(2024, 3, 5));
    over.OffDuty2AttDesc = QStringLiteral("加班");
    insertReport({late, over, reportRow(li, QDate(2024, 3, 4))});
    run("actAttReport");
    TReportPage* page = reportPage();
    query(QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(page->model()->rowCount(), 3);

    auto advanced = [&](QList<int> boxes) {
        onModal(QStringLiteral("fmSuperQueryForm"), [&](QDialog* d) {
            auto* f = static_cast<TfmSuperQueryForm*>(d);
            for (QCheckBox* b : f->boxes)
                b->setChecked(false);
            for (int i : boxes)
                f->boxes[i]->setChecked(true);
            const SqlText c = f->BuildCondition();
            EXPECT_FALSE(c.text().contains(QStringLiteral("迟到")));
            // Each of the sixteen columns against the box's words of both
            // editions ("迟到" and "Late"); 签到 has its own only.
            qsizetype words = 0;
            for (int i : boxes)
                words += i == 3 ? 1 : 2;
            EXPECT_EQ(c.values().size(), 16 * words);
            click(d, QStringLiteral("bt1"));
        });
        click(page, QStringLiteral("btAcc1_SuperInq"));
        QStringList dates;
        for (int r = 0; r < page->model()->rowCount(); ++r)
            dates << rowText(page->model(), r).value(2) + rowText(page->model(), r).value(3).left(10);
        return dates;
    };
    EXPECT_EQ(advanced({0}), QStringList{"张三2024-03-04"});
    EXPECT_EQ(advanced({0, 5}), (QStringList{"张三2024-03-04", "张三2024-03-05"}));
    EXPECT_TRUE(advanced({3}).isEmpty()) << "no day row carries 签到";
    // Afterwards no message has been shown, and the advanced-query button is enabled again.
    EXPECT_EQ(advanced({}).size(), 3);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(page->button(QStringLiteral("btAcc1_SuperInq"))->isEnabled());
}

// Enter in a field of the dialogs without "确定" runs their main action: the
// advanced search's "查询", which closes it with the words ticked, and the
// "添加" of leave entry and of sign-ins, which stay open for the next.
TEST_F(AttEntryTest, EnterRunsTheMainActionOfDialogsWithoutOk)
{
    // The Enter routing is installed on the application itself, so it reaches every dialog opened
    // in the loop below.
    RouteEnterInDialogs(qApp); // as the programs do at start
    auto late = reportRow(zhang, QDate(2024, 3, 4));
    late.OnDuty1AttDesc = QStringLiteral("迟到");
    insertReport({late, reportRow(li, QDate(2024, 3, 4))});
    const auto chooseAll = [](QDialog* d) { click(d, QStringLiteral("bt3")); }; // ">>"
    // Each case gives the action that opens the page and the button that opens the dialog. It also
    // gives the field where Enter is typed, whether the dialog must still be visible afterwards,
    // and the rows expected after it closes.
    const struct {
        const char* action;
        std::function<QWidget*()> page;
        const char* opener;
        const char* dialog;
        std::function<void(QDialog*)> prepare;
        const char* field; // Enter is typed here, after typed
        const char* typed;
        bool staysOpen;
        std::function<QStringList()> result;
        QStringList expected;
    } cases[] = {
        {"actAttReport",
         [&] {
             query(QDate(2024, 3, 1), QDate(2024, 3, 31));
             return reportPage();
         },
         "btAcc1_SuperInq", "fmSuperQueryForm",
         [](QDialog* d) { static_cast<TfmSuperQueryForm*>(d)->boxes[0]->setChecked(true); }, "ckb1", "", false,
         [&] {
             QStringList names;
             for (int r = 0; r < reportPage()->model()->rowCount(); ++r)
                 names << rowText(reportPage()->model(), r).value(2);
             return names;
         },
         {"张三"}},
        {"actLeave", [&] { return leavePage(); }, "btAcc3_Add", "fmLeaveAddForm", chooseAll, "edt1", "cold", true,
         [&] { return rows(QStringLiteral("select f_ConsumerID || '|' || f_Notes from t_d_Leave order by f_ConsumerID")); },
         {QStringLiteral("%1|cold").arg(zhang), QStringLiteral("%1|cold").arg(li)}},
        {"actSignIn", [&] { return signInPage(); }, "btAcc4_Add", "fmManualCardAddForm", chooseAll, "edt1", "late", true,
         [&] {
             return rows(QStringLiteral("select f_ConsumerID || '|' || f_Note from t_d_ManualCardRecord order by f_ConsumerID"));
         },
         {QStringLiteral("%1|late").arg(zhang), QStringLiteral("%1|late").arg(li)}},
    };
    // In each case the page is shown and the handler registered before the opener is clicked.
    // reached proves that the dialog really opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        run(c.action);
        QWidget* page = c.page();
        bool reached = false, openAfterEnter = false;
        onModal(QLatin1String(c.dialog), [&](QDialog* d) {
            reached = true;
            c.prepare(d);
            auto* field = child<QWidget>(d, QLatin1String(c.field));
            // A failed ASSERT here leaves only the handler, and the checks after the click still
            // run.
            ASSERT_TRUE(FocusForKeys(field));
            if (*c.typed) {
                ASSERT_TRUE(TypeOverQueued(field, QLatin1String(c.typed)));
            }
            // Enter is queued to the dialog's own window and delivered while its modal loop runs.
            // The visibility read straight afterwards shows whether the main action closed the
            // dialog.
            QueueEnter(d->windowHandle());
            ASSERT_TRUE(DeliverQueuedKeys());
            openAfterEnter = d->isVisible();
        });
        click(page, QLatin1String(c.opener));
        EXPECT_TRUE(reached);
        EXPECT_EQ(openAfterEnter, c.staysOpen);
        EXPECT_EQ(c.result(), c.expected) << messages().join('|').toStdString();
    }
}

// Leave is counted in half days and only inside March. 张三's 3/3 afternoon to 3/5 morning is 0.5 +
// 1 + 0.5 = 2.0 事假. 李四 has two two-day 病假 spans (4.0), and only the 3/1 morning of his 出差 (0.5).
// 年假 has no column, so its row adds nothing.
TEST_F(AttEntryTest, StatisticsCountLeaveInHalfDays)
{
    setReportRange(QStringLiteral("2024-03-01--2024-03-31"), QStringLiteral("全部"));
    for (int user : {zhang, li}) {
        // Both users get the same stored totals. The 10.4 late minutes is expected to display as
        // "10".
        t_d_shift_AttStatisticRecord s;
        BLL->SQL.ClearShiftAttStatistic(s);
        s.RowState = 1;
        s.ConsumerID = user;
        s.DayShouldWork = 21;
        s.DayRealWork = 18;
        s.LateMinutes = 10.4f;
        s.LateCount = 2;
        s.OvertimeHours = 0;
        s.AbsenceDays = 1.5f;
        EXPECT_EQ(BLL->SQL.SaveShiftAttStatistic(s), 1);
    }
    auto leave = [&](int user, const char* from, const char* fromHalf, const char* to, const char* toHalf, const char* type) {
        exec(QStringLiteral("insert into t_d_Leave (f_ConsumerID, f_Value, f_Value1, f_Value2, f_Value3, f_HolidayType) "
                            "values (%1, '%2', '%3', '%4', '%5', '%6')")
                 .arg(user)
                 .arg(QLatin1String(from), QString::fromUtf8(fromHalf), QLatin1String(to), QString::fromUtf8(toHalf),
                      QString::fromUtf8(type)));
    };
    leave(zhang, "2024-03-03", "下午", "2024-03-05", "上午", "事假");
    leave(li, "2024-03-11", "上午", "2024-03-12", "下午", "病假");
    leave(li, "2024-03-20", "上午", "2024-03-21", "下午", "病假");
    leave(li, "2024-02-28", "上午", "2024-03-01", "上午", "出差"); // only March 1st, a morning
    leave(li, "2024-03-25", "上午", "2024-03-25", "下午", "年假"); // no such type

    run("actAttReport");
    onModal(QStringLiteral("fmShowAttStatisticForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmShowAttStatisticForm*>(d);
        EXPECT_EQ(f->lblLog->text(), QStringLiteral("全部"));
        EXPECT_EQ(headers(f->model).mid(12), (QStringList{"签到次数", "出差", "病假", "事假"}));
        ASSERT_EQ(f->model->rowCount(), 2);
        EXPECT_EQ(rowText(f->model, 0),
                  (QStringList{"研发部", "7", "张三", "21", "18", "10", "2", "0", "0", "", "1.5", "0", "0", "0.0", "0.0", "2.0"}));
        EXPECT_EQ(rowText(f->model, 1).mid(13), (QStringList{"0.5", "4.0", "0.0"}));
        // The department filter and its own query button narrow the dialog to 李四.
        f->cbbGroup->setCurrentIndex(f->cbbGroup->findData(ops));
        click(d, QStringLiteral("btBaseSet_Users_Inq1"));
        ASSERT_EQ(f->model->rowCount(), 1);
        EXPECT_EQ(rowText(f->model, 0).value(2), QStringLiteral("李四"));
    });
    click(reportPage(), QStringLiteral("btAcc1_Total"));
    EXPECT_TRUE(messages().isEmpty());
}

// Answering No must leave both the report table and the operation log untouched. Answering Yes
// builds two users × two days = 4 rows, shows them, and writes one log line with the range.
TEST_F(AttEntryTest, BuildReportAsksAndLogs)
{
    RunValues.FunctionSwitches[0] = true; // operation log on
    run("actAttReport");
    TReportPage* page = reportPage();
    page->fromDate()->setDate(QDate(2024, 3, 4));
    page->toDate()->setDate(QDate(2024, 3, 5));
    prompt.answers = {PromptService::Answer::No};
    click(page, QStringLiteral("btAcc1_BuildReport"));
    EXPECT_EQ(prompt.shown.last().text,
              QStringLiteral("请先提前刷卡记录后，再生成报表！\n\n您确定要 生成报表\n从：2024-03-04 到： 2024-03-05 ?"));
    EXPECT_EQ(prompt.shown.last().caption, QStringLiteral("系统提示"));
    EXPECT_EQ(prompt.shown.last().icon, PromptService::Icon::Information);
    const QString log = QStringLiteral("select count(*) from t_s_qvlog where f_EventDesc = '1.admin.生成报表：2024-03-04 到 2024-03-05 '");
    EXPECT_EQ(rows(log), QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("select count(*) from t_d_shift_AttReport")), QStringList{"0"});

    prompt.answers = {PromptService::Answer::Yes};
    click(page, QStringLiteral("btAcc1_BuildReport"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from t_d_shift_AttReport")), QStringList{"4"});
    EXPECT_EQ(page->model()->rowCount(), 4);
    EXPECT_EQ(rows(log), QStringList{"1"});

    // "清空条件" takes the range of the report in the tables
    page->fromDate()->setDate(QDate(2020, 1, 1));
    click(page, QStringLiteral("btAcc1_Clear"));
    EXPECT_EQ(page->fromDate()->date(), QDate(2024, 3, 4));
    EXPECT_EQ(page->toDate()->date(), QDate(2024, 3, 5));
}

// Dates set on the hidden window are replaced by today's date as soon as the main window is shown.
TEST_F(AttEntryTest, ShowingTheMainWindowSetsTheReportDatesToToday)
{
    TReportPage* page = reportPage();
    page->fromDate()->setDate(QDate(2024, 3, 4));
    page->toDate()->setDate(QDate(2024, 3, 5));
    main->show();
    EXPECT_EQ(page->fromDate()->date(), QDate::currentDate());
    EXPECT_EQ(page->toDate()->date(), QDate::currentDate());
    main->hide();
}
