#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString FromGbk(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray ToGbk(QStringView text)
{
    QStringEncoder encoder("GBK");
    QByteArray out;
    out.reserve(text.size() * 2);
    // Encode character by character so that one unmappable character becomes
    // "?" instead of spoiling the rest; the fast path covers plain text.
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError() && !whole.contains('\x1a'))
        return whole;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringView ch = text.mid(i, len);
        QStringEncoder one("GBK");
        QByteArray b = one.encode(ch);
        if (one.hasError() || b.isEmpty() || (b == "\x1a" && ch != u"\x1a"))
            out.append('?');
        else
            out.append(b);
        i += len - 1;
    }
    return out;
}

QByteArray TruncateGbk(const QByteArray& gbk, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (gbk.size() <= maxBytes)
        return gbk;
    // Walk lead bytes: a byte >= 0x81 starts a two-byte character.
    int i = 0;
    while (i < maxBytes) {
        int step = (static_cast<unsigned char>(gbk[i]) >= 0x81) ? 2 : 1;
        if (i + step > maxBytes)
            break;
        i += step;
    }
    return gbk.left(i);
}
