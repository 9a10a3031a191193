/*
 * Tests of the console page and the main window. Pure helpers for zone filtering and level colours
 * are checked first. Fixture tests then add zones, controllers and doors, open the console, and
 * drive its door list, running log, connect step, door-state icons, command guard and poll timer.
 * Several tests show the window and read its geometry or drawn pixels, so they depend on the
 * screen and style in use. Controller traffic goes to the emulator on loopback, and its request
 * counts show how many connections a step made.
 */
#include "ConsoleUiFixture.h"

#include "console/ConsoleBusy.h"
#include "console/ConsoleLog.h"
#include "login/LoginDialog.h"
#include "app/ProgramBlock.h"

#include "common/Errors.h"
#include "controller/KVBind6100.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <array>

namespace {

// Returns the column headings as shown, in column order.
QStringList headings(const QAbstractItemModel* m)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

// Returns the display text of every column of one row.
QStringList rowTexts(const QAbstractItemModel* m, int row)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->data(m->index(row, c), Qt::DisplayRole).toString();
    return out;
}

} // namespace

// A zone matches when its path equals the chosen one or starts with it followed by a backslash. So
// "A" takes A\B, A\B\C and A\BC but not AB, and an unknown zone yields an empty list in the zones'
// own order.
TEST(ConsoleZones, SubtreeFilterTakesWholePathSegments)
{
    const QList<QPair<QString, int>> zones = {
        {"A", 1}, {"A\\B", 2}, {"AB", 3}, {"A\\B\\C", 4}, {"B", 5}, {"A\\BC", 6}};
    struct Case {
        const char* chosen;
        QList<int> ids;
    } cases[] = {
        {"A", {1, 2, 4, 6}},
        {"A\\B", {2, 4}},
        {"AB", {3}},
        {"B", {5}},
        {"C", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TConsolePage::ZoneFilterIDs(zones, QString::fromUtf8(c.chosen)), c.ids) << c.chosen;
}

// Levels 0 to 3 each have their own text and row colour. Levels 7 and -1 fall back to the black on
// white of level 0.
TEST(ConsoleLevels, ColoursOfEachLevel)
{
    struct Case {
        int level;
        QColor text, row;
    } cases[] = {
        {0, Qt::black, Qt::white},
        {1, Qt::white, QColor(0, 128, 0)},
        {2, QColor(0, 0, 255), QColor(255, 127, 0)},
        {3, QColor(0, 0, 255), QColor(255, 255, 0)},
        {7, Qt::black, Qt::white},
        {-1, Qt::black, Qt::white},
    };
    for (const Case& c : cases) {
        const TConsoleColors got = ConsoleLevelColors(c.level);
        EXPECT_EQ(got.Text, c.text) << c.level;
        EXPECT_EQ(got.Row, c.row) << c.level;
    }
}

TEST_F(ConsoleUiTest, PageListsDoorsOfEnabledControllersByZone)
{
    // AB is a sibling of A, not a child, even though its name starts with A.
    const int a = addZone("A"), ab = addZone("A\\B"), abSibling = addZone("AB");
    const int c1 = addController(423000001, false, a);
    const int c2 = addController(423000002, false, ab);
    const int c3 = addController(423000003, false, abSibling);
    const int c4 = addController(423000004, false, a, /*enabled*/ false);
    addDoor(c1, 1, "A门1");
    addDoor(c2, 1, "AB门1");
    addDoor(c3, 1, "兄弟门");
    addDoor(c4, 1, "停用门");
    addDoor(c1, 2, "A门2");

    openConsole();
    // Opening the console shows its client page and checks only its own left button.
    EXPECT_EQ(main->clientArea()->currentIndex(), static_cast<int>(ClientPage::BaseOp));
    EXPECT_EQ(main->clientPages(ClientPage::BaseOp)->currentWidget(), console->page());
    EXPECT_TRUE(main->leftButton("actConsole")->isChecked());
    EXPECT_FALSE(main->leftButton("actCardRecords")->isChecked());

    QComboBox* zones = console->zoneCombo();
    // There are three zones plus a leading entry whose data is 0. Entry 2 holds A\B with its row
    // ID as data.
    ASSERT_EQ(zones->count(), 4);
    EXPECT_EQ(zones->itemText(0), QString("(所有区域)"));
    EXPECT_EQ(zones->itemData(0).toInt(), 0);
    EXPECT_EQ(zones->itemText(2), QString("A\\B"));
    EXPECT_EQ(zones->itemData(2).toInt(), ab);
    // Ordered by door ID; a disabled controller's door is not there.
    EXPECT_EQ(doorNames(), QStringList({"A门1", "AB门1", "兄弟门", "A门2"}));
    // Before any connection, every listed door shows NotConnected.
    for (int i = 0; i < console->doorList()->count(); ++i)
        EXPECT_EQ(TConsolePage::IconOf(console->doorList()->item(i)), DoorIcon::NotConnected);

    zones->setCurrentIndex(1); // "A": A and A\B, not AB
    EXPECT_EQ(doorNames(), QStringList({"A门1", "AB门1", "A门2"}));
    // Index 3 is AB, so only its own door remains.
    zones->setCurrentIndex(3);
    EXPECT_EQ(doorNames(), QStringList({"兄弟门"}));
    zones->setCurrentIndex(0);
    EXPECT_EQ(doorNames().size(), 4);

    // This button selects every listed door. The first selected item carries the ID of the first
    // door in BLL's cache.
    console->button("btPower_AddDelete")->click();
    EXPECT_EQ(console->selectedDoorItems().size(), 4);
    EXPECT_EQ(TConsolePage::DoorIDOf(console->selectedDoorItems().first()), BLL->DoorList.Items.front().DoorID);
}

TEST_F(ConsoleUiTest, RunningLogRowsNumberingAndCurrentRow)
{
    openConsole();
    // The console's grid is the same object the main window exposes.
    QTableView* grid = console->logGrid();
    EXPECT_EQ(grid, main->consoleGrid());
    const QAbstractItemModel* m = grid->model();
    EXPECT_EQ(headings(m), QStringList({"序号", "时间", "操作", "描述", "信息", ""}));
    // These are the designed widths, which total 995. The next test shows the info column
    // stretching when the grid is wider.
    const int widths[] = {44, 65, 106, 149, 551, 80};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;

    const QDateTime before = QDateTime::currentDateTime();
    // LogConsole returns the running row number, starting at 1.
    EXPECT_EQ(console->LogConsole("提取记录", "提取开始", 0), 1);
    EXPECT_EQ(console->LogConsole("门1", "读取记录：423000001", 1, "卡号 1"), 2);
    EXPECT_EQ(console->LogConsole("门1", "读取记录：423000001", 2, "卡号 2"), 3);
    ASSERT_EQ(m->rowCount(), 3);
    const QStringList row = rowTexts(m, 1);
    EXPECT_EQ(row[0], "2");
    // The time column uses HH:mm:ss. Up to 2 seconds of difference allows for a clock tick between
    // "before" and the log call.
    const QTime shown = QTime::fromString(row[1], "HH:mm:ss");
    ASSERT_TRUE(shown.isValid()) << row[1].toStdString();
    EXPECT_LE(std::abs(shown.secsTo(before.time())), 2);
    EXPECT_EQ(row.mid(2), QStringList({"门1", "读取记录：423000001", "卡号 1", ""}));
    // Level 1 paints the info cell's background green and level 2 paints the number's text blue,
    // matching ConsoleLevelColors.
    EXPECT_EQ(m->data(m->index(1, 4), Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_EQ(m->data(m->index(2, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    // Three data rows: none made current; the fourth and every later one is.
    EXPECT_FALSE(grid->currentIndex().isValid());
    console->LogConsole("t", "4", 0);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    EXPECT_FALSE(grid->selectionModel()->isRowSelected(3, {})); // its level colour stays visible
    // A level 3 row becomes current too.
    console->LogConsole("t", "5", 3);
    EXPECT_EQ(grid->currentIndex().row(), 4);

    // Clearing keeps the numbering; the menu entry does the same as the button.
    console->detailText()->setPlainText("x");
    // Five rows were logged before, so after clearing rows and detail text the next row is
    // numbered 6.
    console->button("btBaseOP_Clear")->click();
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(console->detailText()->toPlainText().isEmpty());
    EXPECT_TRUE(console->button("btBaseOP_Clear")->isEnabled());
    EXPECT_EQ(console->LogConsole("t", "6", 0), 6);
    // The grid's context menu action is found by its object name.
    QAction* clear = console->gridMenu()->findChild<QAction*>("actBaseOP_Clear");
    ASSERT_TRUE(clear);
    clear->trigger();
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(console->LogConsole("t", "7", 0), 7);

    // Opening the page again empties the log; numbering still goes on.
    main->leftButton("actConsole")->click();
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(console->LogConsole("t", "8", 0), 8);
    // The counter lives on the main window, so the page's numbering is the window's.
    EXPECT_EQ(main->LogCounter, 8);
}

TEST_F(ConsoleUiTest, RunningLogFillsItsWidthAndShowsEveryLineOfADetail)
{
    // At 1366 x 768 the grid is wider than the 995 the designed widths add up to.
    main->resize(1366, 768);
    main->show(); // showing opens the welcome page
    openConsole();
    QTableView* grid = console->logGrid();
    // Column widths are final only once the window is shown and its layout events have run.
    ASSERT_TRUE(WaitFor([grid] { return grid->isVisible() && grid->viewport()->width() > 900; }, kLongWaitMs));
    // Heading and rows reach the grid's right edge: no empty strip beside them.
    const QHeaderView* header = grid->horizontalHeader();
    EXPECT_EQ(header->length(), grid->viewport()->width());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid->columnWidth(c), (std::array{44, 65, 106, 149})[c]) << c;
    // "信息" takes the room the wider grid has; the empty last column keeps its own.
    EXPECT_EQ(grid->columnWidth(4), grid->viewport()->width() - (44 + 65 + 106 + 149 + 80));
    EXPECT_GT(grid->columnWidth(4), 551);
    EXPECT_EQ(grid->columnWidth(5), 80);

    // A detail of several lines shows every line in its one-line cell; the tooltip holds it as it is.
    const QString detail = QStringLiteral("IP:127.0.0.2:60000 控制器SN: 423000001\r\n驱动版本: 5.46\r\n\r\n"
                                          "控制器SN:\t423000001\r\n已删除注册卡数量:0\r\n");
    console->LogConsole("检测控制器", "控制器：423000001", 0, detail);
    console->LogConsole("提取记录", "提取开始", 0, "一行");
    const QAbstractItemModel* m = grid->model();
    // CR LF pairs, blank lines and tabs each collapse to one space, and the trailing line break is
    // dropped.
    EXPECT_EQ(m->data(m->index(0, 4)).toString(),
              QStringLiteral("IP:127.0.0.2:60000 控制器SN: 423000001 驱动版本: 5.46 控制器SN: 423000001 已删除注册卡数量:0"));
    EXPECT_EQ(m->data(m->index(0, 4), Qt::ToolTipRole).toString(), detail);
    EXPECT_EQ(console->logModel()->record(0).Detail, detail); // kept as logged
    EXPECT_EQ(m->data(m->index(1, 4)).toString(), QStringLiteral("一行"));
    // A one-line detail gets no tooltip.
    EXPECT_FALSE(m->data(m->index(1, 4), Qt::ToolTipRole).isValid());
    main->close();
}

TEST_F(ConsoleUiTest, SwitchTwoCopiesRowsToTheOperationLog)
{
    openConsole();
    // With every switch off, nothing reaches the operation log. Switch index 1 turns the copy on.
    RunValues.FunctionSwitches.fill(false);
    const int before = logTexts().size();
    console->LogConsole("提取记录", "提取开始", 0);
    EXPECT_EQ(logTexts().size(), before);
    RunValues.FunctionSwitches[1] = true;
    console->LogConsole("提取记录", "连接控制器：423000001", 0, "IP:127.0.0.2 Port:60000 连接成功");
    const QStringList log = logTexts();
    ASSERT_EQ(log.size(), before + 1);
    // The copied entry joins operator name, operation, description and detail as in this expected
    // text.
    EXPECT_EQ(log.last(), QString("1.admin.提取记录:连接控制器：423000001,IP:127.0.0.2 Port:60000 连接成功"));
}

TEST_F(ConsoleUiTest, LongLogStaysAModelAndFollowsTheNewestRow)
{
    openConsole();
    main->show();
    // Twenty thousand rows check that the grid stays backed by a model and keeps the newest row
    // current.
    for (int i = 0; i < 20000; ++i)
        console->LogConsole("门1", QString::number(i), i % 4, "detail");
    const QAbstractItemModel* m = console->logGrid()->model();
    EXPECT_EQ(m->rowCount(), 20000);
    EXPECT_EQ(console->logGrid()->currentIndex().row(), 19999);
    EXPECT_EQ(rowTexts(m, 19999)[0], "20000");
    // Column 3 holds the description, which here is the loop index.
    EXPECT_EQ(rowTexts(m, 12345)[3], "12345");
    main->close();
}

TEST_F(ConsoleUiTest, ConnectSelectedControllersByControllerID)
{
    // Setup: one emulated controller, one address with nothing listening, and a second emulated
    // controller whose doors are not selected at first.
    constexpr quint32 reachable = 423000001, unreachable = 423000002, other = 223000003;
    const int c1 = addController(reachable, true);
    const int c2 = addController(unreachable, false, 0, true, "127.0.0.9");
    const int c3 = addController(other, true, 0, true, "127.0.0.3");
    addDoor(c1, 1, "d1");
    addDoor(c1, 2, "d2");
    addDoor(c2, 1, "x1");
    addDoor(c3, 1, "o1");
    addDoor(c1, 3, "d3");
    addDoor(c3, 2, "o2");
    openConsole();

    // d1, d2 next to each other: one connection; d3 after another controller: again.
    select({"d1", "d2", "x1", "d3"});
    const int statusBefore = sim->requestCount(reachable, kvproto::Command::Status);
    // The return value 3 counts the connections tried: c1, then c2, then c1 again for d3.
    EXPECT_EQ(console->ConnectSelectedControllers(), 3);
    EXPECT_EQ(sim->requestCount(reachable, kvproto::Command::Status) - statusBefore, 2 * 2); // select + read, twice
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d1")), DoorIcon::Open);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d2")), DoorIcon::Open);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("x1")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d3")), DoorIcon::Open);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("o1")), DoorIcon::NotConnected); // not selected
    // Every cached controller has a run state. Selected marks those this step touched, whether or
    // not they answered.
    ASSERT_TRUE(BLL->ControllerRunState(c1) && BLL->ControllerRunState(c2) && BLL->ControllerRunState(c3));
    EXPECT_TRUE(BLL->ControllerRunState(c1)->Online && BLL->ControllerRunState(c1)->Selected);
    EXPECT_FALSE(BLL->ControllerRunState(c2)->Online);
    EXPECT_TRUE(BLL->ControllerRunState(c2)->Selected);
    EXPECT_FALSE(BLL->ControllerRunState(c3)->Online || BLL->ControllerRunState(c3)->Selected);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // A second step starts from cleared states.
    sim->setOffline(reachable, true);
    select({"o1", "d2", "d1"});
    // o1 and then d2, d1 form two runs, so c3 and c1 are each connected once.
    EXPECT_EQ(console->ConnectSelectedControllers(), 2);
    EXPECT_TRUE(BLL->ControllerRunState(c3)->Online);
    EXPECT_FALSE(BLL->ControllerRunState(c1)->Online);
    EXPECT_FALSE(BLL->ControllerRunState(c2)->Selected);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d1")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d2")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("o1")), DoorIcon::Open);
}

