/*
 * Loads a GBK-decoded settings-style text file into sections of parallel name and value lists,
 * then looks values up by section and key, matching Latin letters without regard to case. There
 * are two parsers. The text-mode one rewrites the whole text with string replacements, dropping
 * comment lines and collapsing blank lines, and then cuts out each bracketed section. The other
 * walks the text line by line. The constructor loads once. A lookup goes from ReadDictString to
 * IndexOfSection and then to ReadRowValue and IndexOfKey; the first match wins and a miss gives
 * the caller's default.
 */
#include "Dictionary.h"

#include "common/Gbk.h"

#include <QFile>

namespace dicttext {

QString LoadFileText(const QString& fileName)
{
    QFile f(fileName);
    // A missing or unreadable file yields empty text, which parses into zero sections, so every
    // later lookup returns its default.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return FromGbk(f.readAll());
}

QString ReplaceAllFast(const QString& pattern, const QString& replacement, const QString& text)
{
    // With an empty pattern, indexOf would keep finding a match at the same position and the
    // collecting loop would never end.
    if (pattern.isEmpty())
        return text;
    QList<qsizetype> at;
    // The search resumes after each match, so matches never overlap: pattern "aa" in "aaa" matches
    // only at 0.
    for (qsizetype i = text.indexOf(pattern); i >= 0; i = text.indexOf(pattern, i + pattern.size()))
        at.append(i);
    if (at.isEmpty())
        return text;
    QString out;
    // Reserves the exact result length: text 10, two matches, pattern 2, replacement 4 gives 10 +
    // 2 * (4 - 2) = 14.
    out.reserve(text.size() + at.size() * (replacement.size() - pattern.size()));
    qsizetype from = 0;
    for (qsizetype i : at) {
        out += QStringView(text).mid(from, i - from);
        out += replacement;
        from = i + pattern.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ReplaceSpans(const QString& text, const QString& startMarker, const QString& endMarker,
                     const QString& replacement)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype s = text.indexOf(startMarker, from);
        if (s < 0) {
            out += QStringView(text).mid(from);
            return out;
        }
        out += QStringView(text).mid(from, s - from);
        // The end marker is searched only after the start marker, so the two can never share
        // characters.
        const qsizetype e = text.indexOf(endMarker, s + startMarker.size());
        if (e < 0) {
            out += QStringView(text).mid(s + startMarker.size());
            return out;
        }
        out += replacement;
        // Scanning resumes after the end marker, which is consumed together with the span it
        // closes.
        from = e + endMarker.size();
    }
}

QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker)
{
    const qsizetype s = text.indexOf(startMarker);
    if (s < 0)
        return {};
    const qsizetype begin = s + startMarker.size();
    const qsizetype e = text.indexOf(endMarker, begin);
    if (e < 0)
        return {};
    return text.mid(begin, e - begin);
}

void CollectBetween(const QString& text, const QString& startMarker, const QString& endMarker, QStringList& out)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype s = text.indexOf(startMarker, from);
        if (s < 0)
            return;
        const qsizetype begin = s + startMarker.size();
        const qsizetype e = text.indexOf(endMarker, begin);
        if (e < 0)
            return;
        // An empty pair such as "[]" adds nothing, so no section ever has an empty name.
        if (e > begin)
            out.append(text.mid(begin, e - begin));
        // Scanning resumes after the end marker, so the next name comes from a later bracket pair.
        from = e + endMarker.size();
    }
}

QString NormalizeLineBreaks(const QString& text)
{
    static const QString crlf = QStringLiteral("\r\n");
    static const QString twice = QStringLiteral("\r\n\r\n");
    QString t = ReplaceAllFast(QStringLiteral("\r\r"), crlf, text);
    // Each pass halves a run of line breaks: four CR LF pairs become two, then one; three pairs
    // become two, then one.
    while (t.contains(twice))
        t = ReplaceAllFast(twice, crlf, t);
    return t;
}

