// The privileges page on the main window: rows, conditions, a failing
// query, export; single-user privileges and the privilege copy.
#include "AccessFixture.h"

#include "access/PrivilegeCopyForm.h"
#include "access/PrivilegePage.h"
#include "access/UserPrivilegeSetForm.h"
#include "common/ListExcel.h"
#include "common/UserPicker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QDialog>

namespace {

// A is in zone 0 and B in the east zone. The sub-department is written as a path under the head
// office, and the third department's name begins with the head office's name.
class PageTest : public AccessTest {
protected:
    static constexpr quint32 kA = 423000001, kB = 423000002;
    using Answer = PromptService::Answer;

    void SetUp() override
    {
        AccessTest::SetUp();
        zone = addZone(QStringLiteral("东区"));
        a = controller(kA, QStringLiteral("a"));
        b = controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"), zone);
        addSegment(5, QStringLiteral("白天"));
        head = addGroup(QStringLiteral("总部"));
        sub = addGroup(QStringLiteral("总部\\研发"));
        other = addGroup(QStringLiteral("总部2"));
        // The number is seeded with surrounding spaces, and the page shows it as "123".
        u1 = addUser(QStringLiteral(" 123 "), QStringLiteral("张三"), 123, head);
        u2 = addUser(QStringLiteral("456"), QStringLiteral("李四"), 456, sub);
        u3 = addUser(QStringLiteral("789"), QStringLiteral("王五"), 789, other);
        // The name holds `%` and `_`, so a typed filter can show these match only as literal
        // characters.
        u4 = addUser(QStringLiteral("900"), QStringLiteral("50%_x"), 900, other);
        page = main->findChild<TPrivilegePage*>();
        ASSERT_TRUE(page);
        RunValues.FunctionSwitches[0] = true; // operation log on
    }
    // Enters the page ("权限"); function switch 9 on leaves the query to "查询".
    void openPage(bool queryOnEntry = true)
    {
        // Switch 9 lives at index 8; when on, entering the page does not query.
        RunValues.FunctionSwitches[9 - 1] = !queryOnEntry;
        QPushButton* area = main->areaButton(LeftPage::ControlSet);
        if (area->isEnabled())
            area->click(); // runs "权限"
        else
            main->leftButton(QStringLiteral("actPrivilege"))->click();
    }
    QStringList consumersShown() const
    {
        // Column 6 holds the consumer ID. Sorting makes the comparison independent of row order.
        QStringList ids = column(page->model(), 6);
        ids.sort();
        return ids;
    }
    static QStringList ids(std::initializer_list<int> v)
    {
        QStringList out;
        for (int i : v)
            out << QString::number(i);
        // Sorted to match `consumersShown`.
        out.sort();
        return out;
    }