TEST_F(ConsoleUiTest, DoorOfAControllerNotCachedIsSkippedAsUnreachable)
{
    const int c1 = addController(423000001, true);
    addDoor(c1, 1, "d1");
    openConsole();
    // A controller and door added after the controller cache was loaded.
    const int late = addController(423000005, true);
    addDoor(late, 1, "late1");
    addDoor(late, 2, "late2");
    // Only the door cache is reloaded, not the controller cache, so the late controller has no run
    // state.
    BLL->LoadDoorCache();
    console->LoadDoorList();
    ASSERT_EQ(doorNames(), QStringList({"d1", "late1", "late2"}));
    EXPECT_EQ(BLL->ControllerRunState(late), nullptr);
    select({"late1", "late2", "d1"});
    // Doors whose controller has no run state are marked Unreachable without any request being
    // sent. Only d1's connection counts.
    EXPECT_EQ(console->ConnectSelectedControllers(), 1);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("late1")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("late2")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d1")), DoorIcon::Open);
    EXPECT_EQ(sim->requestCount(423000005, kvproto::Command::Status), 0);

    // No door at all in the list: the operator is told, nothing is connected.
    QSqlQuery q(BLL->SQL.Database());
    // Deleting every door row empties the list. The step then prompts once, returns 0 and leaves
    // c1 offline.
    ASSERT_TRUE(q.exec("DELETE FROM t_b_Door"));
    console->LoadDoorList();
    EXPECT_EQ(console->ConnectSelectedControllers(), 0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QString("请选择对应门！"));
    EXPECT_FALSE(BLL->ControllerRunState(c1)->Online);
}

