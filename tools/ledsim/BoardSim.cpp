/*
 * Simulates an LED board's side of a protocol with a 12-byte header. handle() parses a raw
 * request, records it in m_requests, drops malformed ones and applies the first matching queued
 * fault; otherwise it hands the request to answer(), which switches on the command, reads and
 * changes m_state, and builds reply frames through reply() and MakeFrame. Every non-static method
 * that touches m_state, the faults or the recorded requests locks m_mutex, so answer(),
 * deviceInfoLocked() and reply() run only under that lock and must not take it again. A firmware
 * upload needs enter-upgrade (0x0080), start (0x0001 arg 0), numbered data packets (0x0000) and a
 * finish (0x0001 arg 1), in that order. A font upload (0x0101, then 0x0100 packets) finishes by
 * itself once enough bytes arrive.
 */
#include "BoardSim.h"

#include <algorithm>
#include <cstring>

namespace ledsim {

namespace {

// Every frame begins with this 16-bit value; handle() drops requests whose first two bytes, read
// low byte first, differ.
constexpr std::uint16_t Magic = 0x565A;

// Writes v into b at off, low byte first.
void W16(Bytes& b, std::size_t off, std::uint16_t v)
{
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes the low half first, so the four bytes at off run from least to most significant.
void W32(Bytes& b, std::size_t off, std::uint32_t v)
{
    W16(b, off, static_cast<std::uint16_t>(v & 0xFFFF));
    W16(b, off + 2, static_cast<std::uint16_t>(v >> 16));
}

// These read the values that W16 and W32 write; p must have 2 or 4 readable bytes.
std::uint16_t R16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
std::uint32_t R32(const std::uint8_t* p) { return static_cast<std::uint32_t>(R16(p + 2)) << 16 | R16(p); }

// A table-driven CRC-32/MPEG-2 over bytes; the boards feed each 32-bit word high byte first.
std::uint32_t Mpeg2Byte(std::uint32_t crc, std::uint8_t byte)
{
    // The table is built once, on first use. Entry i is i shifted into the top byte and run
    // through eight MSB-first steps of polynomial 0x04C11DB7, so each call costs one table lookup
    // per byte.
    static std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
            t[i] = c;
        }
        return t;
    }();
    // The byte is folded in against the top 8 bits of crc, as an MSB-first CRC needs; there is no
    // reflection and no final XOR.
    return (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
}

// This is the screen block the board starts with and returns to after a factory reset: 16 bytes,
// with 128 and 32 as 16-bit fields at offsets 4 and 6, which deviceInfoLocked() also copies into
// the device info.
Bytes DefaultScreen()
{
    Bytes s(16, 0);
    W16(s, 4, 128);
    W16(s, 6, 32);
    s[8] = 32;
    s[9] = 16;
    s[12] = 2;  // areas
    s[14] = 1;  // OE high
    return s;
}

} // namespace

// Feeds data in 4-byte words, each from its fourth byte down to its first, so bytes 01 02 03 04
// enter the CRC as 04 03 02 01. Bytes after the last whole word are ignored and the result is not
// inverted. Callers chain calls by passing the previous result as crc.
std::uint32_t BoardSim::Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t bytes)
{
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
        for (int k = 3; k >= 0; --k)
            crc = Mpeg2Byte(crc, data[i + static_cast<std::size_t>(k)]);
    return crc;
}

std::string BoardSim::Hex(const std::uint8_t* data, std::size_t size)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte takes two hex digits, with a leading space after the first byte, so buf needs
        // room for three characters and the terminator.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        s += buf;
    }
    return s;
}

// Builds the 12-byte header (magic, command, arg, length, value, all little-endian) followed by
// the payload. length is written as given, so it may disagree with payload.size(); handle() drops
// any request whose length exceeds the bytes that follow.
Bytes BoardSim::MakeFrameWithLength(std::uint16_t command, std::uint16_t arg, std::uint32_t value,
                                    std::uint16_t length, const Bytes& payload)
{
    Bytes b(12 + payload.size(), 0);
    W16(b, 0, Magic);
    W16(b, 2, command);
    W16(b, 4, arg);
    W16(b, 6, length);
    W32(b, 8, value);
    std::copy(payload.begin(), payload.end(), b.begin() + 12);
    return b;
}

Bytes BoardSim::MakeFrame(std::uint16_t command, std::uint16_t arg, std::uint32_t value, const Bytes& payload)
{
    // Here the length field always matches the payload size, cut to 16 bits.
    return MakeFrameWithLength(command, arg, value, static_cast<std::uint16_t>(payload.size()), payload);
}

