/*
 * Builds and reads the byte layouts exchanged with the LED boards: a 12-byte header (magic,
 * command, arg, payload length, value) followed by a payload, and fixed-size payload blocks for
 * clock, network, screen, date area, text areas, version and the search record. Every multi-byte
 * field goes through PutU16/PutU32 and GetU16/GetU32, so the layout depends neither on host byte
 * order nor on struct padding. Block encoders start from a zeroed buffer of the block's Size and
 * write only named offsets, so unnamed bytes go out as zero. Block decoders reject payloads
 * shorter than Size and ignore any extra bytes. SplitText cuts long display text into
 * selector-numbered packets, and LedErrorText maps reply codes to texts that depend on the
 * context.
 */
#include "LedProtocol.h"

#include <cstdio>
#include <cstring>

namespace led {

// Listed in ascending code order; the element count must agree with the extern declaration in the
// header.
const std::array<LedCommand, 19> LedAllCommands = {
    LedCmdFirmwareData, LedCmdFirmwareControl, LedCmdEnterUpgrade, LedCmdSearch, LedCmdFontData,
    LedCmdFontStart,    LedCmdClock,           LedCmdNetwork,      LedCmdFactoryReset, LedCmdDeviceName,
    LedCmdScreenParams, LedCmdDateArea,        LedCmdAreaParams,   LedCmdSetText,   LedCmdGetText,
    LedCmdClearScreen,  LedCmdVersion,         LedCmdScreenTest,   LedCmdReboot,
};

// Low byte first: PutU16(p, 0x565A) writes 5A 56, which is how the magic appears on the wire.
void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Byte i takes bits 8i to 8i+7, so 0x55AA5AA5 is written as A5 5A AA 55.
void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Both bytes are promoted to int before the shift, so the high byte is kept; the cast then keeps
// the low 16 bits.
std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to uint32_t before shifting, so p[3] << 24 never reaches an int's sign bit.
std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string ValueAsAddress(std::uint32_t value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                  (value >> 24) & 0xFF);
    return buf;
}

// Looks the code up only in its own context's table, and a code that table lacks falls through to
// the end. Only Display shows unknown codes with their number, so 10003 there gives
// 数据传输失败，错误号:10003, while every other context gives 未知错误 for any unlisted code.
std::string LedErrorText(std::uint16_t code, LedErrorContext context, std::uint32_t value)
{
    const bool display = context == LedErrorContext::Display;
    switch (context) {
    case LedErrorContext::Display:
        switch (code) {
        case LedErrCommandInvalid: return "命令无效";
        case LedErrTooLarge: return "数据量太大";
        case LedErrWriteProtectRemoved: return "设备禁用写保护成功，重新启动中";
        case LedErrWriteProtectFailed: return "设备禁用写保护失败，请重试";
        case LedErrFlash: return "写入FLASH失败";
        case LedErrState: return "状态错误";
        // For this code, the reply's value is shown as an address ahead of the message.
        case LedErrBusy: return ValueAsAddress(value) + " 在上传字库中，请等待";
        case LedErrInternal: return "内部出错";
        default: break;
        }
        break;
    case LedErrorContext::FirmwareStart:
        switch (code) {
        case LedErrTooLarge: return "升级文件太大";
        case LedErrCommandInvalid: return "命令无效";
        case LedErrWriteProtectRemoved: return "设备禁用写保护成功，重新启动中";
        case LedErrWriteProtectFailed: return "设备禁用写保护失败，请重试";
        default: break;
        }
        break;
    case LedErrorContext::FirmwareData:
        switch (code) {
        case LedErrOrder: return "网络升级包顺序错误";
        case LedErrFlash: return "写入FLASH失败";
        case LedErrCrc: return "CRC32校验失败";
        default: break;
        }
        break;
    case LedErrorContext::FirmwareFinish:
        switch (code) {
        case LedErrCommandInvalid: return "命令无效";
        case LedErrCrc: return "数据校验失败";
        default: break;
        }
        break;
    case LedErrorContext::FontStart:
        switch (code) {
        case LedErrTooLarge: return "字库文件太大";
        case LedErrCommandInvalid: return "命令无效";
        default: break;
        }
        break;
    case LedErrorContext::FontData:
        switch (code) {
        case LedErrOrder: return "网络包顺序错误";
        case LedErrState: return "状态错误";
        case LedErrBusy: return ValueAsAddress(value) + " 在上传字库中，请等待";
        case LedErrCrc: return "CRC32校验失败";
        default: break;
        }
        break;
    }
    // Reached only when the context's table has no entry for the code.
    if (display)
        return "数据传输失败，错误号:" + std::to_string(code);
    return "未知错误";
}

