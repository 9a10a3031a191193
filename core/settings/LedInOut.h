#pragma once
#include <QDate>
#include <QList>

#include "common/IniFile.h"

// Per-department head counts in LedInOut.ini. With dailyClear the counts live
// in section "Today", otherwise in a section per day ("yyyymmdd"). A section
// named by the department ID holds each cardholder's last direction (1 in, 2 out).
// Without dailyClear, the first update of a department on a new day starts
// from empty states, so nobody counts as inside from an earlier day.
void ResetGroupInOutCount(int groupId, bool dailyClear, const QDate& today = QDate::currentDate());
int GetGroupInOutCount(int groupId, bool dailyClear, const QDate& today = QDate::currentDate());
// direction 1 entry, anything else exit; returns the new count.
int UpdateGroupInOutCount(int groupId, int consumerId, int direction, bool dailyClear,
                          const QDate& today = QDate::currentDate());
// The same reset for several departments, written in one commit.
void ResetGroupInOutCounts(const QList<int>& groupIds, bool dailyClear, const QDate& today = QDate::currentDate());

// Every count of the day read from one reading of the file; count() answers
// as GetGroupInOutCount would have at the time of the reading.
class TGroupInOutCounts {
public:
    explicit TGroupInOutCounts(bool dailyClear, const QDate& today = QDate::currentDate());
    int count(int groupId) const;

private:
    IniFile m_ini;
    QString m_section;
};
