// The batch change of cardholders: for a department or for chosen numbers.
#include "UsersFixture.h"

#include "bll/KVBLL.h"
#include "support/QueuedKeys.h"
#include "users/BatchConsumerModify.h"
#include "users/UsersPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

// Fixture with departments A, its sub-department A\B and C, and cardholders 1 to 4: one in each
// department and number 4 in group 0. Each test drives the batch dialog and compares the stored
// rows with the expected ones.
class BatchTest : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        a = addGroup("A");
        // The backslash puts B under A, so ticking sub-departments for A reaches cardholder 2 as
        // well as 1.
        ab = addGroup("A\\B");
        c = addGroup("C");
        addConsumer("1", "InA", 1, a);
        addConsumer("2", "InAB", 2, ab);
        addConsumer("3", "InC", 3, c);
        // Group 0 is the cardholder without a department, the one the "(默认部门)" case selects.
        addConsumer("4", "None", 4, 0);
    }
    TfmBatchConsumerModify& form() { return *area.users->batchForm(); }
    // Each cardholder's number and the columns the dialog changes, by number.
    QStringList rows()
    {
        // Gives one string per cardholder, e.g. "3:110:<begin date>:<group id>". The three flags
        // are joined with no separator, so each must be one digit. The order by number makes index
        // i hold cardholder i + 1 for these four.
        return column("select f_ConsumerNO || ':' || f_AttendEnabled || f_DoorEnabled || f_ShiftEnabled || ':' || "
                      "substr(f_BeginYMD, 1, 10) || ':' || f_GroupID from t_b_Consumer order by f_ConsumerNO");
    }
    QString row(const QString& no, int attend, int door, int shift, const QString& begin, int group)
    {
        // Builds a row in the same format as rows(), so expected and stored rows compare as whole
        // strings.
        return QStringLiteral("%1:%2%3%4:%5:%6").arg(no).arg(attend).arg(door).arg(shift).arg(begin).arg(group);
    }
    // Department IDs, set in SetUp and passed to cardholders and expected rows.
    int a = 0, ab = 0, c = 0;
};

TEST_F(BatchTest, ChangesOnlyTheTickedPartsOfTheChosenDepartment)
{
    // The reset stores today as every begin date, so rows the dialog leaves alone still show
    // today.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    struct Case {
        const char* group;  // "(全部)", "(默认部门)" or a department
        bool withSub;
        int tick;           // 1 attendance, 2 door, 3 shift, 4 dates, 6 new department
        int item;           // radio item or the new department's list index
        QStringList changed;
        int count;          // in the question
    };
    // The changed lists follow the department chosen, e.g. "A" with sub-departments: cardholders 1
    // and 2, so the question names 2 users. Item 1 gives attendance 0, door 0 and shift 1, as the
    // expected rows below show.
    const Case cases[] = {
        {"(全部)", false, 1, 1, {"1", "2", "3", "4"}, 4},
        {"(默认部门)", false, 2, 1, {"4"}, 1},
        {"A", false, 3, 1, {"1"}, 1},
        {"A", true, 3, 1, {"1", "2"}, 2},
        {"C", true, 4, 0, {"3"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.group) + " " + std::to_string(k.tick));
        // Resets every cardholder, so each case starts from the same flags and date whatever the
        // previous case changed.
        exec(QStringLiteral("update t_b_Consumer set f_AttendEnabled = 1, f_DoorEnabled = 1, f_ShiftEnabled = 0, "
                            "f_BeginYMD = '%1 00:00:00'").arg(today));
        const QStringList before = rows();
        // Cleared so that lastMessage() is this case's question.
        prompt.shown.clear();
        form().PrepareForDepartment();
        form().groups()->setCurrentIndex(form().groups()->findText(QString::fromUtf8(k.group)));
        // Check 5 is the sub-department box, set in every case so one case's choice does not carry
        // into the next.
        form().check(5)->setChecked(k.withSub);
        form().check(k.tick)->setChecked(true);
        if (k.tick <= 3)
            form().choose(k.tick, k.item);
        // The date is set in every case, but the expected rows show it only for tick 4: an
        // unticked date must not be written.
        form().date1()->setDate(QDate(2020, 2, 3));
        prompt.answers = {PromptService::Answer::Yes};
        form().btnOKClick();
        EXPECT_EQ(lastMessage(), QStringLiteral("批量修改需谨慎，确定需要修改这【%1】个用户吗？").arg(k.count));
        QStringList expected = before;
        for (int i = 0; i < expected.size(); ++i) {
            const QString no = QString::number(i + 1);
            if (!k.changed.contains(no))
                continue;
            // Field 3 is the group ID. The dates use '-' and no ':', so the split is not shifted.
            // The group is kept because no case ticks 6.
            const int group = expected[i].section(':', 3).toInt();
            expected[i] = row(no, k.tick == 1 ? 0 : 1, k.tick == 2 ? 0 : 1, k.tick == 3 ? 1 : 0,
                              k.tick == 4 ? QStringLiteral("2020-02-03") : today, group);
        }
        EXPECT_EQ(rows(), expected);
    }
}

