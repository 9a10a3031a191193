// Frames, blocks, selectors, error texts, CRC and GBK conversion of the board protocol.
#include "BoardSim.h"
#include "Crc32.h"
#include "GbkText.h"
#include "LedProtocol.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace led;

namespace {

// Parses space-separated hex tokens, so "5A 56" gives {0x5A, 0x56}; each token goes through stoul
// base 16 and is narrowed to a byte.
Bytes Hex(const std::string& hex)
{
    Bytes out;
    std::istringstream in(hex);
    std::string b;
    while (in >> b)
        out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

// Raw bytes of the string, without a terminator.
Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

// Encoded frames are compared with fixed byte strings, so any change in field order, width or byte
// order shows up here.
TEST(LedFrame, GoldenRequests)
{
    // search request
    EXPECT_EQ(LedBoardFrame(LedCmdSearch, 0).encode(), Hex("5A 56 81 00 00 00 00 00 00 00 00 00"));
    // clock get
    EXPECT_EQ(LedBoardFrame(LedCmdClock, LedArgGet).encode(), Hex("5A 56 02 01 02 00 00 00 00 00 00 00"));
    // clock set at 2031-01-05 (a Sunday) 08:09:10
    const ClockBlock c = ClockBlock::fromDateTime(2031, 1, 5, 8, 9, 10, 0);
    EXPECT_EQ(c.encode(), Hex("0A 09 08 00 05 01 1F"));
    EXPECT_EQ(LedBoardFrame(LedCmdClock, LedArgSet, 0, c.encode()).encode(),
              Hex("5A 56 02 01 01 00 07 00 00 00 00 00 0A 09 08 00 05 01 1F"));
    // screen set: 128 x 32, data polarity high, 3 areas, kept, OE low, constant-current scan
    ScreenBlock s;
    s.width = 128;
    s.height = 32;
    s.dataPolarity = 1;
    s.areaCount = 3;
    s.saveFlag = 1;
    s.oePolarity = 0;
    s.scanMode = 3;
    const Bytes screen = LedBoardFrame(LedCmdScreenParams, LedArgSet, 0, s.encode()).encode();
    // The search request with no payload encodes to 12 bytes, so 28 here leaves 16 for the screen
    // block.
    EXPECT_EQ(screen.size(), 28u);
    EXPECT_EQ(screen, Hex("5A 56 06 01 01 00 10 00 00 00 00 00 00 00 00 00 80 00 20 00 20 10 00 01 03 01 00 03"));
    // reboot carries its word in the value, little-endian
    EXPECT_EQ(LedBoardFrame(LedCmdReboot, RebootCode, RebootWord).encode(),
              Hex("5A 56 14 01 0B 0B 00 00 5A A5 A5 5A"));
}

// Builds every command's frame both with this library and with the simulator's MakeFrame and
// demands identical bytes. It then decodes the simulator's bytes to check that command, arg, value
// and payload come back unchanged.
TEST(LedFrame, EveryCommandRoundTripsThroughTheSimulatorsReader)
{
    // The simulator reads frames with its own code; both readings must agree for all 19 commands.
    ASSERT_EQ(LedAllCommands.size(), 19u);
    for (LedCommand cmd : LedAllCommands) {
        const Bytes payload = {1, 2, 3};
        // The arg and value have all bytes distinct, so a swapped or misplaced byte changes the
        // result.
        const Bytes sim = ledsim::BoardSim::MakeFrame(cmd, 0x1234, 0xA1B2C3D4, payload);
        EXPECT_EQ(LedBoardFrame(cmd, 0x1234, 0xA1B2C3D4, payload).encode(), sim) << cmd;
        auto f = LedBoardFrame::decode(sim);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->command(), cmd);
        EXPECT_EQ(f->arg(), 0x1234);
        EXPECT_EQ(f->value(), 0xA1B2C3D4u);
        EXPECT_EQ(f->payload, payload);
    }
}

TEST(LedFrame, ReplyMustCoverItsLength)
{
    // a clock reply announcing 7 bytes but carrying 1: not a frame
    Bytes reply = ledsim::BoardSim::MakeFrameWithLength(LedCmdClock, 2, 0, 7, Bytes{1});
    // A length beyond the bytes present, a cut-off header and a null pointer all decode to
    // nothing.
    EXPECT_FALSE(LedBoardFrame::decode(reply));
    EXPECT_FALSE(LedBoardFrame::decode(Hex("5A 56 02 01 02 00 00")));
    EXPECT_FALSE(LedBoardFrame::decode(nullptr, 0));
    // extra bytes after the payload (Ethernet padding) are not part of it
    reply = ledsim::BoardSim::MakeFrame(LedCmdClock, 2, 0, Bytes{1, 2, 3, 4, 5, 6, 7});
    // Padding the reply to 86 bytes must not grow the payload beyond the announced 7 bytes.
    reply.resize(86, 0);
    auto f = LedBoardFrame::decode(reply);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload.size(), 7u);
    // a block shorter than needed is not read
    EXPECT_FALSE(ClockBlock::decode(Bytes(6, 0)));
    // Each size on this and the neighbouring lines is one byte below what that block encodes to in
    // this file (7, 23, 16, 22, 52), so decoders must refuse input short by a single byte; 19
    // bytes is one 18-byte area record plus a stray byte.
    EXPECT_FALSE(NetworkBlock::decode(Bytes(22, 0)));
    EXPECT_FALSE(ScreenBlock::decode(Bytes(15, 0)));
    EXPECT_FALSE(DateAreaBlock::decode(Bytes(21, 0)));
    EXPECT_FALSE(VersionBlock::decode(Bytes(51, 0)));
    EXPECT_FALSE(DeviceInfo::fromPayload(Bytes(161, 0)));
    EXPECT_FALSE(AreaBlock::decodeAll(Bytes(19, 0)));
}

