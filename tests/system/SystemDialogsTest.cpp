/*
 * Exercises the system dialogs (database settings, backup and restore, extended functions,
 * operator password, operation log, about box and LED settings) against a real temporary program
 * folder with a fresh database and a started core. The SystemTest fixture writes the two ini
 * files, starts the core and marks the login done; its teardown stops the LED send thread, shuts
 * the core down and clears the global packet list and RunValues, so no state carries over from one
 * test to the next. Dialogs are driven by clicking their ui widgets. A modal dialog is answered by
 * an OnNextModal callback registered before the call that opens it. Message boxes and file dialogs
 * are answered by RecordingPrompt: its answers and fileNames are queued before the click, and its
 * shown list is checked afterwards. Results are judged by prompt texts, exact ini file bytes,
 * RunValues and database rows.
 */
#include "app/Features.h"
#include "common/FormHelpers.h"
#include "console/ConsoleBusy.h"
#include "main/MainForm.h"
#include "system/AdminDialogs.h"
#include "system/BackupForm.h"
#include "system/LedSettingForm.h"
#include "system/SqalorForm.h"
#include "system/SystemFeatures.h"

#include "ui_BackupForm.h"
#include "ui_ExPasswordForm.h"
#include "ui_ExfunForm.h"
#include "ui_LedSettingForm.h"
#include "ui_ModifyPasswordForm.h"
#include "ui_OpLogsForm.h"
#include "ui_SqalorForm.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/IniFile.h"
#include "common/Secrets.h"
#include "common/ProgramKind.h"
#include "db/FileBackup.h"
#include "db/NewDatabase.h"
#include "db/Schema.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"
#include "settings/RunValues.h"
#include "support/NextModal.h"
#include "support/OperationLog.h"
#include "support/ProgramStart.h"
#include "support/QueuedKeys.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QTableView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Answer = PromptService::Answer;

// Returns WaitFor's result: true once done() holds within ms milliseconds, false on timeout.
bool waitFor(const std::function<bool()>& done, int ms)
{
    return WaitFor(done, ms);
}

// A program folder with a new database and the started core.
class SystemTest : public ::testing::Test {
protected:
    // RunValues is reset before the ini files are written and the core is started, so values left
    // by an earlier test cannot affect the start. Led.ini starts with LED output disabled and
    // loopback addresses. Because the start is checked with ASSERT, a failed start ends the test
    // before its body runs, and LoginOK is set only after a successful start.
    void SetUp() override
    {
        RunValues = TRunValues();
        dir.writeFile("KVR6100.ini", GbkLines(settings()));
        dir.writeFile("Led.ini", GbkLines("[config]\nLedIps=127.0.0.2\nEnabled=0\n[total]\nLedIps=127.0.0.3\n"));
        ASSERT_TRUE(StartProgramCore(dir, core));
        RunValues.LoginOK = true;
    }
    // The LED send thread is stopped before the core shuts down. LedPacketList and RunValues are
    // globals shared by all tests, so both are cleared last.
    void TearDown() override
    {
        StopLedSendThread();
        core.DoneApplicationCore(false);
        LedPacketList.clear();
        RunValues = TRunValues();
    }
    // A file database (DBType 1) with a relative path. LedDialogTest inherits this, and a subclass
    // could override it to start from other DB settings.
    virtual const char* settings() const { return "[DB]\nDBType=1\nDBFile=.\\Vendril5400.mdb\n"; }

    // Reads the operation log rows from the live database, so the tests can check the last entry a
    // dialog wrote.
    QStringList logTexts() { return OperationLogTexts(BLL->SQL.Database()); }
    // An ASSERT failure here ends only this helper, not the calling test; the failing SQL is
    // printed with it.
    void exec(const QString& sql)
    {
        QSqlQuery q(BLL->SQL.Database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QStringList texts() const { return prompt.texts(); }

    // Members are destroyed in reverse order, so core goes first, then prompt, and the temporary
    // folder last, after everything that may still use its files.
    TempProgramDir dir;
    // Records every message shown and hands out the queued answers and file names in order.
    RecordingPrompt prompt;
    ApplicationCore core;
};

// ---- database settings ---------------------------------------------------------------------

TEST_F(SystemTest, FailedSqlServerSaveLeavesTheSettingsFileAsItWas)
{
    // The raw bytes are kept so the test can prove the failed save did not rewrite the file at
    // all, not even in formatting.
    const QByteArray before = dir.readFile("KVR6100.ini");
    TfmSqalorForm form;
    auto* ui = form.form();
    // Initial state: ckb1 (file mode) is checked and the server group rzgrpbx2 is disabled.
    EXPECT_EQ(form.windowTitle(), QString("SQL Server数据库设置"));
    EXPECT_TRUE(ui->ckb1->isChecked());
    EXPECT_FALSE(ui->rzgrpbx2->isEnabled());
    // Clicking ckb2 switches to server mode: ckb1 unchecks and the two group boxes swap their
    // enabled state.
    ui->ckb2->click();
    EXPECT_FALSE(ui->ckb1->isChecked());
    EXPECT_TRUE(ui->rzgrpbx2->isEnabled());
    EXPECT_FALSE(ui->rzgrpbx1->isEnabled());
    // Port 1 on loopback, where the save's connection test is expected to fail.
    ui->edt2->setText("127.0.0.1,1");
    ui->rb2->setChecked(true);
    ui->edt3->setText("sa");
    ui->edt4->setText("Very;Secret}");
    ui->edt5->setText("AccessData");
    // Saving tests the connection first. On failure there is exactly one error prompt, the ini
    // bytes and DBType are unchanged, and no restart is requested.
    ui->bt1->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("数据库连接测试失败，请重新确认各参数设置！\r\n")) << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
    EXPECT_FALSE(prompt.shown[0].text.contains("Very;Secret"));
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before);
    EXPECT_EQ(RunValues.DBSettings.DBType, 1);
    EXPECT_FALSE(RunValues.RestartRequested);

