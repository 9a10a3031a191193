/*
 * Drives the database set-up program through its own event loop inside a temporary program folder,
 * then checks what it leaves on disk. Each test queues step functions on a SqalorRun. run() polls
 * those steps every 10 ms while RunDatabaseSetupProgram blocks, answers every message box and
 * records its text, and uses a 20 s watchdog that rejects open dialogs so a stalled test ends
 * instead of hanging. Most tests then compare the settings file line by line or byte by byte, or
 * the recorded messages, or the operation log. The last test starts two processes of the built
 * program instead of calling it in-process.
 */
#include "SqalorProgram.h"
#include "system/BackupForm.h"
#include "system/SqalorForm.h"

#include "ui_BackupForm.h"
#include "ui_SqalorForm.h"

#include "app/CommonStr.h"
#include "common/Gbk.h"
#include "common/IniFile.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "db/Schema.h"
#include "settings/RunValues.h"
#include "support/OperationLog.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Default settings text that each SqalorRun writes unless a test passes its own. Its DBFile names
// the database the constructor creates. Server and DataBase are the values the first test expects
// the form to load. Tests that check ckb1 and save expect DBType to change from 2 to 1 and every
// other line to stay.
const char* const kSettings = "[DB]\n"
                              "DBType=2\n"
                              "DBFile=.\\Vendril5400.mdb\n"
                              "Server=127.0.0.1\n"
                              "IsWindowsLogin=0\n"
                              "DataBase=access\n"
                              "UserName=sa\n"
                              "Title1=Site\n"
                              "[Config]\n"
                              "English=0\n"
                              "ShowWelcome=1\n"
                              "[Setting]\n"
                              "1=0\n2=1\n3=1\n10=1\n25=1\n26=1\n"
                              "[Photo]\n"
                              "Count=4\n"
                              "[Controller]\n"
                              "SearchTargets=127.0.0.2:60000\n";

// A program folder with a new database and settings, and a run of the
// set-up program driven by steps: each step runs on the event loop until it
// says it is done; message boxes are answered and recorded on the way.
struct SqalorRun {
    // Holds the settings file and the databases one run uses, apart from other tests.
    TempProgramDir dir;
    // Text of each message box, in the order the boxes appeared.
    QStringList messages;
    // Filled only by the watchdog; run() expects it to be empty.
    QStringList failures;
    // Called in order. A step that returns false is tried again on the next tick, and true moves
    // on to the next step.
    std::vector<std::function<bool()>> steps;

    explicit SqalorRun(const char* settings = kSettings)
    {
        // Resets the global run values here and in the destructor, so values read by one test
        // never reach the next.
        RunValues = TRunValues();
        dir.writeFile("KVR6100.ini", GbkLines(settings));
        QString error;
        // Created with the hashed admin secret, so the form's checks find a database of this
        // system at the default DBFile.
        EXPECT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error))
            << error.toStdString();
    }
    ~SqalorRun()
    {
        RunValues = TRunValues();
        // Puts the program kind back to management whatever the run set, so later tests in the
        // same binary start alike.
        SetProgramKind(ProgramKind::Management);
    }

    // Runs the set-up program to its end and returns its exit code. Fails the test if any step
    // never finished or the watchdog fired.
    int run()
    {
        // Index of the step still waiting. Both lambdas capture it by reference.
        size_t next = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // An open message box is answered before any step runs, and that tick ends there, so a
            // step never acts while a box is up. Boxes that offer Yes get Yes, so confirmations go
            // ahead; all others get Ok.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->done(box->standardButtons().testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
                return;
            }
            if (next < steps.size() && steps[next]())
                ++next;
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // After 20 s, records which step stalled and rejects every top-level dialog, so the
        // blocking call below returns and the test fails instead of hanging.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            failures << QString("stuck at step %1").arg(next);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
        });
        // Both timers start before the blocking call, so they fire on the event loop the program
        // runs inside RunDatabaseSetupProgram.
        poll.start();
        watchdog.start(20000);
        const int code = RunDatabaseSetupProgram();
        // A program that ends before the last step leaves next short of the step count.
        EXPECT_EQ(next, steps.size());
        EXPECT_TRUE(failures.isEmpty()) << failures.join(" | ").toStdString();
        return code;
    }

    // A new database of this system at the name under the program folder.
    void addDatabase(const QString& name) const
    {
        // Parent folders are made first, so nested names such as data/Site.mdb can be created.
        QDir(dir.path()).mkpath(QFileInfo(dir.file(name)).path());
        QString error;
        EXPECT_TRUE(CreateEmbeddedDatabase(dir.file(name), HashSecret("admin"), &error)) << error.toStdString();
    }

    // The main form once it is shown.
    static TfmSqalorForm* form()
    {
        // Returns null unless the main form is the active modal widget. Steps therefore wait while
        // the form loads, or while a dialog such as the backup form is on top.
        TfmSqalorForm* f = SqalorMainForm();
        return f && f->isVisible() && QApplication::activeModalWidget() == f ? f : nullptr;
    }
};

