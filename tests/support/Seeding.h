#pragma once
// Rows seeded through the business layer's own statements (header only).
#include "bll/KVBLL.h"
#include "support/SqlQueries.h"

#include <QSqlRecord>
#include <functional>
#include <optional>

// A department named by its full path; the new ID (a test failure when not saved).
// Without groupNo the cleared record's number stays.
inline int SeedGroup(TKVBLL& bll, const QString& fullName, std::optional<int> groupNo = {})
{
    t_b_GroupRecord g;
    bll.SQL.ClearGroup(g);
    g.RowState = 1;
    g.GroupName = fullName;
    if (groupNo)
        g.GroupNO = *groupNo;
    EXPECT_EQ(bll.SQL.SaveGroup(g), 1) << bll.SQL.LastError.toStdString();
    return bll.SQL.LastInsertID;
}

// A cardholder; fill sets what a test needs beyond number, name, card and department.
inline int SeedConsumer(TKVBLL& bll, const QString& no, const QString& name, qint64 card, int groupID = 0,
    const std::function<void(t_b_ConsumerRecord&)>& fill = {})
{
    t_b_ConsumerRecord c;
    bll.SQL.ClearConsumer(c);
    c.RowState = 1;
    c.ConsumerNO = no;
    c.ConsumerName = name;
    c.CardNO = card;
    c.GroupID = groupID;
    if (fill)
        fill(c);
    EXPECT_EQ(bll.SQL.SaveConsumer(c), 1) << bll.SQL.LastError.toStdString();
    return bll.SQL.LastInsertID;
}

// Every row of a statement, its cells joined by sep; a statement that fails is a test failure.
inline QStringList QueryRows(const QSqlDatabase& db, const QString& sql, QChar sep = QLatin1Char('|'))
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(sep);
    }
    return out;
}

// A reader of a controller; the new ID.
inline int SeedReader(TKVBLL& bll, int controllerID, int readerNo, const QString& name)
{
    t_b_ReaderRecord r;
    bll.SQL.ClearReader(r);
    r.RowState = 1;
    r.ControllerID = controllerID;
    r.ReaderNO = readerNo;
    r.ReaderName = name;
    EXPECT_EQ(bll.SQL.SaveReader(r), 1) << bll.SQL.LastError.toStdString();
    return bll.SQL.LastInsertID;
}
