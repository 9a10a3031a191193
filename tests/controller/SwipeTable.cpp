#include "SwipeTable.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

void OpenSwipeDatabase(const QString& connection, const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    QSqlQuery q(db);
    for (const char* sql : {
             "pragma journal_mode=WAL",
             "pragma synchronous=NORMAL",
             "create table if not exists t_d_SwipeRecord (f_RecID integer primary key autoincrement, "
             "f_ReadDate text, f_CardNO integer, f_ConsumerID integer, f_Character integer, f_InOut integer, "
             "f_Status integer, f_RecOption integer, f_ControllerSN integer, f_ReaderID integer, "
             "f_ReaderNO integer, f_RecordFlashLoc integer, f_RecordAll text collate nocase, f_Modified text, "
             "f_SwipePic text)",
             "create index if not exists ix_swipe_sn_loc on t_d_SwipeRecord (f_ControllerSN, f_RecordFlashLoc)",
         }) {
        if (!q.exec(QString::fromLatin1(sql)))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
}

int CountRows(const QString& connection, const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.value(0).toInt();
}
