#pragma once
// Frames and payload blocks exchanged between Lumaflo and an LED display board.
// Every multi-byte field is little-endian; everything is written and read byte by byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace led {

using Bytes = std::vector<std::uint8_t>;
using MacAddress = std::array<std::uint8_t, 6>;

constexpr std::uint16_t LedMagic = 0x565A;
constexpr std::uint16_t LedBoardPort = 5566;
constexpr std::size_t LedMaxTextPacket = 1024;
constexpr std::size_t LedReplyBufferSize = 1600;
constexpr std::uint16_t LedErrorBase = 10000;

enum LedCommand : std::uint16_t {
    LedCmdFirmwareData = 0x0000,
    LedCmdFirmwareControl = 0x0001,
    LedCmdEnterUpgrade = 0x0080,
    LedCmdSearch = 0x0081,
    LedCmdFontData = 0x0100,
    LedCmdFontStart = 0x0101,
    LedCmdClock = 0x0102,
    LedCmdNetwork = 0x0103,
    LedCmdFactoryReset = 0x0104,
    LedCmdDeviceName = 0x0105,
    LedCmdScreenParams = 0x0106,
    LedCmdDateArea = 0x0107,
    LedCmdAreaParams = 0x0108,
    LedCmdSetText = 0x0109,
    LedCmdGetText = 0x0110,
    LedCmdClearScreen = 0x0111,
    LedCmdVersion = 0x0112,
    LedCmdScreenTest = 0x0113,
    LedCmdReboot = 0x0114,
};

// The 19 commands, in code order.
extern const std::array<LedCommand, 19> LedAllCommands;

constexpr std::uint16_t LedArgSet = 1;
constexpr std::uint16_t LedArgGet = 2;

// Firmware control sub-functions.
constexpr std::uint16_t LedFirmwareStart = 0;
constexpr std::uint16_t LedFirmwareFinish = 1;
constexpr std::uint16_t LedFirmwareLeave = 2;

// Fixed confirmation constants shared with the boards.
constexpr std::uint16_t UpgradeRequestCode = 0x1A2B;
constexpr std::uint32_t UpgradeRequestWord = 0x55AA5AA5;
constexpr std::uint32_t UpgradeAnswerWord = 0xA55AAA55;
constexpr std::uint16_t ResetCode = 0x0F0F;
constexpr std::uint16_t ClearCode = 0x0C0C;
constexpr std::uint16_t VersionCode = 0x0A0A;
constexpr std::uint16_t RebootCode = 0x0B0B;
constexpr std::uint32_t RebootWord = 0x5AA5A55A;

// Board error codes (a reply's arg).
enum LedError : std::uint16_t {
    LedErrCommandInvalid = 10001,
    LedErrTooLarge = 10002,
    LedErrCrc = 10005,
    LedErrWriteProtectRemoved = 10006,
    LedErrWriteProtectFailed = 10007,
    LedErrOrder = 10008,
    LedErrFlash = 10009,
    LedErrState = 10100,
    LedErrBusy = 10101,
    LedErrInternal = 10102,
};

// Where an error code is shown: the texts differ per context.
enum class LedErrorContext { Display, FirmwareStart, FirmwareData, FirmwareFinish, FontStart, FontData };

// The status text for a board error code; value is the reply's value (10101 carries an address).
std::string LedErrorText(std::uint16_t code, LedErrorContext context, std::uint32_t value = 0);
// The four value bytes as an address, first byte on the wire first.
std::string ValueAsAddress(std::uint32_t value);

// Little-endian helpers.
void PutU16(std::uint8_t* p, std::uint16_t v);
void PutU32(std::uint8_t* p, std::uint32_t v);
std::uint16_t GetU16(const std::uint8_t* p);
std::uint32_t GetU32(const std::uint8_t* p);

struct LedFrameHeader {
    static constexpr std::size_t Size = 12;
    std::uint16_t magic = LedMagic;
    std::uint16_t command = 0;
    std::uint16_t arg = 0;
    std::uint16_t length = 0;
    std::uint32_t value = 0;

    void encode(std::uint8_t* out) const;
    static LedFrameHeader decode(const std::uint8_t* in);
};

struct LedBoardFrame {
    LedFrameHeader header;
    Bytes payload;

    LedBoardFrame() = default;
    LedBoardFrame(std::uint16_t command, std::uint16_t arg, std::uint32_t value = 0, Bytes payload = {});

    // 12 + payload bytes; the header's length is the payload size.
    Bytes encode() const;
    // A frame is read only when the bytes cover the header and its whole payload;
    // anything else (short, or length past the received bytes) gives nothing.
    static std::optional<LedBoardFrame> decode(const std::uint8_t* data, std::size_t size);
    static std::optional<LedBoardFrame> decode(const Bytes& data) { return decode(data.data(), data.size()); }

    std::uint16_t command() const { return header.command; }
    std::uint16_t arg() const { return header.arg; }
    std::uint32_t value() const { return header.value; }
};

// True when the first bytes hold the magic and the given command (no length check).
bool HasMagicAndCommand(const std::uint8_t* data, std::size_t size, std::uint16_t command);

