/*
 * Chinese weekday names, and the present time followed by its weekday.
 */
#include "KQDefine.h"

#include <QDateTime>

QString WeekdayName(const QDate& date)
{
    static const char16_t* const names[] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), and % 7 turns Sunday into index 0.
    return QString::fromUtf16(names[date.dayOfWeek() % 7]);
}

QString NowWithWeekday()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + WeekdayName(now.date());
}
