/*
 * Tests the core's database, settings and LED parts against real files, processes and sockets. It
 * covers the SQL Server statements and connection error text, the schema script checks, and how
 * saving the DB section and the shut-down write-back treat an INI file that another program
 * changed meanwhile. It also covers backup and restore of the embedded database file (bad sources,
 * interruption, permissions, symbolic links, leftover temporary copies) and the delivery of LED
 * statistics lines over UDP to local listeners. Each fixture's TempProgramDir is the folder the
 * code under test reads as its program folder; FileDatabase adds a fresh database holding one
 * department and an open TKVSQL that the tests close or reopen around restores.
 */
#include "common/Errors.h"
#include "common/Gbk.h"
#include "common/IniFile.h"
#include "common/Secrets.h"
#include "db/FileBackup.h"
#include "db/KVSQL.h"
#include "db/NewDatabase.h"
#include "db/Schema.h"
#include "db/SqlServerAdmin.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"
#include "led/UdpListener.h"
#include "settings/RunValues.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- SQL Server statements -------------------------------------------------------------

TEST(SqlServerStatements, NamesAreDelimitedAndFilesQuoted)
{
    struct Case {
        const char* name;
        const char* create;
        const char* backup;
        const char* restore;
    };
    // In the second name the bracketed identifier doubles each closing bracket, and the N'...'
    // literals double the quote but keep the brackets: Door]'s [DB] becomes [Door]]'s [DB]]] and
    // N'Door]''s [DB]'.
    const Case cases[] = {
        {"AccessData",
         "CREATE DATABASE [AccessData] ON PRIMARY (NAME = N'AccessData', FILENAME = N'/opt/kv/SQLData/AccessData_data.mdf', "
         "SIZE = 8MB, FILEGROWTH = 10MB) LOG ON (NAME = N'AccessData_log', FILENAME = N'/opt/kv/SQLData/AccessData_log.ldf', "
         "SIZE = 8MB, FILEGROWTH = 2MB)",
         "BACKUP DATABASE [AccessData] TO DISK = N'/opt/kv/BACKUP/SQLServer20261214-101500.bak' WITH NOINIT, "
         "NAME = N'SQLServer20261214-101500'",
         "RESTORE DATABASE [AccessData] FROM DISK = N'/opt/kv/BACKUP/SQLServer20261214-101500.bak' WITH REPLACE"},
        {"Door]'s [DB]",
         "CREATE DATABASE [Door]]'s [DB]]] ON PRIMARY (NAME = N'Door]''s [DB]', FILENAME = N'/opt/kv/SQLData/Door]''s "
         "[DB]_data.mdf', SIZE = 8MB, FILEGROWTH = 10MB) LOG ON (NAME = N'Door]''s [DB]_log', FILENAME = "
         "N'/opt/kv/SQLData/Door]''s [DB]_log.ldf', SIZE = 8MB, FILEGROWTH = 2MB)",
         "BACKUP DATABASE [Door]]'s [DB]]] TO DISK = N'/opt/kv/BACKUP/SQLServer20261214-101500.bak' WITH NOINIT, "
         "NAME = N'SQLServer20261214-101500'",
         "RESTORE DATABASE [Door]]'s [DB]]] FROM DISK = N'/opt/kv/BACKUP/SQLServer20261214-101500.bak' WITH REPLACE"},
    };
    const QString file = "/opt/kv/BACKUP/SQLServer20261214-101500.bak";
    for (const Case& c : cases) {
        // The data and log files are the database name with _data.mdf and _log.ldf added in the
        // given folder, so the name also ends up in file paths; that is why CheckDatabaseName
        // below limits which names are allowed.
        EXPECT_EQ(CreateDatabaseStatement(c.name, "/opt/kv/SQLData/"), QString(c.create)) << c.name;
        EXPECT_EQ(BackupDatabaseStatement(c.name, file, "SQLServer20261214-101500"), QString(c.backup)) << c.name;
        EXPECT_EQ(RestoreDatabaseStatement(c.name, file), QString(c.restore)) << c.name;
    }
    // A quote in a file name stays inside its literal.
    EXPECT_EQ(RestoreDatabaseStatement("x", "/tmp/o'neil.bak"), QString("RESTORE DATABASE [x] FROM DISK = N'/tmp/o''neil.bak' WITH REPLACE"));
}

TEST(SqlServerStatements, DatabaseNameMustSuitFileNames)
{
    // Accepted: up to 100 characters of any script, brackets and quotes included. Refused: empty
    // or blank, a leading or trailing space, 101 characters, characters not allowed in file names,
    // a tab, and the names . and ..
    const std::pair<QString, bool> cases[] = {
        {"AccessData", true}, {"门禁数据", true}, {"a]b'c", true}, {QString(100, 'x'), true},
        {"", false}, {"   ", false}, {" lead", false}, {"trail ", false}, {QString(101, 'x'), false},
        {"a/b", false}, {"a\\b", false}, {"a:b", false}, {"a*b", false}, {"a?b", false}, {"a\"b", false},
        {"a<b", false}, {"a>b", false}, {"a|b", false}, {"a\tb", false}, {"..", false}, {".", false},
    };
    for (const auto& [name, ok] : cases) {
        QString error;
        EXPECT_EQ(CheckDatabaseName(name, &error), ok) << name.toStdString();
        // error is filled exactly when the name is refused, so a caller can show it without
        // checking the result separately.
        EXPECT_EQ(error.isEmpty(), ok) << name.toStdString();
    }
}

