/*
 * Start-up tests for the program: signing in, the lock screen, the main window, ini write-back and
 * single-instance behaviour. Most tests build StartedCore, which is a fresh program folder with a
 * new embedded database and a started ApplicationCore. They then drive the login dialog and
 * TMainForm directly or through queued real input. Checks read the global RunValues, the
 * operation-log rows, the prompts caught by RecordingPrompt and the ini file. Process tests copy
 * the built program into temporary folders, run it offscreen and probe its local server. Tests
 * that change globals (program kind, FunctionSwitches, LedConfig, current folder) put them back at
 * the end.
 */
#include "app/ProgramBlock.h"
#include "common/SingleInstance.h"
#include "login/LoginDialog.h"
#include "main/MainForm.h"

#include "app/ApplicationCore.h"
#include "app/CommonStr.h"
#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/IniFile.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "settings/RunValues.h"
#include "support/OperationLog.h"
#include "support/QueuedClicks.h"
#include "support/QueuedKeys.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A fresh program folder with a new database, started like the program does.
struct StartedCore {
    // Declared first, so it is built before the core and destroyed after it; the folder and its
    // files outlive the core's shutdown.
    TempProgramDir dir;
    // Catches each prompt shown while this object exists into shown, with its text and caption. A
    // wrong login therefore does not block, and the tests assert on what would have been shown.
    RecordingPrompt prompt;
    ApplicationCore core;
    // settings, when given, is written GBK-encoded as the ini before the core starts; null starts
    // with no ini at all.
    explicit StartedCore(const char* settings = nullptr)
    {
        // RunValues is global, so it is reset here; otherwise a previous test's login or switches
        // would leak into this one.
        RunValues = TRunValues();
        if (settings)
            dir.writeFile("KVR6100.ini", GbkLines(settings));
        QString error;
        // The database must exist before InitApplicationCore. Its stored secret is the hash of
        // "admin", which is why every test logs in with password "admin".
        EXPECT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error))
            << error.toStdString();
        EXPECT_TRUE(core.InitApplicationCore());
    }
    // Ends the core with false. Tests that check what a plain DoneApplicationCore() writes call it
    // themselves beforehand.
    ~StartedCore() { core.DoneApplicationCore(false); }
};

// Reads through BLL, so it is only valid while a core is started and its database is open.
QStringList logTexts()
{
    return OperationLogTexts(BLL->SQL.Database());
}

// Sets the texts directly, without key events, then clicks btn2, which the tests use as the login
// button; the result is visible synchronously afterwards.
void typeLogin(TfmLogin* dlg, const QString& account, const QString& password)
{
    dlg->findChild<QLineEdit*>(QStringLiteral("edtAccount"))->setText(account);
    dlg->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(password);
    dlg->findChild<QPushButton*>(QStringLiteral("btn2"))->click();
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    return WaitFor(done, ms);
}

} // namespace

// Wrong then right password, the log rows both produce, then the main window's first state and the
// exit row.
TEST(Startup, LoginThenMainWindow)
{
    StartedCore s;
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    EXPECT_EQ(login->windowTitle(), "Quorvale");

    // A wrong password leaves LoginOK false and shows exactly one prompt.
    typeLogin(login.get(), "admin", "wrong-pass");
    EXPECT_FALSE(RunValues.LoginOK);
    ASSERT_EQ(s.prompt.shown.size(), 1);
    EXPECT_EQ(s.prompt.shown[0].text, QString("用户名或密码错误"));
    EXPECT_EQ(s.prompt.shown[0].caption, QString("登录失败"));

    // The account differs in case and the password has spaces around it, yet it logs in; the
    // operator name keeps the case as typed.
    typeLogin(login.get(), "ADMIN", "  admin ");
    EXPECT_TRUE(RunValues.LoginOK);
    EXPECT_EQ(RunValues.OperatorName, "ADMIN");

    // Exactly two rows, the failure and the success. The failure row's operator part between the
    // dots is empty.
    const QStringList log = logTexts();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QString("1..登录失败: admin ")); // before a login no operator
    // The wrong password must not be stored in any row.
    EXPECT_FALSE(log.join("|").contains("wrong-pass"));
    EXPECT_EQ(log[1], QString("1.ADMIN.登录成功: 专业Quorvale,V1.01.014 Build 2016.12.23,管理员:ADMIN  "));

    // The form gets a function that returns the login dialog. Tests that never lock pass one
    // returning nullptr instead.
    TMainForm main([&] { return login.get(); });
    EXPECT_EQ(main.windowTitle(), "Quorvale V6.18");
    EXPECT_EQ(main.accountLabel()->text(),
              QString("高级管理员：ADMIN | SQL:AccessData -  SQL:AccessData Ver 6.18    2017-06-18  "));
    EXPECT_TRUE(main.timerLabel()->text().contains(QString("星期")));
    // The area that is showing has its button disabled; Welcome is the first area shown.
    EXPECT_FALSE(main.areaButton(LeftPage::Welcome)->isEnabled());
    // dir.path() ends with a separator, so the concatenation names PHOTO and BACKUP inside the
    // program folder. The form creates both.
    EXPECT_TRUE(QDir(s.dir.path() + "PHOTO").exists());
    EXPECT_TRUE(QDir(s.dir.path() + "BACKUP").exists());

    // A default department, once.
    auto departments = [] {
        return BLL->SQL.GetFieldInt(SqlText("SELECT COUNT(*) AS n FROM t_b_Group WHERE f_GroupName = ?",
                                            QStringLiteral("默认部门")),
                                    "n");
    };
    // Building a form adds the default department only when it is missing, so a second form leaves
    // the count at 1.
    EXPECT_EQ(departments(), 1);
    { TMainForm again([&] { return login.get(); }); }
    EXPECT_EQ(departments(), 1);

    // Closing the main window adds the exit row with the operator's name.
    main.close();
    EXPECT_EQ(logTexts().last(), QString("1.ADMIN.退出"));
}

