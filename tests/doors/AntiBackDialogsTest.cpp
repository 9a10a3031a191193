// Anti-passback of one controller and interlock of all controllers.
#include "DoorsFixture.h"

#include "common/ProgramKind.h"
#include "doors/AntiBackForms.h"

#include <QAction>
#include <QRadioButton>

namespace {

// Helpers that turn the anti-passback radio buttons and the interlock check boxes into plain
// lists, so tests compare values rather than widgets.
class AntiBackTest : public DoorsTest {
protected:
    // Collects, in rb order, the texts of the radio buttons that would be visible once the form is
    // shown. Choices hidden for the controller's door count are left out, so the length of the
    // list is the number of modes offered.
    QStringList shownChoices(const TfmAntiBackSetForm& f) const
    {
        QStringList out;
        for (QRadioButton* r : f.rb)
            if (r->isVisibleTo(&f))
                out << r->text();
        return out;
    }
    // Index of the first checked of the five radio buttons, or -1 when none is checked; -1 is the
    // result for a stored mode the door count does not offer.
    int checkedChoice(const TfmAntiBackSetForm& f) const
    {
        for (int i = 0; i < 5; ++i)
            if (f.rb[i]->isChecked())
                return i;
        return -1;
    }
    // Goes through setData with CheckStateRole, the same path a click in the view takes. The bool
    // reports whether the model accepted and saved the change.
    bool setBox(TCheckRowsModel* m, int row, int column, bool on)
    {
        return m->setData(m->index(row, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Reads the four interlock columns 2..5 of a row. The model gives 1 for checked, 0 for
    // unchecked and -1 for a column not offered on that row, as the two-door expectation below
    // shows.
    QList<int> boxes(const TCheckRowsModel* m, int row) const
    {
        QList<int> out;
        for (int c = 2; c <= 5; ++c)
            out << m->check(row, c);
        return out;
    }
};

// Each case opens the form on a new controller. The serial's first digit gives the door count
// (423456789 / 100000000 = 4 doors), which decides how many choices are offered. The stored
// AntiBack value decides which choice is checked.
TEST_F(AntiBackTest, ChoicesFollowTheDoorCountAndTheStoredMode)
{
    struct Case {
        const char* what;
        int serial, stored;
        QStringList choices;
        int checked;
    } cases[] = {
        {"four doors, mode 4", 423456789, 4,
         {QStringLiteral("不启用"), QStringLiteral("1号，2号门互为反潜；3号，4号互为反潜"),
          QStringLiteral("1号，3号门与2号，4号门互为反潜"), QStringLiteral("1号门与2号，3号互为反潜"),
          QStringLiteral("1号门与2号，3号，4号门互为反潜")},
         4},
        {"one door, mode 0; the last show's choice is gone", 123456789, 0,
         {QStringLiteral("不启用"), QStringLiteral("1号门反潜")}, 0},
        {"two doors, mode 1", 223456789, 1,
         {QStringLiteral("不启用"), QStringLiteral("1号门，2号门各自反潜"), QStringLiteral("1号，2号门互为反潜")}, 1},
        {"two doors, stored mode 3 it does not offer: no choice", 223456790, 3,
         {QStringLiteral("不启用"), QStringLiteral("1号门，2号门各自反潜"), QStringLiteral("1号，2号门互为反潜")}, -1},
    };
    // One form is reused for every case, so each Open must rebuild its choices. The one-door case
    // after the four-door case checks that choices from the earlier Open do not linger.
    TfmAntiBackSetForm f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = addDoorController(c.serial);
        updateController(id, [&](t_b_ControllerRecord& r) { r.AntiBack = c.stored; });
        ASSERT_TRUE(f.Open(controllerRow(id).ControllerNO));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("反潜回：[%1]").arg(c.serial));
        EXPECT_EQ(shownChoices(f), c.choices);
        EXPECT_EQ(checkedChoice(f), c.checked);
        // Confirming without a choice keeps what is stored.
        f.bt1Click();
        EXPECT_EQ(controllerRow(id).AntiBack, c.stored);
        EXPECT_EQ(shownTexts().last(), QStringLiteral("设置成功，控制台上传设置后起效！"));
    }

    // The kind is switched back before the checks, so the English title and choices must already
    // be fixed when Open runs.
    SetProgramKind(ProgramKind::ManagementEnglish);
    const int en = addDoorController(223456791);
    ASSERT_TRUE(f.Open(controllerRow(en).ControllerNO));
    SetProgramKind(ProgramKind::Management);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Anti-passback [223456791]"));
    EXPECT_EQ(shownChoices(f), (QStringList{QStringLiteral("Disable"), QStringLiteral("No.1, No.2"), QStringLiteral("No.1 / No.2")}));
}

// The manager lists one row per controller. Column 2 is a check showing whether AntiBack is
// nonzero; a has mode 2 and b has mode 0.
TEST_F(AntiBackTest, ManagerListsControllersAndStoresTheChoice)
{
    const int a = addDoorController(423456789, QStringLiteral("A"));
    const int b = addDoorController(223456789, QStringLiteral("B"));
    updateController(a, [](t_b_ControllerRecord& c) { c.AntiBack = 2; });
    TfmAntiBackManagerForm m;
    ASSERT_EQ(m.rows->rowCount(), 2);
    EXPECT_EQ(m.rows->check(0, 2), 1);
    EXPECT_EQ(m.rows->check(1, 2), 0);
    // The column is display only, with no user-checkable flag, so changes go through the set
    // dialog opened from the grid.
    EXPECT_FALSE(m.rows->flags(m.rows->index(1, 2)) & Qt::ItemIsUserCheckable);

    m.gd1->selectRow(1);
    // This is armed before gd1Click because the set form runs modally inside that call, and the
    // callback acts on it from a timer while it is open.
    onNextModal([](QDialog* d) {
        auto* f = static_cast<TfmAntiBackSetForm*>(d);
        // On a two-door controller rb index 2 is stored as AntiBack 2, so the index of the choice
        // is the stored mode.
        f->rb[2]->setChecked(true); // "1号，2号门互为反潜"
        click(d, "bt1");
    });
    m.gd1Click();
    EXPECT_EQ(controllerRow(b).AntiBack, 2);
    EXPECT_EQ(m.rows->check(1, 2), 1);
    // Cancelled: nothing stored.
    m.gd1->selectRow(1);
    // bt2 cancels: the checked choice 0 is discarded and the stored 2 stays.
    onNextModal([](QDialog* d) {
        static_cast<TfmAntiBackSetForm*>(d)->rb[0]->setChecked(true);
        click(d, "bt2");
    });
    m.gd1Click();
    EXPECT_EQ(controllerRow(b).AntiBack, 2);
}

TEST_F(AntiBackTest, InterlockStoresOneModeAndKeepsTheRowExclusive)
{
    const int four = addDoorController(423456789, QStringLiteral("F"));
    const int two = addDoorController(223456789, QStringLiteral("T"));
    const int one = addDoorController(123456789, QStringLiteral("O"));
    updateController(four, [](t_b_ControllerRecord& c) { c.InterLock = 4; });
    TfmInterLockManagerForm f;
    ASSERT_EQ(f.rows->rowCount(), 3);
    // Stored InterLock 4 shows as the third box, because columns 2..5 stand for bits 1, 2, 4 and
    // 8.
    EXPECT_EQ(boxes(f.rows, 0), (QList<int>{0, 0, 1, 0}));
    EXPECT_EQ(boxes(f.rows, 1), (QList<int>{0, -1, -1, -1})); // two doors: only "1,2号门互锁"
    // Column 7 holds the controller id of the row.
    EXPECT_EQ(f.rows->cellInt(2, 7), one);

    // Each box stores its bit, and the other boxes of the row go off.
    const int bits[4] = {1, 2, 4, 8};
    // Each setBox saves at once. Checking column c stores bits[c-2] alone (c = 4 stores 4, not an
    // OR with earlier bits) and clears the row's other boxes.
    for (int c = 2; c <= 5; ++c) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(setBox(f.rows, 0, c, true));
        EXPECT_EQ(controllerRow(four).InterLock, bits[c - 2]);
        QList<int> expected{0, 0, 0, 0};
        expected[c - 2] = 1;
        EXPECT_EQ(boxes(f.rows, 0), expected);
    }
    ASSERT_TRUE(setBox(f.rows, 0, 5, false));
    EXPECT_EQ(controllerRow(four).InterLock, 0);
    EXPECT_EQ(boxes(f.rows, 0), (QList<int>{0, 0, 0, 0}));

