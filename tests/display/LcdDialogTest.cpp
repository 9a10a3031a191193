/*
 * Drives the LCD settings dialog of the management program: reading and saving the two titles,
 * starting real-time collection on every console door before starting the big-screen program, the
 * empty-title confirmation, failure boxes, the database upgrade that adds two columns, and the
 * console button that opens the dialog. The fixture builds on ConsoleUiTest and uses its folder,
 * main window, console, prompt and emulator helpers. Its settings file holds a relative DBFile, so
 * a test can see when the dialog rewrites it.
 */
#include "ConsoleUiFixture.h"
#include "bigscreen/SetLCDForm.h"
#include "console/ConsoleBusy.h"
#include "main/MainForm.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/IniFile.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/BigScreenSettings.h"
#include "settings/RunValues.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The management program on a new database with its real main window, the
// console and the controller emulator, and the dialog.
class LcdDialogTest : public ConsoleUiTest {
protected:
    void SetUp() override
    {
        ConsoleUiTest::SetUp();
        // The titles carry padding to check trimming; the Controller section sets a 100 ms timeout
        // and a single attempt.
        dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=.\\Vendril5400.mdb\nTitle1=  主标题 \nTitle2=副标题\n"
                                              "[Controller]\nTimeoutMs=100\nAttempts=1\nTcpTimeoutMs=3000\n"));
        // The dialog reaches the console through this parent; FailuresAreReported gives it a
        // parent without one.
        dlg = std::make_unique<TfmSetLCDForm>(main.get());
    }
    void TearDown() override
    {
        // The dialog goes before any running work is stopped and before the base fixture tears
        // down.
        dlg.reset();
        if (main)
            console->actBaseOP_StopExecute();
        ConsoleUiTest::TearDown();
    }

    // A stand-in for the big-screen program: it notes how many arguments it got.
    void installStubProgram()
    {
        // The script appends the argument count as one line to a relative file, so the line lands
        // in the working directory it is started in, where programStarted looks for it in the
        // program folder.
        dir.writeFile("Tavisto", "#!/bin/sh\necho \"$#\" >> started.txt\n");
        QFile::setPermissions(dir.file("Tavisto"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The stand-in has written its line.
    bool programStarted()
    {
        // Waiting for a full line means a file that is still being written does not count as a
        // start.
        return waitFor([&] { return QFileInfo::exists(dir.file("started.txt")) && dir.readFile("started.txt").endsWith('\n'); },
                       kLongWaitMs);
    }
    // Two controllers of the emulator with three doors, on the open console.
    void addDoors()
    {
        const int first = addController(223000001, true);
        const int second = addController(223000002, true);
        addDoor(first, 1, "一号门");
        addDoor(first, 2, "二号门");
        addDoor(second, 1, "三号门");
        openConsole();
        // Two emulator controllers with three doors between them; the console must list all three
        // before a test goes on.
        ASSERT_EQ(console->doorList()->count(), 3);
    }
    QStringList consoleRows() const
    {
        QStringList rows;
        const TConsoleLogModel* m = console->logModel();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->record(r).Title + "|" + m->record(r).Content;
        return rows;
    }
    // Reads straight from the file on disk, with a marker for an absent key.
    QString setting(const char* key) const { return IniFile(dir.file("KVR6100.ini")).readString("DB", key, "<missing>"); }
    QLineEdit* edit(const char* name) const { return dlg->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) const { return dlg->findChild<QPushButton*>(name); }

    std::unique_ptr<TfmSetLCDForm> dlg;
};

} // namespace

TEST_F(LcdDialogTest, OpeningReadsTitlesAndChangesNothing)
{
    // The file's bytes before opening; exiting must leave them identical.
    const QByteArray before = dir.readFile("KVR6100.ini");
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), "LCD设置");
    // The padded title is shown trimmed.
    EXPECT_EQ(edit("RzEdit1")->text(), "主标题");
    EXPECT_EQ(edit("RzEdit2")->text(), "副标题");
    EXPECT_EQ(button("RzBitBtn3")->text(), "开始LCD监控");
    EXPECT_EQ(button("RzBitBtn4")->text(), "退出");
    EXPECT_EQ(button("RzBitBtn2")->text(), "升级数据库");
    button("RzBitBtn4")->click();
    EXPECT_FALSE(dlg->isVisible());
    // Exit rejects the dialog, starts no collection and shows no box.
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before); // DBFile untouched
    EXPECT_FALSE(main->CollectRunning);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Missing titles give the installation's texts.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\n"));
    // Showing the dialog again reads the file again, so the changed file yields the defaults.
    dlg->show();
    EXPECT_EQ(edit("RzEdit1")->text(), DefaultBigScreenTitle1());
    EXPECT_EQ(edit("RzEdit2")->text(), DefaultBigScreenTitle2());
}