// Keys typed into the login dialog as the keyboard gives them, a wrong
// password and then the right one: each operation-log row names who it is
// about, never the operator name the program starts with.
TEST(Startup, LoginRowsNameTheAccountThatLoggedIn)
{
    // Expected failure and success rows for one program kind. The English kind writes different
    // texts and a different version string.
    struct Case {
        ProgramKind kind;
        const char* failed;
        const char* passed;
    } cases[] = {
        {ProgramKind::Management, "1..登录失败: Admin ",
         "1.Admin.登录成功: 专业Quorvale,V1.01.014 Build 2016.12.23,管理员:Admin  "},
        {ProgramKind::ManagementEnglish, "1..Login Error: Admin ",
         "1.Admin.Login Successed: Version V1.01.003 Build 2015.11.16,Account:Admin  "},
    };
    for (const Case& c : cases) {
        // Program kind is global and read at start-up, so it is set before StartedCore and reset
        // after the loop.
        SetProgramKind(c.kind);
        StartedCore s;
        const QString startName = RunValues.OperatorName; // what start-up leaves before a login
        ASSERT_FALSE(startName.isEmpty());
        std::unique_ptr<TfmLogin> login(CreateLoginDialog());
        auto* account = login->findChild<QLineEdit*>("edtAccount");
        auto* password = login->findChild<QLineEdit*>("edtPassword");
        // Focuses the password edit, replaces its text with queued keys and queues Return at the
        // dialog's window. Delivering the queue makes login run through real key events, not a
        // button click.
        auto enter = [&](const QString& typed) {
            ASSERT_TRUE(FocusForKeys(password));
            ASSERT_TRUE(TypeOverQueued(password, typed));
            QueueEnter(login->windowHandle());
            ASSERT_TRUE(DeliverQueuedKeys());
        };
        // The account is typed once and stays filled for both attempts.
        ASSERT_TRUE(FocusForKeys(account));
        ASSERT_TRUE(TypeOverQueued(account, "Admin"));
        enter("wrong");
        ASSERT_EQ(s.prompt.shown.size(), 1);
        EXPECT_FALSE(RunValues.LoginOK);
        enter("admin");
        ASSERT_TRUE(RunValues.LoginOK);
        // A successful login hides the dialog.
        EXPECT_FALSE(login->isVisible());

        const QList<QPair<QString, QString>> rows = OperationLogRows(BLL->SQL.Database());
        ASSERT_EQ(rows.size(), 2);
        // The failed row's operator column is empty, not the start-up name.
        EXPECT_EQ(rows[0], qMakePair(QString(), QString::fromUtf8(c.failed)));
        EXPECT_EQ(rows[1], qMakePair(QString("Admin"), QString::fromUtf8(c.passed)));
        for (const auto& row : rows)
            EXPECT_FALSE(row.second.contains("." + startName + ".")) << row.second.toStdString();
    }
    // Leaves the default kind for the tests that follow.
    SetProgramKind(ProgramKind::Management);
}

// ShowLocked runs a modal loop, so the steps are driven from timers that fire inside that loop.
TEST(Startup, LockLeavesOnlyByPassingCheck)
{
    StartedCore s;
    // Pretends an operator in lower case is signed in before locking.
    RunValues.OperatorName = "admin";
    RunValues.LoginOK = true;
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    int step = 0;
    bool stillLockedAfterEsc = false, stillLockedAfterClose = false;
    QString lockedTitle;
    // Each run checks that the dialog is the active modal widget and reschedules itself until it
    // is. Then it does one step and schedules the next, so every step runs after the previous one
    // has been handled.
    std::function<void()> drive = [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w != login.get()) {
            QTimer::singleShot(20, drive);
            return;
        }
        switch (step++) {
        // Step 0 records the lock title and presses Escape, which must not close the dialog.
        case 0:
            lockedTitle = login->windowTitle();
            {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(login.get(), &esc);
            }
            break;
        // Step 1 confirms Escape left it shown, then tries an ordinary close.
        case 1:
            stillLockedAfterEsc = login->isVisible();
            login->close();
            break;
        // Step 2 confirms close was refused too, then enters a wrong password.
        case 2:
            stillLockedAfterClose = login->isVisible();
            typeLogin(login.get(), "admin", "bad");
            break;
        // Step 3 unlocks with a differently cased account and a padded password. It returns
        // without rescheduling, and the post-increment leaves step at 4.
        default:
            typeLogin(login.get(), "Admin", " admin "); // the check takes any case
            return;
        }
        QTimer::singleShot(20, drive);
    };
    QTimer::singleShot(20, drive);
    // Returns only when the dialog finishes, that is, after a correct password.
    login->ShowLocked();
    EXPECT_EQ(lockedTitle, QString("界面锁定，请输入密码解锁..."));
    EXPECT_TRUE(stillLockedAfterEsc);
    EXPECT_TRUE(stillLockedAfterClose);
    EXPECT_GE(step, 4);
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(login->lockMode());
    // The failed unlock is the locked operator's row, the unlock the account's.
    EXPECT_EQ(RunValues.OperatorName, "Admin");
    // Two rows: the failed attempt under the locked operator "admin", the unlock under the typed
    // account "Admin".
    const QList<QPair<QString, QString>> rows = OperationLogRows(BLL->SQL.Database());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], qMakePair(QString("admin"), QString("1.admin.登录失败: admin ")));
    EXPECT_EQ(rows[1].first, "Admin");
    EXPECT_TRUE(rows[1].second.startsWith(QString("1.Admin.登录成功: "))) << rows[1].second.toStdString();
}

