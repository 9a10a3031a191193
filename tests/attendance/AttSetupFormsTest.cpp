// The attendance rules, shifts, shift schedule and holiday calendar dialogs,
// driven through the real main window offscreen.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>

#include "AttUiFixture.h"
#include "common/ListExcel.h"
#include "common/ProgramKind.h"
#include "settings/PubData.h"
#include "support/GuiHelpers.h"
#include "attendance/AttRulesForms.h"
#include "attendance/HolidayForms.h"
#include "attendance/SchedulePage.h"
#include "attendance/ShiftForms.h"
#include "attendance/ShiftSchedule.h"

namespace {

// Fixture for these tests: att and sys read one stored setting by key, addShift seeds a shift
// record through BLL, scheduleCells reads a user's month of schedule cells, and autoSchedule
// drives the automatic scheduling dialog. Each test registers a handler with onModal for the
// dialog's object name before the run or click that opens that dialog, and the handler works the
// dialog while it is open. Afterwards the test checks the database through rows(), which joins
// each row's fields with '|', and checks what was shown through messages() and prompt.shown.
class AttSetupTest : public AttUiTest {
protected:
    // Returns the first f_Value for the key, or an empty QString when no row matches, because
    // QStringList::value gives a default value past the end. The key is put into the SQL text as
    // it is, so it must not contain a single quote.
    QString att(const char* key)
    {
        const QStringList r = rows(QStringLiteral("select f_Value from t_a_Attendence where f_EName='%1'").arg(QLatin1String(key)));
        return r.value(0);
    }
    // Same lookup in t_a_SystemParam by f_Name; names with spaces and parentheses such as "Normal
    // Work Time (hr)" pass through unchanged.
    QString sys(const char* name)
    {
        const QStringList r = rows(QStringLiteral("select f_Value from t_a_SystemParam where f_Name='%1'").arg(QLatin1String(name)));
        return r.value(0);
    }
    // Starts from a record cleared by ClearShiftSet and fills only the first 08:00 to 17:00 pair.
    // A failed save is reported with LastError through EXPECT, so the test goes on running.
    void addShift(int id, const QString& name, int reads = 2, int overtime = 0)
    {
        t_b_ShiftSetRecord s;
        BLL->SQL.ClearShiftSet(s);
        s.RowState = 1;
        s.ShiftID = id;
        s.ShiftName = name;
        s.ReadTimes = reads;
        s.bOvertimeShift = overtime;
        s.OnDuty1 = kvdb::TimeOfDay(8, 0);
        s.OffDuty1 = kvdb::TimeOfDay(17, 0);
        EXPECT_EQ(BLL->SQL.SaveShiftSet(s), 1) << BLL->SQL.LastError.toStdString();
    }
    TSchedulePage* schedulePage() { return main->findChild<TSchedulePage*>(); }
    // The schedule cells of the user's month as the page shows them.
    QStringList scheduleCells(int user, const QString& ym)
    {
        t_d_ShiftDataRecord r;
        if (!BLL->SQL.GetShiftData(SqlText("where f_ConsumerId=? and f_DateYM=?", user, ym), r))
            return {};
        QStringList out;
        for (int v : r.ShiftID)
            out << ::att::ShiftCellText(v);
        return out;
    }
    // Runs the automatic scheduling dialog over from..to with the pattern
    // entries (rows of gd1) for the chosen user.
    void autoSchedule(int user, const QDate& from, const QDate& to, const QList<int>& entries)
    {
        onModal(QStringLiteral("fmAutoShiftDataForm"), [&](QDialog* d) {
            child<QDateEdit>(d, QStringLiteral("edt1"))->setDate(from);
            child<QDateEdit>(d, QStringLiteral("edt2"))->setDate(to);
            auto* users = child<QComboBox>(d, QStringLiteral("cbb5"));
            users->setCurrentIndex(users->findData(user));
            click(d, QStringLiteral("bt6"));
            auto* shifts = child<QTableWidget>(d, QStringLiteral("gd1"));
            for (int e : entries) {
                shifts->setCurrentCell(e, 0);
                click(d, QStringLiteral("bt3"));
            }
            click(d, QStringLiteral("bt1"));
        });
        run("actShiftArrange");
        click(schedulePage(), QStringLiteral("bt10"));
    }
};

} // namespace