TEST(SqlServerStatements, OnlyTheLocalServerBacksUp)
{
    for (const char* s : {"localhost", "LocalHost", "LOCALHOST", "127.0.0.1", " localhost "})
        EXPECT_TRUE(IsLocalSqlServer(s)) << s;
    for (const char* s : {"(local)", ".", "127.0.0.2", "dbhost", "localhost,1433", ""})
        EXPECT_FALSE(IsLocalSqlServer(s)) << s;
}

TEST(SqlServerStatements, FailedConnectionIsOneSentenceWithTheReasonOnce)
{
    TSqalorInfo info;
    info.Server = "db1";
    info.Password = "Secr3t!";
    // The driver text repeats one reason behind several bracketed prefixes, with a generic line in
    // front.
    const QString repeated =
        "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unable to connect: Adaptive Server "
        "is unavailable or does not exist [FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or "
        "does not exist";
    // The expected message names the server once and keeps the specific reason a single time,
    // without the bracketed prefixes, the generic line or the Qt driver text.
    EXPECT_EQ(SqlServerConnectError("QODBC: Unable to connect", repeated, info),
              QString("无法连接SQL Server服务器“db1”：Adaptive Server is unavailable or does not exist。"));
    EXPECT_EQ(SqlServerConnectError("QODBC: Unable to connect", "[FreeTDS][SQL Server]Login failed for user 'sa'.", info),
              QString("无法连接SQL Server服务器“db1”：Login failed for user 'sa'。"));
    // Only generic lines: they are the reason, once.
    EXPECT_EQ(SqlServerConnectError("QODBC: Unable to connect", "[FreeTDS][SQL Server]Unable to connect to data source", info),
              QString("无法连接SQL Server服务器“db1”：Unable to connect to data source。"));
    // The password from info must not appear even when the driver's text echoes it back.
    const QString echoed = SqlServerConnectError("", "[x]Bad value Secr3t! in PWD", info);
    EXPECT_FALSE(echoed.contains("Secr3t!")) << echoed.toStdString();
}

TEST(SqlServerStatements, RealFailedConnectionNamesNeitherTextNorPassword)
{
    TempProgramDir dir;
    TSqalorInfo info;
    info.DBType = 2;
    // The server text, port suffix included, appears unchanged in the expected message below.
    info.Server = "127.0.0.1,1"; // nothing listens there
    info.DataBase = "AccessData";
    info.UserName = "sa";
    // The password contains ; and }, which need quoting in an ODBC connection string, so a
    // connection string leaking into the error would show up through either the password or PWD=.
    info.Password = "Pw-4711;x}";
    TKVSQL sql(info);
    QString error;
    EXPECT_FALSE(sql.TestConnection(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("Pw-4711")) << error.toStdString();
    EXPECT_FALSE(error.contains("PWD=")) << error.toStdString();
    // One sentence of ours, whether the server or the driver is missing.
    EXPECT_TRUE(error.startsWith("无法连接SQL Server服务器“127.0.0.1,1”") || error.startsWith("ODBC数据库驱动不可用"))
        << error.toStdString();
    // At most one occurrence: the driver's repeated lines are not passed through as they stand.
    EXPECT_LE(error.count("Unable to connect", Qt::CaseInsensitive), 1) << error.toStdString();
}

// ---- scripts ----------------------------------------------------------------------------

TEST(SchemaScripts, BothAreCheckedBeforeAnythingIsCreated)
{
    TempProgramDir dir;
    QString error;
    // With neither script present, the error names T1.Dat first. Each later step shows the next
    // problem: T2.Dat missing, then T2.Dat holding only blank lines and go separators in either
    // letter case, which counts as having no statements.
    EXPECT_FALSE(CheckSchemaScripts(&error));
    EXPECT_TRUE(error.contains("T1.Dat")) << error.toStdString();
    dir.writeFile("T1.Dat", "create table a (x int)\r\ngo\r\n");
    EXPECT_FALSE(CheckSchemaScripts(&error));
    EXPECT_TRUE(error.contains("T2.Dat")) << error.toStdString();
    dir.writeFile("T2.Dat", "\r\ngo\r\n  \r\nGO\r\n");
    EXPECT_FALSE(CheckSchemaScripts(&error));
    EXPECT_TRUE(error.contains("没有语句")) << error.toStdString();
    dir.writeFile("T2.Dat", "insert into a values (1)\r\n");
    // A script needs no trailing go: a single statement is enough.
    EXPECT_TRUE(CheckSchemaScripts(&error)) << error.toStdString();
}

TEST(SchemaScripts, FailingBatchIsNumbered)
{
    TempProgramDir dir;
    // The scripts run against a real embedded database, so the failing batch is rejected by the
    // SQL engine itself.
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin")));
    // Batches are split at go lines. The first two create tables and the third misspells create,
    // so batch must come back as 3: counting starts at 1.
    dir.writeFile("T1.Dat", "create table a1 (x int)\r\ngo\r\ncreate table b1 (x int)\r\ngo\r\ncreate tabel c1 (x int)\r\ngo\r\n");
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = "Vendril5400.mdb";
    TKVSQL sql(info);
    int batch = 0;
    try {
        // ExecScriptFile reports failure by throwing KvError, and the batch number is still
        // written through the pointer before the throw reaches the test.
        sql.ExecScriptFile("T1.Dat", &batch);
        FAIL() << "no error";
    } catch (const KvError& e) {
        EXPECT_EQ(batch, 3);
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// ---- settings -------------------------------------------------------------------------

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RunValues and the stored snapshot are process-wide, so each test starts and ends with
        // default values and no test sees another's settings.
        RunValues = TRunValues();
        StoredRunValues() = TStoredRunValues();
    }
    void TearDown() override
    {
        RunValues = TRunValues();
        StoredRunValues() = TStoredRunValues();
    }
    TempProgramDir dir;
};

TEST_F(SettingsFile, DatabaseSaveWritesSectionDBOnly)
{
    dir.writeFile("KVR6100.ini", GbkLines("[Config]\nShowWelcome=1\n[DB]\nDBType=1\nDBFile=.\\Vendril5400.mdb\n"
                                          "[Setting]\n1=1\n3=1\n[Photo]\nCount=3\n"));
    // Loading and then taking a snapshot follows a program start: the snapshot is what the
    // shut-down write-back later compares against.
    LoadRunValues(RunValues);
    StoredRunValues() = SnapshotRunValues(RunValues);
    // Another program saves switches and photo settings meanwhile.
    IniFile other(dir.file("KVR6100.ini"));
    // Written through a separate IniFile and committed, so the file on disk now differs from what
    // was loaded, in exactly the sections the save must not touch.
    other.writeBool("Setting", "3", false);
    other.writeInteger("Photo", "Count", 5);
    other.writeBool("Config", "ShowWelcome", false);
    ASSERT_TRUE(other.commit());

    // shown keeps the DB values as loaded; SaveDBSettings gets both the edited values and these.
    const TSqalorInfo shown = RunValues.DBSettings;
    RunValues.DBSettings.DBType = 2;
    RunValues.DBSettings.Server = "localhost";
    RunValues.DBSettings.DataBase = "门禁";
    RunValues.DBSettings.UserName = "kv";
    RunValues.DBSettings.Password = "pa;ss";
    QString error;
    ASSERT_TRUE(SaveDBSettings(RunValues.DBSettings, shown, &error)) << error.toStdString();

    IniFile ini(dir.file("KVR6100.ini"));
    EXPECT_EQ(ini.readInteger("DB", "DBType", 0), 2);
    EXPECT_EQ(ini.readString("DB", "DataBase"), QString("门禁"));
    // The password is stored with an enc1: prefix rather than in clear, yet loading gives the
    // clear value back, as checked at the end.
    EXPECT_TRUE(ini.readString("DB", "Password").startsWith("enc1:"));
    // The other program's three writes survive, which shows that the save rewrote section DB only.
    EXPECT_FALSE(ini.readBool("Setting", "3", true));
    EXPECT_EQ(ini.readInteger("Photo", "Count", 0), 5);
    EXPECT_FALSE(ini.readBool("Config", "ShowWelcome", true));

    // The shut-down write-back finds nothing of its own to write.
    const QByteArray before = dir.readFile("KVR6100.ini");
    // The write-back must leave the file byte for byte as it was, although RunValues.DBSettings
    // now differs from the start snapshot: the DB section has already been saved.
    ASSERT_TRUE(SaveChangedRunValues(RunValues, StoredRunValues(), &error)) << error.toStdString();
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before);
    TRunValues again;
    LoadRunValues(again);
    EXPECT_EQ(again.DBSettings.Password, QString("pa;ss"));
}