// The ini points at a database file that does not exist.
TEST(Startup, UnreachableDatabaseIsNotAWrongPassword)
{
    TempProgramDir dir;
    RecordingPrompt prompt;
    RunValues = TRunValues();
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=missing/none.db\n"));
    ApplicationCore core;
    // Start-up still succeeds; the connection failure only surfaces when someone logs in.
    ASSERT_TRUE(core.InitApplicationCore());
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    typeLogin(login.get(), "admin", "admin");
    EXPECT_FALSE(RunValues.LoginOK);
    ASSERT_EQ(prompt.shown.size(), 1);
    // The prompt is the connection error with its reason, not the wrong-password message.
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QString("无法连接数据库："))) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains(QString("数据库文件不存在"))) << prompt.shown[0].text.toStdString();
    // Trying to connect did not create the missing file.
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing/none.db")));
    core.DoneApplicationCore(false);
}

TEST(Startup, FunctionSwitchesRestackLeftButtons)
{
    StartedCore s;
    struct Case {
        // Switch keys are 1-based; key k is FunctionSwitches[k - 1].
        std::vector<int> off; // switch keys turned off
        // Expected y of each left button. Buttons stack 59 pixels apart and hidden ones take no
        // slot. With keys 20 to 24 off, actPeripheral moves up to 2 * 59 = 118 and
        // actPasswordManage to 177.
        std::vector<std::pair<const char*, int>> tops; // action -> top; -1 hidden
        bool controlSetArea, accArea;
    } cases[] = {
        {{}, {{"actPrivilege", 0}, {"actControlSeg", 59}, {"actTaskList", 8 * 59}, {"actShiftArrange", 4 * 59}}, true, true},
        {{20, 21, 22, 23, 24},
         {{"actPrivilege", 0}, {"actControlSeg", 59}, {"actPeripheral", 118}, {"actPasswordManage", 177},
          {"actAntiBack", -1}, {"actTaskList", -1}},
         true, true},
        {{4, 6, 13}, {{"actPrivilege", 0}, {"actPeripheral", 59}, {"actAntiBack", 118}, {"actShiftSet", -1},
                      {"actHoliday", 2 * 59}}, true, true},
    };
    for (const Case& c : cases) {
        RunValues.FunctionSwitches.fill(true);
        RunValues.FunctionSwitches[10] = RunValues.FunctionSwitches[11] = false;
        for (int k : c.off)
            RunValues.FunctionSwitches[k - 1] = false;
        // The form reads the switches when built, so a new form is made for each case.
        TMainForm main([] { return nullptr; });
        for (const auto& [name, top] : c.tops) {
            QPushButton* b = main.leftButton(QLatin1String(name));
            ASSERT_TRUE(b) << name;
            // A hidden button is checked through its action's visibility; its position is not
            // compared.
            if (top < 0) {
                EXPECT_FALSE(main.action(QLatin1String(name))->isVisible()) << name;
            } else {
                EXPECT_TRUE(main.action(QLatin1String(name))->isVisible()) << name;
                EXPECT_EQ(b->y(), top) << name;
            }
        }
    }
    // Switches 11 and 12 take the access-control and attendance areas away.
    RunValues.FunctionSwitches[10] = RunValues.FunctionSwitches[11] = true;
    // With both area switches set, two area buttons are hidden while the operations area stays.
    TMainForm main([] { return nullptr; });
    EXPECT_TRUE(main.areaButton(LeftPage::ControlSet)->isHidden());
    EXPECT_TRUE(main.areaButton(LeftPage::Acc)->isHidden());
    EXPECT_FALSE(main.areaButton(LeftPage::BaseOp)->isHidden());
    // Restores every switch for the tests that follow.
    RunValues.FunctionSwitches.fill(true);
}

TEST(Startup, NavigationAndRunFlags)
{
    StartedCore s;
    TMainForm main([] { return nullptr; });
    // Both flags set as if monitoring and collecting were running.
    main.MonitorRunning = main.CollectRunning = true;
    main.areaButton(LeftPage::BaseOp)->click();
    // Entering the operations area leaves the flags alone. Its left page is index 3 and its client
    // page index 2.
    EXPECT_TRUE(main.MonitorRunning && main.CollectRunning); // the operations area keeps them
    EXPECT_EQ(main.leftPages()->currentIndex(), 3);
    EXPECT_EQ(main.clientArea()->currentIndex(), 2);
    EXPECT_FALSE(main.areaButton(LeftPage::BaseOp)->isEnabled());
    // The loop returns to the operations area first, because the button of the area showing is
    // disabled and could not be clicked.
    for (LeftPage p : {LeftPage::Acc, LeftPage::BaseSet, LeftPage::ControlSet, LeftPage::Welcome}) {
        main.areaButton(LeftPage::BaseOp)->click();
        main.MonitorRunning = main.CollectRunning = true;
        main.areaButton(p)->click();
        // Leaving the operations area for any other area clears both flags, and the left page
        // index equals the LeftPage value.
        EXPECT_FALSE(main.MonitorRunning || main.CollectRunning) << static_cast<int>(p);
        EXPECT_EQ(main.leftPages()->currentIndex(), static_cast<int>(p));
    }
}

TEST(Startup, AlarmButtonBlinksAndBeeps)
{
    StartedCore s;
    TMainForm main([] { return nullptr; });
    int beeps = 0;
    // The hook replaces the real beep with a counter.
    main.beepHook = [&] { ++beeps; };
    main.show();
    // A tick while the warning button is hidden does not beep.
    main.tmr1Timer();
    EXPECT_EQ(beeps, 0);
    // Client area 2 with the operations page 0 on top, plus a shown warning button, is the state
    // in which a tick alarms.
    main.clientArea()->setCurrentIndex(2);
    main.clientPages(ClientPage::BaseOp)->setCurrentIndex(0);
    main.warningButton()->show();
    ASSERT_TRUE(main.warningButton()->isVisible());
    main.tmr1Timer();
    // Tag is read between two ticks; it changes on every tick, which is the blink.
    const int tag1 = main.warningButton()->property("Tag").toInt();
    main.tmr1Timer();
    EXPECT_EQ(beeps, 2);
    EXPECT_NE(main.warningButton()->property("Tag").toInt(), tag1);
    // Clicking the warning button stops the alarm; the next tick adds no beep.
    main.warningButton()->click();
    main.tmr1Timer();
    EXPECT_EQ(beeps, 2);
}

