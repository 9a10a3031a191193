/*
 * Evaluates one day's reads into a DayRow, under either the normal attendance rules or a shift.
 * EvaluateNormalDay picks one of three strategies: a single on-duty read, one on/off pair, or a
 * morning and an afternoon pair. Each strategy first sorts the reads into slots. On a day the
 * calendar frees it then marks overtime; otherwise NormalChecks writes the descriptions and adds
 * the late, early, absence and missed-read totals to the row. EvaluateShiftDay matches reads to
 * each duty time of the shift inside a fixed window and applies the shift parameters.
 */
#include "AttDayRules.h"

#include <algorithm>

namespace kvatt {

Words Words::Chinese()
{
    return {QStringLiteral("旷工"), QStringLiteral("迟到"), QStringLiteral("早退"),
            QStringLiteral("未刷卡"), QStringLiteral("加班"), QStringLiteral("*")};
}

Words Words::English()
{
    return {QStringLiteral("Absence"), QStringLiteral("Late"), QStringLiteral("Leave Early"),
            QStringLiteral("No Swipe"), QStringLiteral("Overtime"), QStringLiteral("*")};
}

Shift Shift::FromTimesOfDay(int shiftID, int readTimes, const std::array<int, 4>& on, const std::array<int, 4>& off,
                            int overtimeMode)
{
    Shift s;
    s.ShiftID = shiftID;
    s.ReadTimes = readTimes;
    s.bOvertimeShift = overtimeMode;
    // Whole days are dropped from each stored time. An off time not after its on time moves to the
    // next day: on 79200 (22:00) and off 21600 (06:00) give Off = 108000. Only the first pairs()
    // slots get this shift.
    for (int i = 0; i < 4; ++i) {
        s.On[i] = on[i] % kDaySecs;
        s.Off[i] = off[i] % kDaySecs;
        if (i < s.pairs() && s.Off[i] <= s.On[i])
            s.Off[i] += kDaySecs;
    }
    return s;
}

bool DayRow::FullAttendance() const
{
    for (int i = 0; i < 4; ++i)
        if (!OnDesc[i].isEmpty() || !OffDesc[i].isEmpty())
            return false;
    return true;
}

namespace {

constexpr Secs kMin = 60;
constexpr int kFullDay = 2; // half days

// Missing means no read (a time of 0 or less); the other values are outcomes of comparing a read
// with its duty time.
enum class Verdict { Missing, InOrder, Late, Early, Absent };

// Checks of normal-day reads against one duty time.
class NormalChecks {
public:
    NormalChecks(const NormalRules& rules, const Words& words, DayRow& row)
        : r(rules)
        , w(words)
        , row(row)
    {
    }

    // An on-duty read. leaveText replaces "旷工" of a missing read, and of a
    // read absent by its time when absentByTimeToo is set.
    void onDuty(int slot, Secs read, Secs duty, const QString& leaveText, bool absentByTimeToo)
    {
        row.On[slot] = read;
        QString& desc = row.OnDesc[slot];
        Verdict v = Verdict::Missing;
        // With the default 45 and 60 minutes and a duty time of 08:30, a read up to 09:15 is in
        // order and a read up to 09:30 is late. Anything later is absent. Late seconds count from
        // 08:30, not from 09:15.
        if (read > 0)
            v = read <= duty + r.LateTimeout * kMin ? Verdict::InOrder
                : read <= duty + r.LateAbsenceTimeOut * kMin ? Verdict::Late
                                                             : Verdict::Absent;
        switch (v) {
        case Verdict::InOrder:
            break;
        case Verdict::Late:
            desc = w.Late;
            row.LateSecs += read - duty;
            break;
        default:
            // A missing read takes the leave text when there is one. A read that is absent by its
            // time takes it only when absentByTimeToo is set. Otherwise absence adds
            // LateAbsenceDay half days.
            if (!leaveText.isEmpty() && (v == Verdict::Missing || absentByTimeToo)) {
                desc = leaveText;
            } else {
                desc = w.Absence;
                addAbsence(r.LateAbsenceDay);
            }
        }
    }

