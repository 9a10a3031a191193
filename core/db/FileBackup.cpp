#include "FileBackup.h"

#include "Schema.h"
#include "common/ProgramKind.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A connection of our own, closed on every path.
class SqliteHandle {
public:
    // On failure the message is read before closing, because sqlite3_open_v2 can hand back a
    // handle even when the open fails. The handle is then closed and nulled, which makes operator
    // bool false. The busy timeout of 5000 ms waits for other connections' locks instead of
    // failing at once.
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
        // A null handle means no connection could be allocated, hence "out of memory" here and
        // SQLITE_NOMEM from errorCode.
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    }
    int errorCode() const { return m_db ? sqlite3_errcode(m_db) : SQLITE_NOMEM; }
    // Runs a statement with its text arguments bound; the first column of
    // every row in *column.
    bool exec(const char* sql, QStringList* column, QString* error, const QStringList& args = {}) const
    {
        // Arguments are bound 1-based as text. SQLITE_TRANSIENT makes SQLite copy each one, since
        // its QByteArray is gone at the end of the loop iteration. The statement is finalized on
        // both success and failure before rc is judged.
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
    // Keeps only the first row's value; with no rows at all, *first becomes an empty string.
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
    // SQLITE_NOTADB clears *readError, so callers report "not a database" rather than a read
    // failure. A file with zero pages, such as a new empty file, also counts as no database.
    QString pages;
    if (!db.exec("PRAGMA page_count", &pages, readError)) {
        if (db.errorCode() == SQLITE_NOTADB && readError)
            readError->clear();
        return false;
    }
    return pages.toLongLong() > 0;
}

// Removes the file and all three sidecar names; names that do not exist are skipped without error.
void removeWithSidecars(const QString& file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

QString tempNameBeside(const QString& file)
{
    // For example, "/data/x.mdb" in process 4242 gives "/data/x.mdb.4242.tmp". removeLeftoverTemps
    // reads the pid back out of this form.
    return QStringLiteral("%1.%2.tmp").arg(file).arg(QCoreApplication::applicationPid());
}

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The file a chain of symbolic links starting at file ends at; file itself
// when it is no link, empty when the chain has no end (a loop). The end of
// a chain need not exist.
QString linkedFile(const QString& file)
{
    // When lstat fails or the path is no link, the name is returned unchanged. realpath resolves
    // the whole chain when its end exists. Any failure other than ENOENT, such as a loop, gives an
    // empty result.
    QByteArray path = QFile::encodeName(file);
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return file;
    if (char* real = ::realpath(path.constData(), nullptr)) {
        const QString name = QFile::decodeName(real);
        ::free(real);
        return name;
    }
    if (errno != ENOENT)
        return {};
    // A chain ending at a missing file: followed link by link, each relative
    // target taken from its link's folder.
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return QFile::decodeName(path);
        // A target of PATH_MAX bytes or more, or an unreadable link, gives an empty result. A
        // relative target is joined to its link's folder, so link "/d/a" pointing to "b" continues
        // at "/d/b".
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), to.data(), size_t(to.size()));
        if (n <= 0 || n >= to.size())
            return {};
        to.truncate(n);
        if (!to.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            to.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = to;
    }
    return {};
}

// linkedFile, or false with the reason.
bool followLinks(const QString& file, QString* target, QString* error)
{
    *target = linkedFile(file);
    // An empty name means the chain has a loop or a link could not be read.
    if (target->isEmpty()) {
        setError(error, EditionText("无法找到符号链接%1所指的文件", "The file the symbolic link %1 leads to cannot be found")
                            .arg(file));
        return false;
    }
    return true;
}

// Gives file the owner, group and permissions of like. Owner and group are
// kept where this process may set them; the permissions always.
bool takeOwnerAndMode(const QString& file, const struct stat& like, QString* error)
{
    const QByteArray name = QFile::encodeName(file);
    // On EPERM the owner is left unchanged and only the group is set. If that too fails with
    // EPERM, the current ownership is accepted; any other error fails.
    if (::chown(name.constData(), like.st_uid, like.st_gid) != 0) {
        if (errno != EPERM || (::chown(name.constData(), uid_t(-1), like.st_gid) != 0 && errno != EPERM)) {
            setError(error, EditionText("无法设置文件%1的所有者：%2", "Cannot set the owner of the file %1: %2")
                                .arg(file, systemError()));
            return false;
        }
    }
    // The mask keeps the permission bits plus the setuid, setgid and sticky bits of like.
    if (::chmod(name.constData(), like.st_mode & 07777) != 0) {
        setError(error, EditionText("无法设置文件%1的权限：%2", "Cannot set the permissions of the file %1: %2")
                            .arg(file, systemError()));
        return false;
    }
    return true;
}