TEST(Startup, SecondStartEndsTheFirst)
{
    TempProgramDir dir;
    const QString program = dir.file("KVR6100");
    // KVR6100_PROGRAM is the built program. It is copied, with its permissions, into the temporary
    // folder so the copy's path decides its server name.
    ASSERT_TRUE(QFile::copy(KVR6100_PROGRAM, program));
    QFile::setPermissions(program, QFile::permissions(KVR6100_PROGRAM));
    // A clear-text password is stored protected by any write-back, so a copy that
    // wrote its settings on the way out would change the file.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nTitle1=x\nPassword=clear-text\n[Setting]\n1=1\n"));

    // Runs the copies offscreen, with their stderr passed through to the test output.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // The single-instance server name is derived from the program path; a copy that accepts a
    // connection has reached its login.
    const QString server = SingleInstance::serverNameFor(program);
    auto listening = [&] {
        QLocalSocket s;
        s.connectToServer(server);
        return s.waitForConnected(100);
    };
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(kLongWaitMs));
    ASSERT_TRUE(waitFor(listening, kLongWaitMs)) << "the first copy never reached its login";
    // Snapshot of the ini while the first copy runs, compared after it has been ended.
    const QByteArray settings = dir.readFile("KVR6100.ini");

    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(kLongWaitMs));
    // Starting a second copy of the same path ends the first one normally with exit code 0.
    EXPECT_TRUE(first.waitForFinished(kLongWaitMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The first copy wrote nothing back on its way out; a write-back would have re-saved the
    // clear-text password in protected form.
    EXPECT_EQ(dir.readFile("KVR6100.ini"), settings);
    EXPECT_TRUE(waitFor(listening, kLongWaitMs)); // the second copy is now the one running
    // The second copy waits at its login and would not end by itself.
    second.kill();
    second.waitForFinished(5000);
}

TEST(Startup, MissingComponentStopsBeforeAnyFileIsTouched)
{
    TempProgramDir dir;
    RunValues = TRunValues();
    // A controller component that does not exist.
    const QByteArray settings = GbkLines("[Controller]\nComponent=NoSuchComponent\n[Setting]\n1=0\n");
    dir.writeFile("KVR6100.ini", settings);
    {
        ApplicationCore core;
        // Start-up fails before BLL is created, and the component reports itself unavailable.
        EXPECT_FALSE(core.InitApplicationCore());
        EXPECT_FALSE(core.componentAvailable());
        EXPECT_EQ(BLL, nullptr);
        // A changed switch followed by a plain DoneApplicationCore() still leaves the ini byte for
        // byte as it was.
        RunValues.FunctionSwitches[0] = true; // a change that must not be written back
        core.DoneApplicationCore();
    }
    EXPECT_EQ(dir.readFile("KVR6100.ini"), settings);
    // Settings were never loaded, so the operator name stays empty.
    EXPECT_EQ(RunValues.OperatorName, ""); // never loaded
}

TEST(Startup, ShutdownWritesBackOnlyWhatChanged)
{
    StartedCore s;
    // Another program changes a key in the same ini while the core runs.
    IniFile other(s.dir.file("KVR6100.ini"));
    other.writeString("DB", "Server", "set-by-the-setup-tool");
    ASSERT_TRUE(other.commit());
    // Index 4 is switch key 5.
    RunValues.FunctionSwitches[4] = false;
    s.core.DoneApplicationCore();
    IniFile after(s.dir.file("KVR6100.ini"));
    // Shutdown merges into the file as it is now: the other program's value survives, the changed
    // switch is written as "0", and the untouched switch 4 is not written.
    EXPECT_EQ(after.readString("DB", "Server"), "set-by-the-setup-tool");
    EXPECT_EQ(after.readString("Setting", "5"), "0");
    EXPECT_FALSE(after.valueExists("Setting", "4"));
}

TEST(Startup, F10LocksFromAnywhereInTheWindow)
{
    StartedCore s;
    RunValues.OperatorName = "admin";
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    TMainForm main([&] { return login.get(); });
    main.show();
    QApplication::setActiveWindow(&main);
    // The key goes to a child control, so F10 must work from wherever the focus is, not just on
    // the window.
    main.consoleGrid()->setFocus(); // a control has the focus, not the window
    bool locked = false;
    // Fires inside the lock's modal loop: records whether the login dialog is modal and in lock
    // mode, then unlocks with the right password.
    QTimer::singleShot(50, [&] {
        locked = QApplication::activeModalWidget() == login.get() && login->lockMode();
        typeLogin(login.get(), "admin", "admin");
    });
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    // sendEvent returns only once the lock dialog has been closed by the timer above.
    QApplication::sendEvent(main.consoleGrid(), &f10);
    EXPECT_TRUE(locked);
    EXPECT_FALSE(login->isVisible());
}

TEST(Startup, DescriptionTextsComeFromResIni)
{
    TempProgramDir dir;
    RecordingPrompt prompt;
    RunValues = TRunValues();
    // The current folder is saved and moved to an empty temporary folder, so the first part finds
    // no Res.ini there either.
    const QString savedCurrent = QDir::currentPath();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    // Resets the global texts, runs a full start and shutdown, and returns the texts as start-up
    // loaded them.
    auto start = [] {
        CommonStr = TCommonStr();
        ApplicationCore core;
        EXPECT_TRUE(core.InitApplicationCore());
        const TCommonStr texts = CommonStr;
        core.DoneApplicationCore(false);
        return texts;
    };

    // No Res.ini anywhere: every text empty, nothing reported.
    TCommonStr texts = start();
    // With no Res.ini the texts stay empty and no prompt is shown.
    EXPECT_EQ(texts.strWarnOpenTooLong, "");
    EXPECT_EQ(texts.strDay, "");
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Beside the program: section and keys without regard to case, GBK text.
    dir.writeFile("Res.ini", GbkLines("[RES]\nstrWarnOpenTooLong=开门超时\nSTRDAY=天\n[other]\nstrUser=x\n"));
    // Res.ini beside the program. Section and key names match regardless of case, and the text is
    // read as GBK.
    texts = start();
    EXPECT_EQ(texts.strWarnOpenTooLong, QString("开门超时"));
    EXPECT_EQ(texts.strDay, QString("天"));
    // strUser lives only in another section, so it stays empty; strAll is absent, so it stays
    // empty too.
    EXPECT_EQ(texts.strUser, ""); // another section
    EXPECT_EQ(texts.strAll, "");  // a missing key

    // The current folder comes first.
    QFile here(QDir(elsewhere.path()).absoluteFilePath("Res.ini"));
    // A Res.ini in the current folder is looked at first.
    ASSERT_TRUE(here.open(QIODevice::WriteOnly));
    here.write(GbkLines("[res]\nstrDay=日\n"));
    here.close();
    texts = start();
    EXPECT_EQ(texts.strDay, QString("日"));
    // Only that file is read: strWarnOpenTooLong, present only in the program folder's file, is
    // now empty. The files are not merged.
    EXPECT_EQ(texts.strWarnOpenTooLong, "");

    // Restores the current folder for the tests that follow.
    ASSERT_TRUE(QDir::setCurrent(savedCurrent));
}

TEST(Startup, ShowingTheWindowOpensTheGettingStartedPage)
{
    StartedCore s;
    TMainForm main([] { return nullptr; });
    // Leaves the form on the operations area with a different client sub-page, so the show below
    // has something to reset.
    main.areaButton(LeftPage::BaseOp)->click();
    main.clientPages(ClientPage::BaseSet)->setCurrentIndex(1);
    ASSERT_EQ(main.clientArea()->currentIndex(), 2);
    ASSERT_EQ(main.leftPages()->currentIndex(), 3);
    // Showing the window brings back the welcome area: left page 0, client area 0 and sub-page 0.
    main.show();
    EXPECT_EQ(main.clientArea()->currentIndex(), 0);
    EXPECT_EQ(main.leftPages()->currentIndex(), 0);
    EXPECT_EQ(main.clientPages(ClientPage::BaseSet)->currentIndex(), 0);
    main.close();
}

TEST(Startup, UnreachableDatabaseNeverUnlocks)
{
    TempProgramDir dir;
    RecordingPrompt prompt;
    RunValues = TRunValues();
    // The database file is missing, so no password can unlock.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=missing/none.db\n"));
    ApplicationCore core;
    ASSERT_TRUE(core.InitApplicationCore());
    RunValues.OperatorName = "admin";
    RunValues.LoginOK = true;
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    bool stillLocked = false;
    int tries = 0;
    std::function<void()> drive = [&] {
        // Waits for the lock dialog to be modal, up to 250 tries of 20 ms each, about five
        // seconds. After that it goes on anyway.
        if (QApplication::activeModalWidget() != login.get() && ++tries < 250) {
            QTimer::singleShot(20, drive);
            return;
        }
        // The right password cannot be checked, so the dialog stays shown and locked.
        typeLogin(login.get(), "admin", "admin");
        stillLocked = login->isVisible() && login->lockMode();
        // Without this, ShowLocked would never return and the test would hang.
        login->done(QDialog::Rejected); // only the test can end it here
    };
    QTimer::singleShot(20, drive);
    login->ShowLocked();
    EXPECT_TRUE(stillLocked);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QString("无法连接数据库："))) << prompt.shown[0].text.toStdString();
    // A failed unlock leaves the operator name as it was.
    EXPECT_EQ(RunValues.OperatorName, "admin");
    core.DoneApplicationCore(false);
}