TEST_F(SettingsFile, ShutDownProtectsAnOldClearPasswordOnlyWhileTheFileHoldsIt)
{
    // A clear password, as older files hold it.
    const char* text = "[DB]\nDBType=2\nServer=localhost\nPassword=old-clear\n";
    // Nobody changed it: protected at exit, same password.
    dir.writeFile("KVR6100.ini", GbkLines(text));
    LoadRunValues(RunValues);
    StoredRunValues() = SnapshotRunValues(RunValues);
    QString error;
    // With nothing changed, the write-back still rewrites the password in encoded form, and
    // loading it back gives the same clear text.
    ASSERT_TRUE(SaveChangedRunValues(RunValues, StoredRunValues(), &error)) << error.toStdString();
    EXPECT_TRUE(IniFile(dir.file("KVR6100.ini")).readString("DB", "Password").startsWith("enc1:"));
    TRunValues read;
    LoadRunValues(read);
    EXPECT_EQ(read.DBSettings.Password, QString("old-clear"));

    // Another program stored a new password meanwhile: it stays.
    dir.writeFile("KVR6100.ini", GbkLines(text));
    RunValues = TRunValues();
    LoadRunValues(RunValues);
    StoredRunValues() = SnapshotRunValues(RunValues);
    // read holds the values loaded after the first round; this save writes a new password while
    // RunValues still holds the old clear one from its own load.
    TSqalorInfo changed = read.DBSettings;
    changed.Password = "new-one";
    ASSERT_TRUE(SaveDBSettings(changed, read.DBSettings, &error)) << error.toStdString();
    const QByteArray afterOther = dir.readFile("KVR6100.ini");
    // The write-back now finds that the file no longer holds the clear password it loaded, so it
    // leaves the file alone and the new password stays.
    ASSERT_TRUE(SaveChangedRunValues(RunValues, StoredRunValues(), &error)) << error.toStdString();
    EXPECT_EQ(dir.readFile("KVR6100.ini"), afterOther);
    LoadRunValues(read);
    EXPECT_EQ(read.DBSettings.Password, QString("new-one"));
}

// ---- the embedded database file ----------------------------------------------------------

// The file's SHA-256 as another process reads it: an open and close in this
// process would drop the locks its own connection holds on the file.
QByteArray DigestFromOutside(const QString& file)
{
    // sha256sum prints 64 hex digits before the file name, and left(64) keeps only the digest. A
    // failed run gives a shorter result, which the size check before the cases catches.
    QProcess p;
    p.start("sha256sum", {file});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().left(64);
}

class FileDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from a fresh database opened through TKVSQL by the same relative path
        // form the INI holds, with department A added, so the list of departments is never empty.
        ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin")));
        info.DBType = 1;
        info.DBFile = ".\\Vendril5400.mdb";
        BuildConnectionInfo(info);
        sql = std::make_unique<TKVSQL>(info);
        addGroup("A");
        // BACKUP exists before any test writes a backup into it.
        QDir().mkpath(dir.file("BACKUP"));
    }
    void addGroup(const QString& name)
    {
        t_b_GroupRecord g;
        sql->ClearGroup(g);
        g.GroupName = name;
        g.RowState = 1;
        ASSERT_EQ(sql->SaveGroup(g), 1) << sql->LastError.toStdString();
    }
    QStringList groups()
    {
        t_b_GroupRecordList list;
        // Ordering by id keeps the lists comparable between calls, before and after a restore.
        sql->GetGroupList({}, "order by f_GroupID", list);
        QStringList out;
        for (const auto& g : list.Items)
            out << g.GroupName;
        return out;
    }
    QStringList leftovers()
    {
        // Only temporary files in the program folder itself; BACKUP and data/ are checked
        // separately where a test needs it.
        return QDir(dir.path()).entryList({"*.tmp*"}, QDir::Files);
    }
    QString live() const { return dir.file("Vendril5400.mdb"); }

    TempProgramDir dir;
    TSqalorInfo info;
    std::unique_ptr<TKVSQL> sql;
};

TEST_F(FileDatabase, BackupOfTheOpenDatabaseThenRestore)
{
    const QStringList before = groups();
    const QString backup = dir.file("BACKUP/Vendril5400-20261214-101500.mdb");
    QList<int> steps;
    QString error;
    // The progress callback receives percentages, and the last call must report 100; returning
    // true lets the copy go on.
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, [&](int p) { steps << p; return true; }, &error))
        << error.toStdString();
    EXPECT_EQ(steps.last(), 100);
    EXPECT_TRUE(CheckEmbeddedDatabaseFile(backup, &error)) << error.toStdString();
    // The backup is a single file: no write-ahead log is left beside it, although the live
    // database uses one.
    EXPECT_FALSE(QFileInfo::exists(backup + "-wal"));

    addGroup("B");
    ASSERT_EQ(groups().size(), before.size() + 1);
    int closed = 0;
    // A successful restore must call the close callback exactly once, which here lets the
    // program's connection go.
    ASSERT_TRUE(RestoreEmbeddedDatabase(backup, live(), {}, [&] { ++closed; sql->CloseConnection(); }, &error))
        << error.toStdString();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(groups(), before); // the gateway opens the restored file
    EXPECT_TRUE(CheckEmbeddedDatabaseFile(backup)); // the backup stays as it was
    // No temporary copy remains after a successful restore.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
    // The database keeps working after the restore.
    addGroup("C");
    EXPECT_EQ(groups().size(), before.size() + 1);
}