TEST_F(ConsoleUiTest, DoorStatesOfSelectedDoorsOfOneController)
{
    const int c1 = addController(423000001, false);
    const int c2 = addController(423000002, false);
    addDoor(c1, 1, "d1");
    addDoor(c1, 2, "d2");
    addDoor(c1, 3, "d3");
    addDoor(c1, 5, "odd"); // a door number no status holds
    addDoor(c2, 1, "e1");
    addDoor(c1, 4, "d4");
    openConsole();
    select({"d1", "d2", "odd", "e1"});
    TControllerStatus status;
    // States are taken by door number minus one: 1 shows Open and 0 shows Closed. Door 5 has no
    // entry and shows Closed.
    status.DoorStates = {1, 0, 1, -1};
    console->ShowControllerDoorStates(c1, true, status);
    // Only the selected doors of c1 change. e1 belongs to c2, and d3 and d4 are not selected.
    struct Case {
        const char* door;
        DoorIcon icon;
    } cases[] = {
        {"d1", DoorIcon::Open},         {"d2", DoorIcon::Closed},         {"odd", DoorIcon::Closed},
        {"e1", DoorIcon::NotConnected}, {"d3", DoorIcon::NotConnected},   {"d4", DoorIcon::NotConnected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TConsolePage::IconOf(doorItem(c.door)), c.icon) << c.door;
    // With the controller offline, the selected doors of c1 turn Unreachable and the other doors
    // keep their icons.
    console->ShowControllerDoorStates(c1, false, status);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d2")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("e1")), DoorIcon::NotConnected);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d3")), DoorIcon::NotConnected);
}