TEST(Startup, DefaultDepartmentTakesTheNextNumber)
{
    StartedCore s;
    auto exec = [](const char* sql) {
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec(QLatin1String(sql))) << sql;
    };
    auto defaultNumber = [] {
        return BLL->SQL.GetFieldInt(
            SqlText("SELECT f_GroupNO FROM t_b_Group WHERE f_GroupName = ?", QStringLiteral("默认部门")), "f_GroupNO");
    };
    // With the table empty, the default department gets number 1.
    exec("DELETE FROM t_b_Group");
    { TMainForm main([] { return nullptr; }); }
    EXPECT_EQ(defaultNumber(), 1);

    // One department numbered 7; the default then gets 8, one more than that number.
    exec("DELETE FROM t_b_Group");
    QSqlQuery q(BLL->SQL.Database());
    ASSERT_TRUE(q.prepare("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES (?, ?)"));
    q.addBindValue(QStringLiteral("工程部"));
    q.addBindValue(7);
    ASSERT_TRUE(q.exec());
    { TMainForm main([] { return nullptr; }); }
    EXPECT_EQ(defaultNumber(), 8);
}

TEST(Startup, MenusInOrderAndTheirSwitches)
{
    StartedCore s;
    // Lists a menu's item texts in order, with "-" for each separator.
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    // Builds the form once with every switch off and once with every switch on. The item list
    // stays the same; only the three switched actions change visibility.
    for (bool on : {false, true}) {
        RunValues.FunctionSwitches.fill(on);
        // The two area switches stay false so their areas are not taken away.
        RunValues.FunctionSwitches[10] = RunValues.FunctionSwitches[11] = false;
        TMainForm main([] { return nullptr; });
        QMenu* tools = main.findChild<QMenu*>("mnuTools");
        QMenu* help = main.findChild<QMenu*>("mnuHelp");
        ASSERT_TRUE(tools && help);
        EXPECT_EQ(texts(tools), QStringList({"修改登录用户名和密码", "备份/压缩数据库", "-", "扩展功能", "操作日志", "-",
                                             "锁定界面", "-", "退出"}));
        EXPECT_EQ(texts(help), QStringList({"关于 [&A]", "使用说明书  [&R]", "系统特性 [&S]", "-", "显示入门指南 [&W]"}));
        EXPECT_EQ(main.action("actLock")->shortcut(), QKeySequence(Qt::Key_F10));
        EXPECT_EQ(main.action("NOpLogs")->isVisible(), on);
        EXPECT_EQ(main.action("actRemoteOpen")->isVisible(), on);
        EXPECT_EQ(main.action("actLedSetup")->isVisible(), on);
    }
    RunValues.FunctionSwitches.fill(true);
}