TEST_F(FileDatabase, RestoreRefusesBadSourcesAndLeavesTheDatabase)
{
    addGroup("B");
    const QStringList before = groups();
    // Two sources that are no database at all: an empty file and plain text.
    dir.writeFile("empty.mdb", "");
    dir.writeFile("text.mdb", "not a database at all, only text");
    {
        // A database of another kind: no operator table.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(dir.file("foreign.mdb"));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("create table t (x int)");
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    // A symbolic link to the live file must still be recognised as the database in use.
    QFile::link(live(), dir.file("alias.mdb"));
    // Files that are almost a database of this system: the operator table
    // alone, another program's database, one table or one column missing.
    const auto make = [&](const char* name, const QStringList& statements) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made");
            db.setDatabaseName(dir.file(name));
            ASSERT_TRUE(db.open());
            for (const QString& st : statements)
                ASSERT_TRUE(QSqlQuery(db).exec(st)) << st.toStdString();
        }
        QSqlDatabase::removeDatabase("made");
    };
    const QStringList schema = kvdb::SqliteCreateStatements();
    // The operator table alone, made from the real schema statement and holding a row, still does
    // not count as a database of this system.
    make("operators.mdb", schema.filter(QRegularExpression("^CREATE TABLE t_s_Operator ")) +
                              QStringList{"insert into t_s_Operator (f_OperatorName) values ('admin')"});
    // A database of another program, using a write-ahead log like the live one.
    make("other.mdb", {"PRAGMA journal_mode=WAL", "create table moz_places (id integer primary key, url text)",
                       "create table moz_bookmarks (id integer primary key, fk integer)",
                       "insert into moz_places (url) values ('x')"});
    const QString backup = dir.file("BACKUP/whole.mdb");
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, {}));
    // Two copies of a whole backup, each then missing one table or one column, so the error can
    // name exactly what is missing.
    for (const char* name : {"no-table.mdb", "no-column.mdb"})
        ASSERT_TRUE(QFile::copy(backup, dir.file(name)));
    make("no-table.mdb", {"drop table t_d_Leave"});
    make("no-column.mdb", {"alter table t_b_Group drop column f_GroupNO"});
    // Digests of the live file and its log are taken in another process before the refusals, so a
    // refused restore that touched either one would show.
    const QByteArray liveBytes = DigestFromOutside(live());
    const QByteArray liveLog = DigestFromOutside(live() + "-wal");
    ASSERT_EQ(liveBytes.size(), 64);
    struct Case {
        QString file;
        const char* says;
    };
    // The live file under its own name, through a link and through a path with ./ in it must be
    // refused as in use. A missing file counts as no database, like empty and text; the rest are
    // foreign or name the missing part.
    const Case cases[] = {
        {live(), "正在使用"},
        {dir.file("alias.mdb"), "正在使用"},
        {dir.path() + "./Vendril5400.mdb", "正在使用"},
        {dir.file("empty.mdb"), "不是数据库"},
        {dir.file("text.mdb"), "不是数据库"},
        {dir.file("foreign.mdb"), "不是本系统的数据库"},
        {dir.file("missing.mdb"), "不是数据库"},
        {dir.file("operators.mdb"), "不是本系统的数据库"},
        {dir.file("other.mdb"), "不是本系统的数据库"},
        {dir.file("no-table.mdb"), "缺少t_d_Leave"},
        {dir.file("no-column.mdb"), "缺少t_b_Group.f_GroupNO"},
    };
    for (const Case& c : cases) {
        int closed = 0;
        QString error;
        // Every refusal happens before the close callback, so the program's connection stays open
        // and its department list stays the same.
        EXPECT_FALSE(RestoreEmbeddedDatabase(c.file, live(), {}, [&] { ++closed; }, &error)) << c.file.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        EXPECT_EQ(closed, 0) << c.file.toStdString();
        EXPECT_EQ(groups(), before) << c.file.toStdString();
        EXPECT_EQ(DigestFromOutside(live()), liveBytes) << c.file.toStdString();
        EXPECT_EQ(DigestFromOutside(live() + "-wal"), liveLog) << c.file.toStdString();
    }
    // The whole copy those came from restores.
    QString error;
    EXPECT_TRUE(RestoreEmbeddedDatabase(backup, live(), {}, [&] { sql->CloseConnection(); }, &error))
        << error.toStdString();
    EXPECT_EQ(groups(), before);
    // The empty source was only read and is still empty.
    EXPECT_EQ(dir.readFile("empty.mdb").size(), 0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

TEST_F(FileDatabase, InterruptedRestoreLeavesTheOldDatabase)
{
    const QString backup = dir.file("BACKUP/b.mdb");
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, {}));
    // Enough rows for several copy steps.
    {
        TKVSQLTransaction t(*sql);
        // 3000 rows of about 200 characters each make the file large enough that cancelling on the
        // third progress call falls inside the copy.
        for (int i = 0; i < 3000; ++i)
            addGroup(QString("G%1-%2").arg(i).arg(QString(200, 'x')));
        ASSERT_TRUE(t.commit());
    }
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, {}));
    addGroup("after");
    const QStringList before = groups();
    int calls = 0;
    int closed = 0;
    QString error;
    // The progress callback returns false on its third call, which aborts the restore before the
    // close callback, so the connection and the old data stay.
    EXPECT_FALSE(RestoreEmbeddedDatabase(backup, live(), [&](int) { return ++calls < 3; },
                                         [&] { ++closed; sql->CloseConnection(); }, &error));
    EXPECT_GE(calls, 3);
    EXPECT_TRUE(error.contains("中断")) << error.toStdString();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(groups(), before);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
    // An interrupted backup leaves an earlier backup of that name whole.
    calls = 0;
    // A backup cancelled on its second progress call, to a name that already holds a backup,
    // leaves that earlier file readable and no temporary files in either folder.
    EXPECT_FALSE(BackupEmbeddedDatabase(live(), backup, [&](int) { return ++calls < 2; }, &error));
    EXPECT_TRUE(CheckEmbeddedDatabaseFile(backup, &error)) << error.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(QDir(dir.file("BACKUP")).entryList({"*.tmp*"}, QDir::Files).isEmpty());
}

// The umask for a scope.
class UmaskScope {
public:
    // umask returns the previous mask, which the destructor puts back, so a test's mask ends with
    // its scope even when an ASSERT returns early.
    explicit UmaskScope(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

struct stat StatOf(const QString& file)
{
    struct stat st{};
    // A failed stat is recorded as a test failure and gives back a zeroed struct, so the caller's
    // checks then fail instead of crashing.
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st;
}

mode_t ModeOf(const QString& file)
{
    // Keeps the permission and set-id bits and drops the file type bits.
    return StatOf(file).st_mode & 07777;
}

// A process id no process has now.
qint64 DeadPid()
{
    // Searches downward from a high pid for one where kill with signal 0 fails with ESRCH, meaning
    // no such process exists. EPERM means a process exists but belongs to another user, so that
    // pid is skipped.
    for (pid_t pid = 4194303; pid > 1; --pid)
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return pid;
    ADD_FAILURE() << "every process id is taken";
    return 0;
}

// What the symbolic link file holds; empty when it is none.
QByteArray LinkText(const QString& file)
{
    QByteArray to(4096, '\0');
    // readlink adds no terminator, so the returned count cuts the buffer. An error, including a
    // path that is no link, gives an empty result.
    const ssize_t n = ::readlink(QFile::encodeName(file).constData(), to.data(), size_t(to.size()));
    return n > 0 ? to.left(n) : QByteArray();
}

// The departments' names as another connection of this process reads file.
QStringList GroupsIn(const QString& file)
{
    QStringList names;
    {
        // A separate connection name, so it does not disturb the TKVSQL connection; the handle is
        // released before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("select f_GroupName from t_b_Group order by f_GroupID"));
        while (q.next())
            names << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("reader");
    return names;
}

TEST_F(FileDatabase, RestoreKeepsTheLiveFilesPermissionsAndOwner)
{
    const UmaskScope mask(022);
    const QString backup = dir.file("BACKUP/b.mdb");
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, {}));
    const QStringList before = groups();
    // Another owner and group only where this process may give them.
    const bool root = ::geteuid() == 0;
    // Only root may give the file to another owner; other users keep their own uid and gid, so for
    // them the check is that the owner did not change.
    const uid_t uid = root ? 65534 : ::geteuid();
    const gid_t gid = root ? 65534 : ::getegid();
    // The restore's temporary copy sits beside the live file, named with this process's pid.
    const QString temp = QString("%1.%2.tmp").arg(live()).arg(::getpid());
    // Under umask 022 a new file would get 0644, so modes such as 0600 and 0660 show that the
    // restore carries over the live file's mode instead of taking the umask's.
    for (const mode_t mode : {0600, 0640, 0660, 0604, 0664}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(live()).constData(), mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(live()).constData(), uid, gid), 0);
        addGroup("B");
        QList<mode_t> tempModes;
        QString error;
        ASSERT_TRUE(RestoreEmbeddedDatabase(backup, live(),
                                            [&](int) {
                                                // Samples the copy's mode at each progress call,
                                                // while it is still being written.
                                                tempModes << ModeOf(temp);
                                                return true;
                                            },
                                            [&] { sql->CloseConnection(); }, &error))
            << error.toStdString();
        EXPECT_EQ(ModeOf(live()), mode);
        EXPECT_EQ(StatOf(live()).st_uid, uid);
        EXPECT_EQ(StatOf(live()).st_gid, gid);
        // The copy was never more readable than the file it replaced.
        ASSERT_FALSE(tempModes.isEmpty());
        for (const mode_t m : std::as_const(tempModes))
            EXPECT_EQ(m & ~mode, 0u) << std::oct << m;
        EXPECT_EQ(groups(), before);
        // The log the reopened database starts has the file's permissions.
        addGroup("C");
        ASSERT_TRUE(QFileInfo::exists(live() + "-wal"));
        // The log that the reopened database starts takes the file's mode too.
        EXPECT_EQ(ModeOf(live() + "-wal"), mode);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
    }
}