// ---- re-entrancy ----

TEST(ConsoleBusyGuard, OneHolderAtATime)
{
    {
        // ConsoleBusy is a scoped guard. The first live instance holds it, and any made while it
        // is held do not.
        ConsoleBusy first;
        EXPECT_TRUE(first.held());
        EXPECT_TRUE(ConsoleBusy::IsBusy());
        ConsoleBusy second;
        EXPECT_FALSE(second.held());
        int timers = 0;
        QTimer::singleShot(0, [&] { ++timers; });
        // ProcessEvents runs pending events while the guard is held, so the zero-delay timer
        // fires.
        ConsoleBusy::ProcessEvents();
        EXPECT_EQ(timers, 1); // timers and sockets go on during a step
        // The guard stays with the first holder when a refused one ends.
        {
            // A refused guard going out of scope must not release the holder's guard.
            ConsoleBusy third;
        }
        EXPECT_TRUE(ConsoleBusy::IsBusy());
    }
    EXPECT_FALSE(ConsoleBusy::IsBusy());
    ConsoleBusy again;
    EXPECT_TRUE(again.held());
}

TEST(ConsoleBusyGuard, PollTimerSkipsWhileHeldAndReArms)
{
    bool running = true;
    int passes = 0, stops = 0;
    QStringList failures;
    std::function<void()> pass = [&] { ++passes; };
    // The hooks passed are the run flag, one pass, the stop call, and the failure report that
    // receives the error text.
    ConsolePollTimer timer(1000, {[&] { return running; }, [&] { pass(); }, [&] { ++stops; },
                                  [&](const QString& e) { failures << e; }});
    {
        ConsoleBusy command;
        // A tick while a command holds the guard skips the pass but leaves the timer running for
        // the next tick.
        timer.tick();
        EXPECT_EQ(passes, 0);
        EXPECT_TRUE(timer.isActive());
    }
    timer.tick();
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(timer.isActive());
    // The pass holds the guard: nothing else can start inside it.
    pass = [&] {
        ++passes;
        ConsoleBusy inner;
        EXPECT_FALSE(inner.held());
        EXPECT_TRUE(timer.timer()->isActive() == false); // off for the pass
        throw KvError("数据库出错");
    };
    timer.tick();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(failures, QStringList({"数据库出错"}));
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(ConsoleBusy::IsBusy());
    // A cleared run flag: no pass, the stop hook once, the timer stays off.
    running = false;
    // A flag that is already cleared calls the stop hook once and leaves the timer off.
    timer.tick();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(timer.isActive());
    // The flag cleared during the pass stops it too.
    running = true;
    // A pass that clears the flag also stops the timer after it, giving the second stop call.
    pass = [&] { running = false; };
    timer.tick();
    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(ConsoleUiTest, CommandsRunUnderTheGuardAndShowTheirErrors)
{
    openConsole();
    QPushButton* b = console->button("btPower_Copy");
    ASSERT_TRUE(b);
    int runs = 0;
    bool disabledWhileRunning = false;
    // bindCommand wraps the handler. The button is disabled and the guard held while it runs, a
    // KvError has its text shown in a prompt, and the button is enabled again afterwards.
    console->bindCommand("btPower_Copy", [&] {
        ++runs;
        disabledWhileRunning = !b->isEnabled() && ConsoleBusy::IsBusy();
        if (runs == 2)
            throw KvError("控制器出错");
    });
    EXPECT_TRUE(b->isEnabled());
    b->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(b->isEnabled());
    b->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QString("控制器出错"));
    EXPECT_TRUE(b->isEnabled());
    {
        // While another holder has the guard, the click runs nothing, so runs stays at 2.
        ConsoleBusy pass;
        b->click();
    }
    EXPECT_EQ(runs, 2);
}