// "设置" and "帮助" clicked as the window system gives it, in the window as
// the program shows it (the whole screen, the buttons at its foot): each
// menu opens on the screen and off its button, so the second click of a
// double click meets the button, never an item such as "退出".
TEST(Startup, MenusOpenOffTheirButtonsAndADoubleClickChoosesNothing)
{
    // Both program kinds, since the English layout differs.
    for (ProgramKind kind : {ProgramKind::Management, ProgramKind::ManagementEnglish}) {
        SetProgramKind(kind);
        StartedCore s;
        TMainForm main([] { return nullptr; });
        main.show();
        // Waits until the window is really exposed, so the positions read below are final.
        ASSERT_TRUE(waitFor([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }, kLongWaitMs));
        const QRect screen = main.screen()->availableGeometry();
        for (const char* name : {"btnToolsMenu", "btnHelpsMenu"}) {
            // Label added to failure messages, giving the button and the program kind.
            const std::string where = std::string(name) + (kind == ProgramKind::Management ? "" : " (English)");
            auto* button = main.findChild<QPushButton*>(name);
            QMenu* menu = main.findChild<QMenu*>(name == std::string("btnToolsMenu") ? "mnuTools" : "mnuHelp");
            ASSERT_TRUE(button && menu) << where;
            int chosen = 0;
            // Counts every chosen menu item; a double click must choose none.
            const QMetaObject::Connection counting = QObject::connect(menu, &QMenu::triggered, [&] { ++chosen; });
            const QRect buttonArea(button->mapToGlobal(QPoint(0, 0)), button->size());
            const QPoint pointer = button->mapToGlobal(button->rect().center());

            // A real queued click opens the menu.
            QueueClick(button);
            ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, kLongWaitMs)) << where;
            // The menu must open away from the pointer and the button, and stay inside the
            // available screen area.
            EXPECT_FALSE(menu->geometry().contains(pointer)) << where;
            EXPECT_FALSE(menu->geometry().intersects(buttonArea)) << where;
            EXPECT_TRUE(screen.contains(menu->geometry())) << where;
            menu->hide();
            // The hide takes effect asynchronously, so the test waits before the next click.
            ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }, kLongWaitMs));

            // Both clicks of a double click queued at once.
            QueueClick(button);
            // Two clicks queued back to back, then delivered together as a double click would be.
            QueueClick(button);
            ASSERT_TRUE(DeliverQueuedKeys());
            EXPECT_EQ(chosen, 0) << where;
            // No item was chosen, and the window was not closed by an exit item.
            EXPECT_TRUE(main.isVisible()) << where;
            QObject::disconnect(counting);
            menu->hide();
        }
        // No exit row in either language, even after all the clicks.
        EXPECT_TRUE(logTexts().filter(QRegularExpression("\\.(退出|Exit)$")).isEmpty()) << logTexts().join('|').toStdString();
        main.close();
    }
    SetProgramKind(ProgramKind::Management);
}

TEST(Startup, ShowWelcomeIsSaved)
{
    StartedCore s;
    RunValues.ShowWelcome = false;
    TMainForm main([] { return nullptr; });
    // Triggering the action sets the value and saves it at once, before any shutdown, without a
    // prompt.
    main.action("actShowWelcome")->trigger();
    EXPECT_TRUE(RunValues.ShowWelcome);
    IniFile ini(s.dir.file("KVR6100.ini"));
    EXPECT_EQ(ini.readString("Config", "ShowWelcome"), "1");
    EXPECT_TRUE(s.prompt.shown.isEmpty());
}

