/*
 * Keeps per-department head counts in LedInOut.ini. Each call opens the file, reads or writes its
 * keys and commits in one go. A commit failure is printed to stderr instead of being returned.
 */
#include "LedInOut.h"

#include "RunValues.h"
#include "common/IniFile.h"

#include <cstdio>

namespace {

QString counterSection(bool dailyClear, const QDate& today)
{
    // The dated section name is derived from the given day, so callers can pass a day other than
    // today.
    return dailyClear ? QStringLiteral("Today") : today.toString(QStringLiteral("yyyyMMdd"));
}

QString countKey(int groupId)
{
    return QStringLiteral("G_%1").arg(groupId);
}

void commitOrReport(IniFile& ini)
{
    QString error;
    if (!ini.commit(&error))
        std::fprintf(stderr, "LedInOut.ini: %s\n", error.toLocal8Bit().constData());
}

} // namespace

void ResetGroupInOutCount(int groupId, bool dailyClear, const QDate& today)
{
    ResetGroupInOutCounts({groupId}, dailyClear, today);
}

void ResetGroupInOutCounts(const QList<int>& groupIds, bool dailyClear, const QDate& today)
{
    IniFile ini(LedInOutFilePath());
    for (int groupId : groupIds) {
        ini.writeInteger(counterSection(dailyClear, today), countKey(groupId), 0);
        // A reset also erases the department's direction states, so everyone counts as outside
        // afterwards.
        ini.eraseSection(QString::number(groupId));
    }
    commitOrReport(ini);
}

int GetGroupInOutCount(int groupId, bool dailyClear, const QDate& today)
{
    return TGroupInOutCounts(dailyClear, today).count(groupId);
}

TGroupInOutCounts::TGroupInOutCounts(bool dailyClear, const QDate& today)
    : m_ini(LedInOutFilePath()), m_section(counterSection(dailyClear, today))
{
}

int TGroupInOutCounts::count(int groupId) const
{
    return m_ini.readInteger(m_section, countKey(groupId), 0);
}

int UpdateGroupInOutCount(int groupId, int consumerId, int direction, bool dailyClear, const QDate& today)
{
    IniFile ini(LedInOutFilePath());
    const QString counters = counterSection(dailyClear, today);
    const QString states = QString::number(groupId);
    // In per-day mode, a missing counter key for today marks the first update of the day.
    if (!dailyClear && !ini.valueExists(counters, countKey(groupId)))
        ini.eraseSection(states); // first update of the day
    int count = ini.readInteger(counters, countKey(groupId), 0);
    const int state = ini.readInteger(states, QString::number(consumerId), 0);
    // With state 0 (no record) or 2, an entry adds one and records 1. A repeated entry changes
    // nothing. An exit subtracts one only from state 1; otherwise it just records 2.
    if (direction == 1) {
        if (state != 1)
            ++count;
        ini.writeInteger(states, QString::number(consumerId), 1);
    } else {
        if (state == 1)
            --count;
        ini.writeInteger(states, QString::number(consumerId), 2);
    }
    // Clamped so that a count which got out of step never drops below zero.
    if (count < 0)
        count = 0;
    ini.writeInteger(counters, countKey(groupId), count);
    commitOrReport(ini);
    return count;
}