// ---- main window mends ----

TEST_F(ConsoleUiTest, AlarmBlinksOnEveryPageUntilAcknowledged)
{
    int beeps = 0;
    // The hook replaces the beep, so each call counts one alarm beep.
    main->beepHook = [&] { ++beeps; };
    main->show();
    openConsole();
    main->warningButton()->show();
    // Each timer tick beeps while the alarm stands, even when another page hides the warning
    // button.
    main->tmr1Timer();
    EXPECT_EQ(beeps, 1);
    main->areaButton(LeftPage::BaseSet)->click(); // another page on top
    ASSERT_FALSE(main->warningButton()->isVisible());
    main->tmr1Timer();
    main->tmr1Timer();
    EXPECT_EQ(beeps, 3);
    openConsole();
    // Clicking the warning button acknowledges the alarm, and later ticks stay silent on every
    // page.
    main->warningButton()->click();
    main->tmr1Timer();
    main->areaButton(LeftPage::BaseSet)->click();
    main->tmr1Timer();
    EXPECT_EQ(beeps, 3);
    main->close();
}

TEST_F(ConsoleUiTest, LeftButtonsLookPressedEnabledOrDisabled)
{
    main->show();
    main->setActionHandler("actDepartment", [] {});
    main->areaButton(LeftPage::BaseSet)->click();
    main->leftButton("actDepartment")->click();
    QPushButton* pressed = main->leftButton("actDepartment");
    QPushButton* enabled = main->leftButton("actController");
    QPushButton* disabled = main->leftButton("actConsumer");
    main->action("actConsumer")->setEnabled(false); // as an action without a handler is
    main->setActionHandler("actController", [] {});
    ASSERT_TRUE(pressed->isChecked() && pressed->isEnabled());
    ASSERT_TRUE(!enabled->isChecked() && enabled->isEnabled());
    ASSERT_TRUE(!disabled->isEnabled());
    // The caption colour of each state as drawn.
    auto textColor = [](QPushButton* b) {
        // grab renders the button as drawn. Its darkest and lightest pixels are taken as caption
        // and background.
        const QImage img = b->grab().toImage();
        // The darkest and lightest pixels tell text from background.
        QColor darkest = Qt::white, lightest = Qt::black;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.lightness() < darkest.lightness())
                    darkest = c;
                if (c.lightness() > lightest.lightness())
                    lightest = c;
            }
        return std::make_pair(darkest, lightest);
    };
    const auto p = textColor(pressed), e = textColor(enabled), d = textColor(disabled);
    // Pressed shows a white caption on a darker face, enabled a near-black caption, and disabled
    // nothing darker than lightness 120.
    EXPECT_GT(p.second.lightness(), 240);             // white caption on a dark button
    EXPECT_LT(p.first.lightness(), 120);
    EXPECT_LT(e.first.lightness(), 40);               // black caption
    EXPECT_GT(d.first.lightness(), 120);              // grey caption: no black anywhere
    EXPECT_NE(pressed->grab().toImage(), enabled->grab().toImage());
    // The current area button looks current, not greyed.
    const auto area = textColor(main->areaButton(LeftPage::BaseSet));
    EXPECT_GT(area.second.lightness(), 240);
    main->close();
}

