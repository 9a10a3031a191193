#pragma once
// The plain side of the benches: a statement run with QSqlQuery, every value
// of every row fetched.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <stdexcept>

// The rows read; raises when the statement cannot run.
inline int ReadEveryValue(QSqlDatabase db, const QString& text)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(text))
        throw std::runtime_error(q.lastError().text().toStdString());
    const int columns = q.record().count();
    int rows = 0;
    qsizetype seen = 0;
    while (q.next()) {
        ++rows;
        for (int i = 0; i < columns; ++i)
            seen += q.value(i).isValid() ? 1 : 0;
    }
    volatile qsizetype sink = seen;
    (void)sink;
    return rows;
}
