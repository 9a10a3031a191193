/*
 * Finds and replaces unpaired UTF-16 surrogates while keeping valid pairs intact.
 */
#include "Utf16Text.h"

bool HasLoneSurrogate(const QString& text)
{
    return !text.isValidUtf16();
}

QString ReplaceLoneSurrogates(const QString& text)
{
    // Valid text skips the scan.
    if (text.isValidUtf16())
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a pair and is copied whole, skipping past the
        // low one; any other surrogate becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}