TEST_F(ConsoleUiTest, WindowTakesTheAvailableScreenAndFitsSmallScreens)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // At start the window takes the available screen area, and its least size still fits 1366 x
    // 768.
    EXPECT_EQ(main->geometry(), avail);
    openConsole();
    main->setActionHandler("actTaskList", [] {});
    const QSize least = main->minimumSizeHint().expandedTo(main->minimumSize());
    EXPECT_LE(least.width(), 1366);
    EXPECT_LE(least.height(), 768);
    // At 1366 x 768 every left button of the longest page is inside the window.
    main->resize(1366, 768);
    main->show();
    // The control-settings page has the longest column of left buttons. The bottom of its last
    // button must be inside the window.
    main->areaButton(LeftPage::ControlSet)->click();
    QPushButton* last = main->leftButton("actTaskList");
    ASSERT_TRUE(last->isVisible());
    const QPoint bottom = last->mapTo(main.get(), QPoint(0, last->height()));
    EXPECT_LE(bottom.y(), main->height());
    // Every console button's right edge must lie within the page, with one pixel of slack.
    for (QPushButton* b : console->page()->findChildren<QPushButton*>())
        EXPECT_LE(b->mapTo(console->page(), QPoint(b->width(), 0)).x(), console->page()->width() + 1)
            << b->objectName().toStdString();
    main->close();
}