// Fixed layout: magic at 0, command at 2, arg at 4, length at 6, value at 8; out must have room
// for Size bytes.
void LedFrameHeader::encode(std::uint8_t* out) const
{
    PutU16(out + 0, magic);
    PutU16(out + 2, command);
    PutU16(out + 4, arg);
    PutU16(out + 6, length);
    PutU32(out + 8, value);
}

// Neither the magic nor the length is checked here; in must hold at least Size bytes.
LedFrameHeader LedFrameHeader::decode(const std::uint8_t* in)
{
    LedFrameHeader h;
    h.magic = GetU16(in + 0);
    h.command = GetU16(in + 2);
    h.arg = GetU16(in + 4);
    h.length = GetU16(in + 6);
    h.value = GetU32(in + 8);
    return h;
}

// The magic keeps its default LedMagic, and the length is taken from the payload after it is moved
// in.
LedBoardFrame::LedBoardFrame(std::uint16_t command, std::uint16_t arg, std::uint32_t value, Bytes payload_)
    : payload(std::move(payload_))
{
    header.command = command;
    header.arg = arg;
    header.value = value;
    header.length = static_cast<std::uint16_t>(payload.size());
}

// Works on a copy of the header so that the encoded length always equals the current payload size,
// even if header.length or the payload changed after construction; a 1024-byte payload gives a
// 1036-byte frame.
Bytes LedBoardFrame::encode() const
{
    Bytes out(LedFrameHeader::Size + payload.size());
    LedFrameHeader h = header;
    h.length = static_cast<std::uint16_t>(payload.size());
    h.encode(out.data());
    // memcpy is skipped for an empty payload, whose data() may be null.
    if (!payload.empty())
        std::memcpy(out.data() + LedFrameHeader::Size, payload.data(), payload.size());
    return out;
}

// The header must fit first, and then the declared length must fit in the bytes received; bytes
// beyond header plus length are ignored. With size 20, a length of 8 passes and a length of 9
// gives nothing. The magic is not checked here.
std::optional<LedBoardFrame> LedBoardFrame::decode(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < LedFrameHeader::Size)
        return std::nullopt;
    LedBoardFrame f;
    f.header = LedFrameHeader::decode(data);
    if (size < LedFrameHeader::Size + f.header.length)
        return std::nullopt;
    f.payload.assign(data + LedFrameHeader::Size, data + LedFrameHeader::Size + f.header.length);
    return f;
}

// The size test comes first, so both reads stay within the 12-byte header.
bool HasMagicAndCommand(const std::uint8_t* data, std::size_t size, std::uint16_t command)
{
    return size >= LedFrameHeader::Size && GetU16(data) == LedMagic && GetU16(data + 2) == command;
}

// Wire order is second, minute, hour, weekday, day, month, year, the reverse of fromDateTime's
// argument order.
Bytes ClockBlock::encode() const
{
    return Bytes{second, minute, hour, weekday, day, month, year};
}

// Each part is narrowed to a byte without any range check, and only the year is reduced, e.g. 2024
// becomes 24.
ClockBlock ClockBlock::fromDateTime(int year, int month, int day, int hour, int minute, int second, int dayOfWeek)
{
    ClockBlock c;
    c.second = static_cast<std::uint8_t>(second);
    c.minute = static_cast<std::uint8_t>(minute);
    c.hour = static_cast<std::uint8_t>(hour);
    c.weekday = static_cast<std::uint8_t>(dayOfWeek);
    c.day = static_cast<std::uint8_t>(day);
    c.month = static_cast<std::uint8_t>(month);
    c.year = static_cast<std::uint8_t>(year % 100);
    return c;
}

