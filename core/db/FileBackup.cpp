#include "FileBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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
    // Runs a statement; the first column of its first row in *first.
    bool exec(const char* sql, QString* first, QString* error) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            if (error)
                *error = message();
            return false;
        }
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && first)
            *first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            if (error)
                *error = message();
            return false;
        }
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
            setError(error, QStringLiteral("无法打开数据库文件%1：%2").arg(source, err));
            return false;
        }
        SqliteHandle dst(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &err);
        if (!dst) {
            setError(error, QStringLiteral("无法创建文件%1：%2").arg(temp, err));
            removeWithSidecars(temp);
            return false;
        }
        sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
        if (!b) {
            setError(error, QStringLiteral("无法复制数据库：%1").arg(dst.message()));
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
            if (stopped) {
                setError(error, QStringLiteral("数据库复制被中断"));
            } else if (rc != SQLITE_DONE) {
                setError(error, QStringLiteral("数据库复制失败：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
            } else if (QString mode; dst.exec("PRAGMA journal_mode=DELETE", &mode, &err)) {
                ok = true;
                if (progress)
                    progress(100);
            } else {
                setError(error, QStringLiteral("数据库复制失败：%1").arg(err));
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
        setError(error, QStringLiteral("无法替换文件%1：%2").arg(to, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    return true;
}

} // namespace

bool IsSqliteFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray header("SQLite format 3\0", 16);
    return f.read(16) == header;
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
    if (!IsSqliteFile(file)) {
        setError(error, QStringLiteral("所选文件不是数据库：%1").arg(file));
        return false;
    }
    QString err;
    SqliteHandle db(file, SQLITE_OPEN_READONLY, &err);
    if (!db) {
        setError(error, QStringLiteral("无法打开数据库文件%1：%2").arg(file, err));
        return false;
    }
    QString result;
    if (!db.exec("PRAGMA integrity_check", &result, &err) || result != QLatin1String("ok")) {
        setError(error, QStringLiteral("数据库文件已损坏：%1（%2）").arg(file, err.isEmpty() ? result : err));
        return false;
    }
    if (!db.exec("SELECT f_OperatorName FROM t_s_Operator LIMIT 1", nullptr, &err)) {
        setError(error, QStringLiteral("所选文件不是本系统的数据库：%1").arg(file));
        return false;
    }
    return true;
}

bool BackupEmbeddedDatabase(const QString& source, const QString& target, const DatabaseCopyProgress& progress,
                            QString* error)
{
    if (!IsSqliteFile(source)) {
        setError(error, QStringLiteral("数据库文件不是数据库：%1").arg(source));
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
    if (IsSameFile(chosen, live)) {
        setError(error, QStringLiteral("不能用正在使用的数据库文件还原它自己：%1").arg(chosen));
        return false;
    }
    if (!IsSqliteFile(chosen)) {
        setError(error, QStringLiteral("所选文件不是数据库：%1").arg(chosen));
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
            setError(error, QStringLiteral("数据库正被其他程序使用，无法还原：%1").arg(err));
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
