#include "FileBackup.h"

#include "Schema.h"
#include "common/ProgramKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A connection of our own, closed on every path.
class SqliteHandle {
public:
    SqliteHandle(const QString& file, int flags, QString* error)
    {
        const QByteArray name = QFile::encodeName(file);
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            if (error)
                *error = message();
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~SqliteHandle() { sqlite3_close(m_db); }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    sqlite3* get() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }
    QString message() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    }
    int errorCode() const { return m_db ? sqlite3_errcode(m_db) : SQLITE_NOMEM; }
    // Runs a statement with its text arguments bound; the first column of
    // every row in *column.
    bool exec(const char* sql, QStringList* column, QString* error, const QStringList& args = {}) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            if (error)
                *error = message();
            return false;
        }
        for (int i = 0; i < args.size(); ++i) {
            const QByteArray a = args[i].toUtf8();
            sqlite3_bind_text(st, i + 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (column)
                *column << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            if (error)
                *error = message();
            return false;
        }
        return true;
    }
    bool exec(const char* sql, QString* first, QString* error) const
    {
        QStringList rows;
        if (!exec(sql, &rows, error))
            return false;
        if (first)
            *first = rows.value(0);
        return true;
    }

private:
    sqlite3* m_db = nullptr;
};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString notADatabase(const QString& file)
{
    return EditionText("所选文件不是数据库：%1", "The chosen file is not a database: %1").arg(file);
}

// Whether SQLite reads the open file as a database with pages; *readError
// holds a failure that says nothing about the file's kind (busy, I/O).
bool holdsDatabase(const SqliteHandle& db, QString* readError)
{
    QString pages;
    if (!db.exec("PRAGMA page_count", &pages, readError)) {
        if (db.errorCode() == SQLITE_NOTADB && readError)
            readError->clear();
        return false;
    }
    return pages.toLongLong() > 0;
}

void removeWithSidecars(const QString& file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

QString tempNameBeside(const QString& file)
{
    return QStringLiteral("%1.%2.tmp").arg(file).arg(QCoreApplication::applicationPid());
}

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Copies source into the new file temp page by page; temp ends self-contained
// (rollback journal, not WAL).
bool copyDatabase(const QString& source, const QString& temp, const DatabaseCopyProgress& progress, QString* error)
{
    removeWithSidecars(temp);
    bool ok = false;
    {
        QString err;
        SqliteHandle src(source, SQLITE_OPEN_READONLY, &err);
        if (!src) {
            setError(error, EditionText("无法打开数据库文件%1：%2", "Cannot open the database file %1: %2").arg(source, err));
            return false;
        }
        SqliteHandle dst(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &err);
        if (!dst) {
            setError(error, EditionText("无法创建文件%1：%2", "Cannot create the file %1: %2").arg(temp, err));
            removeWithSidecars(temp);
            return false;
        }
        sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
        if (!b) {
            setError(error, EditionText("无法复制数据库：%1", "Cannot copy the database: %1").arg(dst.message()));
        } else {
            if (progress)
                progress(0);
            bool stopped = false;
            int rc = SQLITE_OK;
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                rc = sqlite3_backup_step(b, 16);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(20);
                const int total = sqlite3_backup_pagecount(b);
                const int left = sqlite3_backup_remaining(b);
                const int percent = total > 0 ? (total - left) * 100 / total : 100;
                if (rc != SQLITE_DONE && progress && !progress(percent)) {
                    stopped = true;
                    break;
                }
            }
            sqlite3_backup_finish(b);
            const QString failed = EditionText("数据库复制失败：%1", "The database copy failed: %1");
            if (stopped) {
                setError(error, EditionText("数据库复制被中断", "The database copy was stopped"));
            } else if (rc != SQLITE_DONE) {
                setError(error, failed.arg(QString::fromUtf8(sqlite3_errstr(rc))));
            } else if (QString mode; dst.exec("PRAGMA journal_mode=DELETE", &mode, &err)) {
                ok = true;
                if (progress)
                    progress(100);
            } else {
                setError(error, failed.arg(err));
            }
        }
    }
    if (!ok)
        removeWithSidecars(temp);
    return ok;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, EditionText("无法替换文件%1：%2", "Cannot replace the file %1: %2")
                            .arg(to, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    return true;
}

// The first table or column of the schema the open database lacks, as
// "table" or "table.column"; empty when it has them all.
bool missingFromSchema(const SqliteHandle& db, QString* missing, QString* error)
{
    for (const kvdb::TableBinding* t : kvdb::AllTables()) {
        QStringList names;
        if (!db.exec("SELECT name FROM pragma_table_info(?1)", &names, error, {t->def.name}))
            return false;
        if (names.isEmpty()) {
            *missing = t->def.name;
            return true;
        }
        QSet<QString> have;
        for (const QString& n : std::as_const(names))
            have.insert(n.toLower());
        for (const kvdb::ColumnDef& c : t->def.columns) {
            if (!have.contains(c.name.toLower())) {
                *missing = t->def.name + QLatin1Char('.') + c.name;
                return true;
            }
        }
    }
    missing->clear();
    return true;
}

} // namespace