TEST_F(LcdDialogTest, StartSavesTitlesCollectsOnEveryDoorAndStartsTheProgramOnce)
{
    installStubProgram();
    addDoors();
    // Only one door is selected, yet collection ends up on all three.
    select({"二号门"});
    dlg->show();
    edit("RzEdit1")->setText("  星河科技园  ");
    edit("RzEdit2")->setText(" 一号门 ");
    button("RzBitBtn3")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.shown.value(0).text.toStdString();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The titles are saved trimmed, and DBFile is rewritten below as the absolute path the
    // management program resolved.
    EXPECT_EQ(setting("Title1"), "星河科技园");
    EXPECT_EQ(setting("Title2"), "一号门");
    // The database the management program uses, by its full path.
    EXPECT_EQ(setting("DBFile"), QFileInfo(dir.file("Vendril5400.mdb")).absoluteFilePath());
    EXPECT_EQ(setting("DBFile"), RunValues.DBSettings.resolvedDBFile());
    // Real-time collection runs on every door of the console.
    EXPECT_EQ(console->selectedDoorItems().size(), 3);
    EXPECT_TRUE(main->CollectRunning);
    EXPECT_TRUE(console->collectTimer()->isActive());
    EXPECT_TRUE(consoleRows().contains("实时提取|提取开始")) << consoleRows().join("; ").toStdString();
    ASSERT_EQ(BLL->ControllerList.Count, 2);
    for (const t_b_ControllerRecord& c : BLL->ControllerList.Items)
        EXPECT_TRUE(BLL->ControllerRunState(c.ControllerID)->Online) << c.ControllerSN;
    ASSERT_TRUE(programStarted());
    // A short extra wait gives any second start time to append its own line.
    QThread::msleep(200);
    EXPECT_EQ(dir.readFile("started.txt"), "0\n"); // once, without arguments
}

TEST_F(LcdDialogTest, MonitoringStopsForCollection)
{
    installStubProgram();
    addDoors();
    select({"一号门"});
    // Monitoring runs first; starting the display is expected to stop it and put collection in its
    // place.
    console->button("btBaseOP_RealMonitor")->click();
    ASSERT_TRUE(main->MonitorRunning);
    ASSERT_TRUE(console->monitorTimer()->isActive());
    dlg->show();
    button("RzBitBtn3")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.shown.value(0).text.toStdString();
    EXPECT_FALSE(main->MonitorRunning);
    EXPECT_FALSE(console->monitorTimer()->isActive());
    EXPECT_TRUE(main->CollectRunning);
    EXPECT_TRUE(console->collectTimer()->isActive());
    EXPECT_EQ(console->selectedDoorItems().size(), 3);
    EXPECT_EQ(console->button("btBaseOP_RealSwip")->text(), "正在提取");
    EXPECT_FALSE(console->button("btBaseOP_RealMonitor")->isEnabled());
    // Ticks of the collection timer keep it running.
    for (int i = 0; i < 2; ++i)
        console->collectTimer()->tick();
    EXPECT_TRUE(main->CollectRunning);
    EXPECT_EQ(console->button("btBaseOP_RealSwip")->text(), "正在提取");
    // Starting again while it collects starts no second collection.
    const int rows = console->logModel()->rowCount();
    dlg->show();
    button("RzBitBtn3")->click();
    EXPECT_TRUE(main->CollectRunning);
    EXPECT_EQ(consoleRows().mid(rows).count("实时提取|提取开始"), 0);
}

TEST_F(LcdDialogTest, EmptyTitlesAskFirst)
{
    installStubProgram();
    dlg->show();
    // Spaces alone count as empty once trimmed.
    edit("RzEdit2")->setText("   ");
    // Cancel on the confirmation leads to a second box asking for a title, and nothing is saved:
    // Title2 and the relative DBFile stay as they were and the dialog stays open.
    prompt.answers = {PromptService::Answer::Cancel};
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, "确定要设置为空标题吗?");
    EXPECT_EQ(prompt.shown[0].caption, "提示");
    EXPECT_EQ(prompt.shown[1].text, "主\\副标题为空,请输入标题!");
    EXPECT_EQ(prompt.shown[1].caption, "提示");
    EXPECT_EQ(setting("Title2"), "副标题");
    EXPECT_EQ(setting("DBFile"), ".\\Vendril5400.mdb");
    EXPECT_FALSE(main->CollectRunning);
    EXPECT_TRUE(dlg->isVisible());

    prompt.shown.clear();
    // Ok accepts the empty title: one box only, the empty value is saved, collection starts and
    // the program runs.
    prompt.answers = {PromptService::Answer::Ok};
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(setting("Title1"), "主标题");
    EXPECT_EQ(setting("Title2"), "");
    EXPECT_TRUE(main->CollectRunning);
    EXPECT_TRUE(programStarted());
}

