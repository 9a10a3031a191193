/*
 * Exercises the timed-task screens: the manager form, whose shared inputs (TTaskInputs) add tasks
 * to t_b_ControllerTaskList and list them, and the edit dialog reached from it for one task or
 * several. Tests press the manager's buttons directly (bt3 adds, bt4 deletes, bt1 edits) and type
 * into the date and time editors with queued key events. They then compare the grid or the table.
 * The edit dialog is driven either through WhenModal or through editForm and Prepare, which loads
 * the given task ids and returns false when a task is gone.
 */
#include "BaseDataFixture.h"

#include "basedata/AddTaskForm.h"
#include "basedata/ControllerTaskManagerForm.h"
#include "basedata/TaskInputs.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/TextTableModel.h"
#include "support/QueuedKeys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

namespace {

// Replaces the selection with whole rows. Selecting a row's first cell with the Rows flag extends
// the selection across every column.
void selectRows(QTableView* view, const QList<int>& rows)
{
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Flattens the task grid to one string per row, with cells joined by '|'. Columns 4 to 10 are the
// seven weekday checkboxes, read from their check state as x or -, and every other column is read
// as its text.
QStringList gridRows(TTextTableModel* m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (c >= 4 && c <= 10)
                cells << (m->data(m->index(r, c), Qt::CheckStateRole).toInt() == Qt::Checked ? "x" : "-");
            else
                cells << m->text(r, c);
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

TEST_F(BaseDataTest, TasksAreAddedAndListed)
{
    addController(1, 223456789);
    TfmControllerTaskManagerForm form;
    EXPECT_EQ(form.windowTitle(), "控制器定时任务");
    TTaskInputs& in = form.inputs();
    // The defaults are a begin date of today, an end date of 2029-12-31, a time of midnight, every
    // weekday ticked and control mode index 0.
    EXPECT_EQ(in.edt1->date(), QDate::currentDate());
    EXPECT_EQ(in.edt3->date(), QDate(2029, 12, 31));
    EXPECT_EQ(in.edtTime1->time(), QTime(0, 0));
    for (QCheckBox* c : in.weekdays)
        EXPECT_TRUE(c->isChecked());
    // There are eleven control modes, and each one's text starts with its index, 0 to 10.
    EXPECT_EQ(in.cbb1->count(), 11);
    EXPECT_EQ(in.cbb1->itemText(6), "6. （进门）刷卡 + 密码");
    // The door list is the all-doors entry followed by the two doors of controller 1.
    ASSERT_EQ(in.cbbDoors->count(), 3);
    EXPECT_EQ(in.cbbDoors->itemText(0), "(全部)");
    EXPECT_EQ(in.cbbDoors->currentIndex(), 0);

    // All doors, defaults.
    form.findChild<QPushButton*>("bt3")->click();
    // The second door, an end before the begin (accepted as typed), weekend only.
    in.edt1->setDate(QDate(2026, 5, 1));
    in.edt3->setDate(QDate(2026, 4, 1));
    in.edtTime1->setTime(QTime(7, 30, 5));
    // Unticking the first five boxes leaves Saturday and Sunday.
    for (int i = 0; i < 5; ++i)
        in.weekdays[i]->setChecked(false);
    in.cbbDoors->setCurrentIndex(2);
    in.cbb1->setCurrentIndex(10);
    in.edt2->setText("weekend");
    form.findChild<QPushButton*>("bt3")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();

    QStringList headings;
    for (int c = 0; c < form.model()->columnCount(); ++c)
        headings << form.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headings, QStringList({"任务编号", "起始日期", "截止日期", "时间", "星期一", "二", "三", "四", "五", "六",
                                     "日", "适用于门", "控制方式", "备注"}));
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // The first row is the default task for all doors. The second has only its last two day
    // columns ticked.
    EXPECT_EQ(gridRows(form.model()),
              QStringList({"1|" + today + "|2029-12-31|00:00:00|x|x|x|x|x|x|x|全部门|0. 在线|",
                           "2|2026-05-01|2026-04-01|07:30:05|-|-|-|-|-|x|x|m001-2号|10. 动作一次|weekend"}));
    // The inputs keep their values for the next task.
    EXPECT_EQ(in.edt2->text(), "weekend");
    // In the table, door 0 stands for all doors and the weekday flags are stored as 1 or 0. Task 1
    // has Saturday and Monday both 1, giving "11", and task 2 only Saturday, giving "10".
    EXPECT_EQ(column("select f_DoorID || '|' || f_DoorControl || '|' || f_Saturday || f_Monday from t_b_ControllerTaskList "
                     "order by f_Id"),
              QStringList({"0|0|11", QStringLiteral("%1|10|10").arg(in.cbbDoors->itemData(2).toInt())}));
}

// Dates and the time typed on the keyboard (Ctrl+A, Shift before each ":")
// are stored as typed, by the manager and by the edit dialog.
TEST_F(BaseDataTest, TypedTaskDatesAndTimeAreStored)
{
    TfmControllerTaskManagerForm form;
    TTaskInputs& in = form.inputs();
    // Each editor is focused and its whole text is typed over with real key events, as a user
    // would fill it in.
    const struct {
        QAbstractSpinBox* field;
        const char* keys;
    } typing[] = {{in.edt1, "2026-05-01"}, {in.edt3, "2031-2-28"}, {in.edtTime1, "7:30:05"}};
    for (const auto& t : typing) {
        ASSERT_TRUE(FocusForKeys(t.field));
        ASSERT_TRUE(TypeOverQueued(t.field, QLatin1String(t.keys)));
    }
    form.findChild<QPushButton*>("bt3")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    // The dates are compared on their first ten characters, and the time on characters 12 to 19 of
    // f_OperateTime.
    const QString sql = "select substr(f_BeginYMD, 1, 10) || '|' || substr(f_EndYMD, 1, 10) || '|' || "
                        "substr(f_OperateTime, 12, 8) from t_b_ControllerTaskList";
    EXPECT_EQ(column(sql), QStringList{"2026-05-01|2031-02-28|07:30:05"});

    // the edit dialog: hours and minutes typed, the seconds kept; "24" is no hour
    TfmAddTaskForm* edit = form.editForm();
    ASSERT_TRUE(edit->Prepare(column("select f_Id from t_b_ControllerTaskList").value(0)));
    QTimeEdit* time = edit->inputs().edtTime1;
    ASSERT_TRUE(FocusForKeys(time));
    ASSERT_TRUE(TypeOverQueued(time, QStringLiteral("21:04")));
    ASSERT_TRUE(FocusForKeys(edit->inputs().edt3));
    // The 30th of February is typed, and the stored end date comes out as 2030-02-28.
    ASSERT_TRUE(TypeOverQueued(edit->inputs().edt3, QStringLiteral("2030-02-30")));
    edit->findChild<QPushButton*>("bt2")->click();
    // The begin date is unchanged, and the time keeps its 05 seconds under the typed 21:04.
    EXPECT_EQ(column(sql), QStringList{"2026-05-01|2030-02-28|21:04:05"});
    ASSERT_TRUE(edit->Prepare(column("select f_Id from t_b_ControllerTaskList").value(0)));
    ASSERT_TRUE(FocusForKeys(time));
    ASSERT_TRUE(TypeOverQueued(time, QStringLiteral("24:15")));
    edit->findChild<QPushButton*>("bt2")->click();
    // With 24 refused as an hour, the hour stays 21 while the minutes become 15.
    EXPECT_EQ(column(sql), QStringList{"2026-05-01|2030-02-28|21:15:05"});
}

// The timed tasks have no "确定": Enter in their inputs presses "添加", which
// stores and lists the task and leaves the inputs for the next one.
TEST_F(BaseDataTest, EnterInTheInputsAddsATask)
{
    RouteEnterInDialogs(qApp); // as the programs do at start
    addController(1, 223456789);
    TfmControllerTaskManagerForm form;
    form.show();
    QLineEdit* note = form.inputs().edt2;
    ASSERT_TRUE(FocusForKeys(note));
    ASSERT_TRUE(TypeOverQueued(note, QStringLiteral("night")));
    // Enter is queued on the window itself and delivered like a real key press, so the
    // application's Enter routing decides which button it reaches.
    QueueEnter(form.windowHandle());
    ASSERT_TRUE(DeliverQueuedKeys());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    EXPECT_EQ(column("select f_Notes from t_b_ControllerTaskList"), QStringList{"night"});
    // The grid row and the note editor both still show the note after the task was added.
    ASSERT_EQ(form.model()->rowCount(), 1);
    EXPECT_EQ(form.model()->text(0, 13), "night");
    EXPECT_EQ(note->text(), "night");
}

TEST_F(BaseDataTest, DeleteThreeSelectedTasks)
{
    TfmControllerTaskManagerForm form;
    // Four default tasks get ids 1 to 4.
    for (int i = 0; i < 4; ++i)
        form.findChild<QPushButton*>("bt3")->click();
    // Rows 0, 2 and 3 are tasks 1, 3 and 4, so only task 2 should remain.
    selectRows(form.grid(), {0, 2, 3});
    prompt.answers = {PromptService::Answer::Yes};
    form.findChild<QPushButton*>("bt4")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "确定需要删除 3 条任务吗？");
    EXPECT_EQ(prompt.shown[0].caption, "系统提示");
    EXPECT_EQ(column("select f_Id from t_b_ControllerTaskList"), QStringList({"2"}));
    EXPECT_EQ(form.model()->rowCount(), 1);
}

TEST_F(BaseDataTest, SingleTaskEdit)
{
    addController(1, 123456789);
    TfmControllerTaskManagerForm form;
    TTaskInputs& in = form.inputs();
    // Index 1 picks controller 1's first door, and the note is saved with it.
    in.cbbDoors->setCurrentIndex(1);
    in.edt2->setText("one");
    form.findChild<QPushButton*>("bt3")->click();
    selectRows(form.grid(), {0});
    WhenModal([](QWidget* w) {
        auto* dlg = qobject_cast<TfmAddTaskForm*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(dlg->multiMode());
        // For a single task, the id field shows its id followed by a comma.
        EXPECT_EQ(w->findChild<QLineEdit*>("edt4")->text(), "1,");
        // In single mode the per-group apply boxes are hidden and every input group is enabled.
        for (int g = 0; g < TTaskInputs::GroupCount; ++g) {
            EXPECT_TRUE(dlg->applyBox(g)->isHidden());
            EXPECT_TRUE(dlg->inputs().groups[g]->isEnabled());
        }
        EXPECT_EQ(dlg->inputs().cbbDoors->currentIndex(), 1);
        EXPECT_EQ(dlg->inputs().edt2->text(), "one");
        dlg->inputs().edt2->setText("changed");
        dlg->inputs().cbb1->setCurrentIndex(2);
        w->findChild<QPushButton*>("bt2")->click();
    });
    // bt1 opens the edit dialog for the selected row. After bt2 saves, the grid shows the changes
    // and the button is enabled again.
    form.findChild<QPushButton*>("bt1")->click();
    EXPECT_TRUE(form.findChild<QPushButton*>("bt1")->isEnabled());
    EXPECT_EQ(form.model()->text(0, 13), "changed");
    EXPECT_EQ(form.model()->text(0, 12), "2. 常闭");
    EXPECT_EQ(form.model()->text(0, 11), "m001-1号");
}

TEST_F(BaseDataTest, MultiTaskEditAppliesOnlyTheTickedParts)
{
    TfmControllerTaskManagerForm form;
    TTaskInputs& in = form.inputs();
    // This adds three tasks with control modes 0, 1 and 2 and notes from note 0 to note 2.
    for (int i = 0; i < 3; ++i) {
        in.edt2->setText(QStringLiteral("note %1").arg(i));
        in.cbb1->setCurrentIndex(i);
        form.findChild<QPushButton*>("bt3")->click();
    }
    const QStringList before = gridRows(form.model());
    TfmAddTaskForm* edit = form.editForm();

    // Prepare takes a comma-separated id list, and two ids put the dialog in multi mode.
    ASSERT_TRUE(edit->Prepare("1,3,"));
    EXPECT_TRUE(edit->multiMode());
    for (int g = 0; g < TTaskInputs::GroupCount; ++g) {
        EXPECT_FALSE(edit->applyBox(g)->isHidden());
        EXPECT_FALSE(edit->applyBox(g)->isChecked());
        EXPECT_FALSE(edit->inputs().groups[g]->isEnabled());
    }
    // Ticking a group's apply box enables that group, and only ticked groups are written.
    edit->applyBox(TTaskInputs::Control)->setChecked(true);
    EXPECT_TRUE(edit->inputs().groups[TTaskInputs::Control]->isEnabled());
    // The new control mode applies to tasks 1 and 3. The note and the Monday box are changed only
    // in unticked groups and must be ignored.
    edit->inputs().cbb1->setCurrentIndex(7);
    edit->inputs().edt2->setText("not applied");
    edit->inputs().weekdays[0]->setChecked(false);
    edit->findChild<QPushButton*>("bt2")->click();
    // The manager's grid is reloaded by hand before the rows are compared.
    form.LoadTasks();
    QStringList expected = before;
    // Only rows 0 and 2 change, and only in their control mode column.
    expected[0].replace("|0. 在线|", "|7. （进出门）刷卡 + 密码|");
    expected[2].replace("|2. 常闭|", "|7. （进出门）刷卡 + 密码|");
    EXPECT_EQ(gridRows(form.model()), expected);

    // The next opening starts with nothing ticked again.
    ASSERT_TRUE(edit->Prepare("2,3,"));
    for (int g = 0; g < TTaskInputs::GroupCount; ++g) {
        EXPECT_FALSE(edit->applyBox(g)->isChecked()) << g;
        EXPECT_FALSE(edit->inputs().groups[g]->isEnabled()) << g;
    }
    edit->applyBox(TTaskInputs::Notes)->setChecked(true);
    edit->inputs().edt2->setText("both");
    // Task 3 is deleted meanwhile: named, task 2 still changed.
    BLL->SQL.DeleteControllerTaskList(3);
    prompt.shown.clear();
    edit->findChild<QPushButton*>("bt2")->click();
    // The dialog names the missing id and still saves task 2.
    EXPECT_EQ(lastMessage(), "任务已被删除：3");
    EXPECT_EQ(column("select f_Notes from t_b_ControllerTaskList order by f_Id"), QStringList({"note 0", "both"}));
}

TEST_F(BaseDataTest, EditingATaskDeletedMeanwhileSaysSo)
{
    TfmControllerTaskManagerForm form;
    form.findChild<QPushButton*>("bt3")->click();
    TfmAddTaskForm* edit = form.editForm();
    // Deleted before the dialog opens.
    BLL->SQL.DeleteControllerTaskList(1);
    // Prepare refuses an id that no longer exists and names it.
    EXPECT_FALSE(edit->Prepare("1"));
    EXPECT_EQ(lastMessage(), "任务1已被删除");
    EXPECT_EQ(count("t_b_ControllerTaskList"), 0);

    // Deleted while the dialog is open.
    form.findChild<QPushButton*>("bt3")->click();
    const QString id = column("select f_Id from t_b_ControllerTaskList").value(0);
    ASSERT_TRUE(edit->Prepare(id));
    // Deleting after Prepare tests the save path instead, whose message names the id with a
    // different wording.
    BLL->SQL.DeleteControllerTaskList(id.toInt());
    prompt.shown.clear();
    edit->findChild<QPushButton*>("bt2")->click();
    EXPECT_EQ(lastMessage(), "任务已被删除：" + id);
    EXPECT_EQ(count("t_b_ControllerTaskList"), 0);
}

TEST_F(BaseDataTest, TaskListButtonOpensTheManager)
{
    TMainForm& m = main();
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "控制器定时任务");
        w->findChild<QPushButton*>("bt2")->click();
    });
    m.action("actTaskList")->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty());
}
