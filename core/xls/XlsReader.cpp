/*
 * Reads the cells of the first worksheet of a BIFF5 or BIFF8 workbook stream as text, row by row.
 * ReadFirstSheet walks the globals substream for encryption, the code page, the first worksheet's
 * position and, in BIFF8, the shared string table. SheetReader then walks that worksheet's records
 * and places each value cell's text into a grid. View checks every read against a record's bounds,
 * so a short or malformed record throws Damaged instead of reading outside. Chain joins a record
 * with the CONTINUE records after it for texts split across them.
 */
#include "XlsReader.h"

#include "BiffRecords.h"

#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace xls {

namespace {

using namespace biff;

// The columns an .xls sheet holds. A cell at or past this column makes the read TooLarge, and the
// caller's columns argument is clamped to it.
constexpr int kSheetColumns = 256;

[[noreturn]] void damaged()
{
    throw ReadError(ReadFault::Damaged);
}

// Bytes [at, at + size) of the stream; every read is checked against them.
class View {
public:
    View() = default;
    // Checks nothing itself; callers pass ranges already checked, as Records::peek does. The view
    // points into b, so b must outlive it.
    View(const QByteArray& b, qsizetype at, qsizetype size)
        : m_p(reinterpret_cast<const uchar*>(b.constData()) + at)
        , m_size(size)
    {
    }
    qsizetype size() const { return m_size; }
    quint8 u8(qsizetype at) const
    {
        need(at, 1);
        return m_p[at];
    }
    quint16 u16(qsizetype at) const
    {
        need(at, 2);
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        return static_cast<quint16>(m_p[at] | (m_p[at + 1] << 8));
    }
    quint32 u32(qsizetype at) const
    {
        need(at, 4);
        // The top byte is widened to quint32 before its shift, so a byte of 0x80 or more does not
        // shift into the sign bit of int.
        return m_p[at] | (m_p[at + 1] << 8) | (m_p[at + 2] << 16) | (static_cast<quint32>(m_p[at + 3]) << 24);
    }
    double f64(qsizetype at) const
    {
        // The low word comes first. The 64 bits are copied into the double with memcpy, which
        // keeps their IEEE layout without aliasing the integer.
        const quint64 bits = u32(at) | (static_cast<quint64>(u32(at + 4)) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    const uchar* bytes(qsizetype at, qsizetype n) const
    {
        need(at, n);
        return m_p + at;
    }
    // count characters from at, one byte or two (UTF-16LE) each.
    QString chars(qsizetype at, qsizetype count, bool wide) const
    {
        const uchar* p = bytes(at, count * (wide ? 2 : 1));
        if (!wide)
            return QString::fromLatin1(reinterpret_cast<const char*>(p), count);
        QString s(count, Qt::Uninitialized);
        for (qsizetype i = 0; i < count; ++i)
            s[i] = QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
        return s;
    }

private:
    void need(qsizetype at, qsizetype n) const
    {
        // Written as n > m_size - at rather than at + n > m_size so the sum cannot overflow. at ==
        // m_size with n == 0 passes, for empty reads at the end.
        if (at < 0 || n < 0 || at > m_size || n > m_size - at)
            damaged();
    }
    const uchar* m_p = nullptr;
    qsizetype m_size = 0;
};

// data points into the stream given to Records and is valid only while that stream lives.
struct Record {
    quint16 type = 0;
    View data;
};

// The records of the stream from a position on.
class Records {
public:
    // Keeps a reference to stream, so the caller's array must outlive the Records and every View
    // it hands out.
    Records(const QByteArray& stream, qsizetype from)
        : m_s(stream)
        , m_at(from)
    {
        if (from < 0 || from > stream.size())
            damaged();
    }
    // The next record; false at the end of the stream. A record cut short is damage.
    bool next(Record& r)
    {
        if (!peek(r))
            return false;
        // Each record is a 4-byte header (type, data length) followed by its data. For example, a
        // 6-byte record at 100 moves m_at to 110.
        m_at += 4 + r.data.size();
        return true;
    }
    bool peek(Record& r) const
    {
        // Only landing exactly on the end is a clean end. One to three leftover bytes make
        // head.u16 throw Damaged.
        if (m_at == m_s.size())
            return false;
        const View head(m_s, m_at, m_s.size() - m_at);
        r.type = head.u16(0);
        const quint16 size = head.u16(2);
        // Checks that the whole data lies inside the stream before the View is made, since View's
        // constructor checks nothing.
        head.bytes(4, size);
        r.data = View(m_s, m_at + 4, size);
        return true;
    }
    // The next record when it is of the given type.
    bool nextIf(quint16 type, Record& r)
    {
        // Peeks first so that a record of another type stays for the caller's loop.
        Record peeked;
        if (!peek(peeked) || peeked.type != type)
            return false;
        return next(r);
    }

private:
    const QByteArray& m_s;
    qsizetype m_at;
};

// A text split over a record and the CONTINUE records after it. Where text
// goes on in the next record, that record starts with its own option byte.
class Chain {
public:
    // from is the offset in the first part where reading starts, e.g. 8 past the shared string
    // header or 3 past a STRING record's count and option byte.
    explicit Chain(QList<View> parts, qsizetype from)
        : m_parts(std::move(parts))
        , m_off(from)
    {
    }
    // Moves to the next part when this one is used up; false at the end.
    bool hasData()
    {
        // Also steps over empty parts, so part() is valid whenever this returns true.
        while (m_part < m_parts.size() && m_off >= m_parts[m_part].size()) {
            ++m_part;
            m_off = 0;
        }
        return m_part < m_parts.size();
    }
    const View& part() const { return m_parts[m_part]; }
    qsizetype& offset() { return m_off; }

    // Takes as many whole characters as fit in the current part. If count is not reached, the next
    // part's first byte resets wide from its bit 0 and reading resumes at offset 1. E.g. 10
    // one-byte characters with 4 bytes left: 4 are taken, then 6 more from the next part.
    QString chars(qsizetype count, bool wide)
    {
        QString out;
        for (;;) {
            const qsizetype unit = wide ? 2 : 1;
            const qsizetype room = m_part < m_parts.size() ? (m_parts[m_part].size() - m_off) / unit : 0;
            const qsizetype n = std::min(count, std::max<qsizetype>(room, 0));
            if (n > 0) {
                out += m_parts[m_part].chars(m_off, n, wide);
                m_off += n * unit;
                count -= n;
            }
            if (count == 0)
                return out;
            // Running out of parts before count characters is damage.
            if (++m_part >= m_parts.size())
                damaged();
            wide = m_parts[m_part].u8(0) & 0x01;
            m_off = 1;
        }
    }
    // Skips n bytes; false when the parts end first.
    bool skip(qint64 n)
    {
        // Crosses part boundaries without reading an option byte, unlike chars.
        while (n > 0) {
            if (m_part >= m_parts.size())
                return false;
            const qint64 here = std::min<qint64>(n, m_parts[m_part].size() - m_off);
            m_off += here;
            n -= here;
            if (n > 0) {
                ++m_part;
                m_off = 0;
            }
        }
        return true;
    }

private:
    QList<View> m_parts;
    qsizetype m_part = 0;
    qsizetype m_off = 0;
};

// The parts of a record that CONTINUE records may follow.
QList<View> withContinues(const Record& first, Records& records)
{
    // The first part is the record's own data; the following CONTINUE records are consumed from
    // records.
    QList<View> parts{first.data};
    Record r;
    while (records.nextIf(recContinue, r))
        parts.append(r.data);
    return parts;
}

// The shared string table. It ends where its bytes end, whatever count it claims.
QStringList readSharedStrings(const QList<View>& parts)
{
    QStringList strings;
    // Starts past the header's two 32-bit counts; only the second, at offset 4, is used as the
    // string count.
    Chain c(parts, 8);
    const quint32 unique = parts[0].u32(4);
    for (quint32 i = 0; i < unique && c.hasData(); ++i) {
        const View& v = c.part();
        qsizetype& off = c.offset();
        // The count, flags and sizes are read within the current part, so a header split across
        // parts throws Damaged.
        const quint16 count = v.u16(off);
        const quint8 flags = v.u8(off + 2);
        off += 3;
        qint64 trailing = 0;
        // The run bytes (4 per run) and the phonetic size add up in trailing and are skipped after
        // the characters.
        if (flags & 0x08) { // formatting runs
            trailing += qint64(v.u16(off)) * 4;
            off += 2;
        }
        if (flags & 0x04) { // phonetic data
            const qint32 size = static_cast<qint32>(v.u32(off));
            // A size of 2^31 or more turns negative in the cast and is treated as damage.
            if (size < 0)
                damaged();
            trailing += size;
            off += 4;
        }
        strings.append(c.chars(count, flags & 0x01));
        // When the trailing bytes run past the last part, the list ends there with the strings
        // read so far.
        if (!c.skip(trailing))
            break;
    }
    return strings;
}

// Excel's code page numbers for the text of Excel 5 and 95 workbooks.
QStringDecoder decoderFor(quint16 codePage)
{
    QByteArray name;
    switch (codePage) {
    case 367:
        name = "US-ASCII";
        break;
    case 932:
        name = "Shift_JIS";
        break;
    case 936:
        name = "GBK";
        break;
    case 949:
        name = "windows-949";
        break;
    case 950:
        name = "Big5";
        break;
    case 10000:
    case 32768:
        name = "macintosh";
        break;
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
        name = "IBM" + QByteArray::number(codePage);
        break;
    default:
        if (codePage >= 1250 && codePage <= 1258)
            name = "windows-" + QByteArray::number(codePage);
        else
            name = "windows-1252";
    }
    QStringDecoder d(name.constData());
    return d.isValid() ? std::move(d) : QStringDecoder(QStringDecoder::Latin1);
}

class SheetReader {
public:
    // columns is clamped to 0..256, e.g. 300 becomes 256 and -1 becomes 0.
    SheetReader(bool biff8, quint16 codePage, const QStringList& strings, int columns)
        : m_biff8(biff8)
        , m_decoder(decoderFor(codePage))
        , m_strings(strings)
        , m_columns(std::clamp(columns, 0, kSheetColumns))
    {
    }

    QList<QStringList> read(const QByteArray& stream, qsizetype at)
    {
        Records records(stream, at);
        Record r;
        // The record at the BOUNDSHEET position must be a worksheet BOF; anything else there is
        // damage.
        if (!records.next(r) || r.type != recBOF || r.data.u16(2) != kWorksheet)
            damaged();
        int depth = 0; // substreams inside the sheet (charts) are passed over
        // The cell of a formula whose text comes in the next STRING record.
        int formulaRow = -1;
        quint16 formulaColumn = 0;
        for (;;) {
            if (!records.next(r))
                damaged(); // the sheet never ends
            if (r.type == recBOF) {
                ++depth;
                continue;
            }
            if (r.type == recEOF) {
                // Post-decrement: only the EOF met at depth 0 ends the sheet. E.g. BOF, chart BOF,
                // chart EOF, EOF takes depth 0 to 1 to 0, and the last EOF breaks.
                if (depth-- == 0)
                    break;
                continue;
            }
            if (depth > 0)
                continue;
            const View& d = r.data;
            if (r.type == recString) {
                // A STRING record with no pending formula is dropped, and formulaRow resets either
                // way, so a second STRING is never placed.
                if (formulaRow >= 0)
                    put(static_cast<quint16>(formulaRow), formulaColumn, stringRecord(withContinues(r, records)));
                formulaRow = -1;
                continue;
            }
            // SHRFMLA, ARRAY and TABLE records keep the pending formula cell; any other record
            // drops it.
            if (r.type != recShrFmla && r.type != recArray && r.type != recTable)
                formulaRow = -1;
            switch (r.type) {
            case recLabelSST: {
                // The index follows row, column and format. In BIFF5 the list is empty, so any
                // LABELSST record there is damage.
                const quint32 index = d.u32(6);
                if (index >= static_cast<quint32>(m_strings.size()))
                    damaged();
                put(d.u16(0), d.u16(2), m_strings[index]);
                break;
            }
            case recLabel:
            case recRString:
                put(d.u16(0), d.u16(2), cellString(d, 6));
                break;
            case recNumber:
                put(d.u16(0), d.u16(2), NumberText(d.f64(6)));
                break;
            case recRK:
                put(d.u16(0), d.u16(2), NumberText(rkValue(d.u32(6))));
                break;
            case recMulRK: {
                // row, first column, (format, RK) per cell, last column
                const qsizetype cells = (d.size() - 6) / 6;
                if (cells < 1)
                    damaged();
                const quint16 row = d.u16(0), first = d.u16(2);
                for (qsizetype i = 0; i < cells; ++i)
                    put(row, first + i, NumberText(rkValue(d.u32(4 + 6 * i + 2))));
                break;
            }
            case recFormula: {
                const quint16 row = d.u16(0), column = d.u16(2);
                // If bytes 12-13 are not FF FF, the result is the double at offset 6. Otherwise
                // byte 6 gives the kind; for example kind 1 stores byte 8 as "0" or "1".
                if (d.u16(12) != 0xFFFF) {
                    put(row, column, NumberText(d.f64(6)));
                    break;
                }
                switch (d.u8(6)) {
                case 0: // text, in the STRING record that follows
                    formulaRow = row;
                    formulaColumn = column;
                    break;
                case 1: // boolean
                    put(row, column, QString::number(d.u8(8)));
                    break;
                case 2: // error
                case 3: // empty text
                    put(row, column, QString());
                    break;
                default:
                    // Any other result kind is damage.
                    damaged();
                }
                break;
            }
            case recBoolErr:
                // A nonzero byte 7 marks an error, which becomes an empty cell; otherwise byte 6
                // is the boolean, written as a number.
                put(d.u16(0), d.u16(2), d.u8(7) ? QString() : QString::number(d.u8(6)));
                break;
            default:
                break;
            }
        }
        // The rows are moved out, so each reader is meant for one read.
        return std::move(m_rows);
    }

private:
    // If bit 1 is set, the value shifted right by 2 is a signed integer. Otherwise the top 30 bits
    // are the top of a double whose low 34 bits are zero. Bit 0 divides by 100: 0x192 gives 100
    // and 0x193 gives 1.
    static double rkValue(quint32 rk)
    {
        double v;
        if (rk & 0x02) {
            v = static_cast<qint32>(rk) >> 2;
        } else {
            const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCu) << 32;
            std::memcpy(&v, &bits, sizeof v);
        }
        return (rk & 0x01) ? v / 100 : v;
    }

    // The text of a LABEL or RSTRING cell at offset at.
    QString cellString(const View& d, qsizetype at) const
    {
        // BIFF8 has a 2-byte count, an option byte, then the characters; BIFF5 has a 2-byte count,
        // then count bytes in the workbook's code page.
        const quint16 count = d.u16(at);
        if (m_biff8)
            return d.chars(at + 3, count, d.u8(at + 2) & 0x01);
        return decode(d.bytes(at + 2, count), count);
    }

    // The text of a STRING record and its CONTINUE records.
    QString stringRecord(const QList<View>& parts) const
    {
        const quint16 count = parts[0].u16(0);
        // BIFF5 text is read from the first part only.
        if (!m_biff8)
            return decode(parts[0].bytes(2, count), count);
        Chain c(parts, 3);
        return c.chars(count, parts[0].u8(2) & 0x01);
    }

    QString decode(const uchar* p, qsizetype n) const
    {
        // The reset keeps a multibyte sequence cut at the end of one text from carrying into the
        // next.
        m_decoder.resetState();
        return m_decoder.decode(QByteArrayView(p, n));
    }

    // A column at or past 256 fails the whole read. A row grows m_rows even when the cell lies
    // beyond m_columns and is dropped. Gaps stay as empty strings.
    void put(quint16 row, qsizetype column, const QString& text)
    {
        if (column >= kSheetColumns)
            throw ReadError(ReadFault::TooLarge);
        if (row >= m_rows.size())
            m_rows.resize(row + 1);
        if (column >= m_columns)
            return;
        QStringList& cells = m_rows[row];
        if (column >= cells.size())
            cells.resize(column + 1);
        cells[column] = text;
    }

    bool m_biff8;
    // mutable because decode is const yet changes the decoder's state.
    mutable QStringDecoder m_decoder;
    // The reader keeps a reference; ReadFirstSheet's list outlives it.
    const QStringList& m_strings;
    int m_columns;
    QList<QStringList> m_rows;
};

} // namespace

// Whole finite values print without a decimal point: below 9e15 through qlonglong, e.g. 42.0 gives
// "42", and larger ones in fixed notation. Fractions, infinities and NaN use 15 significant
// digits, e.g. 0.1 gives "0.1".
QString NumberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v)) {
        if (std::fabs(v) < 9.0e15)
            return QString::number(static_cast<qlonglong>(v));
        return QString::number(v, 'f', 0);
    }
    return QString::number(v, 'g', 15);
}

