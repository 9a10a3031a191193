// Multi-card and first-card opening: door lists, settings and users of one door.
#include "DoorsFixture.h"

#include "common/UserPicker.h"
#include "doors/CardUserForms.h"
#include "support/GuiHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Two departments, where the sub-department's name is the head's name plus a backslash path, three
// users split between them, and a two-door controller. Tests use its first door.
class CardUserTest : public DoorsTest {
protected:
    void SetUp() override
    {
        DoorsTest::SetUp();
        head = addGroup(QStringLiteral("总部"));
        sub = addGroup(QStringLiteral("总部\\研发"));
        u1 = addUser(QStringLiteral("001"), QStringLiteral("张三"), 1001, head);
        u2 = addUser(QStringLiteral("002"), QStringLiteral("李四"), 1002, sub);
        u3 = addUser(QStringLiteral("003"), QStringLiteral("王五"), 1003, head);
        controller = addDoorController(223456789, QStringLiteral("门"));
        // addDoorController appends doors in door-number order, so first() is door 1, named "门-1".
        door = doorIDs[controller].first();
    }
    // chosenIDs reads the consumer-id column the picker reports. leftIDs reads column 3 of the
    // users still available.
    QStringList chosenIDs(TUserPicker* p) const { return column(p->chosenModel(), p->chosenIdColumn()); }
    QStringList leftIDs(TUserPicker* p) const { return column(p->availableModel(), 3); }
    static QString id(int v) { return QString::number(v); }

    int head = 0, sub = 0, u1 = 0, u2 = 0, u3 = 0, controller = 0, door = 0;
};

TEST_F(CardUserTest, MultiCardUsersAreSavedInPickerOrderWithTheirGroups)
{
    TfmMultCardModifyForm f;
    ASSERT_TRUE(f.Open(door));
    // The title joins the door number and the door name.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("设置多卡开门 1, 门-1"));
    EXPECT_FALSE(f.ckb1->isChecked());
    EXPECT_FALSE(f.usersBox->isVisibleTo(&f));

    // Switching on shows 2 cards and the stored group counts.
    updateDoor(door, [](t_b_DoorRecord& d) { d.MoreCards_Grp3 = 7; });
    ASSERT_TRUE(f.Open(door));
    f.ckb1->click();
    EXPECT_TRUE(f.usersBox->isVisibleTo(&f));
    // Switching on from a stored total of 0 starts the card count at 2.
    EXPECT_EQ(f.edtSpin2->value(), 2);
    EXPECT_EQ(f.groups[2]->value(), 7);
    // Available users are listed by id, highest first.
    EXPECT_EQ(leftIDs(f.picker), (QStringList{id(u3), id(u2), id(u1)})); // highest first

    // Exactly the chosen department, no sub-departments.
    f.picker->groups()->setCurrentIndex(f.picker->groups()->findText(QStringLiteral("总部")));
    EXPECT_EQ(leftIDs(f.picker), (QStringList{id(u3), id(u1)}));
    f.edtSpin1->setValue(2);
    // With edtSpin1 at 2, each user taken now gets group 2. TakeAll takes from the bottom of the
    // list up, so u1 is chosen before u3.
    f.picker->lists()->TakeAll(); // bottom up: 1, then 3
    f.picker->groups()->setCurrentIndex(0);
    // The group is read when a user is taken, so u2, taken after this change, gets group 5 while
    // u1 and u3 keep 2.
    f.edtSpin1->setValue(5);
    selectRows(f.picker->available(), {0});
    f.picker->lists()->TakeSelected();
    selectRows(f.picker->available(), {0});
    // Nothing is left to select, so the second take adds no duplicate.
    f.picker->lists()->TakeSelected(); // nothing left to take twice
    EXPECT_EQ(chosenIDs(f.picker), (QStringList{id(u1), id(u3), id(u2)}));
    EXPECT_EQ(column(f.picker->chosenModel(), 0), (QStringList{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("5")}));

    // The saved MoreCards_Total comes from edtSpin2: 3 here.
    f.edtSpin2->setValue(3);
    f.bt1Click();
    EXPECT_TRUE(errors().isEmpty());
    const t_b_DoorRecord d = doorRow(door);
    EXPECT_EQ(d.MoreCards_Total, 3);
    EXPECT_EQ(d.MoreCards_Grp3, 7);
    // Ordering by the row id shows insertion order: users are written in picker order, each with
    // its own group.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_MoreCards_GrpID, f_ConsumerID FROM t_d_doorMoreCardsUsers "
                                    "ORDER BY f_doorMoreCardsUsersId")),
              (QStringList{QStringLiteral("2:%1").arg(u1), QStringLiteral("2:%1").arg(u3), QStringLiteral("5:%1").arg(u2)}));

    // Shown again as stored; the chosen ones are not offered.
    ASSERT_TRUE(f.Open(door));
    EXPECT_TRUE(f.ckb1->isChecked());
    EXPECT_EQ(chosenIDs(f.picker), (QStringList{id(u1), id(u3), id(u2)}));
    // On reopening, users already chosen are taken out of the available list.
    EXPECT_TRUE(leftIDs(f.picker).isEmpty());

    // Unchecked: total 0, group counts kept, users gone.
    f.ckb1->click();
    f.bt1Click();
    EXPECT_EQ(doorRow(door).MoreCards_Total, 0);
    EXPECT_EQ(doorRow(door).MoreCards_Grp3, 7);
    EXPECT_TRUE(rowsOf(QStringLiteral("SELECT f_ConsumerID FROM t_d_doorMoreCardsUsers")).isEmpty());
}

