// The time segments page, the segment dialog and the holiday constraints.
#include "AccessFixture.h"

#include "access/ControlHolidayForm.h"
#include "access/ControlSegPage.h"
#include "access/SegModifyForm.h"
#include "common/PickLists.h"
#include "common/ProgramKind.h"
#include "support/GuiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

namespace {

// Fixture that finds the segment page inside the main window and makes the page's left-hand button
// available.
class SegmentTest : public AccessTest {
protected:
    using Answer = PromptService::Answer;

    void SetUp() override
    {
        AccessTest::SetUp();
        page = main->findChild<TControlSegPage*>();
        ASSERT_TRUE(page);
        RunValues.FunctionSwitches[4 - 1] = true; // the page's button is shown
        // The switch reaches the window only once applied; openPage needs the left button to be
        // there.
        main->ApplyFunctionSwitches();
    }
    // Brings the segment page forward the way a user would: the area button first when it can be
    // clicked, then the page's own button.
    void openPage()
    {
        QPushButton* area = main->areaButton(LeftPage::ControlSet);
        if (area->isEnabled())
            area->click();
        main->leftButton(QStringLiteral("actControlSeg"))->click();
    }
    // Missing cells become empty strings, so each row has one entry per column and can be compared
    // with a full list.
    QStringList gridRow(int r) const
    {
        QStringList out;
        for (int c = 0; c < page->grid()->columnCount(); ++c)
            out << (page->grid()->item(r, c) ? page->grid()->item(r, c)->text() : QString());
        return out;
    }
    void selectGridRow(int r)
    {
        page->grid()->clearSelection();
        page->grid()->selectRow(r);
    }
    // Reads the stored IDs straight from the table in ascending order, whatever the grid shows.
    QList<int> segmentIDs()
    {
        QList<int> out;
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT f_ControlSegID FROM t_b_ControlSeg ORDER BY f_ControlSegID")));
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }

    TControlSegPage* page = nullptr;
};

// Proposal rule: 2 on an empty table, otherwise one above the highest ID. Once 255 is taken it is
// the lowest free ID from 2 up, so stored 2, 3 and 255 give 4.
TEST_F(SegmentTest, ProposedIDs)
{
    struct Case {
        const char* what;
        QList<int> existing;
        int proposed;
    } cases[] = {
        {"empty", {}, 2},
        {"one above the highest", {2, 3, 7}, 8},
        {"255 used: the lowest free", {2, 3, 255}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table, so only its own IDs count.
        BLL->SQL.ExecSQL(SqlText("delete from t_b_ControlSeg"));
        for (int id : c.existing)
            addSegment(id, QStringLiteral("s%1").arg(id));
        EXPECT_EQ(TfmSegModifyForm::ProposeSegmentID(), c.proposed);
        // Prepare(2, 0) opens the dialog for adding. Its ID list must preselect the same proposal
        // and stay editable.
        ASSERT_TRUE(page->modifyForm()->Prepare(2, 0));
        EXPECT_EQ(page->modifyForm()->idList()->currentText(), QString::number(c.proposed));
        EXPECT_TRUE(page->modifyForm()->idList()->isEnabled());
    }
    // Every ID in use: refused with a message.
    const QList<int> used = segmentIDs();
    // Fills every ID from 2 to 255, leaving nothing to propose.
    for (int id = 2; id <= 255; ++id)
        if (!used.contains(id))
            addSegment(id, QStringLiteral("s%1").arg(id));
    QString error;
    // With no ID free the proposal is 0, and the reason is written to error.
    EXPECT_EQ(TfmSegModifyForm::ProposeSegmentID(&error), 0);
    prompt.shown.clear();
    // Prepare then refuses and shows exactly that reason, once.
    EXPECT_FALSE(page->modifyForm()->Prepare(2, 0));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, error);
    EXPECT_FALSE(error.isEmpty());
}

// The dialog is painted dark grey; its time fields keep arrows that can be seen.
TEST_F(SegmentTest, TimeFieldsOfTheDarkDialogShowTheirArrows)
{
    openPage();
    TfmSegModifyForm* f = page->modifyForm();
    ASSERT_TRUE(f->Prepare(2, 0));
    // Laid out at its hint size before the arrows are looked for.
    f->resize(f->sizeHint());
    EXPECT_EQ(f->palette().color(QPalette::Window), QColor(35, 35, 35));
    EXPECT_EQ(f->findChildren<QTimeEdit*>().size(), 6);
    // An empty list means none of the six time fields lacks visible arrows.
    EXPECT_EQ(SpinBoxesWithoutArrows(f), QStringList());
}

TEST_F(SegmentTest, AddModifyAndGridRows)
{
    openPage();
    EXPECT_EQ(main->clientPages(ClientPage::ControlSet)->currentWidget(), page);
    EXPECT_TRUE(page->grid()->isVisibleTo(main.get())); // it was a hidden page of the stack before
    // One name column, seven weekday flags, six times, the linked segment and the begin and end
    // dates make 17 columns.
    EXPECT_EQ(page->grid()->columnCount(), 17);
    EXPECT_EQ(page->grid()->horizontalHeaderItem(16)->text(), QStringLiteral("截止日期"));
    EXPECT_EQ(page->grid()->rowCount(), 0);

    TfmSegModifyForm* f = page->modifyForm();
    ASSERT_TRUE(f->Prepare(2, 0));
    // A cleared segment: every weekday, 2010-10-01 to 2029-12-31.
    EXPECT_TRUE(f->weekday(6)->isChecked());
    EXPECT_EQ(f->beginDate()->date(), QDate(2010, 10, 1));
    EXPECT_EQ(f->endDate()->date(), QDate(2029, 12, 31));
    prompt.shown.clear();
    // An empty name is refused before anything is stored.
    EXPECT_FALSE(f->bt1Click());
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("请对该时段进行描述！"));