BoardSim::BoardSim()
{
    // State's own initialisers leave screen and dateArea empty, so they are sized here;
    // deviceInfoLocked() reads screen up to byte 15.
    m_state.screen = DefaultScreen();
    m_state.dateArea.assign(22, 0);
}

void BoardSim::addFault(const SimFault& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(f);
}

void BoardSim::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

void BoardSim::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void BoardSim::setLog(std::ostream* log)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log = log;
}

BoardSim::State BoardSim::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void BoardSim::setState(const State& s)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = s;
}

std::vector<SimRequest> BoardSim::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void BoardSim::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

Bytes BoardSim::deviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return deviceInfoLocked();
}

// The caller must hold m_mutex. Packs a 162-byte block: network addresses from offset 0, maximum
// and current size as 16-bit fields at 24 to 31, three screen bytes at 35 to 37, the name (at most
// 100 bytes) at 50, and screen bytes 14 and 15 at 150.
Bytes BoardSim::deviceInfoLocked() const
{
    const State& s = m_state;
    Bytes d(162, 0);
    std::copy(s.mac.begin(), s.mac.end(), d.begin());
    std::copy(s.ip.begin(), s.ip.end(), d.begin() + 6);
    std::copy(s.mask.begin(), s.mask.end(), d.begin() + 10);
    std::copy(s.gateway.begin(), s.gateway.end(), d.begin() + 14);
    W16(d, 24, s.maxWidth);
    W16(d, 26, s.maxHeight);
    W16(d, 28, R16(&s.screen[4]));
    W16(d, 30, R16(&s.screen[6]));
    d[35] = s.screen[11];
    d[36] = s.screen[12];
    d[37] = s.screen[13];
    std::copy_n(s.nameGbk.begin(), std::min<std::size_t>(s.nameGbk.size(), 100), d.begin() + 50);
    d[150] = s.screen[14];
    d[151] = s.screen[15];
    return d;
}

// Answers always echo the request's command; only arg, value and payload vary.
Bytes BoardSim::reply(const SimRequest& r, std::uint16_t arg, std::uint32_t value, const Bytes& payload) const
{
    return MakeFrame(r.command, arg, value, payload);
}

std::vector<Bytes> BoardSim::handle(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SimRequest r;
    r.raw.assign(data, data + size);
    // Input shorter than 12 bytes is still recorded, with an all-zero header, so tests can see it
    // in requests(). The payload keeps at most length bytes: extra trailing bytes are ignored, and
    // a shorter tail leaves payload smaller than length.
    if (size >= 12) {
        r.magic = R16(data);
        r.command = R16(data + 2);
        r.arg = R16(data + 4);
        r.length = R16(data + 6);
        r.value = R32(data + 8);
        const std::size_t have = std::min<std::size_t>(r.length, size - 12);
        r.payload.assign(data + 12, data + 12 + have);
    }
    m_requests.push_back(r);
    if (m_log)
        *m_log << "ledsim: request " << Hex(data, size) << std::endl;
    // Malformed requests, and any request while the board is silenced, get no answer, but they
    // stay recorded and logged above.
    if (size < 12 || r.magic != Magic || r.payload.size() < r.length || m_silent)
        return {};

    // A fault for this request replaces or changes the normal answer.
    std::optional<SimFault> fault;
    // Only the first fault whose command matches, and whose onlyArg is -1 or equal to arg,
    // applies. A positive times counts down and the fault is erased when it reaches 0, so times 1
    // fires once; a times of -1 or 0 never runs out.
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->command != r.command || (it->onlyArg >= 0 && it->onlyArg != r.arg))
            continue;
        fault = *it;
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        break;
    }
    std::vector<Bytes> out;
    if (fault) {
        // ErrorCode replaces the answer with one frame carrying code and value, skipping answer(),
        // so state does not change. Silent also skips answer(). Extra queues its frame and then
        // goes on to the normal answer.
        switch (fault->kind) {
        case SimFault::ErrorCode:
            out.push_back(reply(r, fault->code, fault->value));
            return out;
        case SimFault::Silent:
            return {};
        case SimFault::Extra:
            out.push_back(fault->extra);
            break;
        default:
            break;
        }
    }
    // The remaining kinds let answer() run and change state, then alter each frame: Short cuts it
    // to shortLength bytes, OtherCommand flips bit 0x4000 of the command field, and OtherMagic
    // overwrites the magic.
    for (Bytes& b : answer(r)) {
        if (fault && fault->kind == SimFault::Short)
            b.resize(std::min(b.size(), fault->shortLength));
        if (fault && fault->kind == SimFault::OtherCommand)
            W16(b, 2, static_cast<std::uint16_t>(r.command ^ 0x4000));
        if (fault && fault->kind == SimFault::OtherMagic)
            W16(b, 0, 0x1234);
        out.push_back(std::move(b));
    }
    if (m_log)
        for (const Bytes& b : out)
            *m_log << "ledsim: reply   " << Hex(b.data(), b.size()) << std::endl;
    return out;
}

