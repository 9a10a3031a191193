#pragma once
#include <QDate>
#include <QString>
#include <QVector>

#include "db/KVSQL.h"

// The person of the latest passing swipe of the day.
struct TLatestSwipe {
    QVariant CardNO;
    QString ConsumerName;
    QString CorporationName;
    QString Sex;
    QString GroupName;
    QString InOut;
    QString Character;
};

// One row of the per-title or per-department counts.
struct TCountRow {
    QString Name;
    QString Num;
};

// The statements of the reads below, for the embedded database (sqlite) or
// SQL Server. A person's newest passing swipe is the one of the latest swipe
// time, of the highest record number among equal times.
SqlText LatestSwipeSql(bool sqlite, const QDate& today);
SqlText PresenceSql(bool sqlite, const QDate& from);
SqlText PerTitleSql(bool sqlite, const QDate& from);
SqlText PerDepartmentSql(bool sqlite, const QDate& from);

// The big screen's reads, bound and run through the table gateway. Each
// returns false when the database could not answer; LastError() says why.
class TDisplayQueries {
public:
    explicit TDisplayQueries(const TSqalorInfo& info);

    const QString& LastError() const { return m_error; }
    bool TestConnection();
    // *found is false when today has no passing swipe yet.
    bool LatestSwipe(const QDate& today, bool* found, TLatestSwipe* row);
    // Persons whose newest passing swipe since the day was at an in reader.
    bool Presence(const QDate& from, int* n);
    bool Entries(const QDate& from, int* n);
    bool Exits(const QDate& from, int* n);
    bool PerTitle(const QDate& from, QVector<TCountRow>* rows);
    bool PerDepartment(const QDate& from, QVector<TCountRow>* rows);
    bool SetReaderInOut();

private:
    bool open(const SqlText& sql);
    bool count(const SqlText& sql, int* n);
    bool countRows(const SqlText& sql, const QString& nameField, QVector<TCountRow>* rows);

    TKVSQL m_sql;
    QString m_error;
};
