/*
 * Builds date-times on 1899-12-30: the zero value and times of day.
 */
#include "Records.h"

namespace kvdb {

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

QDateTime TimeOfDay(int h, int m, int s)
{
    return QDateTime(QDate(1899, 12, 30), QTime(h, m, s));
}

} // namespace kvdb
