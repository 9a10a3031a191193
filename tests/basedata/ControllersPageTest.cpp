/*
 * Drives the controller list page of the main window through its action, buttons and dialogs, and
 * checks the grid against rows written to the test database. Each test seeds controllers through
 * the fixture, triggers actController to build and show the page, and then reads either the grid
 * or the tables the page writes. The prompt stub stands in for message boxes. Its queued answers
 * decide confirmations, and its shown list records every message, so an empty list means no
 * message box appeared.
 */
#include "BaseDataFixture.h"

#include "basedata/ControllerSet.h"
#include "basedata/ControllersPage.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"

#include "common/ListExcel.h"
#include "common/ListPrint.h"

#include <QAction>
#include <QFileInfo>
#include <QPrinter>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Returns the first TControllersPage anywhere below the main form, or null if there is none. Tests
// call it only after triggering actController.
TControllersPage* pageOf(TMainForm& main)
{
    return main.findChild<TControllersPage*>();
}

// Collects one column's text from top to bottom. A cell with no item yields an empty string, so a
// missing cell and an empty one compare the same.
QStringList gridColumn(QTableWidget* g, int col)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << (g->item(r, col) ? g->item(r, col)->text() : QString());
    return out;
}

} // namespace

TEST_F(BaseDataTest, ControllersPageListsByZoneSubtree)
{
    // Zone names use a backslash as a path separator. 'A\B' is a child of 'A', while 'AB' only
    // shares a prefix, and the subtree filter below must tell these apart.
    BLL->SQL.ExecSQL(SqlText("insert into t_b_Controller_Zone (f_ZoneName, f_ZoneNO) values ('A', 1), ('A\\B', 2), "
                             "('C', 3), ('AB', 4)"));
    // The zone cache is reloaded so that the IDs of the zones just inserted can be seen through
    // ZoneList.
    BLL->LoadZoneCache();
    // Looks up a zone's ID by exact name and returns 0 when no zone matches.
    auto zoneID = [](const char* name) {
        for (const auto& z : BLL->ZoneList.Items)
            if (z.ZoneName == QLatin1String(name))
                return z.ZoneID;
        return 0;
    };
    // Controllers are added out of numeric order and across zones. The grid is expected to list
    // them by controller number regardless.
    addController(3, 123456789, {}, 60000, zoneID("A\\B"));
    addController(1, 223456789, "127.0.0.3", 60001, zoneID("A"));
    addController(2, 423456789, {}, 60000, zoneID("C"));
    addController(4, 123456790, {}, 60000, zoneID("AB"));
    addController(5, 123456791, {}, 60000, 999); // a zone that is gone

    TMainForm& m = main();
    // Triggering the action is what builds and shows the page, so every grid check comes after it.
    m.action("actController")->trigger();
    TControllersPage* page = pageOf(m);
    ASSERT_NE(page, nullptr);
    // the grid left the page stack, where it was a hidden page: it must show here
    EXPECT_TRUE(m.controllerGrid()->isVisibleTo(&m));
    QTableWidget* g = m.controllerGrid();
    EXPECT_EQ(m.clientPages(ClientPage::BaseSet)->currentWidget(), page);
    EXPECT_EQ(g->parentWidget(), page);
    EXPECT_EQ(g->contextMenuPolicy(), Qt::NoContextMenu);
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c)
        headings << g->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, QStringList({"控制器编号", "产品序列号SN", "启用", "IP", "PORT", "所在区域", "说明", "所控制的门"}));
    // Rows are sorted by controller number: 1 is in zone A, 2 in C, 3 in A\B, 4 in AB, and 5 in
    // the missing zone, whose zone cell stays empty.
    EXPECT_EQ(gridColumn(g, 0), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(gridColumn(g, 5), QStringList({"A", "C", "A\\B", "AB", ""}));
    EXPECT_EQ(gridColumn(g, 2), QStringList({"是", "是", "是", "是", "是"}));
    EXPECT_EQ(g->item(0, 3)->text(), "127.0.0.3");
    EXPECT_EQ(g->item(0, 4)->text(), "60001");
    // The door column joins the door names, each followed by a semicolon and two spaces, including
    // after the last one.
    EXPECT_EQ(g->item(0, 7)->text(), "m001-1号;  m001-2号;  ");

    QComboBox* zones = page->zoneFilter();
    // Index 0 is the all-zones entry. The named zones are picked by text, not by index.
    EXPECT_EQ(zones->itemText(0), "(所有区域)");
    zones->setCurrentIndex(zones->findText("A"));
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice. The test
    // therefore emits it by hand to make the page refilter.
    emit zones->activated(zones->currentIndex());
    EXPECT_EQ(gridColumn(g, 0), QStringList({"1", "3"})); // A and A\B, not AB
    zones->setCurrentIndex(zones->findText("C"));
    emit zones->activated(zones->currentIndex());
    EXPECT_EQ(gridColumn(g, 0), QStringList({"2"}));
}