// The caller must hold m_mutex. An empty result means the board does not answer that request.
std::vector<Bytes> BoardSim::answer(const SimRequest& r)
{
    State& s = m_state;
    const Bytes& p = r.payload;
    // The common refusal: the request's command with arg 10001, value 0 and no payload.
    const auto invalid = [&] { return std::vector<Bytes>{reply(r, 10001)}; };
    switch (r.command) {
    case 0x0081: // search
        return {reply(r, 0, 0, deviceInfoLocked())};
    case 0x0102: // clock
        // arg 2 reads and arg 1 writes; the clock is seven bytes, from seconds to year.
        if (r.arg == 2) {
            const Clock& c = s.clock;
            return {reply(r, 2, 0, Bytes{c.sec, c.min, c.hour, c.wday, c.day, c.month, c.year})};
        }
        if (r.arg == 1 && p.size() >= 7) {
            s.clock = Clock{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
            return {reply(r, 1)};
        }
        return invalid();
    case 0x0103: // network
        if (r.arg == 2) {
            Bytes n(23, 0);
            std::copy(s.mac.begin(), s.mac.end(), n.begin());
            std::copy(s.ip.begin(), s.ip.end(), n.begin() + 6);
            std::copy(s.mask.begin(), s.mask.end(), n.begin() + 10);
            std::copy(s.gateway.begin(), s.gateway.end(), n.begin() + 14);
            return {reply(r, 2, 0, n)};
        }
        // A write changes only the fields whose bytes are not all zero, so zeros keep the current
        // address. The write is never answered, and a payload under 23 bytes is ignored without an
        // answer as well.
        if (r.arg == 1 && p.size() >= 23) {
            const auto take = [&](auto& field, std::size_t off) {
                bool any = false;
                for (std::size_t i = 0; i < field.size(); ++i)
                    any = any || p[off + i] != 0;
                if (any)
                    std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(off), field.size(), field.begin());
            };
            take(s.mac, 0);
            take(s.ip, 6);
            take(s.mask, 10);
            take(s.gateway, 14);
        }
        return {};
    case 0x0104: // factory reset
        // Only the reset code acts. A reset clears areas and texts and restores the default
        // screen, but keeps network, name and clock; no reply is sent either way.
        if (r.arg == m_codes.resetCode) {
            ++s.resets;
            s.screen = DefaultScreen();
            s.areas.clear();
            s.texts.clear();
        }
        return {};
    case 0x0105: // name
        // The name may be 0 to 100 bytes, the space deviceInfoLocked() gives it.
        if (r.arg != 1 || p.size() > 100)
            return invalid();
        s.nameGbk.assign(p.begin(), p.end());
        return {reply(r, 1)};
    case 0x0106: // screen
        if (r.arg == 2)
            return {reply(r, 2, 0, s.screen)};
        // A screen write needs at least 16 bytes, keeps only the first 16 and is not answered.
        if (r.arg == 1 && p.size() >= 16)
            s.screen.assign(p.begin(), p.begin() + 16);
        return {};
    case 0x0107: // date area
        if (r.arg == 2)
            return {reply(r, 2, 0, s.dateArea)};
        if (r.arg == 1 && p.size() >= 22) {
            s.dateArea.assign(p.begin(), p.begin() + 22);
            return {reply(r, 1)};
        }
        return invalid();
    case 0x0108: { // areas
        // Both directions take whole 18-byte records, at least one.
        if (p.size() % 18 != 0 || p.empty())
            return invalid();
        if (r.arg == 1) {
            // A bad record refuses the whole request; a font below 2 dots holds no character.
            for (std::size_t off = 0; off < p.size(); off += 18)
                if (p[off + 16] > 15 || p[off + 15] == 1)
                    return invalid();
            // Byte 16 is the area number and byte 15 the font height, with 0 meaning 16. Byte 8 of
            // the stored record is overwritten: 16-bit fields of 128 at byte 4 and 32 at byte 6
            // with font 16 give (128 / 8) * (32 / 16) = 32. Font 1 was refused above because font
            // / 2 would be 0.
            for (std::size_t off = 0; off < p.size(); off += 18) {
                Bytes rec(p.begin() + static_cast<std::ptrdiff_t>(off), p.begin() + static_cast<std::ptrdiff_t>(off + 18));
                const int area = rec[16];
                // capacity: single-byte characters the area holds
                const int font = rec[15] ? rec[15] : 16;
                const int cap = (R16(&rec[4]) / (font / 2)) * (R16(&rec[6]) / font);
                W16(rec, 8, static_cast<std::uint16_t>(cap));
                s.areas[area] = rec;
            }
            return {reply(r, 1)};
        }
        // A read names its areas in byte 16 of each record; unknown areas come back as zeros with
        // only the area number set.
        if (r.arg == 2) {
            Bytes outp;
            for (std::size_t off = 0; off < p.size(); off += 18) {
                const int area = p[off + 16];
                Bytes rec(18, 0);
                auto it = s.areas.find(area);
                if (it != s.areas.end())
                    rec = it->second;
                rec[16] = static_cast<std::uint8_t>(area);
                outp.insert(outp.end(), rec.begin(), rec.end());
            }
            return {reply(r, 2, 0, outp)};
        }
        return invalid();
    }
    case 0x0109: { // set text
        // arg packs the area in bits 8 to 11, a packet index in the low byte and packet mode in
        // bit 0x2000. Without that bit, one request carries the whole text, at most 1024 bytes,
        // and a longer text gets 10002.
        const int area = (r.arg >> 8) & 0x0F;
        const int index = r.arg & 0xFF;
        if (!(r.arg & 0x2000)) {
            if (p.size() > 1024)
                return {reply(r, 10002)};
            s.texts[area] = p;
            return {reply(r, 0)};
        }
        // In packet mode, index 0 starts a new buffer for its area; any other packet must continue
        // that area at the next index, or it gets 10001.
        if (index == 0) {
            s.textArea = area;
            s.textNext = 0;
            s.textBuffer.clear();
        }
        if (area != s.textArea || index != s.textNext)
            return {reply(r, 10001)};
        s.textBuffer.insert(s.textBuffer.end(), p.begin(), p.end());
        ++s.textNext;
        // A packet shorter than 1024 bytes ends the text. For example, 2500 bytes go as 1024, 1024
        // and 452 at indexes 0, 1 and 2, while a text of exactly 2048 bytes needs an empty third
        // packet; nothing reaches texts before the last packet.
        if (p.size() < 1024) {
            s.texts[area] = s.textBuffer;
            s.textArea = -1;
        }
        return {reply(r, static_cast<std::uint16_t>(index))};
    }
    case 0x0110: { // get text
        const int area = (r.arg >> 8) & 0x0F;
        const std::size_t index = r.arg & 0xFF;
        const Bytes& t = s.texts[area];
        // Returns the 1024-byte chunk at index, with arg echoed: index 1 of a 2500-byte text gives
        // bytes 1024 to 2047, and past the end the chunk is empty.
        const std::size_t off = index * 1024;
        Bytes chunk;
        if (off < t.size())
            chunk.assign(t.begin() + static_cast<std::ptrdiff_t>(off),
                         t.begin() + static_cast<std::ptrdiff_t>(std::min(t.size(), off + 1024)));
        return {reply(r, r.arg, 0, chunk)};
    }
    case 0x0111: // clear
        if (r.arg != m_codes.clearCode)
            return invalid();
        s.texts.clear();
        return {reply(r, r.arg)};
    case 0x0112: { // version
        if (r.arg != m_codes.versionCode)
            return invalid();
        Bytes v(52, 0);
        v[0] = s.major;
        v[1] = s.minor;
        std::copy_n(s.deviceId.begin(), std::min<std::size_t>(s.deviceId.size(), 30), v.begin() + 2);
        std::copy_n(s.buildDate.begin(), std::min<std::size_t>(s.buildDate.size(), 20), v.begin() + 32);
        return {reply(r, r.arg, 0, v)};
    }
    case 0x0113: // screen test
        if (r.arg != 1 && r.arg != 2)
            return invalid();
        s.screenTest = r.arg == 1;
        return {reply(r, r.arg)};
    case 0x0114: // reboot
        // A reboot is counted only when both the code and the word match; no reply is sent either
        // way.
        if (r.arg == m_codes.rebootCode && r.value == m_codes.rebootWord)
            ++s.reboots;
        return {};
    case 0x0080: // enter upgrade
        if (r.arg != m_codes.upgradeRequestCode || r.value != m_codes.upgradeRequestWord)
            return invalid();
        // A second enter request while already upgrading is answered with code + 1 instead of
        // code, and the same answer word.
        if (s.inUpgrade)
            return {reply(r, static_cast<std::uint16_t>(m_codes.upgradeRequestCode + 1), m_codes.upgradeAnswerWord)};
        s.inUpgrade = true;
        return {reply(r, m_codes.upgradeRequestCode, m_codes.upgradeAnswerWord)};
    case 0x0001: // firmware control
        // arg 2 leaves upgrade mode and drops any unfinished upload; it is accepted even outside
        // upgrade mode.
        if (r.arg == 2) {
            s.inUpgrade = false;
            s.fwStarted = false;
            return {reply(r, 2)};
        }
        if (!s.inUpgrade)
            return invalid();
        // arg 0 starts an upload of value bytes, resetting the running CRC to 0xFFFFFFFF and the
        // expected packet index to 0.
        if (r.arg == 0) {
            if (r.value > s.maxFileSize)
                return {reply(r, 10002)};
            s.fwStarted = true;
            s.fwDone = false;
            s.fwSize = r.value;
            s.fwCrc = 0xFFFFFFFF;
            s.fwNext = 0;
            s.fwImage.clear();
            return {reply(r, 0)};
        }
        if (r.arg == 1) {
            // arg 1 finishes the upload: the received size must equal the announced one, and value
            // must equal the CRC chained over all packets, otherwise the answer is 10005.
            if (!s.fwStarted || s.fwImage.size() != s.fwSize)
                return invalid();
            if (r.value != s.fwCrc)
                return {reply(r, 10005)};
            s.fwDone = true;
            s.fwStarted = false;
            return {reply(r, 1)};
        }
        return invalid();
    case 0x0000: { // firmware data
        if (!s.fwStarted)
            return {reply(r, 10100)};
        if (r.arg != s.fwNext)
            return {reply(r, 10008)};
        // The CRC runs on from earlier packets, so each packet's value is the CRC over everything
        // sent so far. A wrong index gets 10008 and a wrong CRC 10005, neither advancing. Progress
        // is a whole percent: 1024 of 2048 bytes gives 50, and a size of 0 reports 100.
        const std::uint32_t crc = Crc(s.fwCrc, p.data(), p.size());
        if (crc != r.value)
            return {reply(r, 10005)};
        s.fwCrc = crc;
        s.fwImage.insert(s.fwImage.end(), p.begin(), p.end());
        ++s.fwNext;
        const std::uint32_t progress =
            s.fwSize ? static_cast<std::uint32_t>(s.fwImage.size() * 100 / s.fwSize) : 100;
        return {reply(r, r.arg, progress)};
    }
    case 0x0101: // font start
        // arg is the font height and value the file size; a new start drops any partial font.
        if (r.arg != 12 && r.arg != 16 && r.arg != 24 && r.arg != 32)
            return invalid();
        if (r.value > s.maxFileSize)
            return {reply(r, 10002)};
        s.fontStarted = true;
        s.fontDone = false;
        s.fontSize = r.arg;
        s.fontFileSize = r.value;
        s.fontNext = 0;
        s.fontImage.clear();
        s.fontPacketCrcs.clear();
        return {reply(r, 0)};
    case 0x0100: { // font data
        if (!s.fontStarted)
            return {reply(r, 10100)};
        if (r.arg != s.fontNext)
            return {reply(r, 10008)};
        // Unlike firmware, each font packet's CRC starts afresh from 0xFFFFFFFF, and the upload
        // ends by itself once the received bytes reach the announced size.
        const std::uint32_t crc = Crc(0xFFFFFFFF, p.data(), p.size());
        if (crc != r.value)
            return {reply(r, 10005)};
        s.fontImage.insert(s.fontImage.end(), p.begin(), p.end());
        s.fontPacketCrcs.push_back(crc);
        ++s.fontNext;
        if (s.fontImage.size() >= s.fontFileSize) {
            s.fontDone = true;
            s.fontStarted = false;
        }
        const std::uint32_t progress =
            s.fontFileSize ? static_cast<std::uint32_t>(s.fontImage.size() * 100 / s.fontFileSize) : 100;
        return {reply(r, r.arg, progress)};
    }
    default:
        return invalid();
    }
}

} // namespace ledsim