// Reads the same seven-byte order that encode writes.
std::optional<ClockBlock> ClockBlock::decode(const Bytes& p)
{
    if (p.size() < Size)
        return std::nullopt;
    ClockBlock c;
    c.second = p[0];
    c.minute = p[1];
    c.hour = p[2];
    c.weekday = p[3];
    c.day = p[4];
    c.month = p[5];
    c.year = p[6];
    return c;
}

// Bytes 0-5 hold the MAC, 6-9 the IP, 10-13 the mask and 14-17 the gateway; bytes 18-22 of the
// 23-byte block stay zero.
Bytes NetworkBlock::encode() const
{
    Bytes out(Size, 0);
    std::memcpy(&out[0], mac.data(), 6);
    std::memcpy(&out[6], ip.data(), 4);
    std::memcpy(&out[10], mask.data(), 4);
    std::memcpy(&out[14], gateway.data(), 4);
    return out;
}

// Bytes 18-22 are not read.
std::optional<NetworkBlock> NetworkBlock::decode(const Bytes& p)
{
    if (p.size() < Size)
        return std::nullopt;
    NetworkBlock n;
    std::memcpy(n.mac.data(), &p[0], 6);
    std::memcpy(n.ip.data(), &p[6], 4);
    std::memcpy(n.mask.data(), &p[10], 4);
    std::memcpy(n.gateway.data(), &p[14], 4);
    return n;
}

// Bytes 0-3 and 10 are never written and stay zero; fixed8 and fixed9 go out as their struct
// defaults of 32 and 16 unless changed.
Bytes ScreenBlock::encode() const
{
    Bytes out(Size, 0);
    PutU16(&out[4], width);
    PutU16(&out[6], height);
    out[8] = fixed8;
    out[9] = fixed9;
    out[11] = dataPolarity;
    out[12] = areaCount;
    out[13] = saveFlag;
    out[14] = oePolarity;
    out[15] = scanMode;
    return out;
}

// Bytes 0-3 and 10 are not read, so a decode followed by an encode sends zeros there whatever the
// board returned.
std::optional<ScreenBlock> ScreenBlock::decode(const Bytes& p)
{
    if (p.size() < Size)
        return std::nullopt;
    ScreenBlock s;
    s.width = GetU16(&p[4]);
    s.height = GetU16(&p[6]);
    s.fixed8 = p[8];
    s.fixed9 = p[9];
    s.dataPolarity = p[11];
    s.areaCount = p[12];
    s.saveFlag = p[13];
    s.oePolarity = p[14];
    s.scanMode = p[15];
    return s;
}

// Offsets 0-11 hold six 16-bit fields and 12-19 hold eight single-byte settings; byte 20 stays
// zero and multiLine sits at 21.
Bytes DateAreaBlock::encode() const
{
    Bytes out(Size, 0);
    PutU16(&out[0], x);
    PutU16(&out[2], y);
    PutU16(&out[4], width);
    PutU16(&out[6], height);
    PutU16(&out[8], stay);
    PutU16(&out[10], speed);
    out[12] = effect;
    out[13] = fontSize;
    out[14] = style;
    out[15] = hour12;
    out[16] = year2;
    out[17] = showDate;
    out[18] = showTime;
    out[19] = showWeekday;
    out[21] = multiLine;
    return out;
}

// Byte 20 is skipped, matching encode.
std::optional<DateAreaBlock> DateAreaBlock::decode(const Bytes& p)
{
    if (p.size() < Size)
        return std::nullopt;
    DateAreaBlock d;
    d.x = GetU16(&p[0]);
    d.y = GetU16(&p[2]);
    d.width = GetU16(&p[4]);
    d.height = GetU16(&p[6]);
    d.stay = GetU16(&p[8]);
    d.speed = GetU16(&p[10]);
    d.effect = p[12];
    d.fontSize = p[13];
    d.style = p[14];
    d.hour12 = p[15];
    d.year2 = p[16];
    d.showDate = p[17];
    d.showTime = p[18];
    d.showWeekday = p[19];
    d.multiLine = p[21];
    return d;
}

