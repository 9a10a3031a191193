/*
 * Database maintenance steps built on TKVSQL connections made from a TSqalorInfo, usually through
 * WithCatalog. Each task runs its steps in a fixed order, stops at the first failure, shows the
 * message itself and returns false. Creation and backup send their statements through a connection
 * to the master catalog. Creation then fills the new database from two script files.
 */
#include "SystemTasks.h"

#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "db/KVSQL.h"
#include "db/SqlServerAdmin.h"

#include "NumberedMessage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

void showFailure(const QString& text)
{
    Prompt().message(text, EditionText("系统提示", "Information"), PromptService::Icon::Error);
}

// "连接失败!" (or its English message) with the reason.
void showConnectFailure(const QString& reason)
{
    // An empty reason shows the heading alone, with no trailing line break.
    const QString head = NumberedMessage(4, QStringLiteral("连接失败!"));
    ShowInfoNumbered(0, reason.isEmpty() ? head : head + QStringLiteral("\r\n") + reason);
}

// The error is shown here, so callers only need to return false.
bool checkName(const TSqalorInfo& info)
{
    QString error;
    if (CheckDatabaseName(info.DataBase, &error))
        return true;
    ShowError(error);
    return false;
}

} // namespace

// Does nothing when the business layer does not exist.
void ReloadBusinessCaches()
{
    if (!BLL)
        return;
    BLL->LoadGroupCache();
    BLL->LoadZoneCache();
    BLL->LoadControllerCache();
    BLL->LoadConsumerCache();
    BLL->LoadControlSegCache();
    BLL->LoadDoorCache();
    BLL->LoadReaderCache();
    BLL->LoadAttendenceCache();
    BLL->LoadSystemParamCache();
}

// DBType is forced to 2 whatever the source kind, and the connection info is rebuilt so it names
// the new catalog.
TSqalorInfo WithCatalog(const TSqalorInfo& info, const QString& catalog)
{
    TSqalorInfo i = info;
    i.DBType = 2;
    i.DataBase = catalog;
    BuildConnectionInfo(i);
    return i;
}

// The connection lives only for the test and closes when sql leaves scope.
bool TestSqlServer(const TSqalorInfo& info, QString* reason)
{
    TKVSQL sql(info);
    return sql.TestConnection(reason);
}

bool CheckLocalSqlServer(const TSqalorInfo& info)
{
    // Only the Server field decides; the catalog and login play no part.
    if (IsLocalSqlServer(info.Server))
        return true;
    Prompt().message(EditionText("对不起，数据库在本机才允许备份和还原，请用数据库管理工具进行备份！", "Sorry, only a database on this computer can be backed up and restored here; please use the database's own tools!"),
                     EditionText("系统提示", "Information"), PromptService::Icon::Warning);
    return false;
}

// Steps run in this order: name, scripts, folder, master connection, existence check, CREATE,
// connection to the new database, then the two scripts.
bool CreateSqlServerDatabase(const TSqalorInfo& info)
{
    if (!checkName(info))
        return false;
    QString error;
    // Both scripts are checked before anything is created.
    if (!CheckSchemaScripts(&error)) {
        showFailure(error);
        return false;
    }
    const QString folder = GetAppPath() + QStringLiteral("SQLData/");
    QDir().mkpath(folder);
    {
        // The master connection is scoped to this block, so it is closed before the new database
        // is opened.
        TKVSQL master(WithCatalog(info, QStringLiteral("master")));
        if (!master.TestConnection(&error)) {
            showConnectFailure(error);
            return false;
        }
        bool exists = false;
        if (!SqlServerDatabaseExists(master, info.DataBase, &exists, &error)) {
            showFailure(EditionText("创建数据库失败：%1", "Database not created: %1").arg(error));
            return false;
        }
        // An existing database is reported and left untouched.
        if (exists) {
            showFailure(EditionText("数据库%1已经存在，没有创建。", "The database %1 already exists, not created.").arg(info.DataBase));
            return false;
        }
        if (!RunServerStatement(master, CreateDatabaseStatement(info.DataBase, folder), &error)) {
            showFailure(EditionText("创建数据库失败：%1", "Database not created: %1").arg(error));
            return false;
        }
    }
    TKVSQL sql(WithCatalog(info, info.DataBase));
    if (!sql.TestConnection(&error)) {
        showConnectFailure(error);
        return false;
    }
    // T1.Dat runs before T2.Dat. ExecScriptFile sets batch to the batch it reached, and the
    // message reports that number. A failing script stops the loop, and the database already
    // created stays.
    for (const QString& script : {QStringLiteral("T1.Dat"), QStringLiteral("T2.Dat")}) {
        int batch = 0;
        try {
            sql.ExecScriptFile(script, &batch);
        } catch (const KvError& e) {
            showFailure(EditionText("执行脚本%1的第%2批语句出错：%3", "Script %1, batch %2 failed: %3").arg(script).arg(batch).arg(e.message()));
            return false;
        }
    }
    ShowInfoNumbered(0, NumberedMessage(5, QStringLiteral("数据库创建成功！")) + QStringLiteral("\r\n\r\n"));
    return true;
}

bool BackupSqlServerDatabase(const TSqalorInfo& info)
{
    if (!CheckLocalSqlServer(info) || !checkName(info))
        return false;
    QDir().mkpath(GetAppPath() + QStringLiteral("BACKUP"));
    // The stamp is the current date, then a hyphen, then the time as HHmmss; at 09:05:07 the time
    // part is 090507. This keeps each file name distinct down to the second.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString file = GetAppPath() + QStringLiteral("BACKUP/SQLServer") + stamp + QStringLiteral(".bak");
    QString error;
    TKVSQL master(WithCatalog(info, QStringLiteral("master")));
    // The target catalog itself is tested, not master, so a missing database fails before any
    // backup statement runs.
    if (!TestSqlServer(WithCatalog(info, info.DataBase), &error)) {
        showConnectFailure(error);
        return false;
    }
    // The statement runs through master and names the backup set SQLServer plus the same stamp as
    // the file.
    if (!RunServerStatement(master, BackupDatabaseStatement(info.DataBase, file, QStringLiteral("SQLServer") + stamp),
                            &error)) {
        showFailure(EditionText("备份失败：%1", "Backup failed: %1").arg(error));
        return false;
    }
    // The server's success alone is not enough; the file must also be found at the program's path.
    if (!QFileInfo::exists(file)) {
        showFailure(EditionText("备份失败：找不到备份文件%1", "Backup failed: the backup file %1 is missing").arg(file));
        return false;
    }
    ShowInfoNumbered(0, NumberedMessage(6, QStringLiteral("备份成功！")) + QStringLiteral("\r\n") + file
                            + QStringLiteral("\r\n"));
    return true;
}

bool RestoreSqlServerDatabase(const TSqalorInfo& info, const QString& file)
{
    // No locality check here; callers such as bt9Click run CheckLocalSqlServer first.
    if (!checkName(info))
        return false;
    QString error;
    // Against master, so a missing database can be restored too.
    TKVSQL master(WithCatalog(info, QStringLiteral("master")));
    if (!master.TestConnection(&error)) {
        showConnectFailure(error);
        return false;
    }
    if (!RunServerStatement(master, RestoreDatabaseStatement(info.DataBase, file), &error)) {
        showFailure(EditionText("还原失败：%1", "Restore failed: %1").arg(error));
        return false;
    }
    ShowInfoNumbered(0, NumberedMessage(7, QStringLiteral("还原成功！")) + QStringLiteral("\r\n"));
    return true;
}