// Stored rows are shown even for a user who was deleted, and duplicate rows are shown once.
TEST_F(CardUserTest, StoredRowsOfVanishedUsersKeepTheirIDAndNewUsersAreNamed)
{
    updateDoor(door, [](t_b_DoorRecord& d) { d.MoreCards_Total = 2; });
    const int gone = addUser(QStringLiteral("009"), QStringLiteral("离职"), 1009, head);
    // The user gone is written once and u1 twice, all in group 4.
    for (int consumer : {gone, u1, u1}) {
        t_d_doorMoreCardsUsersRecord r;
        BLL->SQL.ClearDoorMoreCardsUsers(r);
        r.RowState = 1;
        r.DoorID = door;
        r.MoreCards_GrpID = 4;
        r.ConsumerID = consumer;
        ASSERT_EQ(BLL->SQL.SaveDoorMoreCardsUsers(r), 1);
    }
    // The cache is loaded while the deleted user still exists and before late is added. The
    // expectations require late to be named all the same.
    BLL->LoadConsumerCache();
    ASSERT_TRUE(BLL->DeleteConsumerByNO(QStringLiteral("009")));
    // Added after the cache was last loaded: named all the same.
    const int late = addUser(QStringLiteral("010"), QStringLiteral("新人"), 1010, head);
    {
        t_d_doorMoreCardsUsersRecord r;
        BLL->SQL.ClearDoorMoreCardsUsers(r);
        r.RowState = 1;
        r.DoorID = door;
        r.MoreCards_GrpID = 1;
        r.ConsumerID = late;
        ASSERT_EQ(BLL->SQL.SaveDoorMoreCardsUsers(r), 1);
    }
    TfmMultCardModifyForm f;
    ASSERT_TRUE(f.Open(door));
    const TPickRowsModel* m = f.picker->chosenModel();
    ASSERT_EQ(m->rowCount(), 3); // the duplicate shown once
    // The row of the vanished user keeps its group and id, with blank number, name and card, so
    // saving can write it back.
    EXPECT_EQ(rowText(m, 0), (QStringList{QStringLiteral("4"), QString(), QString(), QString(), id(gone)}));
    EXPECT_EQ(rowText(m, 1), (QStringList{QStringLiteral("4"), QStringLiteral("001"), QStringLiteral("张三"),
                                          QStringLiteral("1001"), id(u1)}));
    EXPECT_EQ(rowText(m, 2), (QStringList{QStringLiteral("1"), QStringLiteral("010"), QStringLiteral("新人"),
                                          QStringLiteral("1010"), id(late)}));
    // Saving writes all three chosen rows again, gone included, and the duplicate u1 only once.
    f.bt1Click();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_MoreCards_GrpID, f_ConsumerID FROM t_d_doorMoreCardsUsers "
                                    "ORDER BY f_doorMoreCardsUsersId")),
              (QStringList{QStringLiteral("4:%1").arg(gone), QStringLiteral("4:%1").arg(u1),
                           QStringLiteral("1:%1").arg(late)}));
}

TEST_F(CardUserTest, FailedSaveChangesNothingAndSaysSo)
{
    updateDoor(door, [](t_b_DoorRecord& d) { d.MoreCards_Total = 2; });
    TfmMultCardModifyForm f;
    ASSERT_TRUE(f.Open(door));
    f.picker->lists()->TakeAll();
    // The door is deleted meanwhile: its row cannot be saved.
    ASSERT_EQ(BLL->SQL.DeleteDoor(door), 1);
    f.edtSpin2->setValue(4);
    f.bt1Click();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith(QStringLiteral("多卡开门设置没有保存")));
    EXPECT_TRUE(rowsOf(QStringLiteral("SELECT f_ConsumerID FROM t_d_doorMoreCardsUsers")).isEmpty());
}

