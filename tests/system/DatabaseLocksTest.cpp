/*
 * Runs the holder program as a child process beside a database in a temporary program folder, then
 * checks from this process what its steps leave on disk and in the file locks. A backup or a
 * second connection taken beside the program's own connection must leave the program's lock in
 * place, and a row written afterwards must survive a kill -9. A restore or backup killed while
 * copying leaves a temporary copy named with its pid; the next restore, backup or application
 * start must remove it, while the copy of a run still going stays. Holder talks to the child one
 * line at a time, and LockHolder and ReadGroups look at the file from outside the child.
 */
#include "app/ApplicationCore.h"
#include "common/Secrets.h"
#include "db/FileBackup.h"
#include "db/NewDatabase.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The program side (tests/system/DatabaseHolder.cpp) as a child process.
class Holder {
public:
    // The child starts at once; KV_DB_HOLDER must expand to a string literal, because
    // QStringLiteral only takes literals.
    Holder(const QString& folder, const QStringList& args)
    {
        // The child's standard error is passed straight through to this process, so its failure
        // messages reach the test log while standard output stays free for says() to read line by
        // line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KV_DB_HOLDER), QStringList{folder} + args);
    }
    ~Holder() { kill(); }

    // Waits for the next line of its output; false when it ended or said something else.
    bool says(const QByteArray& line)
    {
        // The 120 s limit counts from this call. A line that arrived before the child ended is
        // still read, because canReadLine is checked before the process state.
        QElapsedTimer t;
        t.start();
        // Polls in half-second waits until a whole line is buffered, and gives up as soon as the
        // child is no longer running with nothing left to read.
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || t.elapsed() > 120000)
                return false;
            m_process.waitForReadyRead(500);
        }
        // Takes exactly one line per call, so each expected answer needs its own says() in the
        // order the child prints them. Trailing newline and spaces are dropped before comparing.
        return m_process.readLine().trimmed() == line;
    }
    void tell(const QByteArray& line)
    {
        // The newline ends the line that the child's getline waits for; without it the command
        // would never be seen.
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(30000);
    }
    // kill -9.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // The wait reaps the child, so once kill() returns its locks are released by the
            // system and its pid can be looked for in leftover file names.
            m_process.kill();
            m_process.waitForFinished(60000);
        }
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// The process whose POSIX lock on file's SQLite lock bytes keeps an exclusive
// lock out, or 0. Only F_GETLK: this process holds no lock of its own there.
pid_t LockHolder(const QString& file)
{
    // Returns -1 when the file cannot be opened or the query fails, so a caller comparing with a
    // pid sees a mismatch rather than 0.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0x40000000; // SQLite's pending, reserved and shared bytes
    fl.l_len = 512;
    // F_GETLK asks whether a write lock over these 512 bytes could be granted. If another process
    // holds a conflicting lock, fl is overwritten with that lock, including its owner's pid;
    // otherwise l_type becomes F_UNLCK.
    const int rc = ::fcntl(fd, F_GETLK, &fl);
    ::close(fd);
    return rc != 0 ? -1 : fl.l_type == F_UNLCK ? 0 : fl.l_pid;
}