TEST(LedBlocks, LayoutsByteByByte)
{
    NetworkBlock n;
    n.mac = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    n.ip = {192, 168, 1, 44};
    n.mask = {255, 255, 255, 0};
    n.gateway = {192, 168, 1, 1};
    EXPECT_EQ(n.encode(), Hex("AA BB CC DD EE FF C0 A8 01 2C FF FF FF 00 C0 A8 01 01 00 00 00 00 00"));
    EXPECT_EQ(NetworkBlock::decode(n.encode())->ip, n.ip);

    DateAreaBlock d;
    d.x = 1;
    d.y = 2;
    // Both bytes of 0x0180 are non-zero, and it encodes as 80 01, which shows 16-bit fields are
    // low byte first.
    d.width = 0x0180;
    d.height = 16;
    d.stay = 10;
    d.speed = 200;
    d.effect = 4;
    d.fontSize = 16;
    d.style = 1;
    d.hour12 = 1;
    d.year2 = 0;
    d.showDate = 1;
    d.showTime = 1;
    d.showWeekday = 0;
    d.multiLine = 1;
    EXPECT_EQ(d.encode(), Hex("01 00 02 00 80 01 10 00 0A 00 C8 00 04 10 01 01 00 01 01 00 00 01"));
    const auto d2 = DateAreaBlock::decode(d.encode());
    // Decoding and re-encoding must give the same bytes, which covers every field without checking
    // each one.
    EXPECT_EQ(d2->encode(), d.encode());

    AreaBlock a;
    a.x = 0;
    a.y = 32;
    a.width = 128;
    a.height = 16;
    a.capacity = 0;
    a.stay = 10;
    a.speed = 200;
    a.effect = 1;
    a.fontSize = 16;
    a.area = 2;
    a.align = 1;
    EXPECT_EQ(a.encode(), Hex("00 00 20 00 80 00 10 00 00 00 0A 00 C8 00 01 10 02 01"));
    // Two records encode back to back, and decodeAll splits them every 18 bytes.
    const auto all = AreaBlock::decodeAll(AreaBlock::encodeAll({a, a}));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1].encode(), a.encode());

    VersionBlock v;
    v.major = 2;
    v.minor = 7;
    v.deviceId = "ID-42";
    v.buildDate = "Mar  9 2025";
    const Bytes vb = v.encode();
    // vb[2] is the first character of deviceId and vb[32] the first of buildDate, so those strings
    // start at offsets 2 and 32.
    ASSERT_EQ(vb.size(), 52u);
    EXPECT_EQ(vb[2], 'I');
    EXPECT_EQ(vb[32], 'M');
    const auto v2 = VersionBlock::decode(vb);
    EXPECT_EQ(v2->deviceId, "ID-42");
    EXPECT_EQ(v2->buildDate, "Mar  9 2025");
    EXPECT_EQ(v2->major, 2);
}