TEST_F(BaseDataTest, DoorNamesAreShownWholeInAPageOfTheScreensWidth)
{
    addController(1, kFourDoor);
    addController(2, kOneDoor);
    TMainForm& m = main();
    // The window is shown at a common laptop size. Widths are measured only after the wait below
    // sees a laid-out viewport wider than 900 pixels.
    m.resize(1366, 768);
    m.show();
    m.action("actController")->trigger();
    QTableWidget* g = m.controllerGrid();
    ASSERT_TRUE(WaitFor([g] { return g->isVisible() && g->viewport()->width() > 900; }, kLongWaitMs));
    ASSERT_EQ(g->rowCount(), 2);
    const QString doors = g->item(0, 7)->text();
    EXPECT_EQ(doors, "m001-1号;  m001-2号;  m001-3号;  m001-4号;  ");
    // The column reaches the grid's edge and holds the whole text: nothing cut beside empty space.
    EXPECT_EQ(g->horizontalHeader()->length(), g->viewport()->width());
    // The door column must fit the trimmed text plus 6 pixels. Trimming drops the trailing
    // separator spaces, so only the visible glyphs are measured.
    EXPECT_GE(g->columnWidth(7), g->fontMetrics().horizontalAdvance(doors.trimmed()) + 6);
    m.close();
}

