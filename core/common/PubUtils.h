#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

#include "AppPath.h"

// Field of the text split at sep; "" below 0 or past the last field.
QString GetSubStr(const QString& text, int index, QChar sep);
// Number of fields as counted by separators (a missing trailing one counts).
int GetSubStrCount(const QString& text, QChar sep);
QString PadLeftStr(const QString& text, const QString& pad, int width);
QString PadLeftWide(const QString& text, int width);
QString ReplaceAllStr(const QString& text, const QString& pattern, const QString& replacement);
// Replaces every occurrence of each key in one pass from left to right: at a
// place where several keys match, the first listed wins; inserted values are
// never searched again.
QString ReplaceTokens(const QString& text, const QList<QPair<QString, QString>>& tokens);
int DaysOfMonth(const QDate& date);
bool IsDomainName(const QString& text);
bool IsValidIP(const QString& text);
// A dotted IPv4 address (IsValidIP, which also takes an empty text, and not empty).
bool IsIPv4Address(const QString& text);
int WideLength(const QString& text);

// Progress callback: bytes copied so far, total bytes.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;
// Copies through a temporary file in the destination folder, then renames it
// over the destination; on any failure the destination is left as it was.
// Window messages are processed between blocks.
bool CopyFileWithProgress(const QString& source, const QString& destination, const CopyProgress& progress = {});

// "yyyy-MM-dd hh:mm:ss" (also a date alone or a time alone); raises KvError.
QDateTime StrToDateTimeStd(const QString& text);
QDateTime StrToDateTimeStdDef(const QString& text, const QDateTime& def);
