#pragma once
#include <QDate>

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