TEST(LedBlocks, DeviceInfoFromTheSimulator)
{
    // Only the name and maxWidth are edited; the other expected values come from the simulator's
    // default state.
    ledsim::BoardSim sim;
    sim.edit([](ledsim::BoardSim::State& s) {
        s.nameGbk = "\xB4\xF3\xC3\xC5"; // 大门
        s.maxWidth = 2048;
    });
    const auto d = DeviceInfo::fromPayload(sim.deviceInfo());
    ASSERT_TRUE(d);
    EXPECT_EQ(FormatIp(d->ip()) + " (" + FormatMac(d->mac()) + ")", "192.168.1.77 (E4:1D:2D:37:99:F2)");
    EXPECT_EQ(FormatIp(d->mask()), "255.255.255.0");
    EXPECT_EQ(d->maxWidth(), 2048);
    EXPECT_EQ(d->width(), 128);
    EXPECT_EQ(d->height(), 32);
    EXPECT_EQ(d->areaCount(), 2);
    EXPECT_EQ(d->oePolarity(), 1);
    EXPECT_EQ(AnsiToUtf8(d->nameGbk()), "大门");
}

TEST(LedSelectors, TextPackets)
{
    struct Case {
        std::size_t length;
        int area;
        bool keep;
        std::vector<std::uint16_t> args;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, 0, false, {0x0000}, {0}},
        {1024, 3, false, {0x0300}, {1024}},
        {1024, 3, true, {0x1300}, {1024}},
        {2048, 3, false, {0x2300, 0x2301, 0x2302}, {1024, 1024, 0}},
        {2500, 1, false, {0x2100, 0x2101, 0x2102}, {1024, 1024, 452}},
        {3072, 0, true, {0x3000, 0x3001, 0x3002, 0x3003}, {1024, 1024, 1024, 0}},
        {1025, 18, false, {0x2200, 0x2201}, {1024, 1}}, // area keeps its low 4 bits
    };
    // The table shows the rule. A text of at most 1024 bytes is one packet, with the area in bits
    // 8 to 11 and 0x1000 for keep. A longer text also sets 0x2000, numbers its packets in the low
    // byte and splits at 1024, so 2500 bytes give 1024, 1024 and 452, while an exact multiple such
    // as 2048 ends with an empty packet.
    for (const Case& c : cases) {
        Bytes text(c.length);
        // Cycling letters make a wrongly ordered or dropped chunk visible in the joined
        // comparison.
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<std::uint8_t>('a' + i % 26);
        const auto packets = SplitText(text, c.area, c.keep);
        ASSERT_TRUE(packets) << c.length;
        ASSERT_EQ(packets->size(), c.args.size()) << c.length;
        Bytes joined;
        for (std::size_t i = 0; i < packets->size(); ++i) {
            EXPECT_EQ((*packets)[i].arg, c.args[i]) << c.length << " packet " << i;
            EXPECT_EQ((*packets)[i].payload.size(), c.sizes[i]) << c.length << " packet " << i;
            joined.insert(joined.end(), (*packets)[i].payload.begin(), (*packets)[i].payload.end());
        }
        EXPECT_EQ(joined, text);
    }
    // The packet index is one byte: 255 data packets are the most a text can have.
    auto most = SplitText(Bytes(255 * 1024, 'x'), 0, false);
    ASSERT_TRUE(most);
    // 255 full packets plus the trailing empty one make 256, the last with index 0xFF; one byte
    // more would need index 256, so it is refused.
    EXPECT_EQ(most->size(), 256u);
    EXPECT_EQ(most->back().arg, 0x20FF);
    EXPECT_FALSE(SplitText(Bytes(255 * 1024 + 1, 'x'), 0, false));

    // Only the low 4 bits of the first argument count here: 21 gives 0x05, the same as 5.
    EXPECT_EQ(ReadSelector(5, 0), 0x0500);
    EXPECT_EQ(ReadSelector(21, 7), 0x0507);
}

