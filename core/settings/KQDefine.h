#pragma once
#include <QDate>
#include <QString>

// "星期日" .. "星期六".
QString WeekdayName(const QDate& date);
// "YYYY-MM-DD HH:NN:SS 星期X" for the present time.
QString NowWithWeekday();