// Writes one 18-byte record into out, which must have room for Size bytes; both encode and
// encodeAll use it, so they share one layout.
void AreaBlock::encode(std::uint8_t* out) const
{
    PutU16(out + 0, x);
    PutU16(out + 2, y);
    PutU16(out + 4, width);
    PutU16(out + 6, height);
    PutU16(out + 8, capacity);
    PutU16(out + 10, stay);
    PutU16(out + 12, speed);
    out[14] = effect;
    out[15] = fontSize;
    out[16] = area;
    out[17] = align;
}

Bytes AreaBlock::encode() const
{
    Bytes out(Size, 0);
    encode(out.data());
    return out;
}

// Reads one record with no size check; decodeAll is the entry point that checks the length.
AreaBlock AreaBlock::decode(const std::uint8_t* in)
{
    AreaBlock a;
    a.x = GetU16(in + 0);
    a.y = GetU16(in + 2);
    a.width = GetU16(in + 4);
    a.height = GetU16(in + 6);
    a.capacity = GetU16(in + 8);
    a.stay = GetU16(in + 10);
    a.speed = GetU16(in + 12);
    a.effect = in[14];
    a.fontSize = in[15];
    a.area = in[16];
    a.align = in[17];
    return a;
}

// An empty payload gives an empty list rather than nothing, since 0 is a multiple of 18; 36 bytes
// give two records, and 40 bytes give nothing.
std::optional<std::vector<AreaBlock>> AreaBlock::decodeAll(const Bytes& p)
{
    if (p.size() % Size != 0)
        return std::nullopt;
    std::vector<AreaBlock> out;
    for (std::size_t off = 0; off < p.size(); off += Size)
        out.push_back(decode(&p[off]));
    return out;
}

// Records are packed back to back with no count field, so an empty list gives an empty payload.
Bytes AreaBlock::encodeAll(const std::vector<AreaBlock>& areas)
{
    Bytes out(areas.size() * Size, 0);
    for (std::size_t i = 0; i < areas.size(); ++i)
        areas[i].encode(&out[i * Size]);
    return out;
}

