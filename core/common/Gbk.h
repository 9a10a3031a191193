#pragma once
#include <QByteArray>
#include <QString>

// Text in settings files and on devices is GBK (code page 936).
QString FromGbk(QByteArrayView bytes);
// Characters GBK cannot hold become "?".
QByteArray ToGbk(QStringView text);
// Cuts GBK bytes to at most maxBytes without splitting a double-byte character.
QByteArray TruncateGbk(const QByteArray& gbk, int maxBytes);
