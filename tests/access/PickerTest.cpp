// The user picker in each of its variations.
#include "AccessFixture.h"

#include "common/UserPicker.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// Shared fixture: three departments and one user in each, so every picker variation is checked
// against the same data.
class PickerTest : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        head = addGroup(QStringLiteral("总部"));
        // The sub-department's name starts with the head's name and a backslash, while the other
        // department only shares the head's text; variations that take in sub-departments list u7
        // under the head but never u9.
        sub = addGroup(QStringLiteral("总部\\研发"));
        other = addGroup(QStringLiteral("总部2"));
        // Users are added in the order u3, u7, u9, which is the cache order; the highest-first
        // variations list them the other way round.
        u3 = addUser(QStringLiteral("003"), QStringLiteral("张三"), 3003, head);
        u7 = addUser(QStringLiteral("007"), QStringLiteral("李四"), 7007, sub);
        u9 = addUser(QStringLiteral("009"), QStringLiteral("王五"), 9009, other);
        // Reloaded once all three users exist, before any picker is built.
        BLL->LoadConsumerCache();
    }
    // Returns a picker whose department box and left list are already filled, which is the state
    // every test starts from.
    std::unique_ptr<TUserPicker> picker(TUserPickerOptions o)
    {
        auto p = std::make_unique<TUserPicker>(std::move(o));
        p->LoadDepartments();
        p->LoadUserChoices();
        return p;
    }
    // The left list keeps the consumer ID in column 3. The right list's ID column is asked of the
    // picker, because a lead column shifts it, to column 4 in the lead-column test.
    QStringList left(const TUserPicker& p) const { return column(p.availableModel(), 3); }
    QStringList right(const TUserPicker& p) const { return column(p.chosenModel(), p.chosenIdColumn()); }
    static QString id(int v) { return QString::number(v); }
    // An unknown name makes findText give -1, which leaves no department selected.
    static void chooseGroup(TUserPicker& p, const QString& name) { p.groups()->setCurrentIndex(p.groups()->findText(name)); }

    int head = 0, sub = 0, other = 0, u3 = 0, u7 = 0, u9 = 0;
};