TEST_F(BaseDataTest, DeleteThreeSelectedControllers)
{
    // Four controllers are numbered 1 to 4. The eight privileges expected below mean two doors per
    // controller, one privilege per door.
    for (int n = 1; n <= 4; ++n)
        addController(n, 223456780 + n);
    // One privilege is copied per door from t_b_Door, so deleting a controller must also remove
    // the privileges of its doors.
    BLL->SQL.ExecSQL(SqlText("insert into t_d_Privilege (f_ConsumerID, f_DoorID, f_ControlSegID, f_ControllerID, f_DoorNO) "
                             "select 1, f_DoorID, 1, f_ControllerID, f_DoorNO from t_b_Door"));
    const int privilegesBefore = count("t_d_Privilege");
    ASSERT_EQ(privilegesBefore, 8);
    TMainForm& m = main();
    m.action("actController")->trigger();
    TControllersPage* page = pageOf(m);
    QTableWidget* g = m.controllerGrid();

    // Nothing selected: no question.
    g->clearSelection();
    page->button("删除")->click();
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Rows 0, 1 and 3 hold controllers 1, 2 and 4, which leaves controller 3.
    for (int r : {0, 1, 3})
        g->selectionModel()->select(g->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Answering No must leave all four controllers in place.
    prompt.answers = {PromptService::Answer::No};
    page->button("删除")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "确定需要删除【3】条记录吗？");
    EXPECT_EQ(prompt.shown[0].caption, "删除确认");
    EXPECT_EQ(count("t_b_Controller"), 4);

    // The rows are selected again before the second click, so the test does not rely on the
    // selection surviving the declined prompt.
    for (int r : {0, 1, 3})
        g->selectionModel()->select(g->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompt.answers = {PromptService::Answer::Yes};
    page->button("删除")->click();
    // One controller is left with its 2 doors, 4 readers and 2 privileges. The cached
    // ControllerList shrinks as well as the tables.
    EXPECT_EQ(gridColumn(g, 0), QStringList({"3"}));
    EXPECT_EQ(count("t_b_Door"), 2);
    EXPECT_EQ(count("t_b_Reader"), 4);
    EXPECT_EQ(count("t_d_Privilege"), 2);
    EXPECT_EQ(BLL->ControllerList.Count, 1);
}

TEST_F(BaseDataTest, AddAndModifyThroughThePage)
{
    TMainForm& m = main();
    m.action("actController")->trigger();
    TControllersPage* page = pageOf(m);
    // The handler is registered before the click because the dialog is modal, and the click
    // returns only after the dialog closes.
    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>("edtControllerSN")->setText("423000002");
        w->findChild<QPushButton*>("bt1")->click();
        w->findChild<QPushButton*>("bt1")->click();
    });
    page->button("添加")->click();
    QTableWidget* g = m.controllerGrid();
    ASSERT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->item(0, 1)->text(), "423000002");
    // The new controller is given number 1 and four doors named after it.
    EXPECT_EQ(g->item(0, 7)->text(), "m001-1号;  m001-2号;  m001-3号;  m001-4号;  ");

    // A double click opens the first selected row; 取消 saves nothing.
    g->selectRow(0);
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("edtControllerNo")->text(), "1");
        w->findChild<QLineEdit*>("edtNote")->setText("not saved");
        w->findChild<QPushButton*>("bt2")->click();
    });
    // Emitting cellDoubleClicked reaches the same slot a real double click would, without any
    // mouse positioning.
    emit g->cellDoubleClicked(0, 0);
    // bt2 cancelled the dialog, so the typed note must not reach the grid.
    EXPECT_EQ(g->item(0, 6)->text(), "");
    g->selectRow(0);
    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>("edtNote")->setText("lobby");
        w->findChild<QPushButton*>("bt1")->click();
        w->findChild<QPushButton*>("bt1")->click();
    });
    page->button("修改")->click();
    EXPECT_EQ(g->item(0, 6)->text(), "lobby");
    // lastMessage is streamed only to explain a failure if a message box did appear.
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
}

TEST_F(BaseDataTest, ControllersPrintAndExportTheGrid)
{
    addController(1, 223456789, "127.0.0.3", 60001);
    addController(2, 123456789);
    TMainForm& m = main();
    m.action("actController")->trigger();
    TControllersPage* page = pageOf(m);

    // The prompt stub supplies the save file name in place of a file dialog.
    prompt.fileNames = {dir.file("controllers.xls")};
    page->button("导出Excel")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    const QList<QStringList> rows = ReadXlsFirstSheet(dir.file("controllers.xls"));
    // The sheet holds a header row plus one row per controller.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(1), "产品序列号SN");
    // The first five cells of controller 1 match the grid: number, SN, enabled flag, IP and port.
    EXPECT_EQ(rows[1].mid(0, 5), QStringList({"1", "223456789", "是", "127.0.0.3", "60001"}));
    // Controller 2's door cell holds a single name with the same trailing separator.
    EXPECT_EQ(rows[2].value(7), "m002-1号;  ");

    const QString pdf = dir.file("controllers.pdf");
    int setups = 0;
    // The printer setup hook replaces the print dialog. It routes output to a PDF file and returns
    // true to go ahead, and setups counts how often printing asked for a setup.
    SetPrinterSetup([&](QPrinter& printer, QWidget*) {
        ++setups;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    page->button("打印")->click();
    // The hook is cleared right after printing so that it does not carry over into other tests.
    SetPrinterSetup({});
    EXPECT_EQ(setups, 1);
    // A non-empty PDF shows the grid was actually rendered to the printer.
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
}