// Latin-1 maps each byte to one character, so lines compare byte for byte even when they hold GBK
// or UTF-8 text.
QStringList Lines(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).split("\r\n");
}

} // namespace

// Saving a file database rewrites only DBType and DBFile. Values another program wrote while the
// form was open survive the save.
TEST(Sqalor, SavingFileDatabaseWritesSectionDBOnly)
{
    SqalorRun s;
    bool loaded = false;
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f)
            return false;
        auto* ui = f->form();
        // Shows whether the form loaded ckb2, Server and DataBase from kSettings before anything
        // was edited.
        loaded = ui->ckb2->isChecked() && ui->edt2->text() == "127.0.0.1" && ui->edt5->text() == "access";
        // Meanwhile the management program saves switches and photo settings.
        IniFile ini(s.dir.file("KVR6100.ini"));
        ini.writeString("Setting", "26", "0");
        ini.writeString("Setting", "4", "1");
        ini.writeString("Photo", "Count", "2");
        EXPECT_TRUE(ini.commit());
        ui->ckb1->click();
        ui->edt1->setText("data\\Site.mdb");
        // Clicked from a zero-delay timer, so this step returns before the save opens its blocking
        // message box.
        QTimer::singleShot(0, ui->bt1, &QPushButton::click);
        return true;
    });
    // The typed database must exist before the save, or the save is refused as in the next test.
    s.addDatabase("data/Site.mdb");
    // Snapshot taken before the other program's edits, which the expected lines account for below.
    const QByteArray before = s.dir.readFile("KVR6100.ini");
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(s.messages, QStringList({"数据库设置已保存，请重启相关程序后生效！"}));

    IniFile after(s.dir.file("KVR6100.ini"));
    EXPECT_EQ(after.readString("DB", "DBType"), "1");
    EXPECT_EQ(after.readString("DB", "DBFile"), "data\\Site.mdb");
    // What the other program saved meanwhile survives.
    EXPECT_EQ(after.readString("Setting", "26"), "0");
    EXPECT_EQ(after.readString("Setting", "4"), "1");
    EXPECT_EQ(after.readString("Photo", "Count"), "2");
    // Every other line is as it was.
    QStringList expected = Lines(before);
    expected.replace(expected.indexOf("DBType=2"), "DBType=1");
    expected.replace(expected.indexOf("DBFile=.\\Vendril5400.mdb"), "DBFile=data\\Site.mdb");
    QStringList got = Lines(s.dir.readFile("KVR6100.ini"));
    for (const char* changed : {"26=0", "4=1", "Count=2"})
        got.removeAll(changed);
    // Only the keys whose values changed are written: no empty password is added.
    EXPECT_EQ(got.indexOf("Password="), -1);
    expected.removeAll("26=1");
    expected.removeAll("Count=4");
    EXPECT_EQ(got, expected);
}