TEST_F(LcdDialogTest, FailuresAreReported)
{
    // No program in the folder.
    dlg->show();
    // With no program file yet, one error box names the full path that was tried.
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "无法启动大屏程序：" + dir.file("Tavisto"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);

    // A main window without the console says so and still starts the display.
    installStubProgram();
    prompt.shown.clear();
    // The window's factory yields no console, so the dialog is expected to report collection as
    // unavailable and still start the program.
    TMainForm bare([] { return nullptr; });
    TfmSetLCDForm other(&bare);
    other.show();
    other.findChild<QPushButton*>("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("实时提取不可用"));
    EXPECT_TRUE(programStarted());
}

TEST_F(LcdDialogTest, UpgradeAddsMissingColumnsOnce)
{
    // Lists a table's column names as the live connection sees them.
    auto columns = [](const char* table) {
        QStringList names;
        const QSqlRecord r = BLL->SQL.Database().record(table);
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i);
        return names;
    };
    // An older database: neither column.
    BLL->SQL.ExecSQL(SqlText("ALTER TABLE t_d_SwipeRecord DROP COLUMN f_SwipePic"));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();
    BLL->SQL.ExecSQL(SqlText("ALTER TABLE t_b_Reader DROP COLUMN f_InOut"));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();
    ASSERT_FALSE(columns("t_b_Reader").contains("f_InOut"));
    // Two readers whose names end in the two direction words; the upgraded column is expected to
    // hold those endings.
    BLL->SQL.ExecSQL(SqlText("INSERT INTO t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) VALUES (1, 1, ?), (1, 2, ?)",
                             QStringLiteral("大门进门"), QStringLiteral("大门出门")));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();

    dlg->show();
    // Run twice: the second run must also report success and leave each column exactly once.
    for (int run = 0; run < 2; ++run) {
        prompt.shown.clear();
        button("RzBitBtn2")->click();
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, "升级数据成功！") << run;
        EXPECT_EQ(prompt.shown[0].caption, "提示");
        EXPECT_EQ(columns("t_d_SwipeRecord").count("f_SwipePic"), 1);
        EXPECT_EQ(columns("t_b_Reader").count("f_InOut"), 1);
    }
    ASSERT_TRUE(BLL->SQL.OpenAuxQuery(SqlText("SELECT f_InOut FROM t_b_Reader ORDER BY f_ReaderNO")));
    QStringList directions;
    for (BLL->SQL.Query2.first(); !BLL->SQL.Query2.eof(); BLL->SQL.Query2.next())
        directions << BLL->SQL.Query2.text("f_InOut");
    EXPECT_EQ(directions, QStringList({"进门", "出门"}));
    // A reader added after the upgrade gets the column's default.
    BLL->SQL.ExecSQL(SqlText("INSERT INTO t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) VALUES (1, 3, ?)", QStringLiteral("侧门")));
    EXPECT_EQ(BLL->SQL.GetFieldText(SqlText("SELECT f_InOut FROM t_b_Reader WHERE f_ReaderNO = 3"), "f_InOut"), "进门");

    // A statement that fails is reported, never as success.
    BLL->SQL.ExecSQL(SqlText("DROP TABLE t_b_Reader"));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();
    prompt.shown.clear();
    button("RzBitBtn2")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("升级数据失败！")) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains("t_b_Reader"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
}

TEST_F(LcdDialogTest, ConsoleButtonOpensTheDialogWhicheverAreaComesFirst)
{
    // The program's own console.
    QPushButton* own = console->button("RzBitBtn5");
    ASSERT_TRUE(own->isEnabled());
    QString ownTitle;
    QTimer::singleShot(0, [&] {
        if (auto* open = qobject_cast<TfmSetLCDForm*>(QApplication::activeModalWidget())) {
            ownTitle = open->windowTitle();
            open->findChild<QPushButton*>("RzBitBtn4")->click();
        }
    });
    own->click();
    EXPECT_EQ(ownTitle, "LCD设置");

    // For each order, a bare window gets a disabled button named like the console's, created
    // before or after InstallBigScreen; in both cases the button must be enabled once events have
    // been processed.
    for (bool consoleFirst : {true, false}) {
        TMainForm window([] { return nullptr; });
        QPushButton* lcd = nullptr;
        auto addConsoleButton = [&] {
            lcd = new QPushButton(QStringLiteral("LCD显示"), &window);
            lcd->setObjectName(QStringLiteral("RzBitBtn5"));
            lcd->setEnabled(false);
        };
        if (consoleFirst)
            addConsoleButton();
        InstallBigScreen(&window);
        if (!consoleFirst)
            addConsoleButton();
        // The button added after the install must be enabled by the time queued events have run.
        QCoreApplication::processEvents();
        ASSERT_TRUE(lcd->isEnabled()) << consoleFirst;

        QString shownTitle, shownText;
        for (int time = 0; time < 2; ++time) { // made once, shown each time
            QTimer::singleShot(0, [&] {
                auto* open = qobject_cast<TfmSetLCDForm*>(QApplication::activeModalWidget());
                ASSERT_NE(open, nullptr);
                shownTitle = open->windowTitle();
                shownText = open->findChild<QLineEdit*>("RzEdit1")->text();
                open->findChild<QPushButton*>("RzBitBtn4")->click();
            });
            lcd->click();
            EXPECT_EQ(shownTitle, "LCD设置");
            EXPECT_EQ(shownText, "主标题");
            // After each click the window has only one dialog child.
            EXPECT_EQ(window.findChildren<TfmSetLCDForm*>().size(), 1);
        }
    }
    // None of the openings and exits above rewrote the relative DBFile.
    EXPECT_EQ(setting("DBFile"), ".\\Vendril5400.mdb");
}