// Opens file as another program would, reads, and closes; the departments' names.
QStringList ReadGroups(const QString& file)
{
    QStringList names;
    {
        // The handle lives in the inner block so it is gone before removeDatabase; the connection
        // name keeps it apart from any default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("select f_GroupName from t_b_Group order by f_GroupID")));
        while (q.next())
            names << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
    return names;
}

class ProgramFolder : public ::testing::Test {
protected:
    // Each test starts from an INI whose DB section names an embedded database (DBType=1) in the
    // program folder, the same section the holder reads through LoadDBSettings.
    void SetUp() override { dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=.\\Vendril5400.mdb\n")); }
    void newDatabase()
    {
        // The write-ahead log and shared-memory files are removed with the file, so a log from an
        // earlier loop pass cannot be applied to the new database.
        for (const char* end : {"", "-wal", "-shm"})
            QFile::remove(live() + end);
        QString error;
        ASSERT_TRUE(CreateEmbeddedDatabase(live(), HashSecret("admin"), &error)) << error.toStdString();
    }
    QString live() const { return dir.file("Vendril5400.mdb"); }
    // Leftovers are files named after the database with a suffix, such as the pid-named temporary
    // copies a restore writes beside it.
    QStringList leftovers() const { return QDir(dir.path()).entryList({"Vendril5400.mdb.*"}, QDir::Files); }

    TempProgramDir dir;
};

TEST_F(ProgramFolder, StepsBesideTheProgramsConnectionKeepItsLocks)
{
    // Both steps open something of their own beside the program's connection: a backup copy, or a
    // second TKVSQL that reads the department list.
    for (const char* step : {"backup", "second"}) {
        SCOPED_TRACE(step);
        newDatabase();
        Holder program(dir.path(), {QString::fromLatin1(step)});
        ASSERT_TRUE(program.says("ready"));
        // The program still holds its lock on the file...
        EXPECT_EQ(LockHolder(live()), program.pid());
        // ...so another program that opens and closes the database does not
        // take itself for the last one and leaves the log in place.
        EXPECT_EQ(ReadGroups(live()).count("before"), 1);
        EXPECT_TRUE(QFileInfo::exists(live() + "-wal"));
        // Checked again after the outside read, so the lock still belongs to the program after
        // another connection opened and closed the same file.
        EXPECT_EQ(LockHolder(live()), program.pid());

        // A row written now survives the program's sudden end.
        program.tell("write");
        ASSERT_TRUE(program.says("written"));
        // No clean shutdown happens, so the new row is found only if it had already reached the
        // file or its log before SIGKILL.
        program.kill();
        EXPECT_EQ(ReadGroups(live()).count("after the step"), 1);
        if (QString(step) == "backup") {
            // The backup was taken before the write, so the copy must hold the first row and not
            // the later one: it is a snapshot, not a view of the live file.
            const QStringList copied = ReadGroups(dir.file("BACKUP/copy.mdb"));
            EXPECT_EQ(copied.count("before"), 1);
            EXPECT_EQ(copied.count("after the step"), 0);
        }
    }
}

TEST_F(ProgramFolder, KilledRestoreLeavesNothingAfterTheNextRestoreOrStart)
{
    newDatabase();
    const QString backup = dir.file("backup.mdb");
    // A plain backup made in this process is the source for every restore below.
    ASSERT_TRUE(BackupEmbeddedDatabase(live(), backup, {}));
    for (const char* next : {"restore", "start"}) {
        SCOPED_TRACE(next);
        qint64 pid = 0;
        {
            // The holder's restore stops inside its second progress call, so when it says copying
            // its temporary copy exists; the kill then leaves that copy behind.
            Holder program(dir.path(), {"restore", backup});
            ASSERT_TRUE(program.says("copying"));
            pid = program.pid();
            program.kill();
        }
        // The copy is named after the live file plus the pid of the process making it; for
        // example, pid 4321 gives the database name followed by .4321.tmp.
        const QString temp = QString("Vendril5400.mdb.%1.tmp").arg(pid);
        EXPECT_TRUE(leftovers().contains(temp)) << leftovers().join(",").toStdString();

        if (QString(next) == "restore") {
            QString error;
            // A later restore in this process must remove the dead process's copy; empty progress
            // and close callbacks are allowed.
            EXPECT_TRUE(RestoreEmbeddedDatabase(backup, live(), {}, {}, &error)) << error.toStdString();
            EXPECT_EQ(leftovers(), QStringList());
            continue;
        }
        // A restore still running in another process keeps its copy.
        Holder running(dir.path(), {"restore", backup});
        ASSERT_TRUE(running.says("copying"));
        const QString runningTemp = QString("Vendril5400.mdb.%1.tmp").arg(running.pid());
        {
            // The core lives in its own scope, so it has been started and destroyed before the
            // leftovers are listed.
            ApplicationCore::Options options;
            options.ledUnits = false;
            ApplicationCore core(options);
            core.InitApplicationCore();
            core.DoneApplicationCore(false);
        }
        // Filtering on the dead pid's prefix catches the copy and any journal or log file that was
        // named after it.
        EXPECT_EQ(leftovers().filter(QString("Vendril5400.mdb.%1.").arg(pid)), QStringList())
            << leftovers().join(",").toStdString();
        EXPECT_TRUE(leftovers().contains(runningTemp)) << leftovers().join(",").toStdString();
    }
}

TEST_F(ProgramFolder, KilledBackupLeavesNothingAfterTheNextBackupOrStart)
{
    newDatabase();
    // The pattern requires the dated backup name (eight digits, a dash, six digits) followed by
    // the given pid and .tmp, so tempsOf picks exactly one process's copies.
    const auto temps = [&] { return QDir(dir.file("BACKUP")).entryList({"*.tmp*"}, QDir::Files); };
    const auto tempsOf = [&](qint64 pid) {
        return temps().filter(QRegularExpression(QString("^Vendril5400-\\d{8}-\\d{6}\\.mdb\\.%1\\.tmp$").arg(pid)));
    };
    for (const char* next : {"backup", "start"}) {
        SCOPED_TRACE(next);
        qint64 pid = 0;
        {
            Holder program(dir.path(), {"backup-stop"});
            ASSERT_TRUE(program.says("copying"));
            pid = program.pid();
            program.kill();
        }
        // The killed backup leaves exactly one temporary copy carrying its pid.
        EXPECT_EQ(tempsOf(pid).size(), 1) << temps().join(",").toStdString();

        // A backup still running in another process keeps its copy.
        Holder running(dir.path(), {"backup-stop"});
        ASSERT_TRUE(running.says("copying"));
        const QStringList runningTemps = tempsOf(running.pid());
        ASSERT_EQ(runningTemps.size(), 1) << temps().join(",").toStdString();
        if (QString(next) == "backup") {
            QString error;
            // A new dated backup made in this process while the other holder is still paused in
            // its own copy.
            EXPECT_TRUE(BackupEmbeddedDatabase(live(), dir.file("BACKUP/" + DatedBackupName(live(), QDateTime::currentDateTime())),
                                               {}, &error))
                << error.toStdString();
        } else {
            ApplicationCore::Options options;
            options.ledUnits = false;
            ApplicationCore core(options);
            core.InitApplicationCore();
            core.DoneApplicationCore(false);
        }
        // Only the running backup's copy and its journal are left.
        EXPECT_EQ(tempsOf(running.pid()), runningTemps);
        // Every temporary file left in BACKUP carries the running holder's pid, so the killed
        // holder's copy is gone and nothing else was added.
        EXPECT_EQ(temps().filter(QString(".mdb.%1.tmp").arg(running.pid())), temps());
        // The paused holder is killed before the next pass, so its copy becomes a leftover of an
        // ended process there.
        running.kill();
    }
}

} // namespace