// A database file that is missing or no database of this system is refused
// with the reason, and the settings file, the form and the file stay as they
// were; a database of this system is then saved as typed.
TEST(Sqalor, SavingRefusesAFileThatIsNoDatabaseOfThisSystem)
{
    SqalorRun s;
    const QString p = s.dir.path();
    // A folder, typed as a database path, must be refused as a folder.
    QDir(p).mkpath("BACKUP");
    // An empty file and a text file, both with a database extension; neither is a database.
    s.dir.writeFile("empty.mdb", "");
    s.dir.writeFile("notes.mdb", "[DB]\r\nDBType=1\r\n");
    // SQLite files of another program and with one table of this system only.
    for (const auto& [name, statement] :
         {std::pair<QString, QString>{"other.db", "CREATE TABLE t_other (x INTEGER)"},
          {"operators.mdb", kvdb::SqliteCreateStatements().filter(QRegularExpression("^CREATE TABLE t_s_Operator ")).value(0)}}) {
        {
            // A named connection keeps this handle apart from the default one. The inner block
            // destroys db before removeDatabase, so the connection is no longer in use when it is
            // dropped.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(s.dir.file(name));
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase("foreign");
    }
    s.addDatabase("data/Site.mdb");

    // The first table of the schema other than the one named.
    const auto firstTableBut = [](const QString& name) {
        // Returns the first table in AllTables order whose name differs from the given one. For
        // other.db the refusal names the very first table; for operators.mdb it names the first
        // table other than t_s_Operator.
        for (const kvdb::TableBinding* t : kvdb::AllTables())
            if (t->def.name != name)
                return t->def.name;
        return QString();
    };
    // Prefix that every refusal message begins with.
    const QString failed = "数据库文件检查失败，请重新确认数据库文件！\r\n";
    // A typed path and the exact message it must produce.
    struct Refused {
        QString typed;
        QString says;
    };
    // Relative paths resolve against p with backslashes turned to slashes. For example,
    // .\data\missing.mdb is reported as p plus data/missing.mdb. p is joined directly, so it ends
    // with a separator.
    const QList<Refused> refused = {
        {"", failed + "未指定数据库文件！"},
        {"missing.mdb", failed + "数据库文件不存在：" + p + "missing.mdb"},
        {".\\data\\missing.mdb", failed + "数据库文件不存在：" + p + "data/missing.mdb"},
        {"BACKUP", failed + "数据库文件是文件夹：" + p + "BACKUP"},
        {p + "data", failed + "数据库文件是文件夹：" + p + "data"},
        {"empty.mdb", failed + "所选文件不是数据库：" + p + "empty.mdb"},
        {"notes.mdb", failed + "所选文件不是数据库：" + p + "notes.mdb"},
        {"other.db", failed + "所选文件不是本系统的数据库：" + p + "other.db（缺少" + firstTableBut("") + "）"},
        {"operators.mdb", failed + "所选文件不是本系统的数据库：" + p + "operators.mdb（缺少" + firstTableBut("t_s_Operator") + "）"},
    };
    // Byte snapshots of the files that are not databases, showing that the checks never write
    // them.
    QMap<QString, QByteArray> files;
    for (const char* name : {"empty.mdb", "notes.mdb", "other.db", "operators.mdb"})
        files[name] = s.dir.readFile(name);
    const QByteArray before = s.dir.readFile("KVR6100.ini");

    // One entry per refusal. Each holds three flags, and each flag prints as 1 when true.
    QStringList kept; // after each refusal: what stayed as it was
    // There is one step more than there are refusals. Step i records what stayed after refusal
    // i-1, then types refusal i or, last, the real database, whose save ends the run.
    for (int i = 0; i <= refused.size(); ++i) {
        s.steps.push_back([&, i] {
            TfmSqalorForm* f = SqalorRun::form();
            // Step i waits until at least i boxes were recorded, so it never looks at the form
            // before the previous attempt's box was answered.
            if (!f || s.messages.size() < i)
                return false;
            auto* ui = f->form();
            // ckb1 is clicked only in the first step; a second click would uncheck it again.
            if (i > 0)
                kept << QString("%1: file %2, form %3, typed %4")
                            .arg(refused[i - 1].typed)
                            .arg(s.dir.readFile("KVR6100.ini") == before)
                            .arg(f->result() != QDialog::Accepted && ui->ckb1->isChecked())
                            .arg(ui->edt1->text() == refused[i - 1].typed);
            else
                ui->ckb1->click();
            // After the last refusal, the real database is typed with backslashes; the test
            // expects it stored exactly so.
            ui->edt1->setText(i < refused.size() ? refused[i].typed : QString(".\\data\\Site.mdb"));
            QTimer::singleShot(0, ui->bt1, &QPushButton::click);
            return true;
        });
    }
    EXPECT_EQ(s.run(), 0);

    // One box per refusal plus the final save message.
    ASSERT_EQ(s.messages.size(), refused.size() + 1);
    for (int i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(s.messages[i], refused[i].says);
        EXPECT_EQ(kept.value(i), QString("%1: file 1, form 1, typed 1").arg(refused[i].typed));
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_EQ(s.dir.readFile(it.key()), it.value()) << it.key().toStdString();
    // The checks must not create the missing files they report.
    EXPECT_FALSE(QFileInfo::exists(s.dir.file("missing.mdb")));
    EXPECT_FALSE(QFileInfo::exists(s.dir.file("data/missing.mdb")));

    EXPECT_EQ(s.messages.last(), "数据库设置已保存，请重启相关程序后生效！");
    IniFile after(s.dir.file("KVR6100.ini"));
    EXPECT_EQ(after.readString("DB", "DBType"), "1");
    // Stored as typed, backslashes and leading dot included, not the resolved path.
    EXPECT_EQ(after.readString("DB", "DBFile"), ".\\data\\Site.mdb");
}

// The save edits only the bytes of the two DB lines. A settings file saved in UTF-8 is not
// re-encoded, while the new DBFile value is written in GBK.
TEST(Sqalor, SavingKeepsTheBytesOfLinesItDoesNotEdit)
{
    SqalorRun s;
    // A settings file written in UTF-8 by some editor, titles of the big screen included.
    const QByteArray text = QString("[DB]\r\nDBType=2\r\nDBFile=.\\Vendril5400.mdb\r\nServer=127.0.0.1\r\n"
                                    "Title1=欢迎光临\r\nTitle2=门禁管理系统\r\nPassword=\r\n[Setting]\r\n1=0\r\n")
                                .toUtf8();
    s.dir.writeFile("KVR6100.ini", text);
    s.addDatabase("门禁/Site.mdb");
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f)
            return false;
        f->form()->ckb1->click();
        f->form()->edt1->setText("门禁\\Site.mdb");
        QTimer::singleShot(0, f->form()->bt1, &QPushButton::click);
        return true;
    });
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.messages, QStringList({"数据库设置已保存，请重启相关程序后生效！"}));
    // Expected bytes are the original UTF-8 text with only two values swapped. The new path is
    // GBK-encoded, so one file ends up mixing both encodings; the empty Password line stays.
    QByteArray expected = text;
    expected.replace("DBType=2", "DBType=1");
    expected.replace("DBFile=.\\Vendril5400.mdb", "DBFile=" + ToGbk(QString("门禁\\Site.mdb")));
    EXPECT_EQ(s.dir.readFile("KVR6100.ini"), expected);
    EXPECT_TRUE(s.dir.readFile("KVR6100.ini").contains(QString("Title1=欢迎光临\r\nTitle2=门禁管理系统\r\n").toUtf8()));
}

