#pragma once
// Backup and restore of the embedded database file through SQLite's online
// backup, never a byte copy of a live WAL database. Every file touched here
// that may be open is opened through SQLite only: a plain open and close of
// it would drop the POSIX locks SQLite holds on it in this process.
#include <QString>
#include <functional>

// Progress of a database copy in percent; returning false stops the copy.
using DatabaseCopyProgress = std::function<bool(int percent)>;

// True when SQLite reads the file as a database with at least one page (an
// empty file is not a database).
bool IsSqliteFile(const QString& file);

// Checks a file meant as the embedded database of this system: a database,
// whole (integrity check), with every table of the schema and each of its columns.
bool CheckEmbeddedDatabaseFile(const QString& file, QString* error = nullptr);

// True when both names lead to the same file.
bool IsSameFile(const QString& a, const QString& b);

// Copies a consistent image of the database source (open or not) to target
// as a self-contained file. The copy goes to a temporary file that is
// renamed over target only when complete.
bool BackupEmbeddedDatabase(const QString& source, const QString& target, const DatabaseCopyProgress& progress,
                            QString* error = nullptr);

// Replaces the database live by a copy of chosen: refuses live itself and
// files that are no database of this system, copies chosen into a temporary
// file beside live ("<live>.<pid>.tmp") and checks the copy, then calls
// closeLive (every connection of this process to live must be closed by it),
// folds live's write-ahead log in and renames the copy over live. Any failure
// leaves live as it was and removes the temporary file. Leftovers of a
// restore whose process is gone are removed first.
bool RestoreEmbeddedDatabase(const QString& chosen, const QString& live, const DatabaseCopyProgress& progress,
                             const std::function<void()>& closeLive, QString* error = nullptr);

// Removes the temporary files (and their journals) of restores into live
// whose process has ended; those of running processes stay.
void RemoveLeftoverRestoreFiles(const QString& live);