TEST_F(AttSetupTest, RulesDialogSavesItsEncodings)
{
    onModal(QStringLiteral("fmSetAttendenceForm"), [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("正常班设置"));
        // stored read count 2: the two-time group
        EXPECT_TRUE(child<QRadioButton>(d, QStringLiteral("rb1"))->isChecked());
        EXPECT_FALSE(child<QGroupBox>(d, QStringLiteral("rzgrpbx1"))->isHidden());
        EXPECT_TRUE(child<QGroupBox>(d, QStringLiteral("rzgrpbx2"))->isHidden());
        // Switching to the four-read option hides the two-time group at once.
        child<QRadioButton>(d, QStringLiteral("rb2"))->click();
        EXPECT_TRUE(child<QGroupBox>(d, QStringLiteral("rzgrpbx1"))->isHidden());
        child<QTimeEdit>(d, QStringLiteral("edtTime3"))->setTime(QTime(8, 30));
        child<QTimeEdit>(d, QStringLiteral("edtTime6"))->setTime(QTime(18, 15));
        auto* late = child<QSpinBox>(d, QStringLiteral("edtSpin1"));
        // QSpinBox clamps to its maximum, so 500 becomes 120 and is saved as LateTimeout 120.
        late->setValue(500);
        EXPECT_EQ(late->value(), 120);
        child<QSpinBox>(d, QStringLiteral("edtSpin2"))->setValue(10); // below the tolerance: kept as entered
        // Index 1 of cbb1 is saved as LateAbsenceDay 0.5 and index 2 of cbb2 as LeaveAbsenceDay
        // 1.0.
        child<QComboBox>(d, QStringLiteral("cbb1"))->setCurrentIndex(1);
        child<QComboBox>(d, QStringLiteral("cbb2"))->setCurrentIndex(2);
        click(d, QStringLiteral("bt1"));
    });
    // The action opens the dialog, and the handler above runs while it is modal.
    run("actShiftNormal");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("设置成功！")});
    EXPECT_EQ(att("EveryDayReadCardTimes"), QStringLiteral("4"));
    // Times are stored as datetimes on 1899-12-30: edtTime3 goes to OnDuty1 and edtTime6 to
    // OffDuty2.
    EXPECT_EQ(att("OnDuty1"), QStringLiteral("1899-12-30 08:30:00"));
    EXPECT_EQ(att("OffDuty2"), QStringLiteral("1899-12-30 18:15:00"));
    EXPECT_EQ(att("LateTimeout"), QStringLiteral("120"));
    EXPECT_EQ(att("LateAbsenceTimeOut"), QStringLiteral("10"));
    EXPECT_EQ(att("LateAbsenceDay"), QStringLiteral("0.5"));
    EXPECT_EQ(att("LeaveAbsenceDay"), QStringLiteral("1.0"));

    // a stored count other than 2 opens with four reads; "确定" keeps 4
    exec(QStringLiteral("update t_a_Attendence set f_Value='3' where f_EName='EveryDayReadCardTimes'"));
    onModal(QStringLiteral("fmSetAttendenceForm"), [&](QDialog* d) {
        // A stored count of 3 selects the four-read option, and cbb1 shows the 0.5 saved by the
        // first round.
        EXPECT_TRUE(child<QRadioButton>(d, QStringLiteral("rb2"))->isChecked());
        EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbb1"))->currentIndex(), 1);
        click(d, QStringLiteral("bt1"));
    });
    run("actShiftNormal");
    // The save writes 4, not the 3 that was read.
    EXPECT_EQ(att("EveryDayReadCardTimes"), QStringLiteral("4"));
    EXPECT_EQ(att("LeaveAbsenceDay"), QStringLiteral("1.0"));
}

