#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include "common/Prompt.h" // ShowInfo, ShowError

// The recent-swipe ring of RunValues: newest last, at most the photo Count (1..5).
void PushPhotoMessage(int id, const QString& detail, const QString& photoFile, bool granted);
// Waits ms milliseconds, processing events between 1 ms sleeps.
void Delay(int ms);

QString DateToText(const QDate& date);
QString DateTimeToText(const QDateTime& dt);
QString DateTimeWeekText(const QDateTime& dt);
QString DateWeekText(const QDate& date);
QString TimeToText(const QTime& time);
QString TimeToTextOrEmpty(const QTime& time);
QString TimeToShortText(const QTime& time);
QString TimeToCompactText(const QTime& time);
QDate FirstDayOfYear();
QDate LastDayOfYear();
QString FloatToText1(float value);
QString Int64ToTextOrEmpty(qint64 value);
bool TextToBool(const QString& text);
void SplitToList(QStringList& list, const QString& text, QChar sep);
QString LastDashItem(const QString& text);
int DoorCountBySN(int serial);
QString YesNoText(int value);
QString OpenedText(int value);
QString ModifiedText(int pin);
QString HolidayTypeName(int no, const QString& holidayType);
// The names a leave of this type may be stored under: each edition stores
// the name it shows, so the built-in types 1 to 3 have a Chinese and an
// English one; then the row's own name.
QStringList HolidayTypeNames(int no, const QString& holidayType);
// The weekday as shown: Chinese, or English while RunValues.English is set.
QString WeekText(const QDate& date);
// The weekday as a short label that tells the days apart: the last character
// of the Chinese name ("一"), or "Mon" to "Sun" while RunValues.English is set.
QString ShortWeekText(const QDate& date);
