/*
 * Converts between Qt dates and the engine's second counts by offsetting Julian day numbers,
 * clamping anything at or before the zero date-time to 0, and rounds spans to half hours.
 */
#include "AttTime.h"

namespace kvatt {

namespace {
constexpr qint64 kZeroJulian = 2415019; // 1899-12-30
}

Secs DayStart(const QDate& day)
{
    return day.isValid() ? (day.toJulianDay() - kZeroJulian) * kDaySecs : 0;
}

Secs ToSecs(const QDateTime& t)
{
    if (!t.isValid())
        return 0;
    const Secs s = DayStart(t.date()) + t.time().msecsSinceStartOfDay() / 1000;
    return s > 0 ? s : 0;
}

QDate DayOf(Secs s)
{
    return QDate::fromJulianDay(kZeroJulian + (s > 0 ? s : 0) / kDaySecs);
}

QTime TimeOf(Secs s)
{
    return QTime::fromMSecsSinceStartOfDay(int((s > 0 ? s : 0) % kDaySecs) * 1000);
}

QDateTime FromSecs(Secs s)
{
    return QDateTime(DayOf(s), TimeOf(s));
}

int TimeOfDay(const QDateTime& t)
{
    return t.isValid() ? t.time().msecsSinceStartOfDay() / 1000 : 0;
}

int HalfHours(Secs span)
{
    if (span <= 0)
        return 0;
    const Secs half = 1800;
    Secs q = span / half;
    const Secs r = span % half;
    // Exact halves go to the even count: 2700 s gives q=1, r=900, so 2; 900 s stays 0.
    if (2 * r > half || (2 * r == half && (q % 2) == 1))
        ++q;
    return int(q);
}

} // namespace kvatt