bool processRuns(qint64 pid)
{
    // A pid of zero or less, or one too large for pid_t, counts as ended. Signal 0 only probes for
    // the process; EPERM means it exists under another user.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes the temporary files "<name>.<pid>.tmp" in folder, with their
// journals, whose process has ended; name is any file name namePattern (a
// regular expression) matches.
void removeLeftoverTemps(const QString& folder, const QString& namePattern)
{
    // The pid is one to ten digits, and the journal, wal and shm names of a temporary match too.
    // For example, the pattern "x\.mdb" matches "x.mdb.4242.tmp-wal".
    const QRegularExpression pattern(QStringLiteral("^(?:") + namePattern
                                     + QStringLiteral(")\\.(\\d{1,10})\\.tmp(?:-journal|-wal|-shm)?$"));
    const QDir dir(folder);
    // Symbolic links are not listed, so a link with a temporary's name is never removed.
    const QStringList names = dir.entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch() && !processRuns(m.captured(1).toLongLong()))
            QFile::remove(dir.filePath(name));
    }
}

// Leftovers of copies to file (any kind): "<file>.<pid>.tmp" and journals.
void removeLeftoverTempsOf(const QString& file)
{
    const QFileInfo info(file);
    // The name is escaped, so its dots match only literal dots.
    removeLeftoverTemps(info.absolutePath(), QRegularExpression::escape(info.fileName()));
}

QString datedBackupPattern(const QString& database)
{
    // Matches the names DatedBackupName makes: the base name, a dash, eight digits, a dash, six
    // digits and ".mdb".
    return QRegularExpression::escape(QFileInfo(database).completeBaseName() + QLatin1Char('-'))
           + QStringLiteral("\\d{8}-\\d{6}\\.mdb");
}

