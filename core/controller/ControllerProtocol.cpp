/*
 * Encodes and decodes controller frames and the 23-byte raw records they carry as hex text. A
 * frame is a magic word, kind, flags, command, request id, serial and payload length, then the
 * UTF-8 payload of arguments joined by kArgSep, then a CRC-16 of everything before it.
 * FrameLengthFromHeader tells a stream reader the full frame size from the header, before
 * DecodeFrame checks and parses the whole frame. BuildRecordText turns a decoded record into a
 * comma-separated record line ending with its raw hex.
 */
#include "ControllerProtocol.h"

#include <array>

#include <QStringDecoder>
#include <QtEndian>

namespace kvproto {

namespace {

// Every multi-byte field is big-endian on the wire.
void PutU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

void PutU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

quint16 GetU16(const char* p) { return qFromBigEndian<quint16>(p); }
quint32 GetU32(const char* p) { return qFromBigEndian<quint32>(p); }

quint16 Crc(const char* data, qsizetype len)
{
    return Crc16(QByteArrayView(data, len));
}

// Tables of the reflected CRC-16 (polynomial 0x8408): row 0 for one byte,
// row k for a byte followed by k zero bytes, so eight bytes take one step.
struct CrcTables {
    std::array<std::array<quint16, 256>, 8> t{};
    // Row k is built from row k-1 by running each entry through one more zero byte with row 0.
    CrcTables()
    {
        for (int b = 0; b < 256; ++b) {
            quint16 c = quint16(b);
            for (int i = 0; i < 8; ++i)
                c = (c & 1) ? quint16((c >> 1) ^ 0x8408) : quint16(c >> 1);
            t[0][size_t(b)] = c;
        }
        for (size_t k = 1; k < 8; ++k)
            for (size_t b = 0; b < 256; ++b)
                t[k][b] = quint16((t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xff]);
    }
};

// Local time fields counted as seconds from 2000-01-01 00:00:00, without
// any time zone: the controller's clock has none.
const QDateTime& Epoch()
{
    static const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

quint16 Crc16(QByteArrayView data)
{
    // Built once on first use and reused by later calls.
    static const CrcTables tables;
    const auto& t = tables.t;
    const auto* p = reinterpret_cast<const uchar*>(data.data());
    qsizetype len = data.size();
    quint16 crc = 0xffff;
    // Eight bytes per step: the first two are folded into the 16-bit register, and each byte of
    // the block is then looked up in the row for the number of bytes that follow it.
    for (; len >= 8; len -= 8, p += 8) {
        crc ^= quint16(p[0] | (p[1] << 8));
        crc = quint16(t[7][crc & 0xff] ^ t[6][crc >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]]
                      ^ t[0][p[7]]);
    }
    // Fewer than eight trailing bytes are fed one at a time.
    for (; len > 0; --len, ++p)
        crc = quint16((crc >> 8) ^ t[0][(crc ^ *p) & 0xff]);
    // The register starts at 0xffff and the result is its complement.
    return quint16(~crc);
}

bool IsKnownCommand(quint16 code)
{
    // Any code from Status through WriteNetwork, inclusive, counts as known.
    return code >= static_cast<quint16>(Command::Status) && code <= static_cast<quint16>(Command::WriteNetwork);
}

bool UsesTcp(Command command)
{
    return command == Command::RecordBatch || command == Command::UploadCards
        || command == Command::UploadConfiguration;
}

QByteArray EncodeFrame(const Frame& frame)
{
    // An empty list and a list of one empty argument both encode to an empty payload, and decoding
    // that gives one empty argument.
    const QByteArray payload = frame.args.join(kArgSep).toUtf8();
    QByteArray out;
    out.reserve(kHeaderSize + payload.size() + kTrailerSize);
    out.append(kMagic, 4);
    out.append(static_cast<char>(frame.kind));
    out.append(static_cast<char>(frame.flags));
    PutU16(out, static_cast<quint16>(frame.command));
    PutU32(out, frame.requestId);
    PutU32(out, frame.serial);
    // The payload length sits at offset 16, where FrameLengthFromHeader and DecodeFrame read it.
    PutU32(out, static_cast<quint32>(payload.size()));
    out.append(payload);
    // The CRC covers header and payload, so it is computed after both are appended.
    PutU16(out, Crc(out.constData(), out.size()));
    return out;
}

qint64 FrameLengthFromHeader(const QByteArray& bytes)
{
    // Only the magic bytes already received are compared, so a short buffer with the right prefix
    // returns -1 to wait for more; an empty buffer also gives -1.
    const qsizetype have = qMin<qsizetype>(bytes.size(), 4);
    if (memcmp(bytes.constData(), kMagic, have) != 0)
        return -2;
    if (bytes.size() < kHeaderSize)
        return -1;
    const quint32 len = GetU32(bytes.constData() + 16);
    // A length over kMaxTcpPayload gives -2, as a wrong magic does; otherwise the result is the
    // whole frame size, header plus payload plus trailer.
    if (len > static_cast<quint32>(kMaxTcpPayload))
        return -2;
    return kHeaderSize + static_cast<qint64>(len) + kTrailerSize;
}

std::optional<Frame> DecodeFrame(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const char* why) -> std::optional<Frame> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (bytes.size() < kHeaderSize + kTrailerSize)
        return fail("frame too short");
    const char* p = bytes.constData();
    if (memcmp(p, kMagic, 4) != 0)
        return fail("not a controller frame");
    const quint8 kind = static_cast<quint8>(p[4]);
    if (kind != static_cast<quint8>(Kind::Request) && kind != static_cast<quint8>(Kind::Reply))
        return fail("unknown frame kind");
    const quint16 command = GetU16(p + 6);
    if (!IsKnownCommand(command))
        return fail("unknown command");
    const quint32 len = GetU32(p + 16);
    // The buffer must hold exactly one frame; extra or missing bytes fail here, before the CRC is
    // checked.
    if (static_cast<qint64>(len) + kHeaderSize + kTrailerSize != bytes.size())
        return fail("frame length does not match");
    const qsizetype body = kHeaderSize + len;
    if (Crc(p, body) != GetU16(p + body))
        return fail("checksum does not match");
    // The payload is decoded in one call, so a broken UTF-8 sequence anywhere sets hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString payload = utf8.decode(QByteArrayView(p + kHeaderSize, len));
    if (utf8.hasError())
        return fail("payload is not UTF-8");
    Frame f;
    f.kind = static_cast<Kind>(kind);
    f.flags = static_cast<quint8>(p[5]);
    f.command = static_cast<Command>(command);
    f.requestId = GetU32(p + 8);
    f.serial = GetU32(p + 12);
    f.args = payload.split(kArgSep, Qt::KeepEmptyParts);
    return f;
}

QString DateTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

namespace {
// A 4-byte index, six one-byte fields, an 8-byte number and a 4-byte time; a checksum byte
// follows, so a record is 23 bytes or 46 hex characters.
constexpr int kRawSize = 22;
}

QString EncodeRawRecord(const RawRecord& raw)
{
    QByteArray b;
    b.reserve(kRawSize + 1);
    PutU32(b, raw.index);
    b.append(static_cast<char>(raw.type));
    b.append(static_cast<char>(raw.code));
    b.append(static_cast<char>(raw.reason));
    b.append(static_cast<char>(raw.door));
    b.append(static_cast<char>(raw.reader));
    b.append(static_cast<char>(raw.flags));
    char n[8];
    qToBigEndian(raw.number, n);
    b.append(n, 8);
    // The local date and time fields are relabelled as UTC so secsTo counts plain clock seconds
    // with no zone shift; times before the epoch are clamped to 0.
    const QDateTime naive(raw.time.date(), raw.time.time(), Qt::UTC);
    PutU32(b, static_cast<quint32>(qMax<qint64>(0, Epoch().secsTo(naive))));
    quint8 sum = 0;
    for (char c : b)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // The checksum is the complement of the byte sum mod 256: a sum of 0x1234 keeps 0x34 and
    // stores 0xCB.
    b.append(static_cast<char>(static_cast<quint8>(~sum)));
    return QString::fromLatin1(b.toHex().toUpper());
}

std::optional<RawRecord> DecodeRawRecord(const QString& hex)
{
    if (hex.size() != (kRawSize + 1) * 2)
        return std::nullopt;
    for (QChar c : hex) {
        // Characters are checked here and the decoded size again below, so only exactly 23 bytes
        // of hex get through.
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return std::nullopt;
    }
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    if (b.size() != kRawSize + 1)
        return std::nullopt;
    quint8 sum = 0;
    for (int i = 0; i < kRawSize; ++i)
        sum = static_cast<quint8>(sum + static_cast<quint8>(b[i]));
    if (static_cast<quint8>(b[kRawSize]) != static_cast<quint8>(~sum))
        return std::nullopt;
    const char* p = b.constData();
    RawRecord r;
    r.index = GetU32(p);
    r.type = static_cast<quint8>(p[4]);
    r.code = static_cast<quint8>(p[5]);
    r.reason = static_cast<quint8>(p[6]);
    r.door = static_cast<quint8>(p[7]);
    r.reader = static_cast<quint8>(p[8]);
    r.flags = static_cast<quint8>(p[9]);
    r.number = qFromBigEndian<quint64>(p + 10);
    // Seconds are added to the UTC epoch, then the fields are rebuilt as a local date and time,
    // undoing the relabelling in EncodeRawRecord.
    const QDateTime t = Epoch().addSecs(GetU32(p + 18));
    r.time = QDateTime(t.date(), t.time());
    return r;
}

QString ReasonCodeOfRawText(const QString& hex)
{
    const auto raw = DecodeRawRecord(hex.trimmed());
    // Text that does not decode as a raw record gives "0".
    return raw ? QString::number(raw->reason) : QStringLiteral("0");
}

QString BuildRecordText(quint32 serial, const RawRecord& raw)
{
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    // Field 8 drops the top bit of the reason while field 18 keeps the whole byte, so reason 0x85
    // gives "5" and "133"; flag bit 1 sets entry and bit 0 sets passing.
    const QStringList f = {
        QStringLiteral("1"),                          // 0 format
        QString::number(raw.number),                   // 1 card or event number
        QString::number(serial),                       // 2 controller
        QString::number(raw.door),                     // 3 door
        QString::number(raw.type),                     // 4 record type
        b(raw.flags & 2),                              // 5 entry
        DateTimeText(raw.time),                        // 6 time
        QString::number(raw.reader),                   // 7 reader
        QString::number(raw.reason & 0x7f),            // 8 reason
        QString::number(raw.code),                     // 9 event code
        QString::number(raw.index),                    // 10 index
        QStringLiteral("0"),                           // 11
        b(raw.flags & 1),                              // 12 passing
        QStringLiteral("0"),                           // 13
        QStringLiteral("0"),                           // 14
        QStringLiteral("0"),                           // 15
        QString::number(raw.flags),                    // 16 option bits
        QString::number(raw.code),                     // 17 status
        QString::number(raw.reason),                   // 18 raw reason byte
        EncodeRawRecord(raw),                          // 19 raw record
    };
    // The twenty fields are joined with commas.
    return f.join(QLatin1Char(','));
}

} // namespace kvproto
