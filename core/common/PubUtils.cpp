/*
 * Text, date, address and file helpers shared across the programs. Each function stands alone,
 * except that IsIPv4Address builds on IsValidIP, IsValidIP on GetSubStr, and StrToDateTimeStdDef
 * turns a KvError from StrToDateTimeStd into a default value.
 */
#include "PubUtils.h"

#include "Errors.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

QString GetSubStr(const QString& text, int index, QChar sep)
{
    if (index < 0)
        return {};
    // Empty fields are kept, so for "a,,b" index 1 gives "" and index 2 gives "b".
    const QStringList parts = text.split(sep, Qt::KeepEmptyParts);
    return index < parts.size() ? parts[index] : QString();
}

int GetSubStrCount(const QString& text, QChar sep)
{
    if (text.isEmpty())
        return 0;
    // One field per separator, plus one unless the text ends with it: "a,b" gives 1+1=2, "a,b,"
    // gives 2+0=2, and "," alone gives 1.
    return static_cast<int>(text.count(sep)) + (text.endsWith(sep) ? 0 : 1);
}

QString PadLeftStr(const QString& text, const QString& pad, int width)
{
    // Text longer than width is cut to its first width characters; a pad of several characters is
    // prepended whole, so "x" padded with "ab" to width 4 becomes "ababx".
    QString out = text.size() > width ? text.left(width) : text;
    const QString p = pad.isEmpty() ? QStringLiteral(" ") : pad;
    while (out.size() < width)
        out.prepend(p);
    return out;
}

int WideLength(const QString& text)
{
    // Counts UTF-16 code units, so a character outside the basic plane counts as two.
    return static_cast<int>(text.size());
}

QString PadLeftWide(const QString& text, int width)
{
    const int missing = width - WideLength(text);
    return missing > 0 ? QString(missing, QLatin1Char(' ')) + text : text;
}

QString ReplaceTokens(const QString& text, const QList<QPair<QString, QString>>& tokens)
{
    QString firsts; // first characters of the keys, to pass over other places quickly
    for (const auto& t : tokens)
        if (!t.first.isEmpty() && !firsts.contains(t.first.front()))
            firsts += t.first.front();
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        bool replaced = false;
        if (firsts.contains(c)) {
            for (const auto& t : tokens) {
                // Keys are tried in list order and the first match is consumed; an empty key never
                // matches, so it cannot stall the loop.
                if (!t.first.isEmpty() && view.mid(i).startsWith(t.first)) {
                    out += t.second;
                    i += t.first.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += c;
            ++i;
        }
    }
    return out;
}

QString ReplaceAllStr(const QString& text, const QString& pattern, const QString& replacement)
{
    if (pattern.isEmpty())
        return text;
    // When the replacement holds the pattern, repeated replacing would never end, so a single
    // left-to-right pass is used instead.
    if (replacement.contains(pattern)) {
        QString out = text;
        return out.replace(pattern, replacement);
    }
    // Replace the first occurrence and look again from the start. Nothing
    // before (position - pattern length) can have changed, so the search
    // resumes there. The step bound keeps odd pairs from running away.
    QString out = text;
    qsizetype from = 0;
    for (qint64 steps = 0; steps < 10'000'000; ++steps) {
        const qsizetype pos = out.indexOf(pattern, from);
        if (pos < 0)
            break;
        out.replace(pos, pattern.size(), replacement);
        // Example: "aab" with "ab"→"b" finds pos 1 and gives "ab", resumes at max(0, 1-2+1)=0 and
        // gives "b", so a match formed across the join is also replaced.
        from = qMax<qsizetype>(0, pos - pattern.size() + 1);
    }
    return out;
}

int DaysOfMonth(const QDate& date)
{
    return date.daysInMonth();
}

bool IsDomainName(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Needs a dot after at least one character and two or more characters after the first dot:
    // "a.bc" passes, ".com" and "a.b" fail.
    return dot >= 1 && text.size() - dot - 1 >= 2;
}

bool IsIPv4Address(const QString& text)
{
    return !text.isEmpty() && IsValidIP(text);
}

bool IsValidIP(const QString& text)
{
    // An empty text counts as valid here; IsIPv4Address rejects it.
    if (text.isEmpty())
        return true;
    int dots = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.'))
            ++dots;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // Only digits and dots get this far; exactly three dots means four fields, and an empty one,
    // as in "1..2.3", fails below.
    if (dots != 3)
        return false;
    const QString withDot = text + QLatin1Char('.');
    for (int i = 0; i < 4; ++i) {
        const QString field = GetSubStr(withDot, i, QLatin1Char('.'));
        qint64 v = 0;
        if (field.isEmpty() || !ParseInt64Strict(field, &v) || v < 0 || v > 255)
            return false;
    }
    return true;
}

bool CopyFileWithProgress(const QString& source, const QString& destination, const CopyProgress& progress)
{
    QFile in(source);
    if (!in.exists() || !in.open(QIODevice::ReadOnly))
        return false;
    const qint64 total = in.size();
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The callback first hears 0 of total before any byte is read, then once after each 4096-byte
    // block.
    if (progress)
        progress(0, total);
    QByteArray block(4096, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
        done += n;
        if (progress)
            progress(done, total);
        // Events are processed only when an application object exists, so the copy also runs
        // without one.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    // The source time is read before commit and set afterwards, because commit replaces the
    // destination file; failing to set it does not fail the copy.
    const QDateTime modified = QFileInfo(source).lastModified();
    in.close();
    if (!out.commit())
        return false;
    QFile dest(destination);
    if (dest.open(QIODevice::ReadWrite))
        dest.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

QDateTime StrToDateTimeStd(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    const bool hasDate = m.hasMatch() && !m.captured(1).isEmpty();
    const bool hasTime = m.hasMatch() && !m.captured(4).isEmpty();
    // The pattern also matches an empty or blank text, so at least one of the date and time groups
    // must have matched.
    if (!hasDate && !hasTime)
        throw KvError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    QDate d(1899, 12, 30); // the zero date of the stored format
    if (hasDate)
        d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A date alone gets midnight and missing seconds are 0, so "12:30" alone gives 1899-12-30
    // 12:30:00.
    QTime t(0, 0, 0);
    if (hasTime)
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks only digit counts, so month 13 or hour 25 reaches here and throws through
    // the invalid QDate or QTime.
    if (!d.isValid() || !t.isValid())
        throw KvError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return QDateTime(d, t);
}

QDateTime StrToDateTimeStdDef(const QString& text, const QDateTime& def)
{
    try {
        return StrToDateTimeStd(text);
    } catch (const KvError&) {
        return def;
    }
}