TEST(Startup, EnterInThePasswordEditLogsIn)
{
    StartedCore s;
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    auto* account = login->findChild<QLineEdit*>("edtAccount");
    auto* password = login->findChild<QLineEdit*>("edtPassword");
    // The password edit hides what is typed, and the dialog has a fixed size with minimize and
    // close buttons.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->minimumSize(), login->maximumSize()); // a single border
    EXPECT_TRUE(login->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(login->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto enter = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(password, &key);
    };
    account->setText("admin");
    // Return with an empty password does nothing: no prompt and no log row.
    enter(); // an empty password: nothing happens
    EXPECT_TRUE(s.prompt.shown.isEmpty());
    EXPECT_TRUE(logTexts().isEmpty());
    password->setText("admin");
    // Return in the password edit logs in, writing exactly one row.
    enter();
    EXPECT_TRUE(RunValues.LoginOK);
    EXPECT_EQ(RunValues.OperatorName, "admin");
    EXPECT_EQ(logTexts().size(), 1);
}

TEST(Startup, LockShowsTheOperatorAndAnEmptyPassword)
{
    StartedCore s;
    RunValues.OperatorName = "admin";
    RunValues.LoginOK = true;
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    auto* account = login->findChild<QLineEdit*>("edtAccount");
    auto* password = login->findChild<QLineEdit*>("edtPassword");
    // Left-over texts that locking must replace.
    account->setText("someone");
    password->setText("left-over");
    QString shownAccount, shownPassword = "unset";
    bool closeBox = true;
    int tries = 0;
    // Once the lock dialog is modal, records what it shows and whether it has a close button, then
    // unlocks.
    std::function<void()> drive = [&] {
        if (QApplication::activeModalWidget() != login.get() && ++tries < 250) {
            QTimer::singleShot(20, drive);
            return;
        }
        shownAccount = account->text();
        shownPassword = password->text();
        closeBox = login->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        typeLogin(login.get(), "admin", "admin");
    };
    QTimer::singleShot(20, drive);
    login->ShowLocked();
    // Locking shows the signed-in operator and clears the password field.
    EXPECT_EQ(shownAccount, "admin");
    EXPECT_EQ(shownPassword, "");
    // The close button is taken away while locked.
    EXPECT_FALSE(closeBox);
    EXPECT_FALSE(login->isVisible());
    // Locking never clears LoginOK; it was set before the lock and is still true after unlocking.
    EXPECT_TRUE(RunValues.LoginOK); // a lock never clears it
}

TEST(Startup, CopyInAnotherFolderKeepsRunning)
{
    TempProgramDir dirA, dirB;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first, second;
    QString programs[2];
    int i = 0;
    // Each copy runs from its own folder with a minimal ini.
    for (const TempProgramDir* dir : {&dirA, &dirB}) {
        programs[i] = dir->file("KVR6100");
        ASSERT_TRUE(QFile::copy(KVR6100_PROGRAM, programs[i]));
        QFile::setPermissions(programs[i], QFile::permissions(KVR6100_PROGRAM));
        dir->writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\n"));
        QProcess* p = i == 0 ? &first : &second;
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir->path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ++i;
    }
    // Builds a probe that connects to the server name of the given program path.
    auto listening = [](const QString& program) {
        return [server = SingleInstance::serverNameFor(program)] {
            QLocalSocket s;
            s.connectToServer(server);
            return s.waitForConnected(100);
        };
    };
    // Different paths give different server names.
    ASSERT_NE(SingleInstance::serverNameFor(programs[0]), SingleInstance::serverNameFor(programs[1]));
    first.start(programs[0], {});
    ASSERT_TRUE(first.waitForStarted(kLongWaitMs));
    ASSERT_TRUE(waitFor(listening(programs[0]), kLongWaitMs));
    second.start(programs[1], {});
    ASSERT_TRUE(second.waitForStarted(kLongWaitMs));
    ASSERT_TRUE(waitFor(listening(programs[1]), kLongWaitMs));
    // The second copy does not end the first, since they run from different folders.
    EXPECT_FALSE(first.waitForFinished(1000)); // the copy of the other folder is left alone
    EXPECT_EQ(first.state(), QProcess::Running);
    // Neither copy ends on its own, so both are killed.
    for (QProcess* p : {&first, &second}) {
        p->kill();
        p->waitForFinished(5000);
    }
}

TEST(Startup, ClockLineAndSystemInformation)
{
    StartedCore s;
    TMainForm main([] { return nullptr; });
    // One tick fills the clock label: date, time, the weekday after 星期, then two spaces.
    main.tmr1Timer();
    const QRegularExpression clock(QString("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 星期[日一二三四五六]  $"));
    EXPECT_TRUE(clock.match(main.timerLabel()->text()).hasMatch()) << main.timerLabel()->text().toStdString();
    // Both labels show plain text, so the text is never read as markup.
    EXPECT_EQ(main.timerLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(main.accountLabel()->textFormat(), Qt::PlainText);

    // The system information is shown through a prompt.
    main.action("actSystemInfo")->trigger();
    ASSERT_EQ(s.prompt.shown.size(), 1);
    EXPECT_EQ(s.prompt.shown[0].caption, QString("系统特性"));
    const QStringList lines = s.prompt.shown[0].text.split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QString("支持 .Net Framework 2.0.50727"));
    EXPECT_EQ(lines[1], QString("系统:") + QString(24, ' '));
    EXPECT_EQ(lines[4], "Ver 6.18  ");
    EXPECT_TRUE(lines[6].startsWith(QString("计算机名: ")));
    EXPECT_EQ(lines[7], QString(45, '-') + ' ');
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(lines[8]).hasMatch());
    EXPECT_EQ(lines[9], "");
}

TEST(Startup, AnErrorRaisedByAPageIsShownNotThrown)
{
    StartedCore s;
    TMainForm main([] { return nullptr; });
    // Handlers replaced by ones that throw, one with KvError and one with a standard exception.
    main.setActionHandler("actController", [] { throw KvError("页面出错"); });
    main.setActionHandler("actModifyPassword", [] { throw std::runtime_error("plain failure"); });
    // Neither throw escapes the click or the trigger; each becomes a prompt.
    main.leftButton("actController")->click();
    main.action("actModifyPassword")->trigger();
    ASSERT_EQ(s.prompt.shown.size(), 2);
    EXPECT_EQ(s.prompt.shown[0].text, QString("页面出错"));
    // A KvError shows its message under the caption 输入错误. A standard exception shows its what()
    // text.
    EXPECT_EQ(s.prompt.shown[0].caption, QString("输入错误"));
    EXPECT_EQ(s.prompt.shown[1].text, "plain failure");
}

TEST(Startup, LeftButtonOfTheRunActionIsPressed)
{
    StartedCore s;
    TMainForm main([] { return nullptr; });
    int runs = 0;
    // Counts runs of the department action instead of opening its page.
    main.setActionHandler("actDepartment", [&] { ++runs; });
    main.areaButton(LeftPage::BaseSet)->click();
    // Entering the base settings area presses the actController button first.
    EXPECT_TRUE(main.leftButton("actController")->isChecked());
    main.leftButton("actDepartment")->click();
    EXPECT_EQ(runs, 1);
    // After running the department action, only its button is pressed.
    for (const char* name : {"actController", "actDepartment", "actConsumer"}) {
        QPushButton* b = main.leftButton(name);
        const bool pressed = QLatin1String(name) == QLatin1String("actDepartment");
        EXPECT_EQ(b->isChecked(), pressed) << name;
    }
    // The welcome action presses none of them.
    main.action("actBaseSet_Welcome")->trigger();
    // The welcome action releases all three buttons.
    for (const char* name : {"actController", "actDepartment", "actConsumer"})
        EXPECT_FALSE(main.leftButton(name)->isChecked()) << name;

    // An action of a left page that is not on top, in a shown window.
    main.show();
    // In a shown window the operations area is on top, and actControlSeg belongs to it.
    main.areaButton(LeftPage::BaseOp)->click();
    main.setActionHandler("actControlSeg", [] {});
    main.action("actControlSeg")->trigger();
    // Running the action keeps its left page 3 on top and presses its button alone.
    EXPECT_EQ(main.leftPages()->currentIndex(), 3);
    EXPECT_TRUE(main.leftButton("actControlSeg")->isChecked());
    EXPECT_FALSE(main.leftButton("actPrivilege")->isChecked());
    main.close();
}