// The stored ".\Vendril5400.mdb" reads "./Vendril5400.mdb" on Linux; saved
// untouched, the file keeps the stored text. The form keeps its size.
TEST(Sqalor, DatabaseFileIsShownInLinuxFormAndKeptAsStored)
{
    SqalorRun s;
    QString shown;
    bool fixedSize = false;
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f)
            return false;
        shown = f->form()->edt1->text();
        // Equal minimum and maximum sizes mean the form cannot be resized.
        fixedSize = f->minimumSize() == f->maximumSize();
        // Only ckb1 is clicked and edt1 keeps the shown ./ path, yet the save must still write the
        // stored backslash text.
        f->form()->ckb1->click();
        QTimer::singleShot(0, f->form()->bt1, &QPushButton::click);
        return true;
    });
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(shown, "./Vendril5400.mdb");
    EXPECT_TRUE(fixedSize);
    EXPECT_EQ(s.messages, QStringList({"数据库设置已保存，请重启相关程序后生效！"}));
    IniFile after(s.dir.file("KVR6100.ini"));
    EXPECT_EQ(after.readString("DB", "DBType"), "1");
    EXPECT_EQ(after.readString("DB", "DBFile"), ".\\Vendril5400.mdb");
}

// Closing with bt2 after unsaved edits writes nothing: no box appears, the settings bytes stay the
// same, and no Led.ini appears.
TEST(Sqalor, ExitLeavesTheFileAsItWas)
{
    SqalorRun s;
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f)
            return false;
        f->form()->ckb1->click(); // an edit that is not saved
        f->form()->edt2->setText("elsewhere");
        QTimer::singleShot(0, f->form()->bt2, &QPushButton::click);
        return true;
    });
    const QByteArray before = s.dir.readFile("KVR6100.ini");
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(s.messages.isEmpty());
    EXPECT_EQ(s.dir.readFile("KVR6100.ini"), before);
    EXPECT_FALSE(QFile::exists(s.dir.file("Led.ini")));
}