    int zone = 0, head = 0, sub = 0, other = 0, u1 = 0, u2 = 0, u3 = 0, u4 = 0;
    QList<int> a, b;
    TPrivilegePage* page = nullptr;
};

TEST_F(PageTest, RowsAndConditions)
{
    addPrivilegeRow(u1, a[0], 5);
    addPrivilegeRow(u2, a[1], 1);
    addPrivilegeRow(u3, b[0], 0);
    addPrivilegeRow(u4, b[1], 1);
    // Without the query the grid is empty, but the user choice already has five entries, the first
    // user at index 1.
    openPage(false);
    EXPECT_EQ(main->clientPages(ClientPage::ControlSet)->currentWidget(), page);
    EXPECT_EQ(page->model()->rowCount(), 0);
    EXPECT_EQ(page->users()->count(), 5);
    openPage();
    EXPECT_EQ(main->clientPages(ClientPage::ControlSet)->currentWidget(), page);
    ASSERT_EQ(page->model()->rowCount(), 4);
    QStringList first;
    for (int r = 0; r < 4; ++r)
        if (page->model()->row(r).ConsumerID == u1)
            first = rowText(page->model(), r);
    EXPECT_EQ(first, (QStringList{"a1", "123", "张三", "123", "5", "白天", QString::number(u1)}));
    const QStringList headers = {"门", "工号", "姓名", "卡号", "时段号", "时段描述", "用户序号"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(page->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(page->users()->itemText(1), QStringLiteral("(123)-张三-123"));

    struct Case {
        const char* what;
        std::function<void()> set;
        QStringList shown;
    } cases[] = {
        {"card", [&] { page->cardEdit()->setText(QStringLiteral("456")); }, ids({u2})},
        {"card zero adds nothing", [&] { page->cardEdit()->setText(QStringLiteral("0")); }, ids({u1, u2, u3, u4})},
        {"card not a number adds nothing", [&] { page->cardEdit()->setText(QStringLiteral("12a")); }, ids({u1, u2, u3, u4})},
        {"user chosen", [&] { page->users()->setCurrentIndex(page->users()->findData(u3)); }, ids({u3})},
        {"user typed: name contains", [&] { page->users()->setEditText(QStringLiteral("李")); }, ids({u2})},
        {"typed wildcards are plain text", [&] { page->users()->setEditText(QStringLiteral("%_")); }, ids({u4})},
        {"typed quotes are removed", [&] { page->users()->setEditText(QStringLiteral("张'三")); }, ids({u1})},
        {"department and its sub-departments", [&] { page->groups()->setCurrentIndex(page->groups()->findData(head)); }, ids({u1, u2})},
        {"sub-department alone", [&] { page->groups()->setCurrentIndex(page->groups()->findData(sub)); }, ids({u2})},
        {"door", [&] { page->doors()->setCurrentIndex(page->doors()->findData(b[0])); }, ids({u3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->button("btControlSet_Privilege_Clear")->click();
        c.set();
        page->button("btControllerSet_Inq")->click();
        EXPECT_EQ(consumersShown(), c.shown);
    }

    // A query that cannot run empties the grid and says why.
    BLL->SQL.ExecSQL(SqlText("drop table t_d_Privilege"));
    prompt.shown.clear();
    page->button("btControllerSet_Inq")->click();
    EXPECT_EQ(page->model()->rowCount(), 0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("查询权限失败")));
}

TEST_F(PageTest, ExportWritesTheListUnderItsSheetName)
{
    addPrivilegeRow(u1, a[0], 5);
    openPage();
    const QString file = dir.file(QStringLiteral("权限.xls"));
    // The file name is handed out as the answer to the save dialog.
    prompt.fileNames = {file};
    page->button("btnPower_Excel")->click();
    const QList<QStringList> rows = ReadXlsFirstSheet(file);
    // One header row and the single privilege row.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(0), QStringLiteral("门"));
    EXPECT_EQ(rows[1], (QStringList{"a1", "123", "张三", "123", "5", "白天", QString::number(u1)}));
    EXPECT_EQ(ListSheets(*page->model(), QString::fromUtf8(TPrivilegePage::kSheetName)).first().name, QStringLiteral("权限清单"));
}

TEST_F(PageTest, SingleUserReplaceLeavesOtherCardholdersAlone)
{
    // u1 holds a1 on segment 1 and a2 on segment 5; u2's row on a1 must survive the save.
    addPrivilegeRow(u1, a[0], 1);
    addPrivilegeRow(u1, a[1], 5);
    addPrivilegeRow(u2, a[0], 5);
    t_b_ConsumerRecord c;
    ASSERT_TRUE(BLL->SQL.GetConsumerByID(u1, c));
    TfmUserPrivilegeSetForm f(main.get());
    ASSERT_TRUE(f.LoadConsumer(c));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("123.张三 -- 用户权限"));
    TPickLists* doors = f.doors();
    EXPECT_EQ(rowText(doors->chosenModel(), 1), (QStringList{"a2", "5", "白天", QString::number(a[1])}));
    // Eight doors exist, two are chosen, so six are available.
    EXPECT_EQ(doors->availableModel()->rowCount(), 6);
    EXPECT_EQ(f.availableCount()->text(), QStringLiteral("6"));
    EXPECT_EQ(f.chosenCount()->text(), QStringLiteral("2"));

    // b1 added with segment 5; a1 returned; the zone filter never lists a chosen door.
    f.segments()->setCurrentIndex(f.segments()->findData(5));
    // Column 1 of the available list is the door ID.
    selectRows(doors->available(), {column(doors->availableModel(), 1).indexOf(QString::number(b[0]))});
    doors->oneButton()->click();
    selectRows(doors->chosen(), {0});
    doors->backButton()->click();
    f.zones()->setCurrentIndex(f.zones()->findData(zone));
    // The zone holds B's doors; b1 is chosen, so only b2..b4 are listed.
    EXPECT_EQ(column(doors->availableModel(), 0), (QStringList{"b2", "b3", "b4"}));
    EXPECT_EQ(f.chosenCount()->text(), QStringLiteral("2"));

    prompt.answers = {Answer::Yes};
    f.button("bt1")->click();
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("允许有2扇门通行权限,确定吗？"));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("处理成功"));
    EXPECT_EQ(privileges(), (QStringList{QStringLiteral("%1:%2:5").arg(u1).arg(a[1]), QStringLiteral("%1:%2:5").arg(u1).arg(b[0]),
                                         QStringLiteral("%1:%2:5").arg(u2).arg(a[0])}));
    // The save uploads A and B once each, and B now holds card 123.
    EXPECT_EQ(uploads, (QList<int>{int(kA), int(kB)}));
    EXPECT_TRUE(sim->hasCard(kB, 123));

    // A door that is gone by the time of saving changes nothing at all.
    const int gone = addDoor(BLL->ControllerList.Items.front().ControllerID, 9, QStringLiteral("gone"));
    ASSERT_TRUE(f.LoadConsumer(c));
    f.zones()->setCurrentIndex(0);
    selectRows(doors->available(), {column(doors->availableModel(), 1).indexOf(QString::number(gone))});
    doors->oneButton()->click();
    BLL->SQL.ExecSQL(SqlText("delete from t_b_Door where f_DoorID = ?", gone));
    BLL->LoadDoorCache();
    const QStringList before = privileges();
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    f.button("bt1")->click();
    EXPECT_EQ(privileges(), before);
    EXPECT_TRUE(prompt.shown.last().text.startsWith(QStringLiteral("保存权限失败")));

    // An empty chosen list asks about 0 doors and removes every privilege of the cardholder.
    ASSERT_TRUE(f.LoadConsumer(c));
    // Every chosen door goes back, so the save asks about 0 doors.
    doors->allBackButton()->click();
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    f.button("bt1")->click();
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("允许有0扇门通行权限,确定吗？"));
    EXPECT_EQ(privileges(), QStringList{QStringLiteral("%1:%2:5").arg(u2).arg(a[0])});
}

TEST_F(PageTest, CopyReplacesEachTargetAndLogsWho)
{
    addPrivilegeRow(u1, a[0], 5);
    addPrivilegeRow(u1, b[1], 1);
    // u2's own row is replaced by u1's rows.
    addPrivilegeRow(u2, a[3], 1); // replaced
    addPrivilegeRow(u4, a[2], 1); // not a target
    TfmPrivilegeCopyForm f(main.get());
    f.LoadLists();
    TUserPicker* users = f.users();

    prompt.shown.clear();
    f.button("bt1")->click();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("请选择把谁的权限复制给别人！"));