struct ClockBlock {
    static constexpr std::size_t Size = 7;
    std::uint8_t second = 0, minute = 0, hour = 0, weekday = 0, day = 0, month = 0, year = 0;
    Bytes encode() const;
    static std::optional<ClockBlock> decode(const Bytes& payload);
    // For setting: weekday 0 = Sunday .. 6 = Saturday, year modulo 100.
    static ClockBlock fromDateTime(int year, int month, int day, int hour, int minute, int second, int dayOfWeek);
};

struct NetworkBlock {
    static constexpr std::size_t Size = 23;
    MacAddress mac{};
    std::array<std::uint8_t, 4> ip{}, mask{}, gateway{};
    Bytes encode() const;
    static std::optional<NetworkBlock> decode(const Bytes& payload);
};

struct ScreenBlock {
    static constexpr std::size_t Size = 16;
    std::uint16_t width = 0, height = 0;
    std::uint8_t fixed8 = 32, fixed9 = 16;
    std::uint8_t dataPolarity = 0, areaCount = 0, saveFlag = 0, oePolarity = 0, scanMode = 0;
    Bytes encode() const;
    static std::optional<ScreenBlock> decode(const Bytes& payload);
};

struct DateAreaBlock {
    static constexpr std::size_t Size = 22;
    std::uint16_t x = 0, y = 0, width = 0, height = 0, stay = 0, speed = 0;
    std::uint8_t effect = 0, fontSize = 0, style = 0, hour12 = 0, year2 = 0, showDate = 0, showTime = 0,
                 showWeekday = 0, multiLine = 0;
    Bytes encode() const;
    static std::optional<DateAreaBlock> decode(const Bytes& payload);
};

struct AreaBlock {
    static constexpr std::size_t Size = 18;
    std::uint16_t x = 0, y = 0, width = 0, height = 0, capacity = 0, stay = 0, speed = 0;
    std::uint8_t effect = 0, fontSize = 0, area = 0, align = 0;
    void encode(std::uint8_t* out) const;
    Bytes encode() const;
    static AreaBlock decode(const std::uint8_t* in);
    // All records of a payload; nothing when its length is not a multiple of 18.
    static std::optional<std::vector<AreaBlock>> decodeAll(const Bytes& payload);
    static Bytes encodeAll(const std::vector<AreaBlock>& areas);
};

struct VersionBlock {
    static constexpr std::size_t Size = 52;
    std::uint8_t major = 0, minor = 0;
    std::string deviceId;  // at most 30 bytes
    std::string buildDate; // at most 20 bytes
    Bytes encode() const;
    static std::optional<VersionBlock> decode(const Bytes& payload);
};

// The 162-byte record a board returns to the search; kept whole.
struct DeviceInfo {
    static constexpr std::size_t Size = 162;
    std::array<std::uint8_t, Size> raw{};

    static std::optional<DeviceInfo> fromPayload(const Bytes& payload);
    MacAddress mac() const;
    std::array<std::uint8_t, 4> ip() const;
    std::array<std::uint8_t, 4> mask() const;
    std::array<std::uint8_t, 4> gateway() const;
    std::uint16_t maxWidth() const { return GetU16(&raw[24]); }
    std::uint16_t maxHeight() const { return GetU16(&raw[26]); }
    std::uint16_t width() const { return GetU16(&raw[28]); }
    std::uint16_t height() const { return GetU16(&raw[30]); }
    std::uint8_t dataPolarity() const { return raw[35]; }
    std::uint8_t areaCount() const { return raw[36]; }
    std::uint8_t saveFlag() const { return raw[37]; }
    std::string nameGbk() const; // up to the first zero byte
    std::uint8_t oePolarity() const { return raw[150]; }
    std::uint8_t scanMode() const { return raw[151]; }
};

// Text selector of LedCmdSetText and read selector of LedCmdGetText.
constexpr std::uint16_t TextKeepPosition = 0x1000;
constexpr std::uint16_t TextMultiPacket = 0x2000;
std::uint16_t TextSelector(int area, bool keepPosition, bool multiPacket, std::uint8_t index);
std::uint16_t ReadSelector(int area, std::uint8_t index);

// The packets of a display text: one packet up to 1024 bytes, else numbered 1024-byte packets,
// a shorter last one, and an empty one after an exact multiple of 1024. Nothing when the text
// needs more packet indexes than the selector holds.
struct TextPacket {
    std::uint16_t arg;
    Bytes payload;
};
std::optional<std::vector<TextPacket>> SplitText(const Bytes& text, int area, bool keepPosition);

// Exactly four decimal parts 0..255 ("192.168.1" or "1.2.3.300" are not addresses).
std::optional<std::array<std::uint8_t, 4>> ParseIPv4(const std::string& text);

// "%d.%d.%d.%d" and "%02X:%02X:%02X:%02X:%02X:%02X".
std::string FormatIp(const std::array<std::uint8_t, 4>& ip);
std::string FormatMac(const MacAddress& mac);
std::string HexDump(const std::uint8_t* data, std::size_t size);

} // namespace led