// The same code maps to a different text in each context. Codes a context does not list fall back
// to that context's text, which in Display embeds the number, as 12345 shows.
TEST(LedErrors, TextsPerContext)
{
    using C = LedErrorContext;
    struct Case {
        std::uint16_t code;
        C context;
        const char* text;
    } cases[] = {
        {10001, C::Display, "命令无效"},
        {10002, C::Display, "数据量太大"},
        {10102, C::Display, "内部出错"},
        {10005, C::Display, "数据传输失败，错误号:10005"},
        {12345, C::Display, "数据传输失败，错误号:12345"},
        {10002, C::FirmwareStart, "升级文件太大"},
        {10001, C::FirmwareStart, "命令无效"},
        {10006, C::FirmwareStart, "设备禁用写保护成功，重新启动中"},
        {10007, C::FirmwareStart, "设备禁用写保护失败，请重试"},
        {10009, C::FirmwareStart, "未知错误"},
        {10008, C::FirmwareData, "网络升级包顺序错误"},
        {10009, C::FirmwareData, "写入FLASH失败"},
        {10005, C::FirmwareData, "CRC32校验失败"},
        {10001, C::FirmwareData, "未知错误"},
        {10001, C::FirmwareFinish, "命令无效"},
        {10005, C::FirmwareFinish, "数据校验失败"},
        {10008, C::FirmwareFinish, "未知错误"},
        {10002, C::FontStart, "字库文件太大"},
        {10001, C::FontStart, "命令无效"},
        {10006, C::FontStart, "未知错误"},
        {10008, C::FontData, "网络包顺序错误"},
        {10100, C::FontData, "状态错误"},
        {10005, C::FontData, "CRC32校验失败"},
        {10102, C::FontData, "未知错误"},
    };
    // Each text is compared as a UTF-8 string, so a change in encoding or wording breaks the
    // match.
    for (const Case& c : cases)
        EXPECT_EQ(LedErrorText(c.code, c.context), c.text) << c.code;
    // 10101 carries the uploading host's address in the value bytes, first byte first
    const std::uint32_t value = GetU32(Hex("C0 A8 01 14").data());
    EXPECT_EQ(LedErrorText(10101, C::FontData, value), "192.168.1.20 在上传字库中，请等待");
    EXPECT_EQ(LedErrorText(10101, C::Display, GetU32(Hex("C0 A8 01 0A").data())),
              "192.168.1.10 在上传字库中，请等待");
}

TEST(LedCrc, Vectors)
{
    const Bytes abcd = Ascii("abcd");
    const Bytes abcdefgh = Ascii("abcdefgh");
    const Bytes zero(4, 0);
    // The last argument counts 4-byte words, not bytes: "abcd" is one word and "abcdefgh" two, and
    // zero words return the start value unchanged.
    EXPECT_EQ(Crc32Words(Crc32Initial, abcd.data(), 1), 0xA62F1C36u);
    EXPECT_EQ(Crc32Words(Crc32Initial, abcdefgh.data(), 2), 0x18C4859Cu);
    EXPECT_EQ(Crc32Words(Crc32Initial, zero.data(), 1), 0xC704DD7Bu);
    EXPECT_EQ(Crc32Words(0x12345678, abcd.data(), 0), 0x12345678u);
    // running value: two calls equal one
    Crc32Value run;
    // Crc32Value keeps its running value between advance calls, so the second call continues from
    // the first.
    run.advance(abcd.data(), 4);
    EXPECT_EQ(run.advance(abcdefgh.data() + 4, 4), 0x18C4859Cu);
    // trailing bytes of a packet are left out: 1027 bytes advance over 256 words
    Bytes packet(1027);
    // 1027 bytes are 256 whole words plus 3, and the 3 leftover bytes leave the value unchanged.
    for (std::size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Crc32Value a, b;
    a.advance(packet.data(), 1027);
    b.advance(packet.data(), 1024);
    EXPECT_EQ(a.value(), b.value());
    // the simulator's byte-wise table CRC agrees with the word-wise one
    EXPECT_EQ(a.value(), ledsim::BoardSim::Crc(0xFFFFFFFF, packet.data(), packet.size()));
    // two transfers keep their own running values
    Crc32Value one, two;
    // Each instance keeps its own state; advancing one does not affect the other.
    one.advance(abcd.data(), 4);
    two.advance(zero.data(), 4);
    EXPECT_EQ(one.value(), 0xA62F1C36u);
    EXPECT_EQ(two.value(), 0xC704DD7Bu);
}

TEST(LedGbk, Conversions)
{
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(Utf8ToAnsi("大门A"), "\xB4\xF3\xC3\xC5"
                                   "A");
    EXPECT_EQ(AnsiToUtf8("\xB4\xF3\xC3\xC5"
                         "A"),
              "大门A");
    // Chinese characters, spaces and path separators must survive the round trip unchanged.
    const std::string path = "/home/用户/固件文件夹/升级 v2.bin";
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(path)), path);
    // characters GBK cannot hold become "?", the rest stays
    EXPECT_EQ(Utf8ToAnsi("a😀b"), "a?b");
    // Invalid input in either direction becomes "?" for each bad character instead of failing the
    // whole conversion.
    EXPECT_EQ(Utf8ToAnsi("x\xFFy"), "x?y");
    EXPECT_EQ(AnsiToUtf8("a\xFF"), "a?");
}

