#pragma once
// Times of the report engine: whole seconds since 1899-12-30 00:00:00 (the
// zero date-time), read as local wall-clock time. 0 means "no time".
#include <QDate>
#include <QDateTime>
#include <QtGlobal>

namespace kvatt {

using Secs = qint64;
constexpr Secs kDaySecs = 86400;

// Midnight of the day.
Secs DayStart(const QDate& day);
// A date-time as seconds; an invalid one, or one on or before the zero date-time, gives 0.
Secs ToSecs(const QDateTime& t);
// Seconds back to a date-time; 0 gives the zero date-time.
QDateTime FromSecs(Secs s);
// The day and the time of day of seconds (negative ones as 0).
QDate DayOf(Secs s);
QTime TimeOf(Secs s);
// The time of day of a stored time (its whole days dropped), in seconds.
int TimeOfDay(const QDateTime& t);
// A span counted in half hours, rounded half to even; negative spans give 0.
int HalfHours(Secs span);

} // namespace kvatt