    f->nameEdit()->setText(QStringLiteral("白天"));
    // Unchecking the last two weekday boxes shows up as the two "否" cells of the grid row.
    f->weekday(5)->setChecked(false);
    f->weekday(6)->setChecked(false);
    f->time(0)->setTime(QTime(8, 30));
    f->time(1)->setTime(QTime(7, 15)); // an end before its begin is kept as picked
    // Index 3 of the linked list appears as 3 in the grid's linked column.
    f->linkedList()->setCurrentIndex(3);
    EXPECT_TRUE(f->bt1Click());
    EXPECT_EQ(prompt.shown.last().text,
              QStringLiteral("时段或假期进行添加、修改、删除操作后，必须在总控制台->上传设置[控制器基本配置]上传后，才生效。"));
    // The grid is reloaded explicitly before it is read.
    page->LoadTimeSegmentList();
    ASSERT_EQ(page->grid()->rowCount(), 1);
    // The first cell is "ID name". The two unchecked weekdays read "否", and the four unused times
    // stay at 00:00.
    EXPECT_EQ(gridRow(0), (QStringList{"2 白天", "是", "是", "是", "是", "是", "否", "否", "08:30", "07:15", "00:00", "00:00",
                                       "00:00", "00:00", "3", "2010-10-01", "2029-12-31"}));

    // The same ID again is refused; the next add proposes 3.
    ASSERT_TRUE(f->Prepare(2, 0));
    EXPECT_EQ(f->idList()->currentText(), QStringLiteral("3"));
    // Index 0 of the ID list is 2, which is already stored, so saving must be refused.
    f->idList()->setCurrentIndex(0);
    f->nameEdit()->setText(QStringLiteral("again"));
    EXPECT_FALSE(f->bt1Click());
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("对不起，系统中已存在此时段！"));

    // Modify: the ID list is disabled and the row updated.
    selectGridRow(0);
    // The ID is read from the leading number in the row's first cell.
    EXPECT_EQ(page->SelectedSegmentID(0), 2);
    // Prepare(1, 2) loads segment 2 for editing; the ID cannot change while modifying.
    ASSERT_TRUE(f->Prepare(1, 2));
    EXPECT_FALSE(f->idList()->isEnabled());
    EXPECT_EQ(f->time(0)->time(), QTime(8, 30));
    f->nameEdit()->setText(QStringLiteral("夜间"));
    EXPECT_TRUE(f->bt1Click());
    page->LoadTimeSegmentList();
    EXPECT_EQ(gridRow(0).first(), QStringLiteral("2 夜间"));

    // A segment that vanished under the dialog is not reported as saved.
    ASSERT_TRUE(f->Prepare(1, 2));
    // The row is removed after the dialog was filled, so the update finds nothing to change.
    BLL->SQL.ExecSQL(SqlText("delete from t_b_ControlSeg"));
    prompt.shown.clear();
    EXPECT_FALSE(f->bt1Click());
    EXPECT_TRUE(prompt.shown.last().text.startsWith(QStringLiteral("保存时段失败")));
}

