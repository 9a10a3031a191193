/*
 * Builds a BIFF8 "Workbook" stream in which every non-empty cell is a text cell.
 * BuildWorkbookStream first checks all sheets and gathers the distinct cell texts into a shared
 * string table, in order of first use. It then writes the globals through Stream: BOF, code page,
 * window, fonts, XFs, style, one BOUNDSHEET per sheet, the SST with its EXTSST index, and EOF.
 * After that it writes one worksheet substream per sheet, made of LABELSST cells. The BOUNDSHEET
 * offsets are patched in afterwards, because a sheet's position is known only once everything
 * before it has been written.
 */
#include "XlsWorkbook.h"

#include "BiffRecords.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "common/Errors.h"

namespace xls {

namespace {

using namespace biff;

// Index 16 is the cell XF written with format 0x31 in BuildWorkbookStream, so the XF records there
// must keep this order.
constexpr quint16 kTextXF = 16; // cell format "@" (text)

void put8(QByteArray& b, quint8 v)
{
    b.append(static_cast<char>(v));
}
// Little-endian, low byte first: 0x1234 is written as 34 12.
void put16(QByteArray& b, quint16 v)
{
    put8(b, v & 0xFF);
    put8(b, v >> 8);
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Overwrites four bytes in place, so at + 3 must already lie inside b; it is used to fill in the
// BOUNDSHEET offsets.
void set32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// True when any character lies outside Latin-1; such a string is then stored wholly as UTF-16, and
// otherwise as one byte per character.
bool needsWide(const QString& s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

// Characters [from, from + n) as one byte each or UTF-16LE.
void putChars(QByteArray& b, const QString& s, int from, int n, bool wide)
{
    for (int i = from; i < from + n; ++i) {
        const quint16 u = s.at(i).unicode();
        // The narrow branch keeps only the low byte, which loses nothing only when needsWide was
        // false.
        if (wide)
            put16(b, u);
        else
            put8(b, static_cast<quint8>(u));
    }
}

// Collects records as a 4-byte header (type, length) followed by the data; size() is the stream
// position of the next record.
class Stream {
public:
    // The length field is 16 bits wide, so callers keep data within kMaxRecordData; sst splits its
    // data to stay within it.
    void record(quint16 type, const QByteArray& data)
    {
        put16(m_bytes, type);
        put16(m_bytes, static_cast<quint16>(data.size()));
        m_bytes += data;
    }
    int size() const { return static_cast<int>(m_bytes.size()); }
    QByteArray& bytes() { return m_bytes; }

    void bof(quint16 kind)
    {
        QByteArray d;
        put16(d, 0x0600); // BIFF8
        put16(d, kind);
        put16(d, 0x0DBB);
        put16(d, 0x07CC);
        put32(d, 0);
        put32(d, 0x00000006);
        record(recBOF, d);
    }
    void eof() { record(recEOF, {}); }

    // The shared string table, split into CONTINUE records where it is longer
    // than a record holds, with its EXTSST index.
    void sst(const QStringList& strings, quint32 references)
    {
        // Strings per EXTSST entry, at least 8: 2000 strings give (2000 + 127) / 128 = 16, and 100
        // strings give 1, which is raised to 8.
        const int bucket = std::max(8, static_cast<int>((strings.size() + 127) / 128));
        struct Entry {
            quint32 streamPos;
            quint16 recordOffset;
        };
        QList<Entry> index;
        QByteArray cur;
        quint16 curType = recSST;
        // The first flush writes an SST record; every later one writes a CONTINUE.
        auto flush = [&] {
            record(curType, cur);
            cur.clear();
            curType = recContinue;
        };
        put32(cur, references);
        put32(cur, static_cast<quint32>(strings.size()));
        for (int i = 0; i < strings.size(); ++i) {
            const QString& s = strings[i];
            const bool wide = needsWide(s);
            const int unit = wide ? 2 : 1;
            // The header and the first character stay in one record. A string
            // that would reach a third record starts a new one: some readers
            // follow a string into one CONTINUE only.
            const int bytes = 3 + static_cast<int>(s.size()) * unit;
            // Example: a narrow 5000-character string needs 5003 bytes; with 4000 bytes of room it
            // fits in this record plus one CONTINUE, so no flush happens. A record holding only
            // the 8-byte SST header is never flushed empty.
            const int room = kMaxRecordData - static_cast<int>(cur.size());
            const int headerBytes = curType == recSST ? 8 : 0;
            const int first = 3 + (s.isEmpty() ? 0 : unit);
            if (first > room || (bytes > room + kMaxRecordData - 1 && cur.size() > headerBytes))
                flush();
            // The entry is taken after any flush, so it points into the record that holds the
            // string's header: the stream position is the bytes already written, plus the pending
            // record's 4-byte header, plus what it holds so far.
            if (i % bucket == 0)
                index.append({static_cast<quint32>(size() + 4 + cur.size()), static_cast<quint16>(4 + cur.size())});
            put16(cur, static_cast<quint16>(s.size()));
            put8(cur, wide ? 0x01 : 0x00);
            int pos = 0;
            while (pos < s.size()) {
                // Room counted in characters; a wide string with one byte left gets 0, so that
                // byte stays unused.
                int room = static_cast<int>(kMaxRecordData - cur.size()) / unit;
                if (room <= 0) {
                    // A CONTINUE that carries the rest of a string starts with its option byte.
                    flush();
                    put8(cur, wide ? 0x01 : 0x00);
                    // After the option byte, a CONTINUE holds 8223 narrow or 4111 wide characters.
                    room = (kMaxRecordData - 1) / unit;
                }
                int n = std::min(room, static_cast<int>(s.size()) - pos);
                // The n > 1 guard keeps the loop moving when only one character fits.
                if (n > 1 && pos + n < s.size() && s.at(pos + n - 1).isHighSurrogate())
                    --n; // a surrogate pair stays in one record
                putChars(cur, s, pos, n, wide);
                pos += n;
            }
        }
        // Also writes an SST of just its 8-byte header when there are no strings.
        flush();
        // The bucket size, then 8 bytes per entry: the stream position, the offset in the record
        // and a zero.
        QByteArray ext;
        put16(ext, static_cast<quint16>(bucket));
        for (const Entry& e : index) {
            put32(ext, e.streamPos);
            put16(ext, e.recordOffset);
            put16(ext, 0);
        }
        record(recExtSST, ext);
    }

private:
    QByteArray m_bytes;
};

// A size of 220 twentieths of a point and a weight of 400; the name is stored as UTF-16 after its
// length and option byte 0x01.
QByteArray fontRecord()
{
    QByteArray d;
    put16(d, 220); // 11 points
    put16(d, 0);
    put16(d, 0x7FFF);
    put16(d, 400);
    put16(d, 0);
    put8(d, 0);
    put8(d, 0);
    put8(d, 0x86); // GB 2312
    put8(d, 0);
    const QString name = QStringLiteral("宋体");
    put8(d, static_cast<quint8>(name.size()));
    put8(d, 0x01);
    putChars(d, name, 0, static_cast<int>(name.size()), true);
    return d;
}

QByteArray xfRecord(bool style, quint16 format)
{
    QByteArray d;
    put16(d, 0);                      // font 0
    put16(d, format);                 // number format
    put16(d, style ? 0xFFF5 : 0x0001); // style XF without parent, or cell XF of style 0; locked
    put8(d, 0x20);                    // bottom aligned
    put8(d, 0);
    put8(d, 0);
    // Only cell XFs with a non-zero format set 0x04 here.
    put8(d, style ? 0x00 : (format ? 0x04 : 0x00));
    put32(d, 0);
    put32(d, 0);
    put16(d, 0x20C0); // pattern colours 64 and 65
    return d;
}

QByteArray window1Record()
{
    QByteArray d;
    put16(d, 0x01E0);
    put16(d, 0x005A);
    put16(d, 0x3FCF);
    put16(d, 0x2A4E);
    put16(d, 0x0038);
    put16(d, 0); // active sheet
    put16(d, 0); // first visible tab
    put16(d, 1); // selected tabs
    put16(d, 0x0258);
    return d;
}

// The flag word differs only for the selected sheet, and only the first sheet is selected.
QByteArray window2Record(bool selected)
{
    QByteArray d;
    put16(d, selected ? 0x06B6 : 0x00B6);
    put16(d, 0);
    put16(d, 0);
    put16(d, 64);
    put16(d, 0);
    put16(d, 0);
    put16(d, 0);
    put32(d, 0);
    return d;
}

} // namespace

QString SheetName(const QString& wanted)
{
    QString name = wanted;
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    name = name.left(31);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet1");
    return name;
}

QByteArray BuildWorkbookStream(const QList<XlsSheet>& sheets)
{
    // Every check runs before anything is written, so an error leaves no partial stream.
    if (sheets.isEmpty())
        throw WriteError(WriteFault::NoSheet, {});

    // Shared strings in order of first use, and how often cells use them.
    QStringList strings;
    // Equal texts share one index, and references counts every non-empty cell: cells "x", "x" and
    // "y" give 3 references and 2 strings.
    QHash<QString, quint32> indexOf;
    quint32 references = 0;
    QSet<QString> names;
    for (const XlsSheet& sheet : sheets) {
        if (sheet.rows.size() > kMaxRows)
            throw WriteError(WriteFault::TooManyRows, {sheet.name, kMaxRows});
        const QString name = SheetName(sheet.name);
        // The comparison uses the cleaned upper-case name, so "Data" clashes with "data", and
        // "a/b" with "a_b".
        if (names.contains(name.toUpper()))
            throw WriteError(WriteFault::DuplicateSheet, {name});
        names.insert(name.toUpper());
        for (const QStringList& row : sheet.rows) {
            if (row.size() > kMaxColumns)
                throw WriteError(WriteFault::TooManyColumns, {sheet.name, kMaxColumns});
            for (const QString& cell : row) {
                if (cell.isEmpty())
                    continue;
                if (cell.size() > kMaxCellChars)
                    throw WriteError(WriteFault::CellTooLong, {sheet.name, kMaxCellChars});
                ++references;
                if (!indexOf.contains(cell)) {
                    indexOf.insert(cell, static_cast<quint32>(strings.size()));
                    strings.append(cell);
                }
            }
        }
    }

    Stream s;
    s.bof(kGlobals);
    {
        QByteArray d;
        put16(d, 1200); // UTF-16
        s.record(recCodePage, d);
    }
    s.record(recWindow1, window1Record());
    for (int i = 0; i < 5; ++i) // font 4 is never referenced; Excel skips that index
        s.record(recFont, fontRecord());
    // Style XFs 0 to 14 come first, so the two cell XFs after them get indices 15 and 16.
    for (int i = 0; i < 15; ++i)
        s.record(recXF, xfRecord(true, 0));
    s.record(recXF, xfRecord(false, 0));    // 15: default cell format
    s.record(recXF, xfRecord(false, 0x31)); // 16: text "@"
    {
        QByteArray d;
        put16(d, 0x8000); // built-in style of XF 0
        put8(d, 0);       // Normal
        put8(d, 0xFF);
        s.record(recStyle, d);
    }
    // Position of each BOUNDSHEET's offset field: the stream size before the record plus its 4
    // header bytes.
    QList<int> sheetOffsetAt;
    for (const XlsSheet& sheet : sheets) {
        const QString name = SheetName(sheet.name);
        QByteArray d;
        put32(d, 0); // position of the sheet's BOF, set below
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        // SheetName caps the name at 31 characters, so the length fits in one byte.
        put8(d, static_cast<quint8>(name.size()));
        put8(d, 0x01);
        putChars(d, name, 0, static_cast<int>(name.size()), true);
        sheetOffsetAt.append(s.size() + 4);
        s.record(recBoundSheet, d);
    }
    s.sst(strings, references);
    s.eof();

    for (int i = 0; i < sheets.size(); ++i) {
        const XlsSheet& sheet = sheets[i];
        // The sheet's BOF starts at the current end, and that position goes into its BOUNDSHEET
        // before the BOF is appended.
        set32(s.bytes(), sheetOffsetAt[i], static_cast<quint32>(s.size()));
        s.bof(kWorksheet);
        // DIMENSIONS holds rows 0 to row count and columns 0 to widest row; 3 rows with at most 5
        // cells give 0, 3, 0, 5.
        int columns = 0;
        for (const QStringList& row : sheet.rows)
            columns = std::max(columns, static_cast<int>(row.size()));
        QByteArray dim;
        put32(dim, 0);
        put32(dim, static_cast<quint32>(sheet.rows.size()));
        put16(dim, 0);
        put16(dim, static_cast<quint16>(columns));
        put16(dim, 0);
        s.record(recDimensions, dim);
        QByteArray cell;
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows[r];
            for (int c = 0; c < row.size(); ++c) {
                // Empty cells get no record, which matches their being left out of the string
                // table.
                if (row[c].isEmpty())
                    continue;
                cell.clear();
                put16(cell, static_cast<quint16>(r));
                put16(cell, static_cast<quint16>(c));
                put16(cell, kTextXF);
                // Every non-empty cell was collected above, so its index is present.
                put32(cell, indexOf.value(row[c]));
                s.record(recLabelSST, cell);
            }
        }
        s.record(recWindow2, window2Record(i == 0));
        s.eof();
    }
    // Excel expects the workbook stream outside the compound file's small-block area.
    if (s.size() < 4096)
        s.bytes().append(QByteArray(4096 - s.size(), '\0'));
    // A 3000-byte stream, for example, gets 1096 zero bytes after its last EOF.
    return s.bytes();
}

} // namespace xls
