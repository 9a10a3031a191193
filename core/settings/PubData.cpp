/*
 * Shared helpers: the recent-swipe photo ring, an event-processing wait, date and time text, and
 * labels that switch with RunValues.English, including the leave-type names. Each function stands
 * alone, and several read RunValues at the time of the call.
 */
#include "PubData.h"

#include "KQDefine.h"
#include "RunValues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void PushPhotoMessage(int id, const QString& detail, const QString& photoFile, bool granted)
{
    TIdMsgPhotoList& ring = RunValues.PhotoMessages;
    // The ring's length follows the current photo Count, so it shrinks when Count is lowered.
    const int n = RunValues.PhotoSettings.clampedCount();
    const TIDMsgPhoto entry{id, detail, photoFile, granted};
    // A negative Count is treated as an empty ring.
    if (ring.Count < 0)
        ring.Count = 0;
    if (ring.Count < n) {
        ring.Items[ring.Count] = entry;
        ++ring.Count;
        return;
    }
    // Keep the newest n-1 of what is there, then the new one.
    const int drop = ring.Count - (n - 1);
    for (int i = 0; i < n - 1; ++i)
        ring.Items[i] = ring.Items[i + drop];
    ring.Items[n - 1] = entry;
    ring.Count = n;
}

void Delay(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Events are processed during the wait, so handlers may run inside it. Without an application
    // object this just sleeps. A value of ms at or below zero returns at once.
    while (timer.elapsed() < ms) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

QString DateToText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateTimeToText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString WeekText(const QDate& date)
{
    if (!RunValues.English)
        return WeekdayName(date);
    static const char* const names[] = {"Sun.", "Mon.", "Tues.", "Wed.", "Thur.", "Fir.", "Sat."};
    return QLatin1String(names[date.dayOfWeek() % 7]);
}

QString ShortWeekText(const QDate& date)
{
    if (!RunValues.English)
        return WeekdayName(date).right(1);
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return QLatin1String(names[date.dayOfWeek() % 7]);
}

QString DateTimeWeekText(const QDateTime& dt)
{
    return DateTimeToText(dt) + QLatin1Char(' ') + WeekText(dt.date());
}

QString DateWeekText(const QDate& date)
{
    return DateToText(date) + QLatin1Char(' ') + WeekText(date);
}

QString TimeToText(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString TimeToTextOrEmpty(const QTime& time)
{
    // Midnight is treated like an invalid time and gives an empty text.
    if (!time.isValid() || time == QTime(0, 0, 0))
        return {};
    return TimeToText(time);
}

QString TimeToShortText(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QString TimeToCompactText(const QTime& time)
{
    return time.toString(QStringLiteral("HHmmss"));
}

QDate FirstDayOfYear()
{
    return QDate(QDate::currentDate().year(), 1, 1);
}

QDate LastDayOfYear()
{
    return QDate(QDate::currentDate().year(), 12, 31);
}

QString FloatToText1(float value)
{
    // Zero gives an empty text; any other value gives one decimal, such as "2.5".
    return value == 0.0f ? QString() : QString::asprintf("%.1f", static_cast<double>(value));
}

QString Int64ToTextOrEmpty(qint64 value)
{
    return value == 0 ? QString() : QString::number(value);
}

bool TextToBool(const QString& text)
{
    // Only the exact text "False" is false. "false" and the empty text are both true.
    return text != QLatin1String("False");
}

void SplitToList(QStringList& list, const QString& text, QChar sep)
{
    QStringList parts = text.split(sep, Qt::KeepEmptyParts);
    // Example: "a,b," gives [a, b], "a,,b" keeps the empty middle item, "," gives one empty item,
    // and "" gives an empty list.
    if (text.endsWith(sep))
        parts.removeLast();
    if (text.isEmpty())
        parts.clear();
    list = parts;
}

QString LastDashItem(const QString& text)
{
    // "a-b-c" gives "c". A text without a dash is returned whole.
    return text.section(QLatin1Char('-'), -1);
}

int DoorCountBySN(int serial)
{
    // Only nine-digit serials whose first digit is 1, 2 or 4 get a count, and it equals that
    // digit. All others give 0.
    if (serial >= 100000000 && serial <= 199999999)
        return 1;
    if (serial >= 200000000 && serial <= 299999999)
        return 2;
    if (serial >= 400000000 && serial <= 499999999)
        return 4;
    return 0;
}

QString YesNoText(int value)
{
    if (RunValues.English)
        return value == 1 ? QStringLiteral("Yes") : QStringLiteral("Not");
    return value == 1 ? QStringLiteral("是") : QStringLiteral("否");
}

QString OpenedText(int value)
{
    if (RunValues.English)
        return value == 1 ? QStringLiteral("Open") : QStringLiteral("Not");
    return value == 1 ? QStringLiteral("开通") : QStringLiteral("否");
}

QString ModifiedText(int pin)
{
    // Compares the pin's decimal text with the DefaultPin text of RunValues.Security.
    const bool unchanged = QString::number(pin) == RunValues.Security.DefaultPin;
    if (RunValues.English)
        return unchanged ? QStringLiteral("Not Modified") : QStringLiteral("Modified");
    return unchanged ? QStringLiteral("未修改") : QStringLiteral("已修改");
}

namespace {

// The built-in leave types 1 to 3: their Chinese and English names.
const char* const kBuiltInLeave[3][2] = {
    {"出差", "Business Trip"}, {"病假", "Sick Leave"}, {"事假", "Private Leave"}};

} // namespace

QString HolidayTypeName(int no, const QString& holidayType)
{
    // Numbers outside 1 to 3 return the row's own name unchanged.
    if (no < 1 || no > 3)
        return holidayType;
    return QString::fromUtf8(kBuiltInLeave[no - 1][RunValues.English ? 1 : 0]);
}

QStringList HolidayTypeNames(int no, const QString& holidayType)
{
    QStringList names;
    if (no >= 1 && no <= 3)
        names << QString::fromUtf8(kBuiltInLeave[no - 1][0]) << QString::fromUtf8(kBuiltInLeave[no - 1][1]);
    const QString own = holidayType.trimmed();
    // Example: with no=2 and the row named with the English built-in name, that name is not added
    // again, so the list has two entries.
    if (!own.isEmpty() && !names.contains(own))
        names << own;
    return names;
}
