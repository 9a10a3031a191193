#pragma once
// Filling and clearing the monthly shift schedule of a user.
#include <QDate>
#include <QList>
#include <QString>

class TKVSQL;

namespace att {

// Cell values of a schedule row besides shift IDs.
constexpr int kRestDay = 0;
constexpr int kNotScheduled = -1;
constexpr int kNoSuchDay = -2;

// A cell as shown on the schedule page: -2 empty, -1 "-", 0 "*", else the number.
QString ShiftCellText(int cell);

// Sets every day from..to to the next entry of the pattern (shift IDs, 0 rest;
// the pattern starts over on from for every user; empty: rest days). Month
// rows are read, filled and saved month by month; cells outside the range
// keep their values. False with error when a read or save failed.
bool ScheduleUser(TKVSQL& sql, int consumerID, const QDate& from, const QDate& to, const QList<int>& pattern,
                  QString* error);

// Sets every day from..to to "not scheduled"; a month row that keeps a
// scheduled or rest day is updated, any other is deleted.
bool ClearScheduleRange(TKVSQL& sql, int consumerID, const QDate& from, const QDate& to, QString* error);

} // namespace att
