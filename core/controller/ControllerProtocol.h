#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The controller protocol: one frame per request and per reply, the same over
// UDP and TCP. See docs/controller-protocol.md.
namespace kvproto {

constexpr char kMagic[4] = {'K', 'V', 'C', '1'};
constexpr int kHeaderSize = 20;
constexpr int kTrailerSize = 2;      // CRC-16 of header and payload
constexpr int kMaxUdpFrame = 1400;   // larger requests go over TCP
constexpr int kMaxTcpPayload = 64 * 1024 * 1024;
constexpr QChar kArgSep = QChar(0x1f);
constexpr int kMaxBatch = 20000;     // records in one batch answer
constexpr quint16 kDefaultPort = 60000;

enum class Kind : quint8 { Request = 1, Reply = 2 };

enum class Command : quint16 {
    Status = 1,
    RecordByIndex = 2,
    RecordBatch = 3,
    ConfirmRecords = 4,
    SetClock = 5,
    RemoteOpen = 6,
    AddCard = 7,
    DeleteCard = 8,
    ClearCards = 9,
    UploadCards = 10,
    UploadConfiguration = 11,
    Search = 12,
    WriteNetwork = 13,
};
bool IsKnownCommand(quint16 code);
// Commands whose request or answer may be large travel over TCP.
bool UsesTcp(Command command);

struct Frame {
    Kind kind = Kind::Request;
    quint8 flags = 0;
    Command command = Command::Status;
    quint32 requestId = 0;
    quint32 serial = 0;
    QStringList args;   // joined by kArgSep in the payload
};

QByteArray EncodeFrame(const Frame& frame);
// The frame checksum: CRC-16 ISO 3309, the value of qChecksum, eight bytes a step.
quint16 Crc16(QByteArrayView data);
// Length of the whole frame once its header is complete; -1 while the header
// is incomplete, -2 when the header is not ours or names an impossible length.
qint64 FrameLengthFromHeader(const QByteArray& bytes);
// Nothing on any fault: short, long, wrong magic, kind, command or checksum,
// payload that is not UTF-8.
std::optional<Frame> DecodeFrame(const QByteArray& bytes, QString* error = nullptr);

// Record texts (comma fields, see the protocol document). Field 19 is the
// raw record: the hex of 20 bytes that carry everything the text says.
struct RawRecord {
    quint32 index = 0;        // place in the controller's log, from 1
    quint8 type = 0;          // 0/1 swipe, 4/5 event, 6 remote opening
    quint8 code = 0;          // event code (K)
    quint8 reason = 0;        // reason code 0..45, bit 7 set for an exit reader
    quint8 door = 0;          // 1..4
    quint8 reader = 0;        // 1..4
    quint8 flags = 0;         // bit 0 passing, bit 1 entry
    quint64 number = 0;       // card number, or event number for types 4..6
    QDateTime time;           // whole seconds
};
QString EncodeRawRecord(const RawRecord& raw);
std::optional<RawRecord> DecodeRawRecord(const QString& hex);
// Reason code of a stored raw text as decimal text; "0" when it is not ours.
QString ReasonCodeOfRawText(const QString& hex);
QString BuildRecordText(quint32 serial, const RawRecord& raw);

QString DateTimeText(const QDateTime& time);   // "yyyy-MM-dd hh:mm:ss"

} // namespace kvproto
