#pragma once
// Backup and restore of the embedded database file through SQLite's online
// backup, never a byte copy of a live WAL database. Every file touched here
// that may be open is opened through SQLite only: a plain open and close of
// it would drop the POSIX locks SQLite holds on it in this process.
#include <QDateTime>
#include <QString>
#include <functional>

// Progress of a database copy in percent; returning false stops the copy.
using DatabaseCopyProgress = std::function<bool(int percent)>;

// True when SQLite reads the file as a database with at least one page (an
// empty file is not a database).
bool IsSqliteFile(const QString& file);

// How much of a file CheckEmbeddedDatabaseFile reads: Whole runs SQLite's
// integrity check over every page; Schema reads only the header and the
// schema, quick on a large database in use.
enum class DatabaseFileCheck { Whole, Schema };

// Checks a file meant as the embedded database of this system: an existing
// file (no folder) that SQLite reads as a database, whole when asked, with
// every table of the schema and each of its columns. The file is opened
// read-only through SQLite only, so it may be a database in use.
bool CheckEmbeddedDatabaseFile(const QString& file, QString* error = nullptr,
                               DatabaseFileCheck depth = DatabaseFileCheck::Whole);

// True when both names lead to the same file.
bool IsSameFile(const QString& a, const QString& b);

// The file name of a backup of database taken at time:
// "<database's base name>-yyyyMMdd-HHmmss.mdb".
QString DatedBackupName(const QString& database, const QDateTime& time);

// Copies a consistent image of the database source (open or not) to target
// as a self-contained file. The copy goes to a temporary file that is
// renamed over target only when complete; it is created no more readable
// than source. A target that is a symbolic link stays one: the copy goes to
// the file it leads to. Leftovers of copies to target whose process is gone
// are removed first, and when target has a dated backup name of source
// (DatedBackupName), those of source's other dated backups in its folder.
bool BackupEmbeddedDatabase(const QString& source, const QString& target, const DatabaseCopyProgress& progress,
                            QString* error = nullptr);

// Replaces the database live by a copy of chosen: refuses live itself and
// files that are no database of this system, copies chosen into a temporary
// file beside live ("<live>.<pid>.tmp", no more readable than live) and
// checks the copy, gives it live's owner, group and permissions, then calls
// closeLive (every connection of this process to live must be closed by it),
// folds live's write-ahead log in and renames the copy over live. When live
// is a symbolic link, all of this is done to the file its links lead to and
// the links stay. Any failure leaves live as it was and removes the
// temporary file. Leftovers of a restore whose process is gone are removed
// first.
bool RestoreEmbeddedDatabase(const QString& chosen, const QString& live, const DatabaseCopyProgress& progress,
                             const std::function<void()>& closeLive, QString* error = nullptr);

// Removes the temporary files (and their journals) of restores into live
// whose process has ended, beside live and beside the file its links lead
// to; those of running processes stay.
void RemoveLeftoverRestoreFiles(const QString& live);

// Removes the temporary files (and their journals) of backups of database
// to dated names (DatedBackupName) in folder whose process has ended; no
// other file of folder is touched.
void RemoveLeftoverBackupFiles(const QString& folder, const QString& database);