    // The source leaves the left list.
    selectRows(users->available(), {column(users->availableModel(), 3).indexOf(QString::number(u1))});
    // `bt7` takes the selected user as the source and removes them from the available list.
    f.button("bt7")->click();
    // Source row: number, name, card, ID.
    EXPECT_EQ(rowText(f.source(), 0), (QStringList{"123", "张三", "123", QString::number(u1)}));
    EXPECT_FALSE(column(users->availableModel(), 3).contains(QString::number(u1)));
    f.button("bt1")->click();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("请选择需要复制给哪些人？"));

    // u2 and u3 become targets; u4 is left out.
    for (int u : {u2, u3}) {
        selectRows(users->available(), {column(users->availableModel(), 3).indexOf(QString::number(u))});
        users->lists()->oneButton()->click();
    }
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    f.button("bt1")->click();
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("开始权限复制？"));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("权限复制成功"));
    QStringList expected;
    // Each of u1, u2 and u3 ends with u1's two rows; u4's row is kept.
    for (int u : {u1, u2, u3})
        expected << QStringLiteral("%1:%2:5").arg(u).arg(a[0]) << QStringLiteral("%1:%2:1").arg(u).arg(b[1]);
    expected << QStringLiteral("%1:%2:1").arg(u4).arg(a[2]);
    expected.sort();
    QStringList got = privileges();
    got.sort();
    EXPECT_EQ(got, expected);
    // The log names the source, then each target followed by a comma.
    EXPECT_TRUE(logTexts().last().endsWith(QStringLiteral("复制权限：123:张三 给 456:李四,789:王五,")));
    // Each controller holding one of the copied doors is uploaded once, A before B.
    EXPECT_EQ(uploads, (QList<int>{int(kA), int(kB)}));

    // The next opening starts empty; a department lists only its own cardholders.
    f.LoadLists();
    // ID 0 in the source row means no source is set.
    EXPECT_EQ(f.source()->id(0), 0);
    EXPECT_EQ(users->ChosenCount(), 0);
    users->groups()->setCurrentIndex(users->groups()->findData(head));
    // Unlike the page's filter, the picker lists only the department's own cardholders, so u2 of
    // the sub-department is absent.
    EXPECT_EQ(column(users->availableModel(), 3), QStringList{QString::number(u1)});
}