// TruncateGbk keeps at most the given number of bytes without splitting a two-byte character.
TEST(LedGbk, NameCutAtWholeCharacters)
{
    const std::string ascii(120, 'n');
    EXPECT_EQ(TruncateGbk(ascii, 100), std::string(100, 'n'));
    // 99 single bytes then a double-byte character: the character does not fit and is left out
    const std::string mixed = std::string(99, 'a') + Utf8ToAnsi("门门");
    EXPECT_EQ(TruncateGbk(mixed, 100), std::string(99, 'a'));
    // Three two-byte characters are 6 bytes; a limit of 5 keeps two of them (4 bytes) rather than
    // half a character.
    EXPECT_EQ(TruncateGbk(Utf8ToAnsi("门门门"), 5), Utf8ToAnsi("门门"));
    std::string fifty, fiftyOne;
    for (int i = 0; i < 50; ++i)
        fifty += "门";
    fiftyOne = fifty + "门";
    // 51 characters are 102 bytes, and cutting to 100 keeps exactly 50 whole ones.
    EXPECT_EQ(TruncateGbk(Utf8ToAnsi(fiftyOne), 100), Utf8ToAnsi(fifty));
    EXPECT_EQ(TruncateGbk(Utf8ToAnsi(fifty), 100).size(), 100u);
}

// ParseIPv4 accepts only four decimal parts from 0 to 255 with nothing around them. Missing or
// extra parts, values over 255, letters, hex, empty parts, spaces and a four-digit part are
// refused.
TEST(LedAddress, StrictDottedQuad)
{
    EXPECT_EQ(FormatIp(*ParseIPv4("192.168.1.77")), "192.168.1.77");
    EXPECT_EQ(FormatIp(*ParseIPv4("0.0.0.0")), "0.0.0.0");
    for (const char* bad : {"192.168.1", "192.168.1.300", "1.2.3.4.5", "", "a.b.c.d", "1..2.3", " 1.2.3.4", "1.2.3.4 ",
                            "0x7f.0.0.1", "1.2.3.0004"})
        EXPECT_FALSE(ParseIPv4(bad)) << bad;
}

// A single bad record makes the simulator refuse the whole area request with 10001 and keep no
// areas. An accepted request gets arg 1 and an empty payload back.
TEST(LedSimAreas, BadRecordRefusesTheWholeRequest)
{
    struct Case {
        std::vector<std::pair<int, int>> records; // area, font byte
        bool accepted;
    } cases[] = {
        {{{0, 16}}, true},
        {{{1, 0}}, true},  // 0: the default font
        {{{3, 2}}, true},
        {{{2, 1}}, false}, // a font of one dot: no character fits
        {{{0, 16}, {1, 1}}, false},
        {{{0, 16}, {16, 16}}, false},
    };
    for (const Case& c : cases) {
        ledsim::BoardSim sim;
        Bytes payload;
        for (auto [area, font] : c.records) {
            // The offsets follow the 18-byte AreaBlock layout shown above: width at 4, height at
            // 6, font at 15, area at 16.
            Bytes rec(18, 0);
            rec[4] = 128; // width
            rec[6] = 32;  // height
            rec[15] = static_cast<std::uint8_t>(font);
            rec[16] = static_cast<std::uint8_t>(area);
            payload.insert(payload.end(), rec.begin(), rec.end());
        }
        const Bytes frame = ledsim::BoardSim::MakeFrame(0x0108, 1, 0, payload);
        const auto replies = sim.handle(frame.data(), frame.size());
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], ledsim::BoardSim::MakeFrame(0x0108, c.accepted ? 1 : 10001, 0, {}));
        // Areas are stored only when the request is accepted; a refusal keeps none, not even the
        // good records listed before the bad one.
        EXPECT_EQ(sim.state().areas.size(), c.accepted ? c.records.size() : 0u);
    }
}
