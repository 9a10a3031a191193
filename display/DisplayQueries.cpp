#include "DisplayQueries.h"

namespace {

const QString kIn = QStringLiteral("进门");
const QString kOut = QStringLiteral("出门");

// A cardholder b is present when their newest passing swipe a since the
// bound was at an in reader e; refused swipes and alarm records move nobody.
// Newest is by swipe time, then by record number for equal times: records
// are stored in the order they were collected, and controllers are
// collected one after another, so a later record number may hold an
// earlier swipe. The callers join a to b on f_ConsumerID and a to e on
// f_ReaderID, and name b before a with "cross join", which SQLite takes as
// the order of its loops: each cardholder looks up their newest passing
// swipe once on the (cardholder, date) index, whose entries end with the
// record number in both dialects (SQLite's rowid, SQL Server's clustered
// key), so the order needs no sorting and the work grows with the swipes
// since the bound, not with the whole table.
SqlText PresentBy(bool sqlite, const QDate& from)
{
    SqlText sql = sqlite ? SqlText("a.f_RecID = (select x.f_RecID") : SqlText("a.f_RecID = (select top 1 x.f_RecID");
    sql.add("from t_d_SwipeRecord x where x.f_ConsumerID = b.f_ConsumerID"
            " and x.f_ReadDate >= ? and x.f_Character = 1 and x.f_Status < 144"
            " order by x.f_ReadDate desc, x.f_RecID desc",
            from);
    if (sqlite)
        sql.add("limit 1");
    return sql.add(") and e.f_InOut = ?", kIn);
}

} // namespace

SqlText LatestSwipeSql(bool sqlite, const QDate& today)
{
    SqlText sql = sqlite ? SqlText("select") : SqlText("select top 1");
    sql.add("a.f_RecID, a.f_CardNO, a.f_ConsumerID, a.f_Character, a.f_ReaderID, a.f_SwipePic,"
            " b.f_ConsumerName, b.f_GroupID, c.f_Title, c.f_Culture, c.f_Hometown, c.f_Sex, c.f_Nationality,"
            " c.f_Mobile, c.f_TechGrade, c.f_CorporationName, d.f_GroupName, e.f_ReaderID, e.f_ReaderName, e.f_InOut"
            " from t_d_SwipeRecord a, t_b_Consumer b, t_b_Consumer_Other c, t_b_Group d, t_b_Reader e"
            " where a.f_ConsumerID = b.f_ConsumerID and a.f_CardNO = b.f_CardNO and b.f_ConsumerID = c.f_ConsumerID"
            " and b.f_GroupID = d.f_GroupID and a.f_ReaderID = e.f_ReaderID"
            " and a.f_Character = 1 and a.f_Status < 144 and a.f_ReadDate >= ?"
            " order by a.f_ReadDate desc, a.f_RecID desc",
            today);
    if (sqlite)
        sql.add("limit 1");
    return sql;
}

SqlText PresenceSql(bool sqlite, const QDate& from)
{
    return SqlText("select count(*) as N from t_b_Consumer b cross join t_d_SwipeRecord a, t_b_Reader e, t_b_Group d"
                   " where a.f_ConsumerID = b.f_ConsumerID and a.f_CardNO = b.f_CardNO"
                   " and a.f_ReaderID = e.f_ReaderID and b.f_GroupID = d.f_GroupID and")
        .add(PresentBy(sqlite, from));
}

SqlText PerTitleSql(bool sqlite, const QDate& from)
{
    return SqlText("select b.f_Title, count(*) as Num from t_b_Consumer_Other b cross join t_d_SwipeRecord a, t_b_Reader e"
                   " where a.f_ConsumerID = b.f_ConsumerID and a.f_ReaderID = e.f_ReaderID and")
        .add(PresentBy(sqlite, from))
        .add("group by b.f_Title");
}

SqlText PerDepartmentSql(bool sqlite, const QDate& from)
{
    return SqlText("select d.f_GroupName, t.Num from (select b.f_GroupID, count(*) as Num"
                   " from t_b_Consumer b cross join t_d_SwipeRecord a, t_b_Reader e"
                   " where a.f_ConsumerID = b.f_ConsumerID and a.f_CardNO = b.f_CardNO and a.f_ReaderID = e.f_ReaderID and")
        .add(PresentBy(sqlite, from))
        .add("group by b.f_GroupID) t, t_b_Group d where t.f_GroupID = d.f_GroupID");
}