TEST_F(PageTest, OneClickOfTheSourceButtonMovesOneUserOnce)
{
    TfmPrivilegeCopyForm f(main.get());
    f.LoadLists();
    TUserPicker* users = f.users();
    const int before = users->availableModel()->rowCount();
    // Four cardholders are available before the click.
    ASSERT_EQ(before, 4);
    // A row stays selected after each reload, as a view that kept its
    // selection would have: a second run of the slot would take it too.
    QObject::connect(users->availableModel(), &QAbstractItemModel::modelReset, &f,
                     [&] { selectRows(users->available(), {0}); });
    int sourceSet = 0, reloaded = 0;
    QObject::connect(f.source(), &QAbstractItemModel::modelReset, &f, [&] { ++sourceSet; });
    // This counter is connected after the re-selecting hook, so each reload is counted with a row
    // already selected again.
    QObject::connect(users->availableModel(), &QAbstractItemModel::modelReset, &f, [&] { ++reloaded; });
    selectRows(users->available(), {column(users->availableModel(), 3).indexOf(QString::number(u2))});

    f.button("bt7")->click();

    // One click sets the source once and reloads the list once, moving only u2.
    EXPECT_EQ(sourceSet, 1);
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(rowText(f.source(), 0), (QStringList{"456", "李四", "456", QString::number(u2)}));
    EXPECT_EQ(users->availableModel()->rowCount(), before - 1);
    EXPECT_FALSE(column(users->availableModel(), 3).contains(QString::number(u2)));
}

TEST_F(PageTest, DialogsOpenModallyFromTheMainWindowAndThePage)
{
    addPrivilegeRow(u1, a[0], 5);
    openPage();
    QStringList titles;
    // Closes the modal dialog once it shows, noting its caption.
    auto closeNext = [&] {
        // The timer is queued before each click, so it runs once the dialog's event loop turns.
        // The `ASSERT` ends only this lambda.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_TRUE(w);
            titles << w->windowTitle();
            // Rejecting closes the dialog, so the click returns and the next step runs.
            static_cast<QDialog*>(w)->reject();
        });
    };
    closeNext();
    main->action(QStringLiteral("actPrivilegeManager"))->trigger();
    closeNext();
    page->button("btControlSet_PrivilegeManage")->click();
    closeNext();
    page->button("btnControllerSet_Copy")->click();
    // One selected row with a consumer opens the single-user dialog; none does nothing.
    page->grid()->clearSelection();
    // With no row selected no dialog opens, and no timer was queued, so `titles` gains nothing.
    page->button("btnControllerSet_ModifyPrivilege")->click();
    page->grid()->selectRow(0);
    closeNext();
    page->button("btnControllerSet_ModifyPrivilege")->click();
    // Two managers (from the main window and from the page), the copy dialog, and the single-user
    // dialog for u1.
    EXPECT_EQ(titles, (QStringList{"权限管理", "权限管理", "复制权限", "123.张三 -- 用户权限"}));
    EXPECT_EQ(page->model()->rowCount(), 1); // queried again after each dialog
}

} // namespace
