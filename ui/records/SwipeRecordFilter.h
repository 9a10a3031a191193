#pragma once
// Conditions of the swipe record query and the where text they give.
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include "db/SqlText.h"

struct TSwipeRecordFilter {
    bool fromDateOn = false; // "从：" on "<记录日期>"
    QDate fromDate;
    bool toDateOn = false; // "到：" on "<记录日期>"
    QDate toDate;
    QTime fromTime{0, 0, 0};
    QTime toTime{23, 59, 59};
    QString cardText;      // the card edit; a number above 0 filters
    int consumerID = 0;    // a cached cardholder, 0 for any
    int groupID = 0;       // that department only, 0 for any
    QList<int> readerIDs;  // empty for any reader
};

// "Where ..." with every value bound (reader IDs as an integer list), or
// empty when no condition applies. The time of day is compared as "hh:mm:ss"
// text on the embedded database and as the number hhmmss on SQL Server.
SqlText SwipeRecordWhere(const TSwipeRecordFilter& filter, bool sqlite);

// The reader chooser's result "3,5,9" as IDs; parts that are not integers are left out.
QList<int> ParseReaderIDList(const QString& text);

// The card edit's text as a card number; 0 when it is not a number.
qint64 CardNumberOfText(const QString& text);