TEST_F(PickerTest, OrderAndDepartmentRulesOfEachVariation)
{
    struct Case {
        const char* what;
        bool highestFirst, subDepartments;
        QStringList all, ofHead;
    } cases[] = {
        {"manager: highest first, sub-departments", true, true, {id(u9), id(u7), id(u3)}, {id(u7), id(u3)}},
        {"copy, leave, sign-in: cache order, exact department", false, false, {id(u3), id(u7), id(u9)}, {id(u3)}},
        {"multi-card, first-card: highest first, exact department", true, false, {id(u9), id(u7), id(u3)}, {id(u3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = picker({c.highestFirst, c.subDepartments, {}, {}});
        EXPECT_EQ(p->groups()->itemText(0), QStringLiteral("(全部)"));
        EXPECT_EQ(p->groups()->count(), 5); // with the main window's "默认部门"
        EXPECT_EQ(left(*p), c.all);
        // In exact-department variations only u3 remains; with sub-departments u7 joins it, in the
        // variation's order.
        chooseGroup(*p, QStringLiteral("总部"));
        EXPECT_EQ(left(*p), c.ofHead);
        // Going back to the all-departments entry restores the full list in the same order as
        // before.
        chooseGroup(*p, QStringLiteral("(全部)"));
        EXPECT_EQ(left(*p), c.all);
    }
}

TEST_F(PickerTest, MovesTakeRowsFromTheBottomAndReturnedRowsComeBackInOrder)
{
    auto p = picker({true, true, {}, {}});
    // ">>" on 9, 7, 3 appends 3, 7, 9.
    p->findChild<QPushButton*>(QStringLiteral("bt3"))->click();
    EXPECT_EQ(right(*p), (QStringList{id(u3), id(u7), id(u9)}));
    EXPECT_TRUE(left(*p).isEmpty());
    // ChosenIDs gives the IDs in the right list's row order.
    EXPECT_EQ(p->ChosenIDs(), (QList<int>{u3, u7, u9}));

    // "<" with nothing selected does nothing; with 7 selected it returns it.
    p->findChild<QPushButton*>(QStringLiteral("bt5"))->click();
    EXPECT_EQ(p->ChosenCount(), 3);
    selectRows(p->chosen(), {1});
    p->findChild<QPushButton*>(QStringLiteral("bt5"))->click();
    EXPECT_EQ(right(*p), (QStringList{id(u3), id(u9)}));
    EXPECT_EQ(left(*p), QStringList{id(u7)});

    // A department change never lists a chosen user.
    chooseGroup(*p, QStringLiteral("总部"));
    // With sub-departments the head would list u7 and u3, but u3 is still chosen, so only u7
    // shows.
    EXPECT_EQ(left(*p), QStringList{id(u7)});

    // ">" takes the selection from its last row upwards; "<<" returns all in the list's order.
    chooseGroup(*p, QStringLiteral("(全部)"));
    p->findChild<QPushButton*>(QStringLiteral("bt6"))->click();
    EXPECT_EQ(left(*p), (QStringList{id(u9), id(u7), id(u3)}));
    EXPECT_EQ(p->ChosenCount(), 0);
    // Rows 0 and 2 hold u9 and u3; taken from the bottom, u3 is appended before u9.
    selectRows(p->available(), {0, 2});
    p->findChild<QPushButton*>(QStringLiteral("bt4"))->click();
    EXPECT_EQ(right(*p), (QStringList{id(u3), id(u9)}));
    EXPECT_EQ(left(*p), QStringList{id(u7)});
}

TEST_F(PickerTest, LeadColumnExclusionsAndNoDoubles)
{
    int group = 3;
    // The third option is the lead column's header. The callback is asked for that column's value
    // at each move, which is why changing group between moves gives different values.
    auto p = picker({true, false, QStringLiteral("多卡组"), [&] { return QString::number(group); }});
    EXPECT_EQ(p->chosenModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("多卡组"));
    selectRows(p->available(), {2});
    p->findChild<QPushButton*>(QStringLiteral("bt4"))->click();
    group = 5;
    // After u3 has moved, the left list reads u9, u7, so row 0 is u9 and it gets lead value 5.
    selectRows(p->available(), {0});
    p->findChild<QPushButton*>(QStringLiteral("bt4"))->click();
    // A chosen row holds the lead value, then the number, the name, the third addUser value and,
    // last, the consumer ID.
    EXPECT_EQ(rowText(p->chosenModel(), 0), (QStringList{"3", "003", "张三", "3003", id(u3)}));
    EXPECT_EQ(rowText(p->chosenModel(), 1), (QStringList{"5", "009", "王五", "9009", id(u9)}));

    // A user already chosen is not taken twice, even when listed again.
    t_b_ConsumerRecord c;
    ASSERT_TRUE(BLL->GetConsumer(u3, c));
    EXPECT_FALSE(p->AddChosen(c, QStringLiteral("1")));
    // Lists u3 again and adds a row whose ID column holds 0. ">>" then works from the bottom, and
    // only u7 reaches the right list.
    p->availableModel()->appendRows({TUserPicker::UserCells(c), {"x", "bad", "0", "0"}});
    p->findChild<QPushButton*>(QStringLiteral("bt3"))->click();
    EXPECT_EQ(right(*p), (QStringList{id(u3), id(u9), id(u7)}));

    // The copy dialog keeps its source out of the left list.
    auto q = picker({false, false, {}, {}});
    // picker() has already loaded the left list, so it is loaded again after the filter is set.
    q->setExcluded([&](int consumer) { return consumer == u7; });
    q->LoadUserChoices();
    EXPECT_EQ(left(*q), (QStringList{id(u3), id(u9)}));
}

} // namespace