QList<QStringList> ReadFirstSheet(const QByteArray& stream, int columns)
{
    Records records(stream, 0);
    Record r;
    if (!records.next(r))
        throw ReadError(ReadFault::NotWorkbook);
    // BOF of Excel 2, 3 and 4
    if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
        throw ReadError(ReadFault::Unsupported);
    if (r.type != recBOF)
        throw ReadError(ReadFault::NotWorkbook);
    const quint16 version = r.data.u16(0);
    if (version != 0x0600 && version != 0x0500)
        throw ReadError(ReadFault::Unsupported);
    // The first BOF must open the globals substream.
    if (r.data.u16(2) != kGlobals)
        damaged();
    const bool biff8 = version == 0x0600;

    quint16 codePage = 1252;
    std::optional<quint32> sheetAt;
    QStringList strings;
    for (;;) {
        if (!records.next(r))
            damaged();
        if (r.type == recEOF)
            break;
        switch (r.type) {
        // A FILEPASS record anywhere in the globals stops the read as Encrypted.
        case recFilePass:
            throw ReadError(ReadFault::Encrypted);
        case recCodePage:
            codePage = r.data.u16(0);
            break;
        case recBoundSheet:
            // position of the sheet's BOF, visibility, kind (0: worksheet), name
            if (!sheetAt && r.data.u8(5) == 0)
                sheetAt = r.data.u32(0);
            break;
        case recSST:
            // In BIFF5 an SST record is ignored and the list stays empty.
            if (biff8)
                strings = readSharedStrings(withContinues(r, records));
            break;
        default:
            break;
        }
    }
    if (!sheetAt)
        throw ReadError(ReadFault::NoSheet);
    // Records would accept a position equal to the size, but no BOF could start there, so that
    // counts as damage too.
    if (*sheetAt >= static_cast<quint64>(stream.size()))
        damaged();
    return SheetReader(biff8, codePage, strings, columns).read(stream, static_cast<qsizetype>(*sheetAt));
}

QList<QStringList> ReadFirstSheetOfFile(const QString& path, int columns)
{
    // Faults of either step reach the caller as ReadError.
    return ReadFirstSheet(LoadWorkbookStream(path), columns);
}

} // namespace xls