    // The test button says the same once, with the reason.
    prompt.shown.clear();
    // bt3 runs only the connection test. The reason text may appear at most once, and the button
    // is enabled again afterwards.
    ui->bt3->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("连接失败!\r\n")) << prompt.shown[0].text.toStdString();
    EXPECT_LE(prompt.shown[0].text.count("Unable to connect", Qt::CaseInsensitive), 1);
    EXPECT_TRUE(ui->bt3->isEnabled());

    // A database name unfit for file names is refused before any connection.
    prompt.shown.clear();
    // A name with '/' is refused with the input-error caption before any connection attempt, and
    // the file stays unchanged.
    ui->edt5->setText("a/b");
    ui->bt1->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].caption, QString("输入错误"));
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before);
    // Unchecking one box checks the other.
    ui->ckb2->click();
    EXPECT_TRUE(ui->ckb1->isChecked());
    EXPECT_TRUE(ui->rzgrpbx1->isEnabled());
}

TEST_F(SystemTest, FileDatabaseSaveWritesSectionDBAndAsksForARestart)
{
    // Another program saved switch 3 off after this one started.
    IniFile other(dir.file("KVR6100.ini"));
    other.writeBool("Setting", "3", false);
    other.writeInteger("Photo", "Count", 4);
    ASSERT_TRUE(other.commit());
    // The running connection string must stay as it was until the next start, even though DBFile
    // changes.
    const QString connection = RunValues.DBSettings.ConnectionString;

    QString error;
    // Creates a second valid embedded database for the form to point at.
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Other.mdb"), HashSecret("admin"), &error)) << error.toStdString();
    TfmSqalorForm form;
    auto* ui = form.form();
    ui->edt1->setText(".\\Other.mdb");
    ui->edt2->setText("nohost.invalid"); // never tested in file mode
    // A file-mode save writes DB keys, shows a warning asking for a restart, sets RestartRequested
    // and accepts the dialog.
    ui->bt1->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QString("数据库设置已保存，请重启相关程序后生效！"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Warning);
    EXPECT_TRUE(RunValues.RestartRequested);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(RunValues.DBSettings.DBFile, QString(".\\Other.mdb"));
    EXPECT_EQ(RunValues.DBSettings.ConnectionString, connection); // until the next start

    IniFile ini(dir.file("KVR6100.ini"));
    EXPECT_EQ(ini.readString("DB", "DBFile"), QString(".\\Other.mdb"));
    // The server field is stored even in file mode, although it was never tested.
    EXPECT_EQ(ini.readString("DB", "Server"), QString("nohost.invalid"));
    EXPECT_FALSE(ini.readBool("Setting", "3", true));
    EXPECT_EQ(ini.readInteger("Photo", "Count", 0), 4);
    // The shut-down write-back undoes nothing of it.
    const QByteArray saved = dir.readFile("KVR6100.ini");
    // Shutting down with write-back enabled must leave the just-saved file byte-for-byte
    // unchanged.
    core.DoneApplicationCore(true);
    EXPECT_EQ(dir.readFile("KVR6100.ini"), saved);
}