// Copies source into the new file temp page by page; temp ends self-contained
// (rollback journal, not WAL). temp is created with the permissions mode
// (less those the umask takes away; the owner may always read and write it)
// before SQLite writes to it, and its journal takes them from it. A new
// inode, so no connection of this process has it open.
bool copyDatabase(const QString& source, const QString& temp, mode_t mode, const DatabaseCopyProgress& progress,
                  QString* error)
{
    // O_EXCL with O_NOFOLLOW makes creation fail if something reappears at the name, instead of
    // writing through it. Only read and write bits are taken from mode, and owner read and write
    // are always added. The descriptor is closed at once, because SQLite opens the file by name.
    removeWithSidecars(temp);
    {
        const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              (mode & 0666) | S_IRUSR | S_IWUSR);
        if (fd < 0) {
            setError(error, EditionText("无法创建文件%1：%2", "Cannot create the file %1: %2").arg(temp, systemError()));
            return false;
        }
        ::close(fd);
    }
    bool ok = false;
    {
        QString err;
        SqliteHandle src(source, SQLITE_OPEN_READONLY, &err);
        if (!src) {
            setError(error, EditionText("无法打开数据库文件%1：%2", "Cannot open the database file %1: %2").arg(source, err));
            removeWithSidecars(temp);
            return false;
        }
        SqliteHandle dst(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &err);
        if (!dst) {
            setError(error, EditionText("无法创建文件%1：%2", "Cannot create the file %1: %2").arg(temp, err));
            removeWithSidecars(temp);
            return false;
        }
        // Copies 16 pages per step. On busy or locked it sleeps 20 ms and retries with no limit on
        // the number of tries. The percentage is done over total, so 200 pages with 50 left gives
        // 75, and 0 pages gives 100. A progress callback returning false stops the copy.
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
            // Finished on every path after init, which releases the backup whatever rc was.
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
    // Any failure in the block removes the temporary and its sidecars.
    if (!ok)
        removeWithSidecars(temp);
    return ok;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    // Both names lie in the same folder, so rename replaces the destination in one step.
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
    // A table absent from the file gives no rows from table_info. Column names are compared
    // without regard to case, and extra tables or columns are allowed. The function returns false
    // only when a query fails.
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
    // Opened read-only and without error text: the answer is only yes or no.
    SqliteHandle db(file, SQLITE_OPEN_READONLY, nullptr);
    return db && holdsDatabase(db, nullptr);
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat sa{}, sb{};
    // stat follows links, so a link and its target compare equal by device and inode. When either
    // stat fails, the absolute paths are compared instead.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The checks run from cheapest to dearest: name, kind of path, open, page count, then the
// integrity check (only for DatabaseFileCheck::Whole), then the schema.
bool CheckEmbeddedDatabaseFile(const QString& file, QString* error, DatabaseFileCheck depth)
{
    if (file.isEmpty()) {
        setError(error, EditionText("未指定数据库文件！", "No database file is given!"));
        return false;
    }
    const QFileInfo info(file);
    if (info.isDir()) {
        setError(error, EditionText("数据库文件是文件夹：%1", "The database file is a folder: %1").arg(file));
        return false;
    }
    if (!info.exists()) {
        setError(error, EditionText("数据库文件不存在：%1", "The database file does not exist: %1").arg(file));
        return false;
    }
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
    if (depth == DatabaseFileCheck::Whole
        && (!db.exec("PRAGMA integrity_check", &result, &err) || result != QLatin1String("ok"))) {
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

QString DatedBackupName(const QString& database, const QDateTime& time)
{
    // completeBaseName drops only the last suffix, so "a.b.mdb" gives "a.b-" followed by the time
    // and ".mdb".
    return QFileInfo(database).completeBaseName() + QLatin1Char('-') + time.toString(QStringLiteral("yyyyMMdd-HHmmss"))
           + QStringLiteral(".mdb");
}

bool BackupEmbeddedDatabase(const QString& source, const QString& target, const DatabaseCopyProgress& progress,
                            QString* error)
{
    QString file;
    // The temporary goes beside the link's end, so a link named as the target stays a link.
    if (!followLinks(target, &file, error))
        return false;
    removeLeftoverTempsOf(file);
    // Only when the target's own name looks like a dated backup are the other dated backups'
    // temporaries in that folder swept as well.
    if (QRegularExpression(QStringLiteral("^(?:%1)$").arg(datedBackupPattern(source)))
            .match(QFileInfo(target).fileName())
            .hasMatch())
        RemoveLeftoverBackupFiles(QFileInfo(target).absolutePath(), source);
    if (!IsSqliteFile(source)) {
        setError(error, EditionText("数据库文件不是数据库：%1", "The database file is not a database: %1").arg(source));
        return false;
    }
    // The copy is no more readable than the database it copies.
    struct stat st{};
    // If source cannot be stat'ed, the copy is made with 0600.
    const mode_t mode = ::stat(QFile::encodeName(source).constData(), &st) == 0 ? st.st_mode : 0600;
    const QString temp = tempNameBeside(file);
    if (!copyDatabase(source, temp, mode, progress, error))
        return false;
    if (!replaceFile(temp, file, error)) {
        removeWithSidecars(temp);
        return false;
    }
    return true;
}

bool RestoreEmbeddedDatabase(const QString& chosen, const QString& live, const DatabaseCopyProgress& progress,
                             const std::function<void()>& closeLive, QString* error)
{
    // Temporaries are swept under both the live name and its link's end before anything else.
    RemoveLeftoverRestoreFiles(live);
    // Through symbolic links to the file itself: the links stay.
    QString file;
    if (!followLinks(live, &file, error))
        return false;
    // Compared after following links, so a link to the live file is refused too.
    if (IsSameFile(chosen, file)) {
        setError(error, EditionText("不能用正在使用的数据库文件还原它自己：%1",
                                    "The database in use cannot be restored from itself: %1")
                            .arg(chosen));
        return false;
    }
    if (!IsSqliteFile(chosen)) {
        setError(error, notADatabase(chosen));
        return false;
    }
    struct stat st{};
    const bool exists = ::stat(QFile::encodeName(file).constData(), &st) == 0;
    const QString temp = tempNameBeside(file);
    // When no live file exists, the copy gets 0644 and keeps this process's ownership.
    if (!copyDatabase(chosen, temp, exists ? st.st_mode : 0644, progress, error))
        return false;
    // The copy is checked rather than the chosen file, and its temporary name in the message is
    // replaced by the chosen file's name.
    if (!CheckEmbeddedDatabaseFile(temp, error)) {
        removeWithSidecars(temp);
        if (error)
            error->replace(temp, chosen);
        return false;
    }
    // The copy takes the live file's owner and permissions before its name.
    if (exists && !takeOwnerAndMode(temp, st, error)) {
        removeWithSidecars(temp);
        return false;
    }
    // Called before the live file is opened here, so that connections of this process to the live
    // file can be closed first.
    if (closeLive)
        closeLive();
    if (exists) {
        // Fold the log into the file, so no stale log meets the new file.
        QString err;
        SqliteHandle db(file, SQLITE_OPEN_READWRITE, &err);
        QString mode;
        // The mode must come back as "delete". Anything else means the log was not folded and
        // another connection still holds the file.
        if (!db || !db.exec("PRAGMA journal_mode=DELETE", &mode, &err) || mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            setError(error, EditionText("数据库正被其他程序使用，无法还原：%1",
                                        "The database is in use by another program and cannot be restored: %1")
                                .arg(err));
            removeWithSidecars(temp);
            return false;
        }
    }
    if (!replaceFile(temp, file, error)) {
        removeWithSidecars(temp);
        return false;
    }
    // The old file's wal and shm are removed after the rename, so they are never paired with the
    // new file.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    return true;
}

void RemoveLeftoverRestoreFiles(const QString& live)
{
    removeLeftoverTempsOf(live);
    // Temporaries are swept both beside the link's name and beside the file it leads to, when
    // these differ.
    const QString file = linkedFile(live);
    if (!file.isEmpty() && file != live)
        removeLeftoverTempsOf(file);
}

void RemoveLeftoverBackupFiles(const QString& folder, const QString& database)
{
    // Sweeps the temporaries of ended processes left from dated backups of database in folder.
    removeLeftoverTemps(folder, datedBackupPattern(database));
}
