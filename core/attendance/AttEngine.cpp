/*
 * Runs one user over the report range. ReportEngine fixes the day count and the calendar's working
 * days once, at construction. Evaluate sorts copies of the user's swipes and sign-ins and builds
 * each day's read list with DayList. It then evaluates the day under the normal rules or the
 * resolved shift and adds each row to Statistics. Shift users need ResolveDayShifts to succeed
 * first; otherwise no days are produced.
 */
#include "AttEngine.h"

#include <algorithm>

namespace kvatt {

void Statistics::add(const DayRow& row, bool shiftDay)
{
    LateSecs += row.LateSecs;
    // Each row with late seconds counts as one late occurrence; leaving early is counted the same
    // way.
    if (row.LateSecs > 0)
        ++LateCount;
    LeaveEarlySecs += row.LeaveEarlySecs;
    if (row.LeaveEarlySecs > 0)
        ++LeaveEarlyCount;
    OvertimeHalfHours += row.OvertimeHalfHours;
    AbsenceHalfDays += row.AbsenceHalfDays;
    NotReadCardCount += row.NotReadCardCount;
    // For shift users DayShouldWork counts days with a shift, because Evaluate leaves it 0 for
    // them. For normal users it comes from the calendar, and manual sign-ins are summed instead.
    if (shiftDay) {
        if (row.WorkDay)
            ++DayShouldWork;
    } else {
        ManualReadTimesCount += row.ManualCount;
    }
    // Counts rows whose descriptions are all empty. Rest days carry the Rest text, so they are not
    // counted.
    if (row.FullAttendance())
        ++DayRealWork;
}

ReportEngine::ReportEngine(RunSetup setup)
    : m_setup(std::move(setup))
{
    // The count is inclusive: a start equal to the end gives 1, and an end before the start or an
    // invalid date gives 0.
    const qint64 n = m_setup.Start.isValid() && m_setup.End.isValid() ? m_setup.Start.daysTo(m_setup.End) + 1 : 0;
    m_days = n > 0 ? int(n) : 0;
    m_workDays = m_setup.Holidays.CountWorkDays(m_setup.Start, m_setup.End);
}

const Shift& ReportEngine::findShift(int id) const
{
    // One shared rest shift is returned for ID 0 and for any ID not in Shifts. The first
    // definition of an ID wins.
    static const Shift rest;
    if (id == 0)
        return rest;
    for (const Shift& s : m_setup.Shifts)
        if (s.ShiftID == id)
            return s;
    return rest;
}

bool ReportEngine::ResolveDayShifts(const std::vector<ScheduleRow>& schedule, std::vector<Shift>& out) const
{
    out.clear();
    if (schedule.empty())
        return false;
    out.reserve(size_t(m_days));
    // For each day every schedule row of its month is read, so the month's last row decides. A
    // negative cell in any of those rows, or no row for the month, fails the whole resolution.
    for (int d = 0; d < m_days; ++d) {
        const QDate day = m_setup.Start.addDays(d);
        const QString month = day.toString(QStringLiteral("yyyy-MM"));
        const Shift* shift = nullptr;
        for (const ScheduleRow& row : schedule) {
            if (row.DateYM.trimmed() != month)
                continue;
            // day() - 1 indexes the 31 cells, with 0 for the first day of a month.
            const int cell = row.ShiftID[size_t(day.day() - 1)];
            if (cell < 0)
                return false;
            shift = &findShift(cell);
        }
        if (!shift)
            return false;
        out.push_back(*shift);
    }
    return true;
}

std::vector<Read> ReportEngine::DayList(const QDate& day, int windowDays, const std::vector<Swipe>& swipes,
                                        const std::vector<Secs>& signIns) const
{
    // lower_bound needs both inputs sorted by time. Swipes are taken over windowDays days, but
    // sign-ins over one day only.
    const Secs from = DayStart(day);
    const Secs until = from + windowDays * kDaySecs;
    std::vector<Read> list;
    auto s = std::lower_bound(swipes.begin(), swipes.end(), from, [](const Swipe& e, Secs t) { return e.Time < t; });
    for (; s != swipes.end() && s->Time < until; ++s)
        if (m_setup.AttendReaders.contains(s->ReaderID))
            list.push_back({s->Time, false});
    const size_t swipeCount = list.size();
    auto m = std::lower_bound(signIns.begin(), signIns.end(), from);
    for (; m != signIns.end() && *m < from + kDaySecs; ++m)
        list.push_back({*m, true});
    // inplace_merge is stable, so at equal times the swipes, the first block, stay ahead of the
    // sign-ins.
    std::inplace_merge(list.begin(), list.begin() + std::ptrdiff_t(swipeCount), list.end(),
                       [](const Read& a, const Read& b) { return a.Time < b.Time; });
    return list;
}

UserReport ReportEngine::Evaluate(const UserInput& user) const
{
    UserReport out;
    std::vector<Shift> dayShifts;
    if (user.ShiftUser) {
        // A failed schedule gives no days, only the calendar's working days as DayShouldWork.
        if (!ResolveDayShifts(user.Schedule, dayShifts)) {
            out.ScheduleMissing = true;
            out.Stats.DayShouldWork = m_workDays;
            return out;
        }
    } else {
        out.Stats.DayShouldWork = m_workDays;
    }
    std::vector<Swipe> swipes = user.Swipes;
    std::stable_sort(swipes.begin(), swipes.end(), [](const Swipe& a, const Swipe& b) { return a.Time < b.Time; });
    std::vector<Secs> signIns = user.SignIns;
    // After sorting, upper_bound marks the end of the block at 0 or below, which is erased.
    std::stable_sort(signIns.begin(), signIns.end());
    // sign-ins without a time never belong to a day
    signIns.erase(signIns.begin(), std::upper_bound(signIns.begin(), signIns.end(), Secs(0)));

    out.Days.reserve(size_t(m_days));
    for (int d = 0; d < m_days; ++d) {
        const QDate day = m_setup.Start.addDays(d);
        const Secs D = DayStart(day);
        // Shift users read two days, because an off-duty time may fall after midnight.
        const std::vector<Read> reads = DayList(day, user.ShiftUser ? 2 : 1, swipes, signIns);
        DayRow row;
        if (user.ShiftUser) {
            row = EvaluateShiftDay(D, reads, dayShifts[size_t(d)], m_setup.Params, m_setup.Texts);
        } else {
            row = EvaluateNormalDay(D, reads, m_setup.Rules, m_setup.Holidays.DayType(day),
                                    LeaveOfDay(user.Leave, day), m_setup.Texts);
        }
        out.Stats.add(row, user.ShiftUser);
        out.Days.push_back(std::move(row));
    }
    return out;
}

} // namespace kvatt