// The management programs check the file as the set-up program does, in the
// edition's language; the database in use passes while it is open.
TEST_F(SystemTest, FileDatabaseSaveChecksTheFileInTheEditionsLanguage)
{
    // A file with the .mdb extension whose content is ini text, so the database check must reject
    // it.
    dir.writeFile("notes.mdb", "[DB]\r\nDBType=1\r\n");
    const QByteArray before = dir.readFile("KVR6100.ini");
    // The form is created inside a block so it is destroyed before the program kind is set back.
    // The kind is restored right after, so a failing check cannot leave the English edition set
    // for later tests.
    SetProgramKind(ProgramKind::ManagementEnglish);
    {
        TfmSqalorForm form;
        form.form()->edt1->setText("notes.mdb");
        form.form()->bt1->click();
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    SetProgramKind(ProgramKind::Management);
    ASSERT_EQ(prompt.shown.size(), 1);
    // The English message joins the check-failure line and the reason, ending with the absolute
    // path of the rejected file.
    EXPECT_EQ(prompt.shown[0].text, "The database file check failed, please check the database file!\r\n"
                                    "The chosen file is not a database: " + dir.file("notes.mdb"));
    EXPECT_EQ(prompt.shown[0].caption, QString("Information"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before);
    EXPECT_FALSE(RunValues.RestartRequested);

    prompt.shown.clear();
    TfmSqalorForm form;
    // The live database, given as an absolute path, passes the check while it is open.
    form.form()->edt1->setText(dir.file("Vendril5400.mdb"));
    form.form()->bt1->click();
    EXPECT_EQ(texts(), QStringList{"数据库设置已保存，请重启相关程序后生效！"});
    EXPECT_EQ(IniFile(dir.file("KVR6100.ini")).readString("DB", "DBFile"), dir.file("Vendril5400.mdb"));
    // Writing and reading back a row shows that the live database still works after the form
    // checked it.
    exec("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES ('checked', 1)");
    QSqlQuery q(BLL->SQL.Database());
    ASSERT_TRUE(q.exec("SELECT count(*) FROM t_b_Group WHERE f_GroupName = 'checked'") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(SystemTest, ServerBackupAndRestoreOnlyOnTheLocalServer)
{
    TfmSqalorForm form;
    auto* ui = form.form();
    ui->ckb2->click();
    ui->rb2->setChecked(true);
    ui->edt5->setText("AccessData");
    // "(local)", "." and a remote host are all refused for both backup (bt8) and restore (bt9), so
    // each pass records exactly two identical prompts.
    for (const char* server : {"(local)", ".", "dbhost"}) {
        prompt.shown.clear();
        ui->edt2->setText(server);
        ui->bt8->click();
        ui->bt9->click();
        ASSERT_EQ(prompt.shown.size(), 2) << server;
        for (const auto& s : prompt.shown)
            EXPECT_EQ(s.text, QString("对不起，数据库在本机才允许备份和还原，请用数据库管理工具进行备份！"));
    }
    // Allowed on LocalHost: the restore asks first, then the connection fails with its reason.
    prompt.shown.clear();
    ui->edt2->setText("LocalHost,1");
    ui->bt8->click(); // "LocalHost,1" names another port: refused as not local
    EXPECT_EQ(texts(), QStringList{"对不起，数据库在本机才允许备份和还原，请用数据库管理工具进行备份！"});
    prompt.shown.clear();
    ui->edt2->setText("LocalHost");
    // Only plain "LocalHost" is accepted. The restore asks its question first (answered Yes),
    // takes x.bak as the chosen file, then fails to connect and shows the reason. bt9 is enabled
    // again afterwards.
    prompt.answers = {Answer::Yes};
    prompt.fileNames = {dir.file("x.bak")};
    ui->bt9->click();
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, QString("还原数据库前请务必确认已备份当前数据库，是否继续还原？"));
    EXPECT_TRUE(prompt.shown[1].text.startsWith("连接失败!")) << prompt.shown[1].text.toStdString();
    EXPECT_TRUE(ui->bt9->isEnabled());
}

TEST_F(SystemTest, CreateChecksTheScriptsBeforeConnecting)
{
    TfmSqalorForm form;
    auto* ui = form.form();
    ui->ckb2->click();
    ui->edt2->setText("127.0.0.1,1");
    ui->rb2->setChecked(true);
    ui->edt5->setText("NewDb");
    // Answering No to the creation question stops everything, so the question is the only prompt.
    prompt.answers = {Answer::No};
    ui->bt7->click();
    EXPECT_EQ(prompt.shown.size(), 1); // only the question
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    ui->bt7->click(); // no T1.Dat in this folder
    ASSERT_EQ(prompt.shown.size(), 2);
    // With Yes, the missing T1.Dat is reported in the second prompt before any connection is
    // tried.
    EXPECT_TRUE(prompt.shown[1].text.contains("T1.Dat")) << prompt.shown[1].text.toStdString();
    // Minimal scripts, each statement ended by a "go" line, so the script check passes and the
    // connection attempt is reached.
    dir.writeFile("T1.Dat", "create table a (x int)\r\ngo\r\n");
    dir.writeFile("T2.Dat", "insert into a values (1)\r\ngo\r\n");
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    ui->bt7->click();
    ASSERT_EQ(prompt.shown.size(), 2);
    // The connection to port 1 fails, yet the SQLData folder already exists, so it is created
    // before connecting. bt7 is usable again afterwards.
    EXPECT_TRUE(prompt.shown[1].text.startsWith("连接失败!")) << prompt.shown[1].text.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("SQLData")).isDir());
    EXPECT_TRUE(ui->bt7->isEnabled());
}

// ---- file database backup and restore ---------------------------------------------------------

TEST_F(SystemTest, BackupAndRestoreThroughTheMainWindow)
{
    // The main window is built with a factory returning nullptr, and InstallFeatures adds the
    // actions the test triggers by name.
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    BLL->LoadGroupCache();
    const int groupsBefore = BLL->GroupList.Count;
    ASSERT_GT(groupsBefore, 0); // the default department

    QString title;
    // Registered before the trigger so it answers the backup dialog; clicking bt1 starts the
    // backup.
    OnNextModal([&](QWidget* w) {
        title = w->windowTitle();
        w->findChild<QPushButton*>("bt1")->click();
    });
    main.action("actBackup")->trigger();
    EXPECT_EQ(title, QString("数据库备份"));
    ASSERT_EQ(prompt.shown.size(), 1);
    // The backup goes to the BACKUP folder under the name Vendril5400-*.mdb, and this run makes
    // exactly one.
    const QStringList backups = QDir(dir.file("BACKUP")).entryList({"Vendril5400-*.mdb"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    const QString backup = dir.file("BACKUP/") + backups[0];
    EXPECT_EQ(prompt.shown[0].text, "备份成功！\r\n" + backup + "\r\n");
    EXPECT_TRUE(logTexts().last().endsWith("备份数据库: 备份至 " + backup));
    // The backup must itself pass the embedded-database check.
    EXPECT_TRUE(CheckEmbeddedDatabaseFile(backup));

    // A department added after the backup is gone after the restore, also from the cache.
    exec("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES ('后来', 9)");
    BLL->LoadGroupCache();
    ASSERT_EQ(BLL->GroupList.Count, groupsBefore + 1);
    // The backup form stays a child of the main window after its first use, so the restore reuses
    // the same instance.
    auto* backupForm = main.findChild<TfmBackupForm*>();
    ASSERT_NE(backupForm, nullptr);
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    prompt.fileNames = {backup};
    OnNextModal([&](QWidget* w) {
        title = w->windowTitle();
        w->findChild<QPushButton*>("bt1")->click();
    });
    backupForm->ShowDialog(TfmBackupForm::Mode::Restore);
    EXPECT_EQ(title, QString("数据库还原"));
    EXPECT_EQ(texts().last(), QString("还原成功！\r\n"));
    EXPECT_EQ(BLL->GroupList.Count, groupsBefore);
    EXPECT_TRUE(logTexts().last().endsWith("还原数据库: 从" + backup + "还原！"));

    // The live file itself, a file that is no database and a database with
    // the operator table only are refused, in the program's language.
    {
        // Builds a SQLite file holding only the operator table, taking its CREATE statement from
        // the schema by regex. If nothing matches, value(0) is empty and the exec assertion fails.
        // The block ends before removeDatabase, so the connection handle is gone before its name
        // is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "operators-only");
        db.setDatabaseName(dir.file("BACKUP/operators.mdb"));
        ASSERT_TRUE(db.open());
        const QStringList schema = kvdb::SqliteCreateStatements();
        ASSERT_TRUE(QSqlQuery(db).exec(schema.filter(QRegularExpression("^CREATE TABLE t_s_Operator ")).value(0)));
    }
    QSqlDatabase::removeDatabase("operators-only");
    struct Refused {
        QString file;
        ProgramKind kind;
        const char* says;
    };
    // Each refusal needs its own check: the live file, a non-database and a foreign database, the
    // last also in the English edition.
    const Refused refused[] = {
        {dir.file("Vendril5400.mdb"), ProgramKind::Management, "还原失败：不能用正在使用的数据库文件还原它自己"},
        {dir.file("KVR6100.ini"), ProgramKind::Management, "还原失败：所选文件不是数据库"},
        {dir.file("BACKUP/operators.mdb"), ProgramKind::Management, "还原失败：所选文件不是本系统的数据库"},
        {dir.file("BACKUP/operators.mdb"), ProgramKind::ManagementEnglish,
         "Restore failed: The chosen file is not a database of this system"},
    };
    // Each attempt shows the question and then an error prompt, returns false and leaves the
    // department count untouched.
    for (const Refused& r : refused) {
        SetProgramKind(r.kind);
        prompt.shown.clear();
        prompt.answers = {Answer::Yes};
        prompt.fileNames = {r.file};
        EXPECT_FALSE(backupForm->RunRestore());
        SetProgramKind(ProgramKind::Management);
        ASSERT_EQ(prompt.shown.size(), 2);
        EXPECT_TRUE(prompt.shown[1].text.startsWith(QString::fromUtf8(r.says))) << prompt.shown[1].text.toStdString();
        EXPECT_EQ(prompt.shown[1].icon, PromptService::Icon::Error);
        BLL->LoadGroupCache();
        EXPECT_EQ(BLL->GroupList.Count, groupsBefore);
    }

    // "No" and a cancelled file dialog change nothing.
    prompt.answers = {Answer::No};
    EXPECT_FALSE(backupForm->RunRestore());
    prompt.answers = {Answer::Yes};
    prompt.fileNames.clear();
    EXPECT_FALSE(backupForm->RunRestore());
}

TEST_F(SystemTest, RestoreHoldsThePollingPasses)
{
    TfmBackupForm form;
    QDir().mkpath(dir.file("BACKUP"));
    {
        // 3000 rows padded with 200 characters each make the database large enough that the copy
        // reports progress values between 0 and 100. The transaction keeps the inserts fast.
        TKVSQLTransaction t(BLL->SQL);
        for (int i = 0; i < 3000; ++i)
            exec(QString("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES ('G%1-%2', %1)").arg(i).arg(QString(200, 'x')));
        ASSERT_TRUE(t.commit());
    }
    const QString backup = dir.file("BACKUP/b.mdb");
    ASSERT_TRUE(BackupEmbeddedDatabase(dir.file("Vendril5400.mdb"), backup, {}));
    exec("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES ('later', 1)");

    // A pass that finds the guard held is skipped.
    int ticks = 0, passes = 0, passesWhileCopying = 0;
    bool copying = false;
    // A poll timer with interval 0 whose condition always holds. Each pass increments passes and
    // also passesWhileCopying if the progress bar is mid-copy.
    ConsolePollTimer poll(0, {[] { return true; }, [&] { ++passes; passesWhileCopying += copying ? 1 : 0; }, {}, {}});
    // Ticks are counted apart from passes, which shows the timer keeps firing even when passes are
    // skipped.
    QObject::connect(poll.timer(), &QTimer::timeout, [&] { ++ticks; });
    // copying is true only while the progress value is strictly between 0 and 100.
    QObject::connect(form.form()->pb1, &QProgressBar::valueChanged, [&](int v) { copying = v > 0 && v < 100; });
    poll.start();
    // At least three passes ensure the timer is running before the restore starts.
    ASSERT_TRUE(waitFor([&] { return passes > 2; }, kLongWaitMs));
    const int ticksBefore = ticks;
    prompt.answers = {Answer::Yes};
    prompt.fileNames = {backup};
    ASSERT_TRUE(form.RunRestore()) << texts().join("|").toStdString();
    // The ticks went up but no pass ran during the copy, so the restore held the guard that makes
    // passes skip.
    EXPECT_GT(ticks, ticksBefore); // the timer kept ticking during the copy
    EXPECT_EQ(passesWhileCopying, 0);
    EXPECT_EQ(BLL->SQL.GetFieldInt(SqlText("SELECT COUNT(*) AS N FROM t_b_Group WHERE f_GroupName = 'later'"), "N"), 0);

    // While something else holds the guard, the restore does not start.
    {
        // While another ConsoleBusy holds the guard, the restore refuses with the busy message.
        // The guard is released at the end of the block.
        ConsoleBusy other;
        ASSERT_TRUE(other.held());
        prompt.shown.clear();
        prompt.answers = {Answer::Yes};
        prompt.fileNames = {dir.file("Vendril5400.mdb")};
        EXPECT_FALSE(form.RunRestore());
        EXPECT_EQ(texts().last(), QString("还原失败：控制台正忙，请稍后再还原"));
    }
}

TEST_F(SystemTest, ServerModeBackupEntryRefusesARemoteServer)
{
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    // Server mode with "(local)", which is not accepted as local, so the backup action refuses
    // before creating any backup form.
    RunValues.DBSettings.DBType = 2;
    RunValues.DBSettings.Server = "(local)";
    main.action("actBackup")->trigger();
    EXPECT_EQ(texts(), QStringList{"对不起，数据库在本机才允许备份和还原，请用数据库管理工具进行备份！"});
    EXPECT_EQ(main.findChild<TfmBackupForm*>(), nullptr);
}

// ---- extended functions -------------------------------------------------------------------

TEST_F(SystemTest, ExtendedFunctionsSaveSwitchesAndRestart)
{
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    // Parented to the main window. restartProgram is replaced by a counter, so the test counts
    // restarts instead of performing them.
    auto* exfun = new TfmExfunForm(&main);
    int restarts = 0;
    exfun->restartProgram = [&] { ++restarts; };

    // A wrong password opens nothing.
    bool exfunShown = false;
    // The wrong password with bt1 opens nothing, so no "enter extended functions" log row is
    // written.
    OnNextModal([](QWidget* w) {
        w->findChild<QLineEdit*>("edt1")->setText("1234");
        w->findChild<QPushButton*>("bt1")->click();
    });
    main.action("actExFunctions")->trigger();
    EXPECT_FALSE(logTexts().join("|").contains("进入扩展功能设置"));

    // The right password left with "取消" still opens the dialog; the log row comes first.
    QStringList logWhenShown;
    // The inner OnNextModal is registered inside the outer callback, so it answers the
    // extended-functions dialog that opens after the password dialog closes. The log is captured
    // at that moment to prove its row was written before the dialog appeared.
    OnNextModal([&](QWidget* w) {
        w->findChild<QLineEdit*>("edt1")->setText("4830");
        OnNextModal([&](QWidget* f) {
            exfunShown = f == exfun;
            logWhenShown = logTexts();
            EXPECT_EQ(f->windowTitle(), QString("扩展功能"));
            EXPECT_TRUE(exfun->switchBox(3)->isChecked());
            exfun->switchBox(3)->setChecked(false);
            exfun->switchBox(26)->setChecked(false);
            exfun->switchBox(11)->setChecked(true);
            // Yes answers the restart question that follows the save in bt1.
            prompt.answers = {Answer::Yes};
            exfun->form()->bt1->click();
        });
        w->findChild<QPushButton*>("bt2")->click();
    });
    main.action("actExFunctions")->trigger();
    ASSERT_TRUE(exfunShown);
    EXPECT_TRUE(logWhenShown.last().endsWith("进入扩展功能设置"));
    EXPECT_EQ(texts().last(), QString("操作成功。用户必须退出此软件，重新进入后新的设置才生效！\r\n现在要重启软件吗？"));
    EXPECT_TRUE(RunValues.RestartRequested);
    EXPECT_EQ(restarts, 1);
    IniFile ini(dir.file("KVR6100.ini"));
    EXPECT_FALSE(ini.readBool("Setting", "3", true));
    EXPECT_FALSE(ini.readBool("Setting", "26", true));
    EXPECT_TRUE(ini.readBool("Setting", "11", false));
    // Switch 1 is not touched here and still reads true afterwards.
    EXPECT_TRUE(ini.readBool("Setting", "1", false));

    // With a restart already due, "取消" restarts as well.
    OnNextModal([&](QWidget*) { exfun->form()->bt2->click(); });
    exfun->ShowDialog();
    EXPECT_EQ(restarts, 2);
}

// ---- operator password ----------------------------------------------------------------------

TEST_F(SystemTest, OperatorPasswordChange)
{
    struct Case {
        const char* name;
        const char* old;
        const char* pass;
        const char* confirm;
        const char* says;
        bool stored;
    };
    const Case cases[] = {
        {"", "admin", "n3w", "n3w", "请输入姓名", false},
        {"boss", "wrong", "n3w", "n3w", "原密码有误", false},
        {"boss", "", "n3w", "n3w", "原密码有误", false},
        {"boss", "admin", "   ", "   ", "新密码有误", false},
        {"boss", "admin", "", "", "新密码有误", false},
        {"boss", "admin", "n3w", "n3W", "新密码有误", false},
        {" boss ", "admin", "n3w ", "n3w ", "用户名密码修改成功！", true},
    };
    // One form serves all cases. Because every case but the last fails, edt1 still shows "admin"
    // each time it opens.
    TfmModifyPasswordForm form;
    for (const Case& c : cases) {
        prompt.shown.clear();
        bool result = true;
        OnNextModal([&](QWidget*) {
            auto* ui = form.form();
            EXPECT_EQ(ui->edt1->text(), QString("admin"));
            ui->edt1->setText(c.name);
            ui->edtOld->setText(c.old);
            ui->edt2->setText(c.pass);
            ui->edt3->setText(c.confirm);
            ui->bt1->click();
        });
        result = form.ShowDialog();
        EXPECT_EQ(result, c.stored) << c.says;
        ASSERT_EQ(prompt.shown.size(), 1) << c.says;
        EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.says));
        // A refused change must leave the admin/admin login working.
        if (!c.stored) {
            EXPECT_TRUE(BLL->CheckOperatorLogin("admin", "admin")) << c.says;
        }
    }
    EXPECT_TRUE(BLL->CheckOperatorLogin("boss", "n3w"));
    // After the trimmed-name save, login works with "boss"/"n3w" and with "BOSS"/"n3w ", and
    // admin/admin no longer works.
    EXPECT_TRUE(BLL->CheckOperatorLogin("BOSS", "n3w "));
    EXPECT_FALSE(BLL->CheckOperatorLogin("admin", "admin"));
    EXPECT_TRUE(logTexts().last().endsWith("修改密码"));
    t_s_OperatorRecord op;
    ASSERT_TRUE(BLL->SQL.GetOperatorByID(1, op));
    // Operator 1's stored password is a hash, not the plain text.
    EXPECT_TRUE(IsHashedSecret(op.Password));
}

// The keyboard alone: Enter in each field moves to the next one, pressing no
// button, and from the last one to "确定", which Enter then presses.
TEST_F(SystemTest, OperatorPasswordChangeByKeyboard)
{
    RouteEnterInDialogs(qApp); // as the programs do at start
    TfmModifyPasswordForm form;
    QStringList focusAfterEnter;
    OnNextModal([&](QWidget* w) {
        auto* ui = form.form();
        // Queues Enter to the dialog window, delivers it and records which widget holds focus. An
        // ASSERT inside the lambda only leaves the lambda.
        auto enter = [&] {
            QueueEnter(w->windowHandle());
            ASSERT_TRUE(DeliverQueuedKeys());
            if (QWidget* f = QApplication::focusWidget())
                focusAfterEnter << f->objectName();
        };
        ASSERT_TRUE(FocusForKeys(ui->edt1));
        // The four values go into the name, old, new and confirm fields in turn. After each Enter
        // no prompt may appear, proving Enter moved focus rather than pressing a button.
        for (const char* typed : {"boss", "admin", "n3w", "n3w"}) {
            ASSERT_TRUE(TypeOverQueued(QApplication::focusWidget(), QLatin1String(typed)));
            enter();
            EXPECT_TRUE(prompt.shown.isEmpty()) << typed << ": " << prompt.texts().join('|').toStdString();
        }
        // The fifth Enter lands on bt1 and presses it, which saves and closes the dialog.
        enter();
    });
    EXPECT_TRUE(form.ShowDialog());
    EXPECT_EQ(focusAfterEnter.mid(0, 4), QStringList({"edtOld", "edt2", "edt3", "bt1"}));
    EXPECT_EQ(prompt.texts(), QStringList({"用户名密码修改成功！"}));
    EXPECT_TRUE(BLL->CheckOperatorLogin("boss", "n3w"));
}

// ---- operation log ---------------------------------------------------------------------------

TEST_F(SystemTest, LogViewerShowsTheNewest10000)
{
    {
        // 10050 rows, 50 more than the viewer shows, inserted in one transaction with one prepared
        // statement.
        TKVSQLTransaction t(BLL->SQL);
        QSqlQuery q(BLL->SQL.Database());
        ASSERT_TRUE(q.prepare("INSERT INTO t_s_qvlog (f_EventType, f_EventDesc, f_UserID, f_UserName, f_LogDateTime) "
                              "VALUES ('Information', ?, 1, 'abc', '2026-12-14 10:15:00')"));
        for (int i = 1; i <= 10050; ++i) {
            q.addBindValue(QString("row %1").arg(i));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(t.commit());
    }
    const int newest = BLL->SQL.GetFieldInt(SqlText("SELECT MAX(f_RecID) AS M FROM t_s_qvlog"), "M");
    TfmOpLogsForm form;
    int rowsAtStart = -1;
    int rows = 0;
    QString first, last, date, heading;
    int dateWidth = 0, columnWidth = 0;
    bool wraps = true;
    OnNextModal([&](QWidget*) {
        QAbstractItemModel* m = form.form()->gd1->model();
        // The model holds one row when the dialog appears and fills later, so the callback waits
        // for more rows before reading.
        rowsAtStart = m->rowCount();
        heading = m->headerData(1, Qt::Horizontal).toString();
        waitFor([&] { return m->rowCount() > 1; }, kLongWaitMs);
        rows = m->rowCount();
        first = m->index(0, 0).data().toString();
        last = m->index(rows - 1, 0).data().toString();
        date = m->index(0, 1).data().toString();
        // Newest first: the top row's description column holds the last inserted row.
        EXPECT_EQ(m->index(0, 3).data().toString(), QString("row 10050"));
        // The date and time is shown whole, not cut to "2026-12-14 ...".
        QTableView* grid = form.form()->gd1;
        dateWidth = grid->fontMetrics().horizontalAdvance(date);
        columnWidth = grid->columnWidth(1);
        wraps = grid->wordWrap();
    });
    form.ShowDialog();
    EXPECT_EQ(rowsAtStart, 1);
    EXPECT_EQ(heading, QString("日期时间"));
    EXPECT_EQ(rows, 10000);
    // Column 0 holds record IDs descending from the newest. For example, 10000 rows span newest
    // down to newest − 9999.
    EXPECT_EQ(first, QString::number(newest));
    EXPECT_EQ(last, QString::number(newest - 9999));
    EXPECT_TRUE(date.startsWith("2026-12-14 10:15:00")) << date.toStdString();
    // The date column is wider than the full date text, and word wrap is off.
    EXPECT_GT(columnWidth, dateWidth);
    EXPECT_FALSE(wraps); // a long description is cut at the end, not after its first words
}

// ---- about ----------------------------------------------------------------------------------

TEST_F(SystemTest, AboutWorksOnEveryUse)
{
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    // The about box is created once up front; each later trigger must show this same instance.
    TfmAbout* made = CreateAboutBox(&main);
    EXPECT_EQ(made->windowTitle(), QString("关于..."));
    for (int i = 0; i < 2; ++i) {
        QWidget* shown = nullptr;
        OnNextModal([&](QWidget* w) {
            shown = w;
            w->findChild<QPushButton*>("btOK")->click();
        });
        main.action("actAbout")->trigger();
        EXPECT_EQ(shown, made) << i;
    }
    // Two triggers left exactly one TfmAbout child, so no second box was created.
    EXPECT_EQ(main.findChildren<TfmAbout*>().size(), 1);
}

// ---- LED settings ----------------------------------------------------------------------------

class LedDialogTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        // One enabled controller with 105 readers (more than the 100-entrance limit tested below)
        // and an extra department, whose cache is reloaded so the dialog can list it.
        exec("INSERT INTO t_b_Controller (f_ControllerNO, f_ControllerSN, f_Enabled) VALUES (1, 223344, 1)");
        TKVSQLTransaction t(BLL->SQL);
        for (int i = 1; i <= 105; ++i)
            exec(QString("INSERT INTO t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) VALUES (1, %1, '读卡器%1')").arg(i));
        ASSERT_TRUE(t.commit());
        exec("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES ('甲', 2)");
        BLL->LoadGroupCache();
    }
    // Sets the check state through the model's setData, the same path a user's click takes, so
    // model rules such as entrance/exit exclusivity apply.
    void check(LedReaderModel* m, int row, int column, bool on)
    {
        m->setData(m->index(row, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    bool checked(LedReaderModel* m, int row, int column)
    {
        return m->index(row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
};

TEST_F(LedDialogTest, RoundTripOfLedIni)
{
    // in_doors lists readers 1 and 4 and out_doors reader 2. The total section defines two lines
    // with programs 4 and 5.
    dir.writeFile("Led.ini", GbkLines("[config]\nLedIps=127.0.0.2\nEnabled=0\nLedAction=2\nLedSpeed=5\nArea=3\n"
                                      "In_DoorIds=2\nOut_DoorIds=1\n[in_doors]\n1=1\n2=4\n[out_doors]\n1=2\n"
                                      "[total]\nLedIps=127.0.0.3\nLedDelayTime1=7\nCount=2\n1_area=4\n1_setting=%@Total%\n"
                                      "2_area=5\n2_setting=人数 %@Total%\n"));
    // LoadLedConfig runs before form.Load, because the form fills itself from the loaded
    // configuration.
    LoadLedConfig();
    TfmLedSettingForm form;
    form.Load();
    auto* ui = form.form();
    LedReaderModel* readers = form.readerModel();
    ASSERT_EQ(readers->rowCount(), 105);
    EXPECT_EQ(readers->index(0, 1).data().toInt(), 223344);
    EXPECT_EQ(readers->index(0, 2).data().toString(), QString("读卡器1"));
    // Row 0 and row 3 are checked in column 3 (entrance) and row 1 in column 4 (exit), matching
    // the lists in the file.
    EXPECT_TRUE(checked(readers, 0, 3));
    EXPECT_TRUE(checked(readers, 1, 4));
    EXPECT_TRUE(checked(readers, 3, 3));
    EXPECT_EQ(ui->cbbAction->currentIndex(), 2);
    EXPECT_EQ(ui->cbbSpeed->currentText(), QString("速度5"));
    EXPECT_EQ(ui->cbbTotal->currentIndex(), 2);
    EXPECT_EQ(ui->edtIps_Total->text(), QString("127.0.0.3"));
    // Column 3 of the totals grid shows the current count, which is zero here.
    EXPECT_EQ(form.totalModel()->item(0, 3)->text(), QString("  0人"));
    EXPECT_EQ(ui->cbbGroup->itemText(0), QString("%%@Total%%=总数 xxx人"));

    // "出门" on an entrance clears "进门".
    check(readers, 0, 4, true);
    EXPECT_FALSE(checked(readers, 0, 3));
    EXPECT_TRUE(checked(readers, 0, 4));
    ui->edtDelayTime1_Total->setText("5");
    ui->edtDelayTime->setText("20");
    ui->edtArea->setText("x"); // not a number: 0
    ui->ckbEnabled->setChecked(true);
    ui->ckb2->setChecked(false);
    ui->edtInOK->setText("欢迎 %E%");
    ui->bt1->click();
    EXPECT_TRUE(form.result());
    EXPECT_EQ(texts().last(), QString("Led参数设置成功，需开启“实时监控”才能显示刷卡数据!"));
    // With Enabled set, saving starts the LED send thread. It is stopped here before the file is
    // read.
    EXPECT_TRUE(LedSendThread() && LedSendThread()->isRunning());
    StopLedSendThread();

    IniFile ini(dir.file("Led.ini"));
    EXPECT_EQ(ini.readInteger("config", "LedDelayTime1", 0), 20);
    EXPECT_EQ(ini.readInteger("total", "LedDelayTime1", 0), 5);
    EXPECT_EQ(ini.readString("config", "Enabled"), QString("1"));
    EXPECT_EQ(ini.readString("config", "DailyClear"), QString("0"));
    EXPECT_EQ(ini.readInteger("config", "Area", -1), 0);
    EXPECT_EQ(ini.readInteger("config", "In_DoorIds", 0), 1);
    EXPECT_EQ(ini.readInteger("in_doors", "1", 0), 4);
    EXPECT_EQ(ini.readInteger("config", "Out_DoorIds", 0), 2);
    EXPECT_EQ(ini.readInteger("out_doors", "1", 0), 1);
    EXPECT_EQ(ini.readInteger("out_doors", "2", 0), 2);
    EXPECT_EQ(ini.readInteger("total", "Count", 0), 2);
    EXPECT_EQ(ini.readInteger("total", "2_area", 0), 5);
    EXPECT_EQ(ini.readString("total", "2_setting"), QString("人数 %@Total%"));
    EXPECT_EQ(ini.readString("total", "LedIps"), QString("127.0.0.3"));
    EXPECT_EQ(LedConfig.In_ok, QString("欢迎 %E%"));

    // Reading the file again gives what the dialog shows.
    LoadLedConfig();
    form.Load();
    EXPECT_TRUE(checked(readers, 0, 4));
    EXPECT_EQ(ui->edtDelayTime1_Total->text(), QString("5"));
    EXPECT_TRUE(ui->ckbEnabled->isChecked());
}

TEST_F(LedDialogTest, EdgeCasesOfTheStatisticsPage)
{
    TfmLedSettingForm form;
    form.Load();
    auto* ui = form.form();
    // Choosing three lines and calling cbbTotalSelect resizes the totals grid to three rows
    // numbered from 1.
    ui->cbbTotal->setCurrentIndex(3);
    form.cbbTotalSelect();
    EXPECT_EQ(form.totalModel()->rowCount(), 3);
    EXPECT_EQ(form.totalModel()->item(2, 0)->text(), QString("3"));

    struct Case {
        const char* line;
        const char* program;
        const char* says; // empty: stored
    };
    const Case cases[] = {
        {"4", "1", "行数值，错误"},   {"0", "1", "行数值，错误"},  {"x", "1", "行数值，错误"},
        {"1", "16", "节目序号错误(0-15)"}, {"1", "-1", "节目序号错误(0-15)"}, {"3", "15", ""}, {"1", "", ""},
    };
    for (const Case& c : cases) {
        prompt.shown.clear();
        ui->edtId->setText(c.line);
        ui->edtArea_Total->setText(c.program);
        ui->edtSetting_Total->setText("%@Total%");
        ui->btn3->click();
        if (*c.says) {
            ASSERT_EQ(prompt.shown.size(), 1) << c.line << "/" << c.program;
            EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.says));
        } else {
            EXPECT_TRUE(prompt.shown.isEmpty()) << c.line << "/" << c.program;
        }
    }
    EXPECT_EQ(form.totalModel()->item(2, 1)->text(), QString("15"));
    EXPECT_EQ(form.totalModel()->item(0, 1)->text(), QString("1")); // a program that is no number is 1
    EXPECT_EQ(form.totalModel()->item(0, 3)->text(), QString("  0人"));

    // Departments: nothing chosen, then the same one twice.
    prompt.shown.clear();
    ui->edtSetting_Total->clear();
    // The first click, with nothing chosen, prompts to choose a department. The last department is
    // then added once, and adding it again gives the "already added" prompt. Index 0 appends the
    // total token after a space, giving "%@id% %@Total%".
    ui->btn2->click();
    ui->cbbGroup->setCurrentIndex(ui->cbbGroup->count() - 1);
    const int id = BLL->GroupList.Items.back().GroupID;
    ui->btn2->click();
    ui->btn2->click();
    ui->cbbGroup->setCurrentIndex(0);
    ui->btn2->click();
    EXPECT_EQ(texts(), (QStringList{"请选择需要添加显示的部门", "此参数已经添加显示"}));
    EXPECT_EQ(ui->edtSetting_Total->text(), QString("%@%1% %@Total%").arg(id));

    // A double click copies the row into the edits.
    ui->gd2->selectRow(2);
    form.gd2DblClick();
    EXPECT_EQ(ui->edtId->text(), QString("3"));
    EXPECT_EQ(ui->edtArea_Total->text(), QString("15"));
}

TEST_F(LedDialogTest, BadValuesAreRefusedAndNothingIsWritten)
{
    const QByteArray before = dir.readFile("Led.ini");
    TfmLedSettingForm form;
    form.Load();
    auto* ui = form.form();
    struct Case {
        QLineEdit* edit;
        const char* value;
        const char* says;
    };
    const Case cases[] = {
        {ui->edtIP, "127.0.0.2;bad host!", "bad host!"},
        {ui->edtIps_Total, "300.1.1.1", "300.1.1.1"},
        {ui->edtArea, "256", "显示位置错误"},
        {ui->edtArea, "-1", "显示位置错误"},
    };
    // The form is reloaded before each case so only one value is bad. Each refusal shows one
    // prompt naming the bad host or address, or the position error, does not accept the form,
    // re-enables bt1 and leaves Led.ini byte-for-byte unchanged.
    for (const Case& c : cases) {
        form.Load();
        prompt.shown.clear();
        c.edit->setText(c.value);
        ui->bt1->click();
        ASSERT_EQ(prompt.shown.size(), 1) << c.value;
        EXPECT_TRUE(prompt.shown[0].text.contains(QString::fromUtf8(c.says))) << prompt.shown[0].text.toStdString();
        EXPECT_FALSE(form.result());
        EXPECT_TRUE(ui->bt1->isEnabled());
        EXPECT_EQ(dir.readFile("Led.ini"), before);
    }
    // The in-memory configuration still holds the addresses loaded at start.
    EXPECT_EQ(LedConfig.LedIps, QString("127.0.0.2"));
}

TEST_F(LedDialogTest, AtMost100EntrancesInGridOrder)
{
    TfmLedSettingForm form;
    form.Load();
    LedReaderModel* readers = form.readerModel();
    // All 105 rows are marked as entrances, but only the first 100 in grid order are kept; row 100
    // is dropped.
    for (int r = 0; r < readers->rowCount(); ++r)
        check(readers, r, 3, true);
    form.form()->bt1->click();
    ASSERT_TRUE(form.result());
    EXPECT_EQ(LedConfig.In_DoorIds.Count, 100);
    EXPECT_EQ(LedConfig.In_DoorIds.Items[0], readers->rows()[0].readerId);
    EXPECT_EQ(LedConfig.In_DoorIds.Items[99], readers->rows()[99].readerId);
    EXPECT_FALSE(LedConfig.In_DoorIds.contains(readers->rows()[100].readerId));
    EXPECT_EQ(IniFile(dir.file("Led.ini")).readInteger("config", "In_DoorIds", 0), 100);
}

TEST_F(LedDialogTest, CounterResetAsksFirst)
{
    TfmLedSettingForm form;
    form.Load();
    IniFile counts(dir.file("LedInOut.ini"));
    // Seven people counted for the last department appear in the total text.
    counts.writeInteger("Today", QString("G_%1").arg(BLL->GroupList.Items.back().GroupID), 7);
    ASSERT_TRUE(counts.commit());
    ASSERT_EQ(BLL->FormatInOutCountText("%@Total%"), QString("  7人"));
    // Answering No leaves the count at seven. Yes clears it to zero with a confirmation, and bt3
    // is enabled again afterwards.
    prompt.answers = {Answer::No};
    form.form()->bt3->click();
    EXPECT_EQ(texts(), QStringList{"确定需要重置（清零）各部门的统计数据吗？"});
    EXPECT_EQ(BLL->FormatInOutCountText("%@Total%"), QString("  7人"));
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    form.form()->bt3->click();
    EXPECT_EQ(texts().last(), QString("统计数据已清零"));
    EXPECT_EQ(BLL->FormatInOutCountText("%@Total%"), QString("  0人"));
    EXPECT_TRUE(form.form()->bt3->isEnabled());
}

} // namespace