    // An off-duty read; onExists tells a missing read ("未刷卡") from absence.
    void offDuty(int slot, Secs read, Secs duty, bool onExists, const QString& leaveText, bool absentByTimeToo)
    {
        row.Off[slot] = read;
        QString& desc = row.OffDesc[slot];
        Verdict v = Verdict::Missing;
        // With the default 5 and 90 minutes and a duty time of 17:30, a read from 17:25 on is in
        // order, a read from 16:00 on is early, and a read before 16:00 is absent.
        if (read > 0)
            v = read >= duty - r.LeaveTimeout * kMin ? Verdict::InOrder
                : read < duty - r.LeaveAbsenceTimeout * kMin ? Verdict::Absent
                                                             : Verdict::Early;
        switch (v) {
        case Verdict::InOrder:
            break;
        case Verdict::Early:
            desc = w.LeaveEarly;
            row.LeaveEarlySecs += duty - read;
            break;
        default:
            if (!leaveText.isEmpty() && (v == Verdict::Missing || absentByTimeToo)) {
                desc = leaveText;
            } else if (v == Verdict::Missing && onExists) {
                desc = w.NoSwipe;
                ++row.NotReadCardCount;
            } else {
                desc = w.Absence;
                addAbsence(r.LeaveAbsenceDay);
            }
        }
    }

    // Overtime of an off-duty read beyond its duty time.
    int overtime(Secs read, Secs duty) const
    {
        // Returns -1 for a read not beyond duty plus OvertimeTimeout; fourReads uses that to fall
        // back to the morning value.
        return read > duty + r.OvertimeTimeout * kMin ? HalfHours(read - duty) : -1;
    }

private:
    // Absence from several slots adds up but never passes kFullDay, one whole day.
    void addAbsence(int halfDays) { row.AbsenceHalfDays = std::min(kFullDay, row.AbsenceHalfDays + halfDays); }