// A backup started from the form writes exactly one operation-log row that names the backup
// folder.
TEST(Sqalor, FileBackupWritesItsLogRow)
{
    // The settings have no DBFile key. The test still expects the backup and the log to use
    // Vendril5400.mdb, the database the constructor made.
    SqalorRun s("[DB]\nDBType=1\n[Setting]\n3=1\n");
    // Res.ini is copied in so the dictionary lookup in the first step has text to return.
    QFile::copy(KV_RES_INI, s.dir.file("Res.ini"));
    QString descriptionText;
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f)
            return false;
        descriptionText = CommonStr.strRecordSwipe; // Res.ini through the dictionary
        QTimer::singleShot(0, f->form()->bt5, &QPushButton::click); // opens the backup dialog
        return true;
    });
    // While the backup dialog is on top, SqalorRun::form() returns null, so this step looks the
    // dialog up through the main form instead.
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorMainForm();
        TfmBackupForm* b = f ? f->backupForm() : nullptr;
        if (!b || QApplication::activeModalWidget() != b)
            return false;
        QTimer::singleShot(0, b->form()->bt1, &QPushButton::click);
        return true;
    });
    // Waits until the backup's result box was answered and the main form is active again, then
    // exits with bt2.
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f || s.messages.isEmpty())
            return false;
        QTimer::singleShot(0, f->form()->bt2, &QPushButton::click);
        return true;
    });
    EXPECT_EQ(s.run(), 0);
    ASSERT_EQ(s.messages.size(), 1);
    // The backup file name starts with the database's base name and a dash; the rest of the name
    // is not checked.
    EXPECT_TRUE(s.messages[0].startsWith(QString("备份成功！\r\n") + s.dir.path() + "BACKUP/Vendril5400-"))
        << s.messages[0].toStdString();
    EXPECT_FALSE(descriptionText.isEmpty());

    const auto log = OperationLogRows(s.dir.file("Vendril5400.mdb"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].first, "abc");
    EXPECT_TRUE(log[0].second.startsWith(QString("1.abc.备份数据库: 备份至 ") + s.dir.path() + "BACKUP/"))
        << log[0].second.toStdString();
}

// A dialog of the program shown while it runs: its "确定" is the default
// button, so Enter in a field presses it and never "浏览" beside the field.
TEST(Sqalor, EnterInADialogsFieldPressesItsOk)
{
    SqalorRun s;
    bool okDefault = false, browseDefault = true;
    s.steps.push_back([&] {
        TfmSqalorForm* f = SqalorRun::form();
        if (!f)
            return false;
        {
            // The dialog is made in its own scope with the form as parent, so it is destroyed
            // before the step ends.
            QDialog d(f);
            auto* row = new QHBoxLayout(&d);
            row->addWidget(new QLineEdit(&d));
            auto* browse = new QPushButton(QStringLiteral("浏览"), &d);
            row->addWidget(browse);
            auto* ok = new QPushButton(QStringLiteral("确定"), &d);
            row->addWidget(ok);
            d.show();
            // Read after show(), once the dialog is on screen and has settled its default button.
            okDefault = ok->isDefault();
            browseDefault = browse->isDefault();
        }
        QTimer::singleShot(0, f->form()->bt2, &QPushButton::click);
        return true;
    });
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(okDefault);
    EXPECT_FALSE(browseDefault);
}

// Two processes of the built program start in the same folder. Both must still be running 1.5 s
// later, so neither refuses to start nor ends the other.
TEST(Sqalor, TwoCopiesRunAtOnce)
{
    TempProgramDir dir;
    const QString program = dir.file("Sqalor");
    // The binary is copied into the temporary folder, which is also the working directory, so it
    // reads that folder's settings.
    ASSERT_TRUE(QFile::copy(SQALOR_PROGRAM, program));
    // Copies the permission bits too, so the copy keeps its execute bit.
    QFile::setPermissions(program, QFile::permissions(SQALOR_PROGRAM));
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program show its form without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess copies[2];
    for (QProcess& p : copies) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, {});
        ASSERT_TRUE(p.waitForStarted(kLongWaitMs));
        // waitForFinished returning false after 1.5 s means this copy has not exited.
        EXPECT_FALSE(p.waitForFinished(1500)); // still running: no copy ends another
    }
    EXPECT_EQ(copies[0].state(), QProcess::Running);
    EXPECT_EQ(copies[1].state(), QProcess::Running);
    for (QProcess& p : copies) {
        // Killed rather than closed, because a running copy would otherwise block on its form.
        p.kill();
        p.waitForFinished(5000);
    }
}