TEST_F(FileDatabase, BackupIsNoMoreReadableThanTheDatabase)
{
    struct Case {
        mode_t database, umask, backup;
    };
    // A backup gets the database's mode with the umask bits removed: 0664 under 022 gives 0644 and
    // under 0 stays 0664, while 0644 under 077 gives 0600.
    const Case cases[] = {{0600, 022, 0600}, {0640, 022, 0640}, {0664, 022, 0644}, {0664, 0, 0664}, {0644, 077, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 under %2").arg(c.database, 0, 8).arg(c.umask, 0, 8).toStdString());
        const UmaskScope mask(c.umask);
        ASSERT_EQ(::chmod(QFile::encodeName(live()).constData(), c.database), 0);
        const QString backup = dir.file("BACKUP/b.mdb");
        QList<mode_t> tempModes;
        QString error;
        ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup,
                                           [&](int) {
                                               tempModes << ModeOf(QString("%1.%2.tmp").arg(backup).arg(::getpid()));
                                               return true;
                                           },
                                           &error))
            << error.toStdString();
        EXPECT_EQ(ModeOf(backup), c.backup);
        ASSERT_FALSE(tempModes.isEmpty());
        // Unlike the restore's copy, the backup's copy has its final mode at every sample.
        for (const mode_t m : std::as_const(tempModes))
            EXPECT_EQ(m, c.backup) << std::oct << m;
    }
}