    const NormalRules& r;
    const Words& w;
    DayRow& row;
};

bool morningFree(int type)
{
    return type == MorningOff || type == DayOff;
}

bool afternoonFree(int type)
{
    return type == AfternoonOff || type == DayOff;
}

void onlyOnDuty(Secs D, const std::vector<Read>& reads, const NormalRules& r, int type, const DayLeave& leave,
                const Words& w, DayRow& row)
{
    // Any day the calendar frees, even only half of it, is marked rest without looking at the
    // reads.
    if (type != WorkDay) {
        row.OnDesc[0] = w.Rest;
        return;
    }
    const Secs duty = D + r.OnDuty0;
    const Secs read = reads.empty() ? 0 : reads.front().Time;
    row.On[0] = read;
    QString& desc = row.OnDesc[0];
    // Only the first read counts. Without a read, the morning leave text is used, or the
    // afternoon's when the morning has none.
    if (read == 0) {
        desc = w.Absence;
        if (leave.Covered) {
            const QString& text = leave.Morning.isEmpty() ? leave.Afternoon : leave.Morning;
            if (!text.isEmpty())
                desc = text;
        }
    } else if (read <= duty + r.LateTimeout * kMin) {
    } else if (read <= duty + r.LateAbsenceTimeOut * kMin) {
        desc = w.Late;
        row.LateSecs = read - duty;
    } else {
        desc = w.Absence;
    }
    // Absence, whether from a missing read or by time, sets a full day. A leave text replaces the
    // Absence word and so skips this.
    if (desc == w.Absence)
        row.AbsenceHalfDays = kFullDay;
}

void twoReads(Secs D, const std::vector<Read>& reads, const NormalRules& r, int type, const DayLeave& leave,
              const Words& w, DayRow& row)
{
    Secs on = 0;
    Secs off = 0;
    // The first read is the on-duty read. Each later read beyond on + LeaveTimeout minutes
    // replaces off, so the last such read is kept. With on at 08:20 and 5 minutes, a read at 08:23
    // is ignored.
    for (const Read& e : reads) {
        if (on == 0)
            on = e.Time;
        else if (e.Time > on + r.LeaveTimeout * kMin)
            off = e.Time;
    }
    // On a freed day the reads count as overtime: each half is shown only when that half is free,
    // and the span from on to off is the overtime.
    if (type != WorkDay) {
        row.OnDesc[0] = w.Rest;
        if (on > 0 && morningFree(type)) {
            row.On[0] = on;
            row.OnDesc[0] = w.Overtime;
        }
        if (off > 0 && afternoonFree(type)) {
            row.Off[0] = off;
            row.OffDesc[0] = w.Overtime;
        }
        if (off > on && on > 0)
            row.OvertimeHalfHours = HalfHours(off - on);
        return;
    }
    NormalChecks check(r, w, row);
    check.onDuty(0, on, D + r.OnDuty0, leave.Morning, false);
    check.offDuty(0, off, D + r.OffDuty0, on > 0, leave.Afternoon, false);
    // overtime returns -1 below its limit, and max turns that into 0.
    row.OvertimeHalfHours = std::max(0, check.overtime(off, D + r.OffDuty0));
}

void fourReads(Secs D, const std::vector<Read>& reads, const NormalRules& r, int type, const DayLeave& leave,
               const Words& w, DayRow& row)
{
    // midpoints, doubled to stay in whole seconds
    const Secs m1 = 2 * D + r.OnDuty1 + r.OffDuty1;
    const Secs m2 = 2 * D + r.OffDuty1 + r.OnDuty2;
    const Secs m3 = 2 * D + r.OnDuty2 + r.OffDuty2;
    Secs mOn = 0, mOff = 0, aOn = 0, aOff = 0;
    for (const Read& e : reads) {
        const Secs t = e.Time;
        const Secs t2 = 2 * t;
        // The first read before the first boundary is the morning on-duty read. Later reads before
        // that boundary fall through and are dropped.
        if (mOn == 0 && t2 < m1) {
            mOn = t;
        } else if (t2 >= m1 && t2 < m2 && (mOff == 0 || mOff <= D + r.OffDuty1)) {
            mOff = t;
        } else if ((aOn == 0 || aOn <= D + r.OnDuty2) && t2 < m3
                   && (mOff > 0 ? t > mOff + r.twoReadMintime : t2 >= m2)) {
            aOn = t;
        } else if (t2 >= m3) {
            aOff = t;
        }
    }
    if (type != WorkDay) {
        row.OnDesc[0] = w.Rest;
        if (morningFree(type)) {
            if (mOn > 0) {
                row.On[0] = mOn;
                row.OnDesc[0] = w.Overtime;
            }
            if (mOff > 0) {
                row.Off[0] = mOff;
                row.OffDesc[0] = w.Overtime;
            }
            if (mOff > mOn && mOn > 0)
                row.OvertimeHalfHours += HalfHours(mOff - mOn);
        }
        if (afternoonFree(type)) {
            if (aOn > 0) {
                row.On[1] = aOn;
                row.OnDesc[1] = w.Overtime;
            }
            if (aOff > 0) {
                row.Off[1] = aOff;
                row.OffDesc[1] = w.Overtime;
            }
            if (aOff > aOn && aOn > 0)
                row.OvertimeHalfHours += HalfHours(aOff - aOn);
        }
        return;
    }
    NormalChecks check(r, w, row);
    // absentByTimeToo is true here, so a half's leave text also replaces absence by time in both
    // slots of that half.
    check.onDuty(0, mOn, D + r.OnDuty1, leave.Morning, true);
    check.offDuty(0, mOff, D + r.OffDuty1, mOn > 0, leave.Morning, true);
    check.onDuty(1, aOn, D + r.OnDuty2, leave.Afternoon, true);
    check.offDuty(1, aOff, D + r.OffDuty2, aOn > 0, leave.Afternoon, true);
    const int morning = check.overtime(mOff, D + r.OffDuty1);
    const int afternoon = check.overtime(aOff, D + r.OffDuty2);
    // Afternoon overtime wins when it reaches the limit. Morning overtime counts only otherwise,
    // never both.
    row.OvertimeHalfHours = afternoon >= 0 ? afternoon : std::max(0, morning);
}

} // namespace

DayRow EvaluateNormalDay(Secs day, const std::vector<Read>& reads, const NormalRules& rules, int dayType,
                         const DayLeave& leave, const Words& words)
{
    DayRow row;
    // ReadTimes is copied even when no strategy below runs.
    row.ReadTimes = rules.EveryDayReadCardTimes;
    for (const Read& e : reads)
        if (e.Manual)
            ++row.ManualCount;
    // OnlyOnDuty takes precedence over the read count. A read count other than 2 or 4 runs no
    // strategy and leaves all descriptions empty.
    if (rules.OnlyOnDuty)
        onlyOnDuty(day, reads, rules, dayType, leave, words, row);
    else if (rules.EveryDayReadCardTimes == 2)
        twoReads(day, reads, rules, dayType, leave, words, row);
    else if (rules.EveryDayReadCardTimes == 4)
        fourReads(day, reads, rules, dayType, leave, words, row);
    return row;
}

DayRow EvaluateShiftDay(Secs day, const std::vector<Read>& reads, const Shift& shift, const ShiftParams& p,
                        const Words& w)
{
    DayRow row;
    // Shift ID 0 is a rest day: all eight descriptions become Rest and WorkDay stays false.
    if (shift.ShiftID == 0) {
        row.OnDesc.fill(w.Rest);
        row.OffDesc.fill(w.Rest);
        return row;
    }
    row.WorkDay = true;
    row.ShiftID = shift.ShiftID;
    row.ReadTimes = shift.ReadTimes;
    const int pairs = shift.pairs();
    // A read counts for a duty time only within this many minutes on either side of it. With 60
    // minutes and on-duty at 08:00, reads from 07:00 to 09:00 qualify.
    const Secs window = Secs(p.AheadMinutesOnDutyFirst) * kMin;
    std::array<Secs, 4> on{}, off{};
    for (const Read& e : reads) {
        for (int n = 0; n < pairs; ++n) {
            const Secs tOn = day + shift.On[n];
            const Secs tOff = day + shift.Off[n];
            // An on window keeps its earliest read and an off window its latest. One read may fill
            // slots of several pairs whose windows overlap.
            if (on[n] == 0 && e.Time >= tOn - window && e.Time <= tOn + window)
                on[n] = e.Time;
            if (e.Time >= tOff - window && e.Time <= tOff + window)
                off[n] = e.Time;
        }
    }
    bool caught = false;
    // Checks the first ReadTimes slots in on, off, on, off order, at most 8. If none caught a
    // read, the whole day is absence.
    const int considered = std::min(shift.ReadTimes, 8);
    for (int i = 0; i < considered; ++i)
        caught = caught || (i % 2 == 0 ? on[i / 2] : off[i / 2]) > 0;
    if (!caught) {
        row.AbsenceHalfDays = kFullDay;
        for (int n = 0; n < pairs; ++n) {
            row.OnDesc[n] = w.Absence;
            row.OffDesc[n] = w.Absence;
        }
        return row;
    }
    for (int n = 0; n < pairs; ++n) {
        const Secs tOn = day + shift.On[n];
        const Secs tOff = day + shift.Off[n];
        row.On[n] = on[n];
        // For each pair, a missing read counts as missed. A late on read or an early off read adds
        // its seconds, measured from the duty time itself.
        if (on[n] == 0) {
            row.OnDesc[n] = w.NoSwipe;
            ++row.NotReadCardCount;
        } else if (on[n] > tOn + p.LateTimeout * kMin) {
            row.OnDesc[n] = w.Late;
            row.LateSecs += on[n] - tOn;
        }
        row.Off[n] = off[n];
        if (off[n] == 0) {
            row.OffDesc[n] = w.NoSwipe;
            ++row.NotReadCardCount;
        } else if (off[n] < tOff - p.LeaveTimeout * kMin) {
            row.OffDesc[n] = w.LeaveEarly;
            row.LeaveEarlySecs += tOff - off[n];
        }
        // bOvertimeShift 1 lets every pair earn overtime and 2 only the last pair. The excess is
        // measured from the off-duty time.
        const bool earns = shift.bOvertimeShift == 1 || (shift.bOvertimeShift == 2 && n == pairs - 1);
        if (earns && off[n] > tOff + p.OvertimeTimeout * kMin)
            row.OvertimeHalfHours += HalfHours(off[n] - tOff);
    }
    return row;
}

} // namespace kvatt