// Times and dates typed over a selection are stored as typed, hours included.
TEST_F(SegmentTest, TypedTimesAndDatesAreStoredAsTyped)
{
    openPage();
    TfmSegModifyForm* f = page->modifyForm();
    ASSERT_TRUE(f->Prepare(2, 0));
    f->show();
    f->nameEdit()->setText(QStringLiteral("夜班"));
    const struct {
        int field;
        const char* keys;
    } times[] = {{0, "21:04"}, {1, "2330"}, {2, "0745"}, {3, "9:5"}};
    for (const auto& t : times) {
        // Selecting first makes the typed keys replace the whole field instead of editing at the
        // cursor.
        f->time(t.field)->selectAll();
        QTest::keyClicks(f->time(t.field), QLatin1String(t.keys));
    }
    f->endDate()->selectAll();
    QTest::keyClicks(f->endDate(), QStringLiteral("20310215"));
    EXPECT_TRUE(f->bt1Click());
    page->LoadTimeSegmentList();
    ASSERT_EQ(page->grid()->rowCount(), 1);
    const QStringList row = gridRow(0);
    // Columns 8 to 11 are the first four time columns: "2330" is stored as 23:30 and "9:5" as
    // 09:05.
    EXPECT_EQ(row.mid(8, 4), (QStringList{"21:04", "23:30", "07:45", "09:05"}));
    // A date typed as eight digits is stored whole, year included.
    EXPECT_EQ(row.last(), QStringLiteral("2031-02-15"));
}

TEST_F(SegmentTest, DeleteSaysHowManyPrivilegesUseTheSegment)
{
    // Gives the doors of a controller with that serial; the two privilege rows below then both use
    // segment 3.
    const QList<int> doors = controller(423000001, QStringLiteral("a"));
    addSegment(2, QStringLiteral("白天"));
    addSegment(3, QStringLiteral("夜间"));
    const int u = addUser(QStringLiteral("1"), QStringLiteral("张三"), 11);
    addPrivilegeRow(u, doors[0], 3);
    addPrivilegeRow(u, doors[1], 3);
    openPage();
    ASSERT_EQ(page->grid()->rowCount(), 2);

    // Segment 1 or a first column that is not a number: nothing happens.
    page->grid()->setRowCount(3);
    page->grid()->setItem(2, 0, new QTableWidgetItem(QStringLiteral("1 任意")));
    selectGridRow(2);
    prompt.shown.clear();
    page->actTimeSeg_DeleteExecute();
    // Next comes a first cell that does not start with a number. Neither attempt shows any prompt.
    page->grid()->item(2, 0)->setText(QStringLiteral("x 任意"));
    page->actTimeSeg_DeleteExecute();
    EXPECT_TRUE(prompt.shown.isEmpty());

    selectGridRow(1);
    // Answering No leaves both segments in place; the question counts the two privileges that use
    // segment 3.
    prompt.answers = {Answer::No};
    page->actTimeSeg_DeleteExecute();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("您确定需要删除时段 3 吗？\n（有2条权限使用此时段）"));
    EXPECT_EQ(segmentIDs(), (QList<int>{2, 3}));
    prompt.answers = {Answer::Yes};
    // Answering Yes removes segment 3 from the table and its row from the grid.
    page->actTimeSeg_DeleteExecute();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("处理成功！"));
    EXPECT_EQ(segmentIDs(), QList<int>{2});
    EXPECT_EQ(page->grid()->rowCount(), 1);
    EXPECT_EQ(privileges().size(), 2); // privileges that use it are not changed

    // A row gone meanwhile is not reported as deleted.
    selectGridRow(0);
    // The row stays in the grid while the table is emptied, so the delete must report failure.
    BLL->SQL.ExecSQL(SqlText("delete from t_b_ControlSeg"));
    prompt.answers = {Answer::Yes};
    page->actTimeSeg_DeleteExecute();
    EXPECT_TRUE(prompt.shown.last().text.startsWith(QStringLiteral("删除时段失败")));
}

