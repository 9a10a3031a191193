#pragma once
// Database maintenance shared by the database settings dialog, the backup
// dialog and the main window. Each shows its own messages.
#include <QString>

#include "settings/RunValues.h"

// Reloads every cache of the business layer (after its database changed).
void ReloadBusinessCaches();

// The SQL Server settings with another catalog.
TSqalorInfo WithCatalog(const TSqalorInfo& info, const QString& catalog);
// Connects with the settings; false with the reason.
bool TestSqlServer(const TSqalorInfo& info, QString* reason = nullptr);

// Backup and restore only on the local server; otherwise the message and false.
bool CheckLocalSqlServer(const TSqalorInfo& info);
// Creates the database named by info.DataBase in "SQLData/" of the program
// folder and runs T1.Dat and T2.Dat in it.
bool CreateSqlServerDatabase(const TSqalorInfo& info);
// Appends a backup of info.DataBase to "BACKUP/SQLServer<time>.bak".
bool BackupSqlServerDatabase(const TSqalorInfo& info);
// Restores info.DataBase (also a missing one) from the file.
bool RestoreSqlServerDatabase(const TSqalorInfo& info, const QString& file);