TEST(ConsoleMainWindow, ChineseProgramsShowChineseStandardButtons)
{
    // No Qt translation is installed for the English program. The Chinese one gives standard
    // buttons Chinese captions.
    EXPECT_FALSE(InstallQtTranslation(ProgramKind::ManagementEnglish));
    ASSERT_TRUE(InstallQtTranslation(ProgramKind::Management));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
}

TEST_F(ConsoleUiTest, LockDialogComesBackWhenMinimised)
{
    TfmLogin::Backend backend;
    // The login check passes only the password "admin".
    backend.check = [](const QString&, const QString& password, QString*) {
        return password == "admin" ? LoginCheck::Passed : LoginCheck::Refused;
    };
    TfmLogin login(backend);
    bool restored = false;
    // These timers run inside ShowLocked's loop. After 50 ms the dialog is minimised. After
    // another 50 ms the test records whether it came back, then logs in so ShowLocked returns.
    QTimer::singleShot(50, [&] {
        login.setWindowState(Qt::WindowMinimized);
        QTimer::singleShot(50, [&] {
            restored = !(login.windowState() & Qt::WindowMinimized) && login.isVisible();
            login.findChild<QLineEdit*>("edtAccount")->setText("admin");
            login.findChild<QLineEdit*>("edtPassword")->setText("admin");
            login.findChild<QPushButton*>("btn2")->click();
        });
    });
    login.ShowLocked();
    EXPECT_TRUE(restored);
    // The locked dialog offers no minimise button.
    EXPECT_FALSE(login.windowFlags() & Qt::WindowMinimizeButtonHint);
}
