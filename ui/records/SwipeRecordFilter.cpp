/*
 * Turns the swipe record filter into a bound where clause and parses the card and reader texts
 * that feed it. Each active condition is prefixed by a helper that writes "Where" before the first
 * and "and" before each later one, so an empty filter yields empty text. The time-of-day bounds
 * are written one way for the embedded database and another for SQL Server.
 */
#include "SwipeRecordFilter.h"

#include <QStringList>

namespace {

// One first flag is shared by every condition of a clause and must start true for each new clause.
void join(SqlText& where, bool& first)
{
    if (first)
        where.add("Where");
    else
        where.add("and");
    first = false;
}

} // namespace

qint64 CardNumberOfText(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Gives 0 on failure; the where builder only adds a card condition for a positive number, so 0
    // and negatives add none.
    return ok ? v : 0;
}

QList<int> ParseReaderIDList(const QString& text)
{
    QList<int> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

SqlText SwipeRecordWhere(const TSwipeRecordFilter& f, bool sqlite)
{
    SqlText where;
    bool first = true;
    if (f.fromDateOn && f.fromDate.isValid()) {
        join(where, first);
        where.add("f_ReadDate >= ?", QDateTime(f.fromDate, QTime(0, 0, 0)));
    }
    if (f.toDateOn && f.toDate.isValid()) {
        join(where, first);
        where.add("f_ReadDate < ?", QDateTime(f.toDate.addDays(1), QTime(0, 0, 0)));
    }
    const QTime dayStart(0, 0, 0);
    const QTime dayEnd(23, 59, 59);
    auto timeBound = [&](const QTime& t, bool lower) {
        join(where, first);
        if (sqlite) {
            const QString text = t.toString(QStringLiteral("HH:mm:ss"));
            // Expects the stored date text to hold hh:mm:ss at characters 12 to 19, as in
            // "yyyy-MM-dd hh:mm:ss".
            if (lower)
                where.add("substr(f_ReadDate, 12, 8) >= ?", text);
            else
                where.add("substr(f_ReadDate, 12, 8) <= ?", text);
        } else {
            // Example: 08:30:15 becomes 83015, matching the same hour*10000+minute*100+second sum
            // computed in SQL.
            const int compact = t.hour() * 10000 + t.minute() * 100 + t.second();
            if (lower)
                where.add("(datepart(hour, f_ReadDate) * 10000 + datepart(minute, f_ReadDate) * 100 "
                          "+ datepart(second, f_ReadDate)) >= ?",
                          compact);
            else
                where.add("(datepart(hour, f_ReadDate) * 10000 + datepart(minute, f_ReadDate) * 100 "
                          "+ datepart(second, f_ReadDate)) <= ?",
                          compact);
        }
    };
    // Milliseconds are dropped so a time edit showing 23:59:59 still equals dayEnd and adds no
    // bound.
    const QTime from = f.fromTime.isValid() ? QTime(f.fromTime.hour(), f.fromTime.minute(), f.fromTime.second()) : dayStart;
    const QTime to = f.toTime.isValid() ? QTime(f.toTime.hour(), f.toTime.minute(), f.toTime.second()) : dayEnd;
    // 00:00:00 to 23:59:59 is the whole day: no time condition.
    if (from != dayStart)
        timeBound(from, true);
    if (to != dayEnd)
        timeBound(to, false);
    if (!f.cardText.isEmpty()) {
        const qint64 card = CardNumberOfText(f.cardText);
        if (card > 0) {
            join(where, first);
            where.add("f_CardNO = ?", card);
        }
    }
    if (f.consumerID >= 1) {
        join(where, first);
        where.add("f_ConsumerID = ?", f.consumerID);
    }
    if (f.groupID >= 1) {
        join(where, first);
        where.add("f_ConsumerID in (select f_ConsumerID from t_b_Consumer where f_GroupID = ?)", f.groupID);
    }
    if (!f.readerIDs.isEmpty()) {
        join(where, first);
        where.addIntList("f_ReaderID in", f.readerIDs);
    }
    return where;
}
