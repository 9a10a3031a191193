/*
 * Builds and shows numbered messages. The English text from RunValues.LanguageTexts is used only
 * in the English edition and only when its conversions match those of the Chinese fallback;
 * otherwise the fallback is used. The dialogs go through Prompt() with a caption chosen by edition
 * and flag. NextConversion is a small printf-like scanner for "%..." conversions.
 * FormatConversions reduces a template to its type letters for comparison, and FormatTemplate
 * fills those conversions from a QVariant list.
 */
#include "NumberedMessage.h"

#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "settings/RunValues.h"

namespace {

struct Conversion {
    qsizetype start = 0;
    qsizetype end = 0; // one past the type letter
    bool leftAlign = false;
    // -1 means no width was written, and no padding is applied.
    int width = -1;
    // -1 means no precision was written; each type then uses its own default.
    int precision = -1;
    QChar type;        // lower case; '%' for "%%", '?' for a broken one
};

// The next "%..." from position i, or start -1.
Conversion NextConversion(const QString& t, qsizetype i)
{
    Conversion c;
    c.start = t.indexOf(QLatin1Char('%'), i);
    if (c.start < 0)
        return c;
    qsizetype p = c.start + 1;
    // At most six digits are read, so toInt cannot overflow. When no digit follows, the value
    // keeps its -1 default.
    auto digits = [&](int& value) {
        const qsizetype from = p;
        while (p < t.size() && t[p].isDigit() && p - from < 6)
            ++p;
        if (p > from)
            value = t.mid(from, p - from).toInt();
    };
    if (p < t.size() && t[p] == QLatin1Char('%')) {
        c.type = QLatin1Char('%');
        c.end = p + 1;
        return c;
    }
    if (p < t.size() && t[p] == QLatin1Char('-')) {
        c.leftAlign = true;
        ++p;
    }
    digits(c.width);
    if (p < t.size() && t[p] == QLatin1Char('.')) {
        ++p;
        // A "." without digits means precision 0, so "%.f" formats with no decimals.
        c.precision = 0;
        digits(c.precision);
    }
    static const QString types = QStringLiteral("dusxfegnm");
    // The type letter is matched without regard to case, so "%D" behaves like "%d".
    if (p < t.size() && types.contains(t[p].toLower())) {
        c.type = t[p].toLower();
        c.end = p + 1;
    } else {
        c.type = QLatin1Char('?');
        // A broken conversion ends before the unrecognised character, which is then copied as
        // plain text: in "50%!", only "%" forms the conversion.
        c.end = p;
    }
    return c;
}

QString FormatOne(const Conversion& c, const QVariant& v)
{
    QString s;
    switch (c.type.unicode()) {
    case 'd':
        s = QString::number(v.toLongLong());
        // Precision pads "d" with zeros: "%.3d" of 7 gives "007".
        if (c.precision > 0 && s.size() < c.precision)
            s = s.rightJustified(c.precision, QLatin1Char('0'));
        break;
    case 'u':
        s = QString::number(v.toULongLong());
        break;
    case 'x':
        // Hexadecimal is upper case: 255 gives "FF".
        s = QString::number(v.toULongLong(), 16).toUpper();
        break;
    case 'f':
    case 'n':
    case 'm':
        // f, n and m default to two decimals: 3.14159 gives "3.14".
        s = QString::number(v.toDouble(), 'f', c.precision >= 0 ? c.precision : 2);
        break;
    case 'e':
        s = QString::number(v.toDouble(), 'e', c.precision >= 0 ? c.precision : 6);
        break;
    case 'g':
        s = QString::number(v.toDouble(), 'g', c.precision >= 0 ? c.precision : 6);
        break;
    default:
        // s and any other letter use the value's text, cut to the precision: "%.2s" of "abc" gives
        // "ab".
        s = v.toString();
        if (c.precision >= 0)
            s.truncate(c.precision);
        break;
    }
    if (c.width > s.size())
        s = c.leftAlign ? s.leftJustified(c.width) : s.rightJustified(c.width);
    return s;
}

void Show(int number, const QString& fallback, const char* english, const char* chinese, PromptService::Icon icon)
{
    // The Chinese programs show their own texts under their own captions.
    if (IsEnglishEdition() && RunValues.English)
        Prompt().message(NumberedMessage(number, fallback), QString::fromUtf8(english), icon);
    else
        Prompt().message(fallback, QString::fromUtf8(chinese), icon);
}

} // namespace

QString FormatConversions(const QString& templ)
{
    QString out;
    for (Conversion c = NextConversion(templ, 0); c.start >= 0; c = NextConversion(templ, c.end)) {
        // "%%" adds nothing, while a broken conversion adds "?", so a broken one makes two
        // templates differ.
        if (c.type != QLatin1Char('%'))
            out += c.type;
        if (c.end <= c.start)
            break;
    }
    return out;
}

QString FormatTemplate(const QString& templ, const QVariantList& args)
{
    QString out;
    qsizetype from = 0;
    qsizetype next = 0;
    for (Conversion c = NextConversion(templ, 0); c.start >= 0; c = NextConversion(templ, c.end)) {
        // Copies the literal text between the previous conversion and this one.
        out += QStringView(templ).mid(from, c.start - from);
        if (c.type == QLatin1Char('%'))
            out += QLatin1Char('%');
        else if (c.type == QLatin1Char('?') || next >= args.size())
            out += QStringView(templ).mid(c.start, c.end - c.start); // shown as written
        else
            out += FormatOne(c, args[next++]);
        from = c.end;
        if (c.end <= c.start)
            break;
    }
    out += QStringView(templ).mid(from);
    return out;
}

QString NumberedMessage(int number, const QString& fallback)
{
    const TLanguageStr& texts = RunValues.LanguageTexts;
    // The Chinese programs pass no numbers.
    if (!IsEnglishEdition() || number < 1 || number > texts.Count)
        return fallback;
    const QString text = texts.text(number);
    // A file never brings a conversion the caller does not fill.
    if (FormatConversions(text) != FormatConversions(fallback))
        return fallback;
    return text;
}

void ShowInfoNumbered(int number, const QString& fallback)
{
    Show(number, fallback, "Information", "系统提示", PromptService::Icon::Information);
}

void ShowInputErrorNumbered(int number, const QString& fallback)
{
    Show(number, fallback, "Input Error", "输入错误", PromptService::Icon::Error);
}

void ShowErrorMessage(int number, const QString& fallback)
{
    Show(number, fallback, "Error", "系统错误", PromptService::Icon::Error);
}
