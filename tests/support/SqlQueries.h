#pragma once
// Statements of the tests on the business layer's connection (header only).
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

// The first column of every row as text; a statement that fails is a test failure.
inline QStringList QueryColumn(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Runs a statement; false (and a test failure) when it fails.
inline bool ExecSql(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    const bool ok = q.exec(sql);
    EXPECT_TRUE(ok) << q.lastError().text().toStdString() << " " << sql.toStdString();
    return ok;
}