TEST_F(FileDatabase, RestoreThroughSymbolicLinksWritesTheFileTheyLeadTo)
{
    // The database lives in data/; its name leads there through two links,
    // an absolute one and a relative one.
    sql.reset();
    // The connection was dropped first so the files can be moved; the log and shared-memory files
    // move with the database and stay matched to it.
    ASSERT_TRUE(QDir().mkpath(dir.file("data")));
    for (const char* end : {"", "-wal", "-shm"}) {
        if (QFileInfo::exists(live() + end)) {
            ASSERT_TRUE(QFile::rename(live() + end, dir.file("data/real.mdb") + end));
        }
    }
    const QString real = dir.file("data/real.mdb");
    // hop.mdb is a relative link into data/ and the live name is an absolute link to hop.mdb, so
    // the restore must follow two levels to reach the file.
    ASSERT_EQ(::symlink("data/real.mdb", QFile::encodeName(dir.file("hop.mdb")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("hop.mdb")).constData(), QFile::encodeName(live()).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    // Under umask 022 a newly made file would get 0644, so the later check for 0600 shows that the
    // real file kept its own mode.
    const UmaskScope mask(022);
    sql = std::make_unique<TKVSQL>(info);
    const QStringList before = groups();
    ASSERT_FALSE(before.isEmpty());
    const QString backup = dir.file("BACKUP/b.mdb");
    QString error;
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, {}, &error)) << error.toStdString();
    addGroup("B");
    ASSERT_EQ(GroupsIn(real), before + QStringList{"B"});

    QStringList tempsInData;
    int closed = 0;
    ASSERT_TRUE(RestoreEmbeddedDatabase(backup, live(),
                                        [&](int) {
                                            // Lists the .tmp files in data/ at each progress call,
                                            // to see where the copy is being written.
                                            tempsInData << QDir(dir.file("data")).entryList({"*.tmp"}, QDir::Files);
                                            return true;
                                        },
                                        [&] { ++closed; sql->CloseConnection(); }, &error))
        << error.toStdString();
    // The close callback still ran once, although the live name is a link.
    EXPECT_EQ(closed, 1);
    // The copy was made beside the file, not beside the link.
    EXPECT_TRUE(tempsInData.contains(QString("real.mdb.%1.tmp").arg(::getpid()))) << tempsInData.join(",").toStdString();
    // The links stay as they were and the file they lead to holds the backup.
    EXPECT_EQ(LinkText(live()), QFile::encodeName(dir.file("hop.mdb")));
    EXPECT_EQ(LinkText(dir.file("hop.mdb")), QByteArray("data/real.mdb"));
    EXPECT_EQ(GroupsIn(real), before);
    // Reading through the link chain gives the same rows as reading the real file.
    EXPECT_EQ(GroupsIn(live()), before);
    EXPECT_EQ(ModeOf(real), 0600u);
    // The program's own connection opens the restored file and keeps working.
    EXPECT_EQ(groups(), before);
    addGroup("C");
    EXPECT_EQ(GroupsIn(real), before + QStringList{"C"});
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
    EXPECT_TRUE(QDir(dir.file("data")).entryList({"*.tmp*"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(live() + "-wal"));

    // A link to a file not there yet: the file is made, the link stays.
    ASSERT_EQ(::symlink("first.mdb", QFile::encodeName(dir.file("dangling.mdb")).constData()), 0);
    // The chain ends at data/new.mdb, which does not exist yet; the restore must create it there
    // and keep both links as they are.
    ASSERT_EQ(::symlink("data/new.mdb", QFile::encodeName(dir.file("first.mdb")).constData()), 0);
    EXPECT_TRUE(RestoreEmbeddedDatabase(backup, dir.file("dangling.mdb"), {}, {}, &error)) << error.toStdString();
    EXPECT_EQ(LinkText(dir.file("dangling.mdb")), QByteArray("first.mdb"));
    EXPECT_EQ(LinkText(dir.file("first.mdb")), QByteArray("data/new.mdb"));
    EXPECT_EQ(GroupsIn(dir.file("data/new.mdb")), before);

    // Links that lead round in a circle: refused, nothing made.
    ASSERT_EQ(::symlink("loop-b.mdb", QFile::encodeName(dir.file("loop-a.mdb")).constData()), 0);
    // Two links that point at each other cannot be resolved; the refusal comes before the close
    // callback and leaves no temporary file behind.
    ASSERT_EQ(::symlink("loop-a.mdb", QFile::encodeName(dir.file("loop-b.mdb")).constData()), 0);
    closed = 0;
    EXPECT_FALSE(RestoreEmbeddedDatabase(backup, dir.file("loop-a.mdb"), {}, [&] { ++closed; }, &error));
    EXPECT_TRUE(error.contains("符号链接")) << error.toStdString();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(LinkText(dir.file("loop-a.mdb")), QByteArray("loop-b.mdb"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();

    // A backup to a link goes to the file it leads to.
    ASSERT_EQ(::symlink("b.mdb", QFile::encodeName(dir.file("BACKUP/latest.mdb")).constData()), 0);
    // latest.mdb is a link to b.mdb; after the backup the link is still there, and b.mdb holds the
    // current rows including C.
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), dir.file("BACKUP/latest.mdb"), {}, &error)) << error.toStdString();
    EXPECT_EQ(LinkText(dir.file("BACKUP/latest.mdb")), QByteArray("b.mdb"));
    EXPECT_EQ(GroupsIn(backup), before + QStringList{"C"});
}

TEST_F(FileDatabase, BackupRemovesOnlyLeftoversOfEndedBackups)
{
    // A pid with no process, so files named with it count as leftovers of an ended backup.
    const qint64 dead = DeadPid();
    ASSERT_GT(dead, 0);
    // A process that runs while the test does.
    QProcess child;
    // sleep keeps its pid alive for the whole test, so files named with it belong to a backup that
    // is still running.
    child.start("sleep", {"600"});
    ASSERT_TRUE(child.waitForStarted(60000));
    const qint64 running = child.processId();
    const QString dated = "Vendril5400-20261214-101500.mdb";
    struct Case {
        QString name;
        bool stays;
    };
    const QString d = QString::number(dead);
    const QString r = QString::number(running);
    // Removed: the dead pid's copy with its -journal, -wal and -shm files, also for another dated
    // name. Kept: the live pid's files, a finished backup, other endings after .tmp, extra
    // characters before the pid or the name, and any name that is not a dated backup name of this
    // database (other prefix, seven-digit date, other extension, the undated name) or an unrelated
    // file.
    const Case cases[] = {
        {dated + "." + d + ".tmp", false},
        {dated + "." + d + ".tmp-journal", false},
        {dated + "." + d + ".tmp-wal", false},
        {dated + "." + d + ".tmp-shm", false},
        {"Vendril5400-20250101-000000.mdb." + d + ".tmp", false},
        {dated + "." + r + ".tmp", true}, // its backup still runs
        {dated + "." + r + ".tmp-journal", true},
        {dated, true},
        {dated + "." + d + ".tmp.old", true},
        {dated + "." + d + ".tmp-journal2", true},
        {dated + ".x" + d + ".tmp", true},
        {"x" + dated + "." + d + ".tmp", true},
        {"Other-20261214-101500.mdb." + d + ".tmp", true},
        {"Vendril5400-2026121-101500.mdb." + d + ".tmp", true},
        {"Vendril5400-20261214-101500.db." + d + ".tmp", true},
        {"Vendril5400.mdb." + d + ".tmp", true}, // not in the database's folder
        {"notes.txt." + d + ".tmp", true},
    };
    for (const Case& c : cases)
        dir.writeFile("BACKUP/" + c.name, "x");
    // A link named like a leftover is no leftover.
    ASSERT_EQ(::symlink("notes.txt." + d.toLatin1() + ".tmp",
                        QFile::encodeName(dir.file("BACKUP/Vendril5400-20261214-101501.mdb." + d + ".tmp")).constData()),
              0);
    // A folder of the user's: only the leftovers of its own target go.
    QDir().mkpath(dir.file("mine"));
    // Outside BACKUP only the leftovers of the target name itself go: copy.mdb's dead-pid copy and
    // journal. The live pid's copy, a dated name and copy.mdb2 stay.
    const QStringList mine = {"copy.mdb." + d + ".tmp", "copy.mdb." + d + ".tmp-journal", "copy.mdb." + r + ".tmp",
                              dated + "." + d + ".tmp", "copy.mdb2." + d + ".tmp"};
    for (const QString& name : mine)
        dir.writeFile("mine/" + name, "x");

    QString error;
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), dir.file("mine/copy.mdb"), {}, &error)) << error.toStdString();
    QStringList left = QDir(dir.file("mine")).entryList({"*.tmp*"}, QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{dated + "." + d + ".tmp", "copy.mdb." + r + ".tmp", "copy.mdb2." + d + ".tmp"}));
    // The backup into mine/ left BACKUP untouched: every case file and the link are still listed.
    EXPECT_EQ(QDir(dir.file("BACKUP")).entryList(QDir::Files | QDir::System).size(), qsizetype(std::size(cases)) + 1);

    // A dated backup clears the ended ones of its folder.
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), dir.file("BACKUP/" + DatedBackupName(live(), QDateTime::currentDateTime())), {},
                                       &error))
        << error.toStdString();
    // The dated backup into BACKUP removed exactly the cases not marked to stay.
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.file("BACKUP/" + c.name)), c.stays) << c.name.toStdString();
    // The link named like a leftover survives the cleanup of ended backups.
    EXPECT_FALSE(LinkText(dir.file("BACKUP/Vendril5400-20261214-101501.mdb." + d + ".tmp")).isEmpty());
    // The sleep child is ended so it does not outlive the test.
    child.kill();
    child.waitForFinished(60000);
}