    // A one-door controller: also one box at a time, matching what is stored.
    ASSERT_TRUE(setBox(f.rows, 2, 2, true));
    // After column 2 was checked, checking column 3 leaves InterLock at 2, not 1 | 2 = 3.
    ASSERT_TRUE(setBox(f.rows, 2, 3, true));
    EXPECT_EQ(controllerRow(one).InterLock, 2);
    EXPECT_EQ(boxes(f.rows, 2), (QList<int>{0, 1, 0, 0}));

    // Only the interlock column changes: settings saved elsewhere meanwhile stay.
    updateController(two, [](t_b_ControllerRecord& c) {
        c.AntiBack = 1;
        c.PeripheralControl = QStringLiteral("changed");
    });
    // The record was changed after the grid was filled. The expectations require the save to write
    // only InterLock and leave AntiBack and PeripheralControl as updateController stored them.
    ASSERT_TRUE(setBox(f.rows, 1, 2, true));
    const t_b_ControllerRecord t = controllerRow(two);
    EXPECT_EQ(t.InterLock, 1);
    EXPECT_EQ(t.AntiBack, 1);
    EXPECT_EQ(t.PeripheralControl, QStringLiteral("changed"));
}

TEST_F(AntiBackTest, FailedInterlockSaveKeepsTheBoxAndShowsWhy)
{
    const int id = addDoorController(423456789);
    TfmInterLockManagerForm f;
    ASSERT_EQ(f.rows->rowCount(), 1);
    // The controller is gone meanwhile.
    ASSERT_TRUE(BLL->DeleteControllerByNO(controllerRow(id).ControllerNO));
    // The controller row was deleted after the grid loaded, so the save fails: setData returns
    // false, the box stays unchecked and exactly one error prompt is shown.
    EXPECT_FALSE(setBox(f.rows, 0, 2, true));
    EXPECT_EQ(boxes(f.rows, 0), (QList<int>{0, 0, 0, 0}));
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith(QStringLiteral("设置没有保存：")));
}

TEST_F(AntiBackTest, ActionsOpenTheirDialogs)
{
    addDoorController(423456789);
    struct Case {
        const char* action;
        const char* form;
    } cases[] = {{"actAntiBack", "fmAntiBackManagerForm"}, {"actInterLock", "fmInterLockManagerForm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        QString opened;
        // This is armed before trigger because each action runs its dialog modally, and only the
        // object name is recorded.
        onNextModal([&](QDialog* d) { opened = d->objectName(); });
        main->action(QLatin1String(c.action))->trigger();
        EXPECT_EQ(opened, QLatin1String(c.form));
    }
    // Kept: the second trigger shows the same dialog.
    QDialog* first = nullptr;
    onNextModal([&](QDialog* d) { first = d; });
    main->action(QStringLiteral("actAntiBack"))->trigger();
    // The second trigger must show the very instance DoorsArea keeps in antiBack.
    EXPECT_EQ(first, DoorsArea()->antiBack);
}

} // namespace
