#pragma once
// Creating, backing up and restoring a SQL Server database: the statement
// texts (names as delimited identifiers, files as quoted literals) and
// running them with their results checked.
#include <QString>

#include "settings/RunValues.h"

class TKVSQL;

// A database name used as identifier and in the data and log file names:
// not empty, no blank at either end, at most 100 characters, none of
// \ / : * ? " < > | nor control characters.
bool CheckDatabaseName(const QString& name, QString* error = nullptr);

QString SqlServerIdentifier(const QString& name); // [name] with "]" doubled
QString SqlServerLiteral(const QString& text);    // N'text' with "'" doubled

// Data file "<folder><name>_data.mdf" and log file "<folder><name>_log.ldf",
// 8 MB each; folder ends in "/".
QString CreateDatabaseStatement(const QString& name, const QString& folder);
// Appends a backup set to the file (earlier sets kept).
QString BackupDatabaseStatement(const QString& name, const QString& file, const QString& setName);
// Replaces the database (or makes it when missing) from the file.
QString RestoreDatabaseStatement(const QString& name, const QString& file);

// Backup and restore run only on the local server: "localhost" or
// "127.0.0.1" in any mix of capitals.
bool IsLocalSqlServer(const QString& server);

// One Chinese sentence with the server's reason for a failed connection,
// each reason once; never the connection text nor the password.
QString SqlServerConnectError(const QString& driverText, const QString& databaseText, const TSqalorInfo& info);

// T1.Dat and T2.Dat of the program folder exist, can be read and hold statements.
bool CheckSchemaScripts(QString* error = nullptr);

// Runs one statement and every result it gives; false with the server's text.
bool RunServerStatement(TKVSQL& sql, const QString& text, QString* error = nullptr);
// Whether the database exists on the server of sql (any catalog).
bool SqlServerDatabaseExists(TKVSQL& sql, const QString& name, bool* exists, QString* error = nullptr);