TEST_F(AttSetupTest, AdvancedOptionsStayWhenTheRulesAreCancelled)
{
    onModal(QStringLiteral("fmSetAttendenceForm"), [&](QDialog* d) {
        child<QSpinBox>(d, QStringLiteral("edtSpin1"))->setValue(7);
        // Registered before bt3, which opens the advanced options from inside the rules dialog.
        onModal(QStringLiteral("fmAttentSupperSetForm"), [&](QDialog* s) {
            EXPECT_EQ(s->windowTitle(), QStringLiteral("考勤高级选项"));
            EXPECT_EQ(child<QComboBox>(s, QStringLiteral("cbb1"))->count(), 49);
            // Ticking ckb2 is saved as "Only On-duty" = 1, and index 15 of cbb1 as 7.5 hours.
            child<QCheckBox>(s, QStringLiteral("ckb2"))->setChecked(true);
            child<QComboBox>(s, QStringLiteral("cbb1"))->setCurrentIndex(15);
            // This table stores the time as "hh:mm" text, not as a datetime.
            child<QTimeEdit>(s, QStringLiteral("edtTime1"))->setTime(QTime(6, 45));
            click(s, QStringLiteral("bt1"));
        });
        click(d, QStringLiteral("bt3"));
        // bt2 closes the rules dialog without saving, so the 7 is dropped while the advanced
        // options confirmed by their own bt1 remain.
        click(d, QStringLiteral("bt2"));
    });
    run("actShiftNormal");
    // Neither the advanced save nor the cancel shows a message.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(sys("Only On-duty"), QStringLiteral("1"));
    EXPECT_EQ(sys("Normal Work Time (hr)"), QStringLiteral("7.5"));
    EXPECT_EQ(sys("Off Duty latest time for Normal Attendance"), QStringLiteral("06:45"));
    EXPECT_EQ(att("LateTimeout"), QStringLiteral("45")) << "the basic rules stay unchanged";

    // a working time the list cannot show is kept
    exec(QStringLiteral("update t_a_SystemParam set f_Value='30.0' where f_Name='Normal Work Time (hr)'"));
    onModal(QStringLiteral("fmSetAttendenceForm"), [&](QDialog* d) {
        onModal(QStringLiteral("fmAttentSupperSetForm"), [&](QDialog* s) {
            // 30.0 is not among the list's items, so nothing is selected; confirming with no
            // selection keeps the stored text.
            EXPECT_EQ(child<QComboBox>(s, QStringLiteral("cbb1"))->currentIndex(), -1);
            click(s, QStringLiteral("bt1"));
        });
        click(d, QStringLiteral("bt3"));
    });
    run("actShiftNormal");
    EXPECT_EQ(sys("Normal Work Time (hr)"), QStringLiteral("30.0"));
}

TEST_F(AttSetupTest, ShiftParametersAreInsertedWhenMissing)
{
    // With these two rows gone, the save has to insert them rather than update them.
    exec(QStringLiteral("delete from t_a_Shift_Attendence where f_EName in ('DelayMinutes', 'OvertimeTimeout')"));
    onModal(QStringLiteral("fmShiftSetForm"), [&](QDialog* d) {
        // With DelayMinutes missing, edtSpin3 opens at 60.
        EXPECT_EQ(child<QSpinBox>(d, QStringLiteral("edtSpin3"))->value(), 60);
        child<QSpinBox>(d, QStringLiteral("edtSpin1"))->setValue(9);
        child<QSpinBox>(d, QStringLiteral("edtSpin3"))->setValue(1440);
        child<QSpinBox>(d, QStringLiteral("edtSpin4"))->setValue(30);
        click(d, QStringLiteral("bt1"));
    });
    run("actShiftSet");
    // After the save all seven parameters exist, including the two re-inserted rows, sorted by
    // f_EName.
    EXPECT_EQ(rows(QStringLiteral("select f_EName, f_Value from t_a_Shift_Attendence order by f_EName")),
              (QStringList{"AheadMinutes|1440", "AheadMinutesOnDutyFirst|1440", "DelayMinutes|1440", "LateTimeout|9",
                           "LeaveTimeout|5", "OvertimeMinutes|360", "OvertimeTimeout|30"}));
}

