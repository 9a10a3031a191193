#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

// Numbered messages of the English edition. Every dialog passes the message
// number with its Chinese text; the English edition shows the English text
// of en.ini under English captions while RunValues.English is set. The
// Chinese programs pass no numbers: they always show the Chinese text.

// Text n of en.ini when 1 <= n <= its Count and its conversions are those of
// the fallback (a missing key gives an empty text); otherwise the fallback.
// Does not look at the English flag.
QString NumberedMessage(int number, const QString& fallback);

// Caption "Information" / "系统提示", information icon.
void ShowInfoNumbered(int number, const QString& fallback);
// Caption "Input Error" / "输入错误", error icon.
void ShowInputErrorNumbered(int number, const QString& fallback);
// Caption "Error" / "系统错误", error icon.
void ShowErrorMessage(int number, const QString& fallback);

// The conversions of a format template ("%d", "%s", "%u", ...) in order, as
// one text ("dsu"); "%%" is no conversion; a "%" that starts no valid
// conversion gives "?".
QString FormatConversions(const QString& templ);
// Fills a template's conversions in order (d, u, x, s, f and the like;
// flags "-", width and precision as in the classic Format routine).
QString FormatTemplate(const QString& templ, const QVariantList& args);

// The template of a numbered message, formatted: the one call for messages
// with numbers in them. Show the result with number 0.
template <class... Args>
QString NumberedFormat(int number, const QString& fallback, const Args&... args)
{
    return FormatTemplate(NumberedMessage(number, fallback), QVariantList{QVariant::fromValue(args)...});
}
