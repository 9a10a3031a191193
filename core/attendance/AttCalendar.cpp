/*
 * Turns holiday-calendar rows and a user's leave rows into answers for single days. Calendar trims
 * its rows once and moves weekend rules ahead of holiday and must-work rows. DayType and IsRestDay
 * both let later matching rows overwrite earlier ones, so dated rows have the last word over
 * weekend rules. CountWorkDays asks IsRestDay day by day. LeaveOfDay and CountLeaveHalfDays read
 * leave rows without the calendar: one gives the texts of a single day, the other half-day totals
 * per leave type.
 */
#include "AttCalendar.h"

#include <algorithm>

namespace kvatt {

namespace {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

bool inRange(const QString& day, const QString& start, const QString& end)
{
    // Plain text comparison. dayText pads month and day to two digits, so text order matches date
    // order only while stored dates are padded the same way.
    return start <= day && day <= end;
}

QDate parseDay(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

bool IsMorningHalf(const QString& half)
{
    const QString h = half.trimmed();
    return h == QStringLiteral("上午") || h.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0;
}

bool IsAfternoonHalf(const QString& half)
{
    const QString h = half.trimmed();
    return h == QStringLiteral("下午") || h.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
}

Calendar::Calendar(std::vector<CalendarRow> rows)
    : m_rows(std::move(rows))
{
    for (CalendarRow& r : m_rows) {
        r.Type = r.Type.trimmed();
        r.EName = r.EName.trimmed();
        r.Value = r.Value.trimmed();
        r.Value2 = r.Value2.trimmed();
    }
    // stable_partition keeps the order inside each group. Weekend rules go first so that any
    // matching holiday or must-work row, read later in DayType and IsRestDay, overrides them.
    std::stable_partition(m_rows.begin(), m_rows.end(), [](const CalendarRow& r) { return r.Type == QLatin1String("1"); });
}

namespace {

bool weekendRuleMatches(const CalendarRow& r, const QDate& day)
{
    const int dow = day.dayOfWeek();
    return (dow == 6 && r.EName.compare(QLatin1String("Saturday"), Qt::CaseInsensitive) == 0)
        || (dow == 7 && r.EName.compare(QLatin1String("Sunday"), Qt::CaseInsensitive) == 0);
}

} // namespace

int Calendar::DayType(const QDate& day) const
{
    const QString d = dayText(day);
    int type = WorkDay;
    // Every row is walked and each match overwrites type, so the last match wins; a day nothing
    // matches stays WorkDay.
    for (const CalendarRow& r : m_rows) {
        if (r.Type == QLatin1String("1")) {
            if (!weekendRuleMatches(r, day))
                continue;
            // Value names the working part, so it maps inversely: "2" (afternoon work) means the
            // morning is off and "1" (morning work) means the afternoon is off. Any other value
            // leaves type as it was.
            if (r.Value == QLatin1String("3"))
                type = WorkDay;
            else if (r.Value == QLatin1String("2"))
                type = MorningOff;
            else if (r.Value == QLatin1String("1"))
                type = AfternoonOff;
            else if (r.Value == QLatin1String("0"))
                type = DayOff;
            continue;
        }
        const bool holiday = r.Type == QLatin1String("2");
        if (!holiday && r.Type != QLatin1String("3"))
            continue;
        if (!inRange(d, r.Value, r.Value2))
            continue;
        // Halves matter only on the range's first and last day; a day strictly inside the range is
        // a whole day.
        const bool startAm = IsMorningHalf(r.Value1);
        const bool endAm = IsMorningHalf(r.Value3);
        const bool first = d == r.Value;
        const bool last = d == r.Value2;
        // For a one-day holiday, start AM and end AM give MorningOff, start AM and end PM give
        // DayOff, and start PM gives AfternoonOff whatever the end half. A must-work row mirrors
        // this with the worked part: start AM and end AM works the morning, so the afternoon is
        // off.
        if (holiday) {
            if (first && last)
                type = startAm ? (endAm ? MorningOff : DayOff) : AfternoonOff;
            else if (first)
                type = startAm ? DayOff : AfternoonOff;
            else if (last)
                type = endAm ? MorningOff : DayOff;
            else
                type = DayOff;
        } else {
            // the working part of a must-work day
            if (first && last)
                type = startAm ? (endAm ? AfternoonOff : WorkDay) : MorningOff;
            else if (first)
                type = startAm ? WorkDay : MorningOff;
            else if (last)
                type = endAm ? AfternoonOff : WorkDay;
            else
                type = WorkDay;
        }
    }
    return type;
}

bool Calendar::IsRestDay(const QDate& day) const
{
    const QString d = dayText(day);
    bool rest = false;
    // Uses the same last-match-wins walk as DayType, but only as yes or no. A matching weekend
    // rule with any value but "3" is rest, even a half day, and the halves of dated rows are
    // ignored.
    for (const CalendarRow& r : m_rows) {
        if (r.Type == QLatin1String("1")) {
            if (weekendRuleMatches(r, day))
                rest = r.Value != QLatin1String("3");
        } else if (r.Type == QLatin1String("2")) {
            if (inRange(d, r.Value, r.Value2))
                rest = true;
        } else if (r.Type == QLatin1String("3")) {
            if (inRange(d, r.Value, r.Value2))
                rest = false;
        }
    }
    return rest;
}

int Calendar::CountWorkDays(const QDate& start, const QDate& end) const
{
    int n = 0;
    // An invalid start stops at once, and an end before the start gives 0. Each day calls
    // IsRestDay, which walks all rows.
    for (QDate d = start; d.isValid() && d <= end; d = d.addDays(1))
        if (!IsRestDay(d))
            ++n;
    return n;
}

DayLeave LeaveOfDay(const std::vector<LeaveRow>& leave, const QDate& day)
{
    DayLeave out;
    const QString d = dayText(day);
    // Rows are tried in list order, and the loop breaks at the first range that holds the day, so
    // overlapping rows never combine.
    for (const LeaveRow& r : leave) {
        const QString start = r.Value.trimmed();
        const QString end = r.Value2.trimmed();
        if (!inRange(d, start, end))
            continue;
        const QString& t = r.HolidayType;
        const bool endAm = IsMorningHalf(r.Value3);
        // On a day after the start the morning is always taken. The afternoon is taken too unless
        // this is the last day and the leave ends at noon.
        if (start < d) {
            out.Morning = t;
            if (d < end || !endAm)
                out.Afternoon = t;
        } else if (!IsMorningHalf(r.Value1)) {
            out.Afternoon = t;
        } else {
            out.Morning = t;
            if (!(d == end && endAm))
                out.Afternoon = t;
        }
        out.Covered = true;
        break;
    }
    return out;
}

std::vector<int> CountLeaveHalfDays(const std::vector<LeaveRow>& leave, const QStringList& typeNames,
                                    const QDate& rangeStart, const QDate& rangeEnd)
{
    // One counter per type name, indexed like typeNames. With duplicate names indexOf returns the
    // first, so the later duplicates stay 0.
    std::vector<int> counts(size_t(typeNames.size()), 0);
    for (const LeaveRow& r : leave) {
        const qsizetype type = typeNames.indexOf(r.HolidayType);
        if (type < 0)
            continue;
        const QDate start = parseDay(r.Value);
        const QDate end = parseDay(r.Value2);
        if (!start.isValid() || !end.isValid())
            continue;
        const qint64 m = start.daysTo(end);
        const bool startPm = IsAfternoonHalf(r.Value1);
        const bool endAm = IsMorningHalf(r.Value3);
        int halves = 0;
        // i is a day offset from the leave's start, and from and to clip it to the report range
        // and to the last offset m. Example: a leave from the afternoon of day 0 to the morning of
        // day 2 (m = 2) adds 1 + 2 + 1 = 4 over a range covering all three days, or 2 + 1 = 3 over
        // a range starting at day 1. An end before the start makes to negative, which adds
        // nothing.
        const qint64 from = std::max<qint64>(0, start.daysTo(rangeStart));
        const qint64 to = std::min<qint64>(m, start.daysTo(rangeEnd));
        for (qint64 i = from; i <= to; ++i) {
            // A one-day leave counts 1 when it starts in the afternoon or ends in the morning, and
            // 2 otherwise.
            if (m == 0)
                halves += startPm ? 1 : (endAm ? 1 : 2);
            else if (i == 0)
                halves += startPm ? 1 : 2;
            else if (i == m)
                halves += endAm ? 1 : 2;
            else
                halves += 2;
        }
        counts[size_t(type)] += halves;
    }
    return counts;
}

} // namespace kvatt
