/*
 * Converts schedule cell values to display text and fills or clears one user's monthly shift rows.
 * A MonthRow holds one month record: readMonth loads the record or starts a new one, and saveMonth
 * inserts or updates it. ScheduleUser and ClearScheduleRange walk the range day by day and switch
 * rows whenever the year-month changes, so a range spanning months saves each month once.
 */
#include "ShiftSchedule.h"

#include "db/KVSQL.h"

namespace att {

QString ShiftCellText(int cell)
{
    if (cell == kNoSuchDay)
        return QString();
    if (cell == kNotScheduled)
        return QStringLiteral("-");
    if (cell == kRestDay)
        return QStringLiteral("*");
    return QString::number(cell);
}

namespace {

// One month row being filled.
struct MonthRow {
    // exists: the row was found in the database, so saving updates it rather than inserting. open:
    // the row is loaded and not yet saved.
    t_d_ShiftDataRecord row;
    bool exists = false;
    bool open = false;
};

bool readMonth(TKVSQL& sql, int consumerID, const QDate& day, MonthRow& m, QString* error)
{
    const QString ym = day.toString(QStringLiteral("yyyy-MM"));
    m.exists = sql.GetShiftData(SqlText("where f_ConsumerId=? and f_DateYM=?", consumerID, ym), m.row);
    // A not-found row is told apart from a failed read only by LastReadError being set.
    if (!m.exists && !sql.LastReadError.isEmpty()) {
        if (error)
            *error = sql.LastReadError;
        return false;
    }
    m.open = true;
    m.row.ConsumerID = consumerID;
    m.row.DateYM = ym;
    if (!m.exists)
        std::fill(std::begin(m.row.ShiftID), std::end(m.row.ShiftID), kNotScheduled);
    // Cells past the month's end are marked as no such day; for a 28-day February these are
    // indexes 28 to 30.
    for (int d = day.daysInMonth(); d < 31; ++d)
        m.row.ShiftID[d] = kNoSuchDay;
    return true;
}

bool saveMonth(TKVSQL& sql, MonthRow& m, QString* error)
{
    // Closes the row before saving, so a failed save is never retried by a later flush.
    if (!m.open)
        return true;
    m.open = false;
    m.row.RowState = m.exists ? 3 : 1;
    m.row.LogDate = QDateTime::currentDateTime();
    if (sql.SaveShiftData(m.row) == 1)
        return true;
    if (error)
        *error = sql.LastError;
    return false;
}

} // namespace

bool ScheduleUser(TKVSQL& sql, int consumerID, const QDate& from, const QDate& to, const QList<int>& pattern,
                  QString* error)
{
    MonthRow m;
    int entry = 0;
    // The range is inclusive. When from is after to, nothing is read and the final save returns
    // true.
    for (QDate day = from; day.isValid() && day <= to; day = day.addDays(1)) {
        if (!m.open || m.row.DateYM != day.toString(QStringLiteral("yyyy-MM"))) {
            if (!saveMonth(sql, m, error) || !readMonth(sql, consumerID, day, m, error))
                return false;
        }
        int cell = kRestDay;
        if (!pattern.isEmpty()) {
            // The pattern position carries over month boundaries. With [1, 2, 0] over four days,
            // the cells become 1, 2, 0, 1.
            cell = pattern.at(entry);
            entry = (entry + 1) % pattern.size();
        }
        m.row.ShiftID[day.day() - 1] = cell;
    }
    return saveMonth(sql, m, error);
}

bool ClearScheduleRange(TKVSQL& sql, int consumerID, const QDate& from, const QDate& to, QString* error)
{
    MonthRow m;
    // A month that had no row creates nothing. Kept cells are rest days and shifts (0 or more);
    // not-scheduled and no-such-day cells are negative. The row is reopened so that saveMonth
    // writes it; otherwise it is deleted by RecID.
    auto flush = [&]() {
        if (!m.open)
            return true;
        m.open = false;
        if (!m.exists)
            return true; // the user had no row for the month
        bool keep = false;
        for (int v : m.row.ShiftID)
            keep = keep || v >= kRestDay;
        if (keep) {
            m.open = true;
            return saveMonth(sql, m, error);
        }
        if (sql.DeleteShiftData(m.row.RecID) == 1)
            return true;
        if (error)
            *error = sql.LastError;
        return false;
    };
    for (QDate day = from; day.isValid() && day <= to; day = day.addDays(1)) {
        if (!m.open || m.row.DateYM != day.toString(QStringLiteral("yyyy-MM"))) {
            if (!flush() || !readMonth(sql, consumerID, day, m, error))
                return false;
        }
        m.row.ShiftID[day.day() - 1] = kNotScheduled;
    }
    return flush();
}

} // namespace att