TEST_F(AttSetupTest, ShiftDefinitionsAndTheGapCheck)
{
    run("actShiftRule");
    // The shift list's model has 12 columns, the fourth of which is the overtime box.
    auto* grid = child<QTableView>(main.get(), QStringLiteral("gd2"));
    EXPECT_EQ(headers(grid->model()).size(), 12);

    // 08:00 to 08:30 with DelayMinutes 60 is refused; a pair over midnight passes
    onModal(QStringLiteral("fmAddShiftSetForm"), [&](QDialog* d) {
        // With no shifts stored, ID 1 is preselected among 99 choices.
        EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbb1"))->currentText(), QStringLiteral("1"));
        EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbb1"))->count(), 99);
        auto* f = static_cast<TfmAddShiftSetForm*>(d);
        f->edt1->setText(QStringLiteral("早班"));
        // Index 1 of cbb2 is the four-read layout, saved as ReadTimes 4: the second pair shows,
        // the third stays hidden, and only the second pair's overtime box is visible.
        f->cbb2->setCurrentIndex(1);
        EXPECT_FALSE(f->groups[1]->isHidden());
        EXPECT_TRUE(f->groups[2]->isHidden());
        EXPECT_TRUE(f->overtime[0]->isHidden());
        EXPECT_FALSE(f->overtime[1]->isHidden());
        f->times[0]->setTime(QTime(8, 0));
        // A 30-minute gap is below the DelayMinutes of 60, so the first bt1 is refused and the
        // dialog stays visible.
        f->times[1]->setTime(QTime(8, 30));
        f->times[2]->setTime(QTime(22, 0));
        // 22:00 to 06:00 crosses midnight and still passes the gap check.
        f->times[3]->setTime(QTime(6, 0));
        f->times[4]->setTime(QTime(9, 0)); // a hidden pair
        f->times[5]->setTime(QTime(10, 0));
        click(d, QStringLiteral("bt1"));
        EXPECT_TRUE(d->isVisible());
        // With 12:00 the gap is four hours, so the second bt1 closes the dialog.
        f->times[1]->setTime(QTime(12, 0));
        f->overtime[0]->setChecked(true); // hidden: does not count
        click(d, QStringLiteral("bt1"));
        EXPECT_FALSE(d->isVisible());
    });
    // The refusal message was recorded during this one opening of the dialog.
    click(main.get(), QStringLiteral("btAcc2_Add"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("上下班间隔时间太小，不满足倒班设置中的设定值！")});
    // The hidden third pair is stored as 00:00 in spite of the 09:00 and 10:00 entered, and the
    // hidden overtime box leaves f_bOvertimeShift at 0.
    EXPECT_EQ(rows(QStringLiteral("select f_ShiftID, f_ShiftName, f_ReadTimes, f_OnDuty1, f_OffDuty2, f_OnDuty3, "
                                  "f_OffDuty3, f_bOvertimeShift from t_b_ShiftSet")),
              QStringList{QStringLiteral("1|早班|4|1899-12-30 08:00:00|1899-12-30 06:00:00|1899-12-30 00:00:00|"
                                         "1899-12-30 00:00:00|0")});
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(rowText(grid->model(), 0),
              (QStringList{"1", "早班", "4", "", "08:00", "12:00", "22:00", "06:00", "", "", "", ""}));

    // modify: overtime of the last pair on, then switched off again
    for (bool on : {true, false}) {
        onModal(QStringLiteral("fmAddShiftSetForm"), [&](QDialog* d) {
            auto* f = static_cast<TfmAddShiftSetForm*>(d);
            // While a shift is being modified its ID cannot be changed.
            EXPECT_FALSE(f->cbb1->isEnabled());
            EXPECT_EQ(f->overtime[1]->isChecked(), !on);
            f->overtime[1]->setChecked(on);
            click(d, QStringLiteral("bt1"));
        });
        // Modify works on the selected row, so the row is selected before the click.
        grid->selectRow(0);
        click(main.get(), QStringLiteral("btAcc2_Modify"));
        // Overtime on the last pair of a four-read shift is stored as 2, and switching it off
        // stores 0.
        EXPECT_EQ(rows(QStringLiteral("select f_bOvertimeShift from t_b_ShiftSet")),
                  QStringList{on ? QStringLiteral("2") : QStringLiteral("0")});
    }
    EXPECT_EQ(grid->model()->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // delete asks first
    prompt.answers = {PromptService::Answer::Yes};
    grid->selectRow(0);
    click(main.get(), QStringLiteral("btAcc2_Delete"));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("确定需要删除班次编号为1 （早班）的记录吗？"));
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

// The overtime column of the shift list is a check box with no text beside
// it; the other columns are text only. Printing and Excel keep the tick.
TEST_F(AttSetupTest, ShiftListShowsOvertimeAsABoxAlone)
{
    // bOvertimeShift 0, 1 and 2 show as unchecked, checked and checked, so any nonzero value ticks
    // the box.
    addShift(1, QStringLiteral("白班"), 2, 0);
    addShift(2, QStringLiteral("夜班"), 2, 1);
    addShift(3, QStringLiteral("中班"), 2, 2);
    run("actShiftRule");
    const QAbstractItemModel* m = child<QTableView>(main.get(), QStringLiteral("gd2"))->model();
    ASSERT_EQ(m->rowCount(), 3);
    const Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::Checked};
    const char* names[] = {"白班", "夜班", "中班"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m->index(r, 3).data(Qt::CheckStateRole).toInt(), int(states[r])) << r;
        // The overtime cell has no display text, only a check state.
        EXPECT_EQ(m->index(r, 3).data(Qt::DisplayRole).toString(), QString()) << r;
        EXPECT_EQ(rowText(m, r), (QStringList{QString::number(r + 1), QString::fromUtf8(names[r]), "2", "", "08:00",
                                              "17:00", "", "", "", "", "", ""}));
        for (int c = 0; c < m->columnCount(); ++c) {
            if (c != 3) {
                // Every other column returns no check state, so no box is drawn there.
                EXPECT_FALSE(m->index(r, c).data(Qt::CheckStateRole).isValid()) << r << "," << c;
            }
        }
    }
    // The export has a header row plus one row per shift; in column 3 a ticked box becomes "√" and
    // an unticked one an empty cell.
    const QList<XlsSheet> sheets = ListSheets(*m, QStringLiteral("倒班班次"));
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets[0].rows.size(), 4);
    EXPECT_EQ(sheets[0].rows[0].value(3), QStringLiteral("加班"));
    EXPECT_EQ(sheets[0].rows[1].value(3), QString());
    EXPECT_EQ(sheets[0].rows[2].value(3), QStringLiteral("√"));
    EXPECT_EQ(sheets[0].rows[3].value(3), QStringLiteral("√"));
    EXPECT_EQ(sheets[0].rows[2].value(1), QStringLiteral("夜班"));
}