TDisplayQueries::TDisplayQueries(const TSqalorInfo& info)
    : m_sql(info)
{
}

bool TDisplayQueries::TestConnection()
{
    m_error.clear();
    if (!m_sql.Database().isValid()) {
        m_error = m_sql.LastReadError;
        return false;
    }
    return true;
}

bool TDisplayQueries::open(const SqlText& sql)
{
    m_error.clear();
    if (!m_sql.OpenAuxQuery(sql)) {
        m_error = m_sql.LastReadError;
        return false;
    }
    return true;
}

bool TDisplayQueries::LatestSwipe(const QDate& today, bool* found, TLatestSwipe* row)
{
    const SqlText sql = LatestSwipeSql(m_sql.IsSqlite(), today);
    *found = false;
    if (!open(sql))
        return false;
    TAuxQuery& q = m_sql.Query2;
    if (q.eof())
        return true;
    *found = true;
    row->CardNO = q.value(QStringLiteral("f_CardNO"));
    row->ConsumerName = q.text(QStringLiteral("f_ConsumerName")).trimmed();
    row->CorporationName = q.text(QStringLiteral("f_CorporationName")).trimmed();
    row->Sex = q.text(QStringLiteral("f_Sex")).trimmed();
    row->GroupName = q.text(QStringLiteral("f_GroupName")).trimmed();
    row->InOut = q.text(QStringLiteral("f_InOut")).trimmed();
    row->Character = q.text(QStringLiteral("f_Character")).trimmed();
    q.close();
    return true;
}

bool TDisplayQueries::count(const SqlText& sql, int* n)
{
    *n = 0;
    if (!open(sql))
        return false;
    TAuxQuery& q = m_sql.Query2;
    if (!q.eof())
        *n = q.toInt(QStringLiteral("N"));
    q.close();
    return true;
}

bool TDisplayQueries::Presence(const QDate& from, int* n)
{
    return count(PresenceSql(m_sql.IsSqlite(), from), n);
}

bool TDisplayQueries::Entries(const QDate& from, int* n)
{
    return count(SqlText("select count(*) as N from t_d_SwipeRecord a, t_b_Reader e where a.f_ReaderID = e.f_ReaderID"
                         " and a.f_ReadDate >= ? and e.f_InOut = ? and a.f_Character = 1 and a.f_Status < 144",
                         from, kIn),
                 n);
}

bool TDisplayQueries::Exits(const QDate& from, int* n)
{
    return count(SqlText("select count(*) as N from t_d_SwipeRecord a, t_b_Reader e where a.f_ReaderID = e.f_ReaderID"
                         " and a.f_ReadDate >= ? and e.f_InOut = ? and a.f_Character = 1 and a.f_Status < 144",
                         from, kOut),
                 n);
}

bool TDisplayQueries::countRows(const SqlText& sql, const QString& nameField, QVector<TCountRow>* rows)
{
    rows->clear();
    if (!open(sql))
        return false;
    TAuxQuery& q = m_sql.Query2;
    for (q.first(); !q.eof(); q.next())
        rows->append({q.text(nameField).trimmed(), q.text(QStringLiteral("Num")).trimmed()});
    q.close();
    return true;
}

bool TDisplayQueries::PerTitle(const QDate& from, QVector<TCountRow>* rows)
{
    return countRows(PerTitleSql(m_sql.IsSqlite(), from), QStringLiteral("f_Title"), rows);
}

bool TDisplayQueries::PerDepartment(const QDate& from, QVector<TCountRow>* rows)
{
    return countRows(PerDepartmentSql(m_sql.IsSqlite(), from), QStringLiteral("f_GroupName"), rows);
}

bool TDisplayQueries::SetReaderInOut()
{
    m_error.clear();
    if (m_sql.SetReaderInOutFromNames() < 0) {
        m_error = m_sql.LastError;
        return false;
    }
    return true;
}
