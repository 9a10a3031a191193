/*
 * Tests the controller wire protocol without a network: frame encoding and decoding, the header
 * length check, the checksum, and the raw swipe record with the texts built from it.
 */
#include <gtest/gtest.h>

#include "controller/ControllerProtocol.h"
#include "support/TempDir.h"

using namespace kvproto;

namespace {

// The arguments hold non-Latin text, a comma, a pipe and an empty string, so a round trip shows
// that these all survive encoding.
Frame Sample()
{
    Frame f;
    f.kind = Kind::Reply;
    f.command = Command::RecordBatch;
    f.requestId = 0xA1B2C3D4;
    f.serial = 423456789;
    f.args = {QStringLiteral("0"), QStringLiteral("门1,刷卡|x"), QString()};
    return f;
}

} // namespace

TEST(ControllerProtocol, FrameRoundTripKeepsEveryField)
{
    const Frame f = Sample();
    const QByteArray bytes = EncodeFrame(f);
    // The length read from the header alone equals the whole encoded frame.
    EXPECT_EQ(FrameLengthFromHeader(bytes), bytes.size());
    const auto back = DecodeFrame(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, Kind::Reply);
    EXPECT_EQ(back->command, Command::RecordBatch);
    EXPECT_EQ(back->requestId, 0xA1B2C3D4u);
    EXPECT_EQ(back->serial, 423456789u);
    EXPECT_EQ(back->args, f.args);
}

TEST(ControllerProtocol, ChecksumIsQtsIso3309)
{
    QByteArray bytes;
    quint32 x = 12345;
    // Fills a little more than 1 MiB with bytes from a linear congruential generator, using the
    // top byte of each step.
    for (int i = 0; i < (1 << 20) + 13; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.append(char(x >> 24));
    }
    // every remainder of the eight-byte steps, and a card list's size
    for (qsizetype n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 64, 1000, 1 << 20, (1 << 20) + 13})
        EXPECT_EQ(kvproto::Crc16(QByteArrayView(bytes.constData(), n)), qChecksum(QByteArrayView(bytes.constData(), n)))
            << n;
    EXPECT_EQ(kvproto::Crc16(QByteArrayView("123456789")), 0x906e); // the check value of CRC-16/X-25
}

TEST(ControllerProtocol, DamagedFramesAreRefused)
{
    const QByteArray good = EncodeFrame(Sample());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // Flips one bit just past the header, so only the payload is damaged.
    flipped[kHeaderSize + 2] = static_cast<char>(flipped[kHeaderSize + 2] ^ 0x01);
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    QByteArray badKind = good;
    badKind[4] = 9;
    QByteArray badCommand = good;
    badCommand[7] = 99;
    QByteArray longer = good + "z";
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(kHeaderSize)},
        {"cut by one", good.left(good.size() - 1)},
        {"one byte more", longer},
        {"payload bit flipped", flipped},
        {"wrong magic", badMagic},
        {"unknown kind", badKind},
        {"unknown command", badCommand},
    };
    // Each damaged input must give no frame and also fill the reason text.
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(DecodeFrame(c.bytes, &why).has_value()) << c.name;
        EXPECT_FALSE(why.isEmpty()) << c.name;
    }
}

TEST(ControllerProtocol, HeaderLengthGuardsAgainstHugeOrForeignFrames)
{
    QByteArray huge = EncodeFrame(Sample()).left(kHeaderSize);
    huge[16] = static_cast<char>(0x7f); // about 2 GB
    // A header announcing a length far above the limit gives -2.
    EXPECT_EQ(FrameLengthFromHeader(huge), -2);
    // Bytes that do not start like a frame also give -2, so a stray HTTP request is refused at
    // once.
    EXPECT_EQ(FrameLengthFromHeader(QByteArray("GET / HTTP/1.1\r\n")), -2);
    // Two bytes are too few to judge, which gives -1, meaning that more data is needed.
    EXPECT_EQ(FrameLengthFromHeader(QByteArray("KV")), -1);
}

TEST(ControllerProtocol, RawRecordCarriesTheRecordAndItsReason)
{
    RawRecord r;
    r.index = 70000;
    r.type = 1;
    r.code = 145;
    // 6 | 0x80 is 134, so the high bit has to survive in the raw byte.
    r.reason = 6 | 0x80;
    r.door = 2;
    r.reader = 4;
    r.flags = 0;
    // 4294967295 is the largest 32-bit value, and index 70000 does not fit in 16 bits.
    r.number = 4294967295ULL;
    r.time = QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58));
    const QString hex = EncodeRawRecord(r);
    const auto back = DecodeRawRecord(hex);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->index, r.index);
    EXPECT_EQ(back->code, r.code);
    EXPECT_EQ(back->reason, r.reason);
    EXPECT_EQ(back->number, r.number);
    EXPECT_EQ(back->time, r.time);
    // The raw reason byte, of which the low 7 bits are the reason code.
    EXPECT_EQ(ReasonCodeOfRawText(hex), QStringLiteral("134"));

    const QString text = BuildRecordText(223456789, r);
    const QStringList f = text.split(QLatin1Char(','));
    // The record text has 20 comma-separated fields, and the last one is the raw hex itself.
    ASSERT_EQ(f.size(), 20);
    EXPECT_EQ(f[1], QStringLiteral("4294967295"));
    EXPECT_EQ(f[6], QStringLiteral("2026-02-28 23:59:58"));
    EXPECT_EQ(f[10], QStringLiteral("70000"));
    EXPECT_EQ(f[12], QStringLiteral("False"));
    EXPECT_EQ(f[19], hex);
}

TEST(ControllerProtocol, ReasonCodeOfTextsThatAreNotOursIsZero)
{
    RawRecord r;
    r.reason = 28;
    r.time = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    QString damaged = EncodeRawRecord(r);
    // Changes one hex digit, so the text keeps its length but no longer decodes.
    damaged[5] = damaged[5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("ZZ") + EncodeRawRecord(r).mid(2),
                                damaged, EncodeRawRecord(r).left(20)})
        EXPECT_EQ(ReasonCodeOfRawText(text), QStringLiteral("0")) << text.toStdString();
    // A leading space and lower-case hex are still accepted and give the stored reason 28.
    EXPECT_EQ(ReasonCodeOfRawText(QStringLiteral(" ") + EncodeRawRecord(r).toLower()), QStringLiteral("28"));
}