bool IsSqliteFile(const QString& file)
{
    SqliteHandle db(file, SQLITE_OPEN_READONLY, nullptr);
    return db && holdsDatabase(db, nullptr);
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat sa{}, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CheckEmbeddedDatabaseFile(const QString& file, QString* error)
{
    QString err;
    SqliteHandle db(file, SQLITE_OPEN_READONLY, &err);
    if (!db) {
        setError(error, notADatabase(file));
        return false;
    }
    if (!holdsDatabase(db, &err)) {
        setError(error, err.isEmpty() ? notADatabase(file)
                                      : EditionText("无法读取数据库文件%1：%2", "Cannot read the database file %1: %2")
                                            .arg(file, err));
        return false;
    }
    QString result;
    if (!db.exec("PRAGMA integrity_check", &result, &err) || result != QLatin1String("ok")) {
        setError(error, EditionText("数据库文件已损坏：%1（%2）", "The database file is damaged: %1 (%2)")
                            .arg(file, err.isEmpty() ? result : err));
        return false;
    }
    QString missing;
    if (!missingFromSchema(db, &missing, &err)) {
        setError(error, EditionText("无法读取数据库文件%1：%2", "Cannot read the database file %1: %2").arg(file, err));
        return false;
    }
    if (!missing.isEmpty()) {
        setError(error, EditionText("所选文件不是本系统的数据库：%1（缺少%2）",
                                    "The chosen file is not a database of this system: %1 (%2 is missing)")
                            .arg(file, missing));
        return false;
    }
    return true;
}

bool BackupEmbeddedDatabase(const QString& source, const QString& target, const DatabaseCopyProgress& progress,
                            QString* error)
{
    if (!IsSqliteFile(source)) {
        setError(error, EditionText("数据库文件不是数据库：%1", "The database file is not a database: %1").arg(source));
        return false;
    }
    const QString temp = tempNameBeside(target);
    if (!copyDatabase(source, temp, progress, error))
        return false;
    if (!replaceFile(temp, target, error)) {
        removeWithSidecars(temp);
        return false;
    }
    return true;
}

bool RestoreEmbeddedDatabase(const QString& chosen, const QString& live, const DatabaseCopyProgress& progress,
                             const std::function<void()>& closeLive, QString* error)
{
    RemoveLeftoverRestoreFiles(live);
    if (IsSameFile(chosen, live)) {
        setError(error, EditionText("不能用正在使用的数据库文件还原它自己：%1",
                                    "The database in use cannot be restored from itself: %1")
                            .arg(chosen));
        return false;
    }
    if (!IsSqliteFile(chosen)) {
        setError(error, notADatabase(chosen));
        return false;
    }
    const QString temp = tempNameBeside(live);
    if (!copyDatabase(chosen, temp, progress, error))
        return false;
    if (!CheckEmbeddedDatabaseFile(temp, error)) {
        removeWithSidecars(temp);
        if (error)
            error->replace(temp, chosen);
        return false;
    }
    if (closeLive)
        closeLive();
    if (QFileInfo::exists(live)) {
        // Fold the log into the file, so no stale log meets the new file.
        QString err;
        SqliteHandle db(live, SQLITE_OPEN_READWRITE, &err);
        QString mode;
        if (!db || !db.exec("PRAGMA journal_mode=DELETE", &mode, &err) || mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            setError(error, EditionText("数据库正被其他程序使用，无法还原：%1",
                                        "The database is in use by another program and cannot be restored: %1")
                                .arg(err));
            removeWithSidecars(temp);
            return false;
        }
    }
    if (!replaceFile(temp, live, error)) {
        removeWithSidecars(temp);
        return false;
    }
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    return true;
}

void RemoveLeftoverRestoreFiles(const QString& live)
{
    const QFileInfo info(live);
    const QRegularExpression pattern(QStringLiteral("^%1\\.(\\d{1,10})\\.tmp(-journal|-wal|-shm)?$")
                                         .arg(QRegularExpression::escape(info.fileName())));
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({info.fileName() + QStringLiteral(".*.tmp*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch() && !processRuns(m.captured(1).toLongLong()))
            QFile::remove(folder.filePath(name));
    }
}