TEST(Startup, DatabaseWithoutTheSystemTablesIsNotAWrongPassword)
{
    TempProgramDir dir;
    RecordingPrompt prompt;
    RunValues = TRunValues();
    {
        // A database with one unrelated table and none of the program's tables.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign-db");
        db.setDatabaseName(dir.file("other.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE notes (body TEXT)"));
        // The query and the connection are released inside the scope; removeDatabase below needs
        // no copy of the connection still in use.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign-db");
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=other.db\n"));
    ApplicationCore core;
    ASSERT_TRUE(core.InitApplicationCore());
    std::unique_ptr<TfmLogin> login(CreateLoginDialog());
    typeLogin(login.get(), "admin", "admin");
    EXPECT_FALSE(RunValues.LoginOK);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QString("无法连接数据库："))) << prompt.shown[0].text.toStdString();
    // The prompt goes on past the prefix, so it carries the reason.
    EXPECT_GT(prompt.shown[0].text.size(), QString("无法连接数据库：").size()); // with the reason
    core.DoneApplicationCore(false);
}

TEST(Startup, ACopyThatDoesNotQuitIsEndedAfterTheTimeOut)
{
    // The "older copy" is a program file that answers with its process ID and ignores
    // the request to quit.
    TempProgramDir dir;
    const QString program = dir.file("KVR6100");
    // /bin/sleep copied under the program's name stands in as the older copy, so a process with
    // that path exists.
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    QFile::setPermissions(program, QFile::permissions("/bin/sleep"));
    QProcess older;
    older.start(program, {"60"});
    ASSERT_TRUE(older.waitForStarted(kLongWaitMs));
    const QString name = SingleInstance::serverNameFor(program);
    // Clears a server socket left from an earlier run, so that listen can succeed.
    QLocalServer::removeServer(name);
    std::atomic<bool> tried {false}, listening {false}, askedToQuit {false};
    // Plays the older copy's server: it sends the sleeping process's ID and records whether the
    // request it gets contains "quit".
    std::thread answering([&] {
        QLocalServer server;
        listening = server.listen(name);
        tried = true;
        if (!listening || !server.waitForNewConnection(kLongWaitMs))
            return;
        QLocalSocket* peer = server.nextPendingConnection();
        peer->write(QByteArray::number(older.processId()) + '\n');
        peer->waitForBytesWritten(1000);
        if (peer->waitForReadyRead(kLongWaitMs))
            askedToQuit = peer->readAll().contains("quit");
        peer->waitForDisconnected(5000);
    });
    // Waits for the thread to try to listen before the main thread connects.
    while (!tried)
        QThread::msleep(10);
    // Without the server the test cannot run. The thread and the process are cleaned up before
    // failing.
    if (!listening) {
        answering.join();
        older.kill();
        older.waitForFinished(5000);
        FAIL() << "cannot listen as the older copy";
    }
    SingleInstance instance(program);
    QElapsedTimer t;
    t.start();
    // Asks the older copy to quit and waits up to 500 ms. The sleeper ignores the request, so it
    // is then ended by force.
    const int ended = instance.terminateOtherInstances(500);
    const qint64 took = t.elapsed();
    answering.join();
    EXPECT_TRUE(askedToQuit);
    EXPECT_EQ(ended, 1);
    EXPECT_GE(took, 500); // asked first, forced only after the time-out
    EXPECT_TRUE(older.waitForFinished(kLongWaitMs));
    // Ended by force, so the sleeper ends with a crash status, not a normal exit.
    EXPECT_EQ(older.exitStatus(), QProcess::CrashExit);
}

TEST(Startup, TimerQueuesTheLedClockWhenDue)
{
    StartedCore s;
    const TLedConfig saved = LedConfig;
    // Disabled while the form is built, so no sender thread starts and a queued datagram stays in
    // the list.
    LedConfig.Enabled = false; // no sender thread: the datagram stays queued
    TMainForm main([] { return nullptr; });
    LedPacketList.clear();
    LedConfig.Enabled = true;
    LedConfig.SynTime = true;
    // The clock sync is made due one second ago.
    LedConfig.NextSyncTime = QDateTime::currentDateTime().addSecs(-1);
    main.tmr1Timer();
    // One tick queues one datagram and moves the next sync into the future.
    EXPECT_EQ(LedPacketList.count(), 1);
    EXPECT_GT(LedConfig.NextSyncTime, QDateTime::currentDateTime());
    main.tmr1Timer(); // not due again yet
    EXPECT_EQ(LedPacketList.count(), 1);
    LedPacketList.clear();
    // Restores the LED config, which is global.
    LedConfig = saved;
}

TEST(Startup, SavedSettingsCountAsWrittenAtShutdown)
{
    StartedCore s("[Config]\nShowWelcome=0\n");
    TMainForm main([] { return nullptr; });
    ASSERT_FALSE(RunValues.ShowWelcome);
    // Saving at once makes the saved value count as already written for the shutdown.
    main.actShowWelcomeExecute(); // sets and saves ShowWelcome = 1
    IniFile other(s.dir.file("KVR6100.ini"));
    // Another program writes the old value back.
    other.writeString("Config", "ShowWelcome", "0"); // then another program changes it
    ASSERT_TRUE(other.commit());
    s.core.DoneApplicationCore();
    // Shutdown does not write ShowWelcome again, so the other program's 0 stays.
    EXPECT_EQ(IniFile(s.dir.file("KVR6100.ini")).readString("Config", "ShowWelcome"), "0");
}