TEST_F(FileDatabase, EmptyOrForeignFileIsNoDatabaseAndStaysAsItWas)
{
    // An empty file and a few kilobytes of INI-like text; opening either must not turn it into a
    // database.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[DB]\r\nDBType=1\r\n").repeated(300)}) {
        dir.writeFile("foreign.mdb", bytes);
        TSqalorInfo e = info;
        e.DBFile = "foreign.mdb";
        TKVSQL foreign(e);
        QString error;
        EXPECT_FALSE(foreign.TestConnection(&error));
        EXPECT_TRUE(error.contains("不是数据库")) << error.toStdString();
        t_s_OperatorRecord op;
        // A read through that connection fails as well instead of creating tables.
        EXPECT_FALSE(foreign.GetOperatorByID(1, op));
        // The bytes stay unchanged and no log is created beside the file.
        EXPECT_EQ(dir.readFile("foreign.mdb"), bytes);
        EXPECT_FALSE(QFileInfo::exists(dir.file("foreign.mdb-wal")));
    }
}

// ---- LED statistics screens ----------------------------------------------------------------

TEST(LedScreens, StatisticsLinesGoToTheSwipeScreensToo)
{
    // LedPacketList is global, so it is emptied before and after, and packets queued by other
    // tests cannot arrive here.
    LedPacketList.clear();
    std::unique_ptr<UdpListener> swipe, swipe2, total;
    // Up to 20 tries to bind three listeners on different loopback addresses sharing one port. The
    // first picks any free port (0); the other two must get that same port, which can fail if it
    // is taken there, and then all three are dropped and the try repeats.
    for (int attempt = 0; attempt < 20 && !(swipe && swipe2 && total); ++attempt) {
        swipe = std::make_unique<UdpListener>("127.0.0.2", 0);
        swipe2 = swipe->ok() ? std::make_unique<UdpListener>("127.0.0.4", swipe->port()) : nullptr;
        total = swipe2 && swipe2->ok() ? std::make_unique<UdpListener>("127.0.0.3", swipe->port()) : nullptr;
        if (!total || !total->ok())
            swipe.reset(), swipe2.reset(), total.reset();
    }
    ASSERT_TRUE(swipe && swipe2 && total);
    {
        TLedConfig c;
        // Two swipe screens and one statistics screen: the statistics lines must reach both swipe
        // screens, and the statistics screen's address must get nothing.
        c.LedIps = "127.0.0.2;127.0.0.4";
        c.TotalLedIps = "127.0.0.3"; // kept for the dialog only
        ApplyLedConfig(c);
    }
    AddLedTotalText(4, "总数  7人");
    AddLedShowText("欢迎光临");
    AddLedTotalText(5, "甲部门  2人");
    TLedSendOptions o;
    // The sender uses the port the listeners share.
    o.port = swipe->port();
    TLedSendCheckThread2 sender(1, o);
    sender.start();
    const auto first = swipe->receiveMany(3, 10000);
    const auto second = swipe2->receiveMany(3, 10000);
    sender.stop();
    for (const auto* got : {&first, &second}) {
        ASSERT_EQ(got->size(), 3u);
        // Byte 4 of a statistics packet holds the line number given to AddLedTotalText, and the
        // text is at the end, encoded in GBK.
        EXPECT_EQ(static_cast<quint8>((*got)[0].data[4]), 4);
        EXPECT_TRUE((*got)[0].data.endsWith(ToGbk(QStringLiteral("总数  7人"))));
        EXPECT_TRUE((*got)[1].data.endsWith(ToGbk(QStringLiteral("欢迎光临"))));
        EXPECT_EQ(static_cast<quint8>((*got)[2].data[4]), 5);
    }
    // Nothing reaches the statistics screen's address within 300 ms.
    EXPECT_FALSE(total->receive(300));
    // The packet list and the LED configuration are set back to defaults for the tests that
    // follow.
    LedPacketList.clear();
    ApplyLedConfig(TLedConfig());
}

} // namespace