TEST_F(BatchTest, NothingTickedOrNoAnswerChangesNothing)
{
    const QStringList before = rows();
    form().PrepareForDepartment();
    // With nothing ticked, OK only warns and asks no question.
    form().btnOKClick();
    EXPECT_EQ(messages(), QStringList({"请设置需要批量修改的内容！"}));
    form().check(1)->setChecked(true);
    // Answering No to the question leaves every row as before.
    prompt.answers = {PromptService::Answer::No};
    form().btnOKClick();
    EXPECT_EQ(rows(), before);
}

TEST_F(BatchTest, SelectedUsersGetTheNewDepartmentAndASecondChoiceChangesOnlyItsOwn)
{
    // The grid lists cardholders in descending order, so row index 0 is cardholder 4.
    main().action("actConsumer")->trigger(); // grid: 4, 3, 2, 1
    QTableView* grid = area.users->grid();
    auto choose = [grid](QList<int> rows) {
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Opens the dialog on the selected rows through MenuItem9. The handler runs while the dialog
    // is modal and picks the new department by its ID. findData(0) picks the no-department entry.
    auto run = [this](int group) {
        WhenModal([this, group](QWidget*) {
            // With selected cardholders there is no department list to choose from.
            EXPECT_FALSE(form().groups()->isVisibleTo(&form()));
            form().check(6)->setChecked(true);
            form().newGroup()->setCurrentIndex(form().newGroup()->findData(group));
            prompt.answers = {PromptService::Answer::Yes};
            form().btnOKClick();
        });
        trigger("MenuItem9");
    };
    // Cardholder 3 is already in C, so only 2 and 4 move.
    choose({0, 2}); // 4 and 2
    run(c);
    EXPECT_EQ(column("select f_ConsumerNO || ':' || f_GroupID from t_b_Consumer order by f_ConsumerNO"),
              QStringList({QStringLiteral("1:%1").arg(a), QStringLiteral("2:%1").arg(c), QStringLiteral("3:%1").arg(c),
                           QStringLiteral("4:%1").arg(c)}));
    choose({3}); // 1
    // Only cardholder 1 leaves A. 2 and 4 keep C from the first run, so the second choice touches
    // only its own selection.
    run(0);
    EXPECT_EQ(column("select f_ConsumerNO || ':' || f_GroupID from t_b_Consumer order by f_ConsumerNO"),
              QStringList({"1:0", QStringLiteral("2:%1").arg(c), QStringLiteral("3:%1").arg(c),
                           QStringLiteral("4:%1").arg(c)}));

    // Opened afterwards for a department: each department once, controls shown.
    form().PrepareForDepartment();
    EXPECT_TRUE(form().groups()->isVisibleTo(&form()));
    // Six items means each department is listed once, even after two runs on selected cardholders.
    EXPECT_EQ(form().groups()->count(), 6); // the two fixed items, 默认部门, A, A\B, C
}

// Dates typed on the keyboard into the running dialog are stored as typed.
TEST_F(BatchTest, TypedDatesAreStored)
{
    main().action("actConsumer")->trigger(); // grid: 4, 3, 2, 1
    QTableView* grid = area.users->grid();
    grid->clearSelection();
    // Row index 1 is cardholder 3.
    grid->selectionModel()->select(grid->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    WhenModal([this](QWidget* w) {
        form().check(4)->setChecked(true);
        auto* end = w->findChild<QDateEdit*>("edtDate2");
        ASSERT_TRUE(end);
        ASSERT_TRUE(FocusForKeys(form().date1()));
        ASSERT_TRUE(TypeOverQueued(form().date1(), QStringLiteral("2020-02-03")));
        ASSERT_TRUE(FocusForKeys(end));
        // June has 30 days, so the typed 31st is stored as 2031-06-30.
        ASSERT_TRUE(TypeOverQueued(end, QStringLiteral("2031-06-31")));
        prompt.answers = {PromptService::Answer::Yes};
        w->findChild<QPushButton*>("btnOK")->click();
    });
    trigger("MenuItem9");
    EXPECT_EQ(column("select f_ConsumerNO || '|' || substr(f_BeginYMD, 1, 10) || '|' || substr(f_EndYMD, 1, 10) "
                     "from t_b_Consumer where f_ConsumerNO = '3'"),
              QStringList{"3|2020-02-03|2031-06-30"});
}

TEST_F(BatchTest, ManyNumbersAreAskedForInChunks)
{
    {
        // The 2500 inserts share one transaction, committed before the lookup.
        TKVSQLTransaction t(BLL->SQL);
        for (int i = 0; i < 2500; ++i)
            addConsumer(QStringLiteral("m%1").arg(i), "Many", 10000 + i);
        ASSERT_TRUE(t.commit());
    }
    QStringList numbers;
    for (int i = 0; i < 2500; ++i)
        numbers << QStringLiteral("m%1").arg(i);
    // 2500 made numbers plus "1" that exists and "no such" that does not. The count of 2501 shows
    // every found cardholder comes back once, and the unknown number adds nothing.
    numbers << "1" << "no such";
    t_b_ConsumerRecordList list;
    BLL->GetConsumersByNumbers(numbers, list);
    EXPECT_FALSE(list.ReadFailed);
    EXPECT_EQ(list.Count, 2501);
}