TEST_F(SegmentTest, HolidayConstraints)
{
    TfmControlHolidayForm* f = page->holidayForm();
    TfmAddControlHolidayForm* add = f->addForm();
    const QDate today = QDate::currentDate();

    // Today 00:00 to 23:59 is accepted; an end equal to its begin is refused.
    add->Prepare(0);
    EXPECT_EQ(add->beginTime()->time(), QTime(0, 0));
    EXPECT_EQ(add->endTime()->time(), QTime(23, 59));
    add->notes()->setPlainText(QStringLiteral("国庆"));
    EXPECT_TRUE(add->bt1Click());
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("添加成功！"));
    // Prepare(1) adds to the second list; LoadLists later shows one row in each.
    add->Prepare(1);
    // An end of 00:00 today equals the begin, and that is refused.
    add->endTime()->setTime(QTime(0, 0));
    EXPECT_FALSE(add->bt1Click());
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("结束日期必须大于开始日期！"));
    // An end on the day before is refused too; moving it to tomorrow is accepted.
    add->endDate()->setDate(today.addDays(-1));
    add->endTime()->setTime(QTime(23, 59));
    EXPECT_FALSE(add->bt1Click());
    add->endDate()->setDate(today.addDays(1));
    EXPECT_TRUE(add->bt1Click());

    f->LoadLists();
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    ASSERT_EQ(f->list(0)->rowCount(), 1);
    ASSERT_EQ(f->list(1)->rowCount(), 1);
    // The first cell is the row's own number, copied from the list because it is only made on
    // save.
    EXPECT_EQ(rowText(f->list(0), 0), (QStringList{f->list(0)->row(0).value(0), day + QStringLiteral(" 00:00:00"),
                                                   day + QStringLiteral(" 23:59:00"), QStringLiteral("国庆")}));
    EXPECT_EQ(f->list(0)->headerData(1, Qt::Horizontal).toString(), QStringLiteral("从"));
    // The second list's end is tomorrow at 23:59, shown with seconds.
    EXPECT_EQ(f->list(1)->row(0).value(2),
              today.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:00"));

    // Deleting asks with the row's number.
    const int id = f->list(1)->id(0);
    selectRows(f->grid(1), {0});
    prompt.answers = {Answer::Yes};
    f->DeleteClick(1);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("您确定需要删除此假期约束，序号：%1 吗？").arg(id)));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("处理成功！"));
    // Deleting from the second list leaves the first list's row in place.
    EXPECT_EQ(f->list(1)->rowCount(), 0);
    EXPECT_EQ(f->list(0)->rowCount(), 1);
}

// The begin and end columns show whole date-times in both editions, an empty
// list included.
TEST_F(SegmentTest, HolidayConstraintDatesShowWhole)
{
    // Seven holidays on consecutive days, each from 00:00 to 23:59.
    for (int day = 21; day <= 27; ++day) {
        t_b_ControlHolidaysRecord h;
        // Clears the record before each save so no field carries over from the previous day.
        BLL->SQL.ClearControlHolidays(h);
        h.RowState = 1;
        h.BeginYMDHMS = QDateTime(QDate(2026, 12, day), QTime(0, 0));
        h.EndYMDHMS = QDateTime(QDate(2026, 12, day), QTime(23, 59));
        ASSERT_EQ(BLL->SQL.SaveControlHolidays(h), 1);
    }
    openPage();
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        // Both the program kind and the English flag are switched before the dialog opens.
        SetProgramKind(english ? ProgramKind::ManagementEnglish : ProgramKind::Management);
        RunValues.English = english;
        bool seen = false;
        // Runs while the holiday dialog is open; accepting it lets the button's click return.
        WhenModal([&](QWidget* d) {
            auto* f = qobject_cast<TfmControlHolidayForm*>(d);
            ASSERT_TRUE(f);
            seen = true;
            ASSERT_EQ(f->list(0)->rowCount(), 7);
            EXPECT_EQ(f->list(0)->index(6, 2).data().toString(), QStringLiteral("2026-12-27 23:59:00"));
            // An empty result means no begin or end cell of the filled list is cut.
            EXPECT_EQ(CutCells(f->grid(0), {1, 2}), QStringList());
            ASSERT_EQ(f->list(1)->rowCount(), 0);
            // The empty list's columns must still be wide enough for a whole date-time.
            for (int column : {1, 2})
                EXPECT_GE(f->grid(1)->columnWidth(column), CellWidthNeeded(f->grid(1), QStringLiteral("2026-12-28 23:59:00")))
                    << column;
            f->accept();
        });
        main->findChild<QPushButton*>(QStringLiteral("btTimeSeg_holiday"))->click();
        EXPECT_TRUE(seen);
    }
    // The global settings are put back so later tests see the Chinese management edition.
    SetProgramKind(ProgramKind::Management);
    RunValues.English = false;
}

} // namespace