TEST_F(AttSetupTest, NoFreeShiftIDIsRefused)
{
    // With only ID 99 stored, adding is already refused, so the proposed ID is not the lowest
    // unused one.
    addShift(99, QStringLiteral("末班"));
    run("actShiftRule");
    click(main.get(), QStringLiteral("btAcc2_Add"));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("输入错误"));
    // The refusal comes before any dialog opens, so no modal widget is left.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AttSetupTest, AutomaticSchedulingOfAprilAndTheOneDayChange)
{
    addShift(1, QStringLiteral("白班"));
    // The pattern below is row 1 (shift 1) followed by row 0 (rest), repeated from the 10th.
    const int user = addUser(QStringLiteral("7"), QStringLiteral("张三"), 1007, 0, 1);
    // pattern [1, rest]: rows 1 and 0 of the shift list
    autoSchedule(user, QDate(2024, 4, 10), QDate(2024, 4, 20), {1, 0});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("处理成功")});
    QStringList expected;
    // Days 1 to 9 and 21 to 30 stay "-", and day 31 is empty because April has 30 days. From the
    // 10th the cells alternate: for day 15, (15 - 10) % 2 = 1 gives "*", and for day 20 it gives
    // "1".
    for (int d = 1; d <= 31; ++d)
        expected << (d > 30 ? QString() : d < 10 || d > 20 ? QStringLiteral("-") : (d - 10) % 2 == 0 ? QStringLiteral("1") : QStringLiteral("*"));
    EXPECT_EQ(scheduleCells(user, QStringLiteral("2024-04")), expected);

    auto* page = main->findChild<TSchedulePage*>();
    ASSERT_TRUE(page);
    // The query covers all of 2024, so the April row is found by bt3.
    page->fromDate()->setDate(QDate(2024, 1, 1));
    page->toDate()->setDate(QDate(2024, 12, 31));
    click(page, QStringLiteral("bt3"));
    ASSERT_EQ(page->model()->rowCount(), 1);
    const QStringList cells = rowText(page->model(), 0);
    // Columns 2 to 4 hold the user number, name and month, and the 31 day cells start at column 5,
    // so day d is column 4 + d.
    EXPECT_EQ(cells.mid(2, 3), (QStringList{"7", "张三", "2024-04"}));
    EXPECT_EQ(cells.mid(5), expected);

    // the 11th becomes shift 1; the 31st does not exist in April
    onModal(QStringLiteral("fmModifyShiftOneDayForm"), [&](QDialog* d) {
        auto* combo = child<QComboBox>(d, QStringLiteral("cbb1"));
        // The first item is preselected, and the shift items are shown as "id:name".
        EXPECT_EQ(combo->itemText(0), QStringLiteral("0*-*"));
        EXPECT_EQ(combo->currentIndex(), 0);
        combo->setCurrentIndex(1);
        EXPECT_EQ(combo->currentText(), QStringLiteral("1:白班"));
        click(d, QStringLiteral("bt1"));
    });
    // Selecting day 11's cell and clicking bt7 opens the one-day dialog; value(10) is day 11,
    // counting from zero.
    page->gd5ClickCell(0, 4 + 11);
    click(page, QStringLiteral("bt7"));
    EXPECT_EQ(scheduleCells(user, QStringLiteral("2024-04")).value(10), QStringLiteral("1"));
    // Day 31 does not exist in April, so bt7 is refused with a prompt before any dialog opens.
    page->gd5ClickCell(0, 4 + 31);
    click(page, QStringLiteral("bt7"));
    EXPECT_EQ(prompt.shown.last().caption, QStringLiteral("输入错误"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AttSetupTest, RestMonthsAreSavedAndRangeDeletionKeepsRestDays)
{
    addShift(1, QStringLiteral("白班"));
    const int user = addUser(QStringLiteral("8"), QStringLiteral("李四"), 1008, 0, 1);
    // a whole month of rest days over a month boundary: both months saved
    autoSchedule(user, QDate(2024, 5, 1), QDate(2024, 6, 30), {0});
    EXPECT_EQ(scheduleCells(user, QStringLiteral("2024-05")), QStringList(31, QStringLiteral("*")));
    QStringList june(30, QStringLiteral("*"));
    // June's 31st slot stays empty.
    june << QString();
    EXPECT_EQ(scheduleCells(user, QStringLiteral("2024-06")), june);

    // deleting 10..20 of May keeps the row with the rest days outside
    auto clear = [&](const QDate& from, const QDate& to) {
        onModal(QStringLiteral("fmShiftDataDeleteForm"), [&](QDialog* d) {
            child<QDateEdit>(d, QStringLiteral("edt6"))->setDate(from);
            child<QDateEdit>(d, QStringLiteral("edt7"))->setDate(to);
            click(d, QStringLiteral("bt1"));
        });
        click(schedulePage(), QStringLiteral("bt8"));
    };
    clear(QDate(2024, 5, 10), QDate(2024, 5, 20));
    QStringList may = scheduleCells(user, QStringLiteral("2024-05"));
    ASSERT_EQ(may.size(), 31);
    // Indexes 9 to 19 are days 10 to 20, now "-", while days 9 and 21 stay rest days.
    EXPECT_EQ(may.mid(9, 11), QStringList(11, QStringLiteral("-")));
    EXPECT_EQ(may.value(8), QStringLiteral("*"));
    EXPECT_EQ(may.value(20), QStringLiteral("*"));
    // deleting the whole of June deletes its row; a month without a row stays without
    clear(QDate(2024, 6, 1), QDate(2024, 7, 31));
    EXPECT_TRUE(scheduleCells(user, QStringLiteral("2024-06")).isEmpty());
    EXPECT_TRUE(scheduleCells(user, QStringLiteral("2024-07")).isEmpty());
    // Only May's row remains, since July never had one.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from t_d_ShiftData")), QStringList{"1"});
    // Three prompts so far, which messages().mid(3) below skips.
    EXPECT_EQ(prompt.shown.size(), 3);

    // "全部清空" asks first
    prompt.answers = {PromptService::Answer::Yes};
    // bt9 asks first, takes the queued Yes, deletes every row and reports success.
    click(schedulePage(), QStringLiteral("bt9"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from t_d_ShiftData")), QStringList{"0"});
    EXPECT_EQ(messages().mid(3), (QStringList{"您确定要 全部清空？", "处理成功"}));
}

TEST_F(AttSetupTest, WeekendRowsAreCreatedAndMatchedByName)
{
    onModal(QStringLiteral("fmSetHolidayForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmSetHolidayForm*>(d);
        // Only this button is changed; the save creates the Saturday and Sunday rows with f_Type 1
        // and the same note.
        f->grp1->button(1)->setChecked(true);
        click(d, QStringLiteral("bt1"));
    });
    run("actHoliday");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("设置成功！")});
    const QString note = QStringLiteral("缺省休息， 0=表示休息，1=表示上午上班，2=表示下午上班，3=表示上正常班");
    // Saturday comes first by f_NO, with value 1; Sunday gets 0.
    EXPECT_EQ(rows(QStringLiteral("select f_Name, f_EName, f_Value, f_Type, f_Note from t_a_Holiday order by f_NO")),
              (QStringList{QStringLiteral("周六|Saturday|1|1|") + note, QStringLiteral("周日|Sunday|0|1|") + note}));

    // rows in the other order, Sunday stored as "2": shown by name, "2" kept
    exec(QStringLiteral("delete from t_a_Holiday"));
    // Sunday is inserted first here, so it holds the lower f_NO.
    exec(QStringLiteral("insert into t_a_Holiday (f_Name, f_EName, f_Value, f_Type) values ('周日', 'Sunday', '2', '1')"));
    exec(QStringLiteral("insert into t_a_Holiday (f_Name, f_EName, f_Value, f_Type) values ('周六', 'Saturday', '3', '1')"));
    onModal(QStringLiteral("fmSetHolidayForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmSetHolidayForm*>(d);
        // Sunday's stored 2 is found by row name, and Saturday's 3 selects no button.
        EXPECT_EQ(f->grp1->checkedId(), 2);
        EXPECT_EQ(f->grp2->checkedId(), -1);
        click(d, QStringLiteral("bt1"));
    });
    run("actHoliday");
    // Confirming writes back both stored values and keeps the row order.
    EXPECT_EQ(rows(QStringLiteral("select f_EName, f_Value from t_a_Holiday order by f_NO")),
              (QStringList{"Sunday|2", "Saturday|3"}));
}

TEST_F(AttSetupTest, HolidaysAreAddedCheckedAndDeleted)
{
    onModal(QStringLiteral("fmSetHolidayForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmSetHolidayForm*>(d);
        onModal(QStringLiteral("fmAddHolidayForm"), [&](QDialog* a) {
            EXPECT_EQ(a->windowTitle(), QStringLiteral("节假日"));
            auto* h = static_cast<TfmAddHolidayForm*>(a);
            // Confirming with an empty name is refused with a prompt.
            click(a, QStringLiteral("bt1"));
            EXPECT_EQ(prompt.shown.last().text, QStringLiteral("请输入名称"));
            h->edt2->setText(QStringLiteral("劳动节"));
            // The end is set before the start so that moving the start past it can be checked.
            h->edt3->setDate(QDate(2024, 4, 20));
            h->edt1->setDate(QDate(2024, 5, 1));
            EXPECT_EQ(h->edt3->date(), QDate(2024, 5, 1)) << "the end follows a start moved past it";
            h->edt3->setDate(QDate(2024, 4, 30));
            // An end date before the start is refused, and the dialog stays visible.
            click(a, QStringLiteral("bt1"));
            EXPECT_TRUE(a->isVisible()) << "an end before the start is refused";
            h->edt3->setDate(QDate(2024, 5, 3));
            click(a, QStringLiteral("bt1"));
        });
        // bt3 opens the add dialog from within the holiday dialog, so the handler above runs here.
        click(d, QStringLiteral("bt3"));
        ASSERT_EQ(f->model1->rowCount(), 1);
        // Columns 1 to 5 hold the name, the start date with its weekday, the start half-day, the
        // end date with its weekday and the end half-day.
        EXPECT_EQ(rowText(f->model1, 0).mid(1, 5),
                  (QStringList{"劳动节", "2024-05-01 星期三", "上午", "2024-05-03 星期五", "下午"}));
        prompt.answers = {PromptService::Answer::Yes};
        f->gd1->selectRow(0);
        click(d, QStringLiteral("bt4"));
        // The confirmation names the number of selected rows.
        EXPECT_EQ(prompt.shown.last().text, QStringLiteral("确定需要删除【1】条节假日记录吗？"));
        EXPECT_EQ(f->model1->rowCount(), 0);
    });
    run("actHoliday");
    // The deletion reached the database as well: no dated holiday (f_Type 2) is left.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from t_a_Holiday where f_Type='2'")), QStringList{"0"});
}

// Start and end dates show whole, with any weekday, in both editions; an
// empty list is as wide as a date needs too.
TEST_F(AttSetupTest, HolidayDatesShowWhole)
{
    // Seven consecutive days, Dec 21 to 27 of 2026, cover every weekday.
    for (int day = 21; day <= 27; ++day)
        exec(QStringLiteral("insert into t_a_Holiday (f_Name, f_Value, f_Value1, f_Value2, f_Value3, f_Type) "
                            "values ('元旦', '2026-12-%1', '上午', '2026-12-%1', '下午', '2')")
                 .arg(day));
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        // Both the program kind and RunValues.English are switched, and both are set back at the
        // end so that later tests start in Chinese.
        SetProgramKind(english ? ProgramKind::ManagementEnglish : ProgramKind::Management);
        RunValues.English = english;
        // Fails the test if the dialog never opened and the handler was skipped.
        bool seen = false;
        onModal(QStringLiteral("fmSetHolidayForm"), [&](QDialog* d) {
            auto* f = static_cast<TfmSetHolidayForm*>(d);
            seen = true;
            ASSERT_EQ(f->model1->rowCount(), 7);
            // Row 3 is Dec 24, and its start column shows the same text as DateWeekText.
            EXPECT_EQ(f->model1->index(3, 2).data().toString(), DateWeekText(QDate(2026, 12, 24)));
            // CutCells reports nothing in the start and end columns, so each date shows whole.
            EXPECT_EQ(CutCells(f->gd1, {2, 4}), QStringList());
            // The second list is empty, yet its date columns must still be wide enough for each of
            // the seven date texts.
            ASSERT_EQ(f->model2->rowCount(), 0);
            for (int day = 21; day <= 27; ++day)
                for (int column : {2, 4})
                    EXPECT_GE(f->gd2->columnWidth(column), CellWidthNeeded(f->gd2, DateWeekText(QDate(2026, 12, day))))
                        << day << " " << column;
        });
        run("actHoliday");
        EXPECT_TRUE(seen);
    }
    SetProgramKind(ProgramKind::Management);
    RunValues.English = false;
}