TEST_F(CardUserTest, FirstCardWeekdaysTimesAndUsers)
{
    TfmFirstCardModifyForm f;
    ASSERT_TRUE(f.Open(door));

    EXPECT_EQ(f.windowTitle(), QStringLiteral("首卡开门 1, 门-1"));
    EXPECT_FALSE(f.boxes.first()->isVisibleTo(&f));
    f.ckb1->click();
    ASSERT_TRUE(f.boxes.first()->isVisibleTo(&f));
    // Painted dark grey, with time fields whose arrows can be seen.
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(35, 35, 35));
    // Sized to at least 900x640 before SpinBoxesWithoutArrows measures; an empty result means
    // every time field shows its arrows.
    f.resize(f.sizeHint().expandedTo(QSize(900, 640)));
    EXPECT_EQ(SpinBoxesWithoutArrows(&f), QStringList());
    // An empty stored start text reads as 00:00.
    EXPECT_EQ(f.edtTime1->time(), QTime(0, 0)); // empty start text
    EXPECT_EQ(f.cbb2->count(), 4);
    f.edtTime1->setTime(QTime(8, 30));
    f.edtTime2->setTime(QTime(18, 0, 5));
    f.cbb1->setCurrentIndex(1);
    f.cbb2->setCurrentIndex(3);
    f.weekdays[0]->setChecked(true);
    f.weekdays[6]->setChecked(true);
    // Available rows are u3, u2, u1 (highest id first), so rows 0 and 2 are u3 and u1.
    selectRows(f.picker->available(), {0, 2});
    f.picker->lists()->TakeSelected(); // from the last selected up: 1, then 3
    f.bt1Click();
    t_b_DoorRecord d = doorRow(door);
    EXPECT_EQ(d.FirstCard_Enabled, 1);
    // The mask has one bit per weekday: weekdays[0] gives 1 and weekdays[6] gives 64, and 1 + 64 =
    // 65.
    EXPECT_EQ(d.FirstCard_Weekday, 65);
    // Times are stored as text with the date 1899-12-30, and seconds are kept (18:00:05).
    EXPECT_EQ(d.FirstCard_BeginHMS, QStringLiteral("1899-12-30 08:30:00"));
    EXPECT_EQ(d.FirstCard_EndHMS, QStringLiteral("1899-12-30 18:00:05"));
    EXPECT_EQ(d.FirstCard_BeginControl, 1);
    EXPECT_EQ(d.FirstCard_EndControl, 3);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_ConsumerID FROM t_d_doorFirstCardUsers ORDER BY f_doorFirstCardUsersId")),
              (QStringList{id(u1), id(u3)}));

    // Read back, also from a text written elsewhere with another date.
    updateDoor(door, [](t_b_DoorRecord& r) { r.FirstCard_EndHMS = QStringLiteral("2020-05-06 07:15:00"); });
    ASSERT_TRUE(f.Open(door));
    EXPECT_EQ(f.edtTime1->time(), QTime(8, 30));
    EXPECT_EQ(f.edtTime2->time(), QTime(7, 15));
    EXPECT_TRUE(f.weekdays[6]->isChecked());
    EXPECT_FALSE(f.weekdays[1]->isChecked());
    EXPECT_EQ(chosenIDs(f.picker), (QStringList{id(u1), id(u3)}));
    f.bt1Click();
    EXPECT_EQ(doorRow(door).FirstCard_EndHMS, QStringLiteral("1899-12-30 07:15:00"));

    // Switching off stores Enabled 0 and deletes the first-card user rows.
    f.ckb1->click();
    f.bt1Click();
    EXPECT_EQ(doorRow(door).FirstCard_Enabled, 0);
    EXPECT_TRUE(rowsOf(QStringLiteral("SELECT f_ConsumerID FROM t_d_doorFirstCardUsers")).isEmpty());
}

TEST_F(CardUserTest, ManagersListDoorsAndReloadAfterAnEdit)
{
    updateDoor(door, [](t_b_DoorRecord& d) { d.MoreCards_Total = 3; });
    bool seen = false;
    onNextModal([&](QDialog* d) {
        auto* m = static_cast<TfmMultCardManagerForm*>(d);
        ASSERT_EQ(m->rows->rowCount(), 2);
        // One row per door of the controller: door id, serial, door number, door name and
        // MoreCards_Total.
        EXPECT_EQ(rowText(m->rows, 0), (QStringList{id(door), QStringLiteral("223456789"), QStringLiteral("1"),
                                                   QStringLiteral("门-1"), QStringLiteral("3")}));
        seen = true;
    });
    main->action(QStringLiteral("actMoreCards"))->trigger();
    EXPECT_TRUE(seen);

    TfmFirstCardManagerForm m;
    // Column 4 is the first-card check; row 1 is door 2, which starts disabled.
    EXPECT_EQ(m.rows->check(1, 4), 0);
    m.gd1->selectRow(1);
    onNextModal([](QDialog* d) {
        auto* f = static_cast<TfmFirstCardModifyForm*>(d);
        f->ckb1->click();
        f->weekdays[2]->setChecked(true);
        click(d, "bt1");
    });
    // After the edit is confirmed the manager reloads, so the check turns on. weekdays[2] alone
    // stores mask 4.
    m.gd1Click();
    EXPECT_EQ(m.rows->check(1, 4), 1);
    EXPECT_EQ(doorRow(doorIDs[controller][1]).FirstCard_Weekday, 4);

    seen = false;
    onNextModal([&](QDialog* d) { seen = d->objectName() == QStringLiteral("fmFirstCardManagerForm"); });
    main->action(QStringLiteral("actFirstCard"))->trigger();
    EXPECT_TRUE(seen);
}

} // namespace