std::vector<TDictionaryRecord> ParseDictText(const QString& fileText)
{
    // The CR LF put in front lets a comment on the very first line match the "\r\n;" marker as
    // well.
    static const QString crlf = QStringLiteral("\r\n");
    // Comment lines get a line break of their own in front, then go.
    QString t = ReplaceAllFast(QStringLiteral("\r\n;"), QStringLiteral("\r\n\r\n;"), crlf + fileText);
    t = ReplaceSpans(crlf + t, QStringLiteral("\r\n;"), crlf, crlf);
    // Comment removal leaves runs of empty lines; collapsing them means every header is followed
    // by exactly one CR LF.
    t = NormalizeLineBreaks(t);

    QStringList names;
    // Names come from every bracket pair anywhere in the text, in file order.
    CollectBetween(t, QStringLiteral("["), QStringLiteral("]"), names);
    // The trailing "[" gives the last section's body an end marker, so TextBetween can find it.
    const QString bounded = t + QLatin1Char('[');
    std::vector<TDictionaryRecord> sections;
    sections.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        TDictionaryRecord r;
        r.Section = name;
        // The header must be followed directly by CR LF. The body runs to the next "[" and is
        // found by exact, case-sensitive text, so a repeated name yields the first section's body
        // again.
        const QString body = TextBetween(bounded, QLatin1Char('[') + name + QStringLiteral("]\r\n"), QStringLiteral("["));
        for (const QString& line : body.split(crlf, Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // eq > 0 requires at least one character before "="; a name of blanks only trims to
            // empty and takes the other branch.
            const QString name = eq > 0 ? line.left(eq).trimmed() : QString();
            if (name.isEmpty()) {
                // Nothing before "=", or no "=": the whole line names it.
                r.Names.append(line);
                // For "=abc", the name is the whole line "=abc" and the value is "abc".
                r.Values.append(line.mid(1).trimmed());
            } else {
                r.Names.append(name);
                // Only the first "=" splits the line, so "a=b=c" gives name "a" and value "b=c".
                r.Values.append(line.mid(eq + 1).trimmed());
            }
        }
        sections.push_back(std::move(r));
    }
    return sections;
}

} // namespace dicttext

namespace {

// Latin letters match without regard to case; every other character exactly.
bool SameName(const QString& a, const QString& b)
{
    // Equal lengths are checked first, so the loop can index both strings with the same position.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128)
            x = x.toLower();
        if (y.unicode() < 128)
            y = y.toLower();
        if (x != y)
            return false;
    }
    return true;
}

std::vector<TDictionaryRecord> ParseIniText(const QString& text)
{
    std::vector<TDictionaryRecord> sections;
    // Splitting on LF and chopping a trailing CR handles both LF and CR LF files.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'))) {
            TDictionaryRecord r;
            // The name is the text between "[" and the first "]", and anything after "]" is
            // ignored: "[res] x" gives "res".
            r.Section = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1);
            sections.push_back(std::move(r));
            continue;
        }
        // Lines before the first section header are dropped.
        if (sections.empty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Names and values are kept untrimmed, so "a = 1" stores name "a " and a lookup for "a"
        // misses it. A line without "=" stores the whole line as the name and an empty value.
        sections.back().Names.append(eq >= 0 ? line.left(eq) : line);
        sections.back().Values.append(eq >= 0 ? line.mid(eq + 1) : QString());
    }
    return sections;
}

} // namespace

TDictionary::TDictionary(const QString& fileName, bool textMode)
    : FileName(fileName)
{
    // Loading happens in the constructor; if the file cannot be read, Sections is left empty.
    LoadDictFile(textMode);
}

void TDictionary::LoadDictFile(bool textMode)
{
    const QString text = dicttext::LoadFileText(FileName);
    // Sections is replaced wholesale, so calling this again reloads the file in the chosen mode.
    Sections = textMode ? dicttext::ParseDictText(text) : ParseIniText(text);
}

int TDictionary::IndexOfSection(const QString& name) const
{
    // Linear scan in file order; with duplicate section names, the first one wins.
    for (size_t i = 0; i < Sections.size(); ++i)
        if (SameName(Sections[i].Section, name))
            return static_cast<int>(i);
    return -1;
}

int TDictionary::IndexOfKey(const TDictionaryRecord& section, const QString& name) const
{
    for (qsizetype i = 0; i < section.Names.size(); ++i)
        if (SameName(section.Names[i], name))
            return static_cast<int>(i);
    return -1;
}

QString TDictionary::ReadRowValue(int sectionIndex, const QString& name, const QString& def) const
{
    // The range check also absorbs the -1 that IndexOfSection returns for a missing section.
    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(Sections.size()))
        return def;
    const TDictionaryRecord& r = Sections[static_cast<size_t>(sectionIndex)];
    const int i = IndexOfKey(r, name);
    return i >= 0 && i < r.Values.size() ? r.Values[i] : def;
}

QString TDictionary::ReadDictString(const QString& section, const QString& name, const QString& def) const
{
    const int s = IndexOfSection(section);
    // A missing section gives the default without touching any keys.
    return s < 0 ? def : ReadRowValue(s, name, def);
}