TEST_F(AttSetupTest, FailedSavesShowNoSuccess)
{
    // Without t_a_SystemParam, saving the rules fails.
    exec(QStringLiteral("drop table t_a_SystemParam"));
    onModal(QStringLiteral("fmSetAttendenceForm"), [&](QDialog* d) {
        child<QSpinBox>(d, QStringLiteral("edtSpin1"))->setValue(7);
        click(d, QStringLiteral("bt1"));
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
    });
    run("actShiftNormal");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("输入错误"));
    // The t_a_Attendence values of the same save are not kept either, even though that table still
    // exists, so LateTimeout keeps 45.
    EXPECT_EQ(att("LateTimeout"), QStringLiteral("45")) << "nothing of the record is kept";

    // Without t_d_ShiftData, the automatic schedule's save fails.
    exec(QStringLiteral("drop table t_d_ShiftData"));
    const int user = addUser(QStringLiteral("9"), QStringLiteral("王五"), 1009, 0, 1);
    autoSchedule(user, QDate(2024, 4, 1), QDate(2024, 4, 2), {0});
    // The failure shows an error prompt instead of the success text.
    EXPECT_FALSE(messages().contains(QStringLiteral("处理成功")));
    EXPECT_EQ(prompt.shown.last().caption, QStringLiteral("输入错误"));
}
