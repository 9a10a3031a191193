#pragma once
// Workbook streams built record by record, as other programs write them or as
// a damaged or crafted file holds them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstring>

namespace xlstest {

inline QByteArray Le16(quint16 v)
{
    QByteArray b;
    b.append(char(v & 0xFF)).append(char(v >> 8));
    return b;
}
inline QByteArray Le32(quint32 v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
inline QByteArray F64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Le32(quint32(bits)) + Le32(quint32(bits >> 32));
}
inline QByteArray Rec(quint16 type, const QByteArray& data)
{
    return Le16(type) + Le16(quint16(data.size())) + data;
}
inline QByteArray Cell(quint16 row, quint16 column, quint16 xf = 15)
{
    return Le16(row) + Le16(column) + Le16(xf);
}

// Characters as one byte each or UTF-16LE.
inline QByteArray Chars(const QString& s, bool wide)
{
    QByteArray b;
    for (QChar c : s)
        b += wide ? Le16(c.unicode()) : QByteArray(1, char(c.unicode()));
    return b;
}
// A string as the shared string table and the text records hold it: count,
// option byte, characters.
inline QByteArray UnicodeString(const QString& s, bool wide)
{
    return Le16(quint16(s.size())) + QByteArray(1, wide ? 1 : 0) + Chars(s, wide);
}

inline QByteArray LabelSst(quint16 row, quint16 column, quint32 index)
{
    return Rec(0x00FD, Cell(row, column) + Le32(index));
}
inline QByteArray Label(quint16 row, quint16 column, const QString& s, bool wide)
{
    return Rec(0x0204, Cell(row, column) + UnicodeString(s, wide));
}
inline QByteArray Number(quint16 row, quint16 column, double v)
{
    return Rec(0x0203, Cell(row, column) + F64(v));
}
// An RK value holding an integer in 30 bits.
inline QByteArray RkInt(quint16 row, quint16 column, qint32 v)
{
    return Rec(0x027E, Cell(row, column) + Le32((quint32(v) << 2) | 0x2));
}
// MULRK: a run of RK integers from firstColumn on.
inline QByteArray MulRk(quint16 row, quint16 firstColumn, const QList<qint32>& values)
{
    QByteArray d = Le16(row) + Le16(firstColumn);
    for (qint32 v : values)
        d += Le16(15) + Le32((quint32(v) << 2) | 0x2);
    d += Le16(quint16(firstColumn + values.size() - 1));
    return Rec(0x00BD, d);
}
inline QByteArray BoolErr(quint16 row, quint16 column, quint8 value, bool error)
{
    return Rec(0x0205, Cell(row, column) + QByteArray(1, char(value)) + QByteArray(1, error ? 1 : 0));
}
// A FORMULA record with its saved result (8 bytes) and the formula "=1".
inline QByteArray Formula(quint16 row, quint16 column, const QByteArray& result)
{
    return Rec(0x0006, Cell(row, column) + result + Le16(0) + Le32(0) + Le16(3) + QByteArray("\x1E\x01\x00", 3));
}
inline QByteArray NumberResult(double v)
{
    return F64(v);
}
// Results that are not numbers: 0 text (a STRING record follows), 1 boolean,
// 2 error, 3 empty text.
inline QByteArray SpecialResult(quint8 kind, quint8 value = 0)
{
    QByteArray r(8, '\0');
    r[0] = char(kind);
    r[2] = char(value);
    r[6] = char(0xFF);
    r[7] = char(0xFF);
    return r;
}
inline QByteArray Dimensions(quint32 rows, quint16 columns)
{
    return Rec(0x0200, Le32(0) + Le32(rows) + Le16(0) + Le16(columns) + Le16(0));
}

// A workbook of one worksheet "S" (and optionally a chart sheet before it):
// globals with the given records after the sheet list, then the sheet.
struct Book {
    quint16 version = 0x0600; // 0x0500: Excel 5 and 95
    quint16 codePage = 1200;
    bool chartFirst = false;
    QList<QByteArray> globals; // SST and CONTINUE records, FILEPASS, ...
    QList<QByteArray> cells;   // the sheet's records between BOF and EOF

    static QByteArray bof(quint16 version, quint16 kind)
    {
        return Rec(0x0809, Le16(version) + Le16(kind) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(6));
    }
    QByteArray boundSheet(quint8 kind) const
    {
        QByteArray d = Le32(0) + QByteArray(1, '\0') + QByteArray(1, char(kind)) + QByteArray(1, 1);
        if (version == 0x0600)
            d += QByteArray(1, '\0');
        d += kind ? "C" : "S";
        return Rec(0x0085, d);
    }
    // The records, and the stream padded as Excel wants it.
    QByteArray stream() const
    {
        QByteArray s = records();
        if (s.size() < 4096)
            s.append(QByteArray(4096 - s.size(), '\0'));
        return s;
    }
    QByteArray records() const
    {
        QByteArray s = bof(version, 0x0005);
        s += Rec(0x0042, Le16(codePage));
        // Cell formats: 15 style formats, then 15 the cells use (general).
        QByteArray xf(20, '\0');
        if (version == 0x0500)
            xf.resize(16);
        xf[4] = char(0xF5);
        xf[5] = char(0xFF);
        for (int i = 0; i < 15; ++i)
            s += Rec(0x00E0, xf);
        xf[4] = 1;
        xf[5] = 0;
        s += Rec(0x00E0, xf);
        QList<int> positions;
        if (chartFirst) {
            positions << s.size() + 4;
            s += boundSheet(2);
        }
        positions << s.size() + 4;
        s += boundSheet(0);
        for (const QByteArray& g : globals)
            s += g;
        s += Rec(0x000A, {});
        auto place = [&](int at) {
            const QByteArray pos = Le32(quint32(s.size()));
            for (int i = 0; i < 4; ++i)
                s[at + i] = pos[i];
        };
        if (chartFirst) {
            place(positions.takeFirst());
            s += bof(version, 0x0020) + Rec(0x000A, {});
        }
        place(positions.takeFirst());
        s += bof(version, 0x0010);
        for (const QByteArray& c : cells)
            s += c;
        s += Rec(0x000A, {});
        return s;
    }
};

// An SST record and its CONTINUE records from the given pieces: the first is
// the SST's data after the counts, each further one a CONTINUE's data.
inline QList<QByteArray> Sst(quint32 total, quint32 unique, const QList<QByteArray>& pieces)
{
    QList<QByteArray> out{Rec(0x00FC, Le32(total) + Le32(unique) + pieces.value(0))};
    for (qsizetype i = 1; i < pieces.size(); ++i)
        out << Rec(0x003C, pieces[i]);
    return out;
}

} // namespace xlstest
