/*
 * Reads t_s_qvlog as (user name, event text) pairs in record-ID order, over an open connection or
 * from a file opened under a connection name of its own; a failed open or query is a test failure
 * but still returns the rows read.
 */
#pragma once
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

// The operation log's user names and texts, oldest first.
inline QList<QPair<QString, QString>> OperationLogRows(const QSqlDatabase& db)
{
    QList<QPair<QString, QString>> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT f_UserName, f_EventDesc FROM t_s_qvlog ORDER BY f_RecID")));
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// The same from a database file no program holds open.
inline QList<QPair<QString, QString>> OperationLogRows(const QString& file)
{
    QList<QPair<QString, QString>> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("oplog-reader"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open()) << file.toStdString();
        out = OperationLogRows(db);
    }
    // Runs after the block, once no QSqlDatabase copy still holds the connection.
    QSqlDatabase::removeDatabase(QStringLiteral("oplog-reader"));
    return out;
}

inline QStringList OperationLogTexts(const QList<QPair<QString, QString>>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.second;
    return out;
}