// Stops at the first zero byte or after max bytes, so a field filled to its end without a zero is
// still bounded; the bytes are returned unconverted.
static std::string ZeroEndedText(const std::uint8_t* p, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Each string is cut to its field (30 bytes at offset 2, 20 at offset 32) with the rest left zero;
// a string that fills its whole field has no terminating zero, which ZeroEndedText tolerates on
// decode.
Bytes VersionBlock::encode() const
{
    Bytes out(Size, 0);
    out[0] = major;
    out[1] = minor;
    std::memcpy(&out[2], deviceId.data(), std::min<std::size_t>(deviceId.size(), 30));
    std::memcpy(&out[32], buildDate.data(), std::min<std::size_t>(buildDate.size(), 20));
    return out;
}

std::optional<VersionBlock> VersionBlock::decode(const Bytes& p)
{
    if (p.size() < Size)
        return std::nullopt;
    VersionBlock v;
    v.major = p[0];
    v.minor = p[1];
    v.deviceId = ZeroEndedText(&p[2], 30);
    v.buildDate = ZeroEndedText(&p[32], 20);
    return v;
}

// Copies the first 162 bytes unchanged; the accessors read their fields from raw at fixed offsets.
std::optional<DeviceInfo> DeviceInfo::fromPayload(const Bytes& p)
{
    if (p.size() < Size)
        return std::nullopt;
    DeviceInfo d;
    std::memcpy(d.raw.data(), p.data(), Size);
    return d;
}

MacAddress DeviceInfo::mac() const
{
    MacAddress m;
    std::memcpy(m.data(), &raw[0], 6);
    return m;
}

static std::array<std::uint8_t, 4> Four(const std::uint8_t* p)
{
    return {p[0], p[1], p[2], p[3]};
}

// IP, mask and gateway sit at offsets 6, 10 and 14, the same as in NetworkBlock.
std::array<std::uint8_t, 4> DeviceInfo::ip() const { return Four(&raw[6]); }
std::array<std::uint8_t, 4> DeviceInfo::mask() const { return Four(&raw[10]); }
std::array<std::uint8_t, 4> DeviceInfo::gateway() const { return Four(&raw[14]); }

// The name field spans up to 100 bytes from offset 50 and is returned as GBK bytes, unconverted.
std::string DeviceInfo::nameGbk() const
{
    return ZeroEndedText(&raw[50], 100);
}

// Area goes in bits 8-11, keepPosition in bit 12, the multi-packet flag in bit 13 and the index in
// bits 0-7, with the index added only for multi-packet text. Area 2 with keep, multi and index 3
// gives 0x0200 | 0x1000 | 0x2000 | 3 = 0x3203; area is masked to four bits, so 17 becomes 1.
std::uint16_t TextSelector(int area, bool keepPosition, bool multiPacket, std::uint8_t index)
{
    std::uint16_t s = static_cast<std::uint16_t>((area & 0x0F) << 8);
    if (keepPosition)
        s |= TextKeepPosition;
    if (multiPacket)
        s |= TextMultiPacket | index;
    return s;
}

// Uses the same area and index positions as TextSelector but sets no flag bits.
std::uint16_t ReadSelector(int area, std::uint8_t index)
{
    return static_cast<std::uint16_t>(((area & 0x0F) << 8) | index);
}

// A text of up to 1024 bytes goes as one single-packet frame. 2500 bytes give n = 3 packets of
// 1024, 1024 and 452 bytes with indexes 0-2; 2048 bytes give two full packets followed by an empty
// one with index 2.
std::optional<std::vector<TextPacket>> SplitText(const Bytes& text, int area, bool keepPosition)
{
    std::vector<TextPacket> out;
    const std::size_t L = text.size();
    if (L <= LedMaxTextPacket) {
        out.push_back({TextSelector(area, keepPosition, false, 0), text});
        return out;
    }
    const std::size_t n = (L + LedMaxTextPacket - 1) / LedMaxTextPacket;
    // The index is one byte, so at most 255 packets, i.e. 261120 bytes of text, are accepted; at
    // exactly that size the extra empty packet takes index 255, which still fits.
    if (n > 255)
        return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t off = k * LedMaxTextPacket;
        const std::size_t len = std::min(LedMaxTextPacket, L - off);
        out.push_back({TextSelector(area, keepPosition, true, static_cast<std::uint8_t>(k)),
                       Bytes(text.begin() + static_cast<std::ptrdiff_t>(off),
                             text.begin() + static_cast<std::ptrdiff_t>(off + len))});
    }
    // An exact multiple leaves no short packet, so an empty one with the next index follows, and
    // the sequence still ends in a packet shorter than 1024 bytes.
    if (L % LedMaxTextPacket == 0)
        out.push_back({TextSelector(area, keepPosition, true, static_cast<std::uint8_t>(n)), {}});
    return out;
}

// Parts after the first must start with a dot, each part takes one to three digits, and any text
// left after the fourth part rejects the whole. A fourth digit is read so that "1234" fails the
// digit count instead of leaving a digit behind; leading zeros are accepted, so "010" is 10.
std::optional<std::array<std::uint8_t, 4>> ParseIPv4(const std::string& text)
{
    std::array<std::uint8_t, 4> out{};
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        int value = 0, digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        out[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size())
        return std::nullopt;
    return out;
}

// Each byte promotes to int for %d and so prints as 0-255; at most 15 characters are written.
std::string FormatIp(const std::array<std::uint8_t, 4>& ip)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return buf;
}

// Upper-case hex separated by colons: 17 characters plus the terminator fit in 24.
std::string FormatMac(const MacAddress& m)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return buf;
}

// Two upper-case hex digits per byte, separated by single spaces with none trailing: {0x5A, 0x56}
// gives "5A 56", and size 0 gives an empty string.
std::string HexDump(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 0x0F];
    }
    return s;
}

} // namespace led
