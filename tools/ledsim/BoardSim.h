#pragma once
// A simulated LED display board: keeps the board's state, answers every command, runs the
// firmware-upgrade and font-upload state machines, logs every request and can be told to
// misbehave. Its frame reading and writing is its own, apart from the tool's codec.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ledsim {

using Bytes = std::vector<std::uint8_t>;

// The confirmation numbers the boards expect (the same values as the tool's).
struct SimCodes {
    std::uint16_t upgradeRequestCode = 0x1A2B;
    std::uint32_t upgradeRequestWord = 0x55AA5AA5;
    std::uint32_t upgradeAnswerWord = 0xA55AAA55;
    std::uint16_t resetCode = 0x0F0F;
    std::uint16_t clearCode = 0x0C0C;
    std::uint16_t versionCode = 0x0A0A;
    std::uint16_t rebootCode = 0x0B0B;
    std::uint32_t rebootWord = 0x5AA5A55A;
};

// One request as the board saw it.
struct SimRequest {
    std::uint16_t magic = 0, command = 0, arg = 0, length = 0;
    std::uint32_t value = 0;
    Bytes payload;
    Bytes raw;
};

// What to do instead of the normal answer, for the next `times` requests of a command.
struct SimFault {
    enum Kind { ErrorCode, Silent, Short, OtherCommand, OtherMagic, Extra } kind = ErrorCode;
    std::uint16_t command = 0;
    std::uint16_t code = 0;     // ErrorCode: the arg to answer
    std::uint32_t value = 0;    // ErrorCode: the value to answer
    int onlyArg = -1;           // only requests with this arg (a packet index), -1 any
    int times = 1;              // -1: always
    std::size_t shortLength = 0; // Short: bytes of the reply actually sent
    Bytes extra;                // Extra: one more datagram/frame sent before the normal answer

    static SimFault Error(std::uint16_t command, std::uint16_t code, int times = 1, std::uint32_t value = 0,
                          int onlyArg = -1)
    {
        SimFault f;
        f.kind = ErrorCode;
        f.command = command;
        f.code = code;
        f.times = times;
        f.value = value;
        f.onlyArg = onlyArg;
        return f;
    }
    static SimFault Make(Kind kind, std::uint16_t command, int times = 1, int onlyArg = -1)
    {
        SimFault f;
        f.kind = kind;
        f.command = command;
        f.times = times;
        f.onlyArg = onlyArg;
        return f;
    }
    static SimFault Truncate(std::uint16_t command, std::size_t length, int times = 1, int onlyArg = -1)
    {
        SimFault f = Make(Short, command, times, onlyArg);
        f.shortLength = length;
        return f;
    }
    static SimFault Before(std::uint16_t command, Bytes frame, int times = 1)
    {
        SimFault f = Make(Extra, command, times);
        f.extra = std::move(frame);
        return f;
    }
};

class BoardSim {
public:
    BoardSim();

    // Answers a request: the datagrams (LED frames) to send back, in order, none for silence.
    std::vector<Bytes> handle(const std::uint8_t* data, std::size_t size);

    void addFault(const SimFault& f);
    void clearFaults();
    void setSilent(bool silent);
    void setLog(std::ostream* log);

    // State, readable and settable by tests.
    struct Clock { std::uint8_t sec = 3, min = 5, hour = 7, wday = 0, day = 9, month = 3, year = 25; };
    struct Area { Bytes record; };
    struct State {
        std::array<std::uint8_t, 6> mac{0xE4, 0x1D, 0x2D, 0x37, 0x99, 0xF2};
        std::array<std::uint8_t, 4> ip{192, 168, 1, 77}, mask{255, 255, 255, 0}, gateway{192, 168, 1, 1};
        Clock clock;
        std::string nameGbk = "LED";
        std::uint16_t maxWidth = 1024, maxHeight = 512;
        Bytes screen;   // 16 bytes
        Bytes dateArea; // 22 bytes
        std::map<int, Bytes> areas;  // area number -> 18-byte record
        std::map<int, Bytes> texts;  // area number -> text bytes
        std::uint8_t major = 1, minor = 4;
        std::string deviceId = "LB-0001", buildDate = "2025-03-09";
        bool screenTest = false;
        int resets = 0, reboots = 0;
        // firmware
        bool inUpgrade = false, fwStarted = false, fwDone = false;
        std::uint32_t fwSize = 0, fwCrc = 0xFFFFFFFF;
        std::uint16_t fwNext = 0;
        Bytes fwImage;
        // font
        bool fontStarted = false, fontDone = false;
        int fontSize = 0;
        std::uint32_t fontFileSize = 0;
        std::uint16_t fontNext = 0;
        Bytes fontImage;
        std::vector<std::uint32_t> fontPacketCrcs;
        // text being received in packets
        int textArea = -1;
        int textNext = 0;
        Bytes textBuffer;
        std::uint32_t maxFileSize = 16u * 1024 * 1024;
    };
    State state() const;
    void setState(const State& s);
    template <typename F> void edit(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f(m_state);
    }
    std::vector<SimRequest> requests() const;
    void clearRequests();
    Bytes deviceInfo() const;
    const SimCodes& codes() const { return m_codes; }

    // Encoding helpers of the simulator, apart from the tool's.
    static Bytes MakeFrame(std::uint16_t command, std::uint16_t arg, std::uint32_t value, const Bytes& payload);
    static Bytes MakeFrameWithLength(std::uint16_t command, std::uint16_t arg, std::uint32_t value,
                                     std::uint16_t length, const Bytes& payload);
    static std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t bytes);
    static std::string Hex(const std::uint8_t* data, std::size_t size);

private:
    std::vector<Bytes> answer(const SimRequest& r);
    Bytes deviceInfoLocked() const;
    Bytes reply(const SimRequest& r, std::uint16_t arg, std::uint32_t value = 0, const Bytes& payload = {}) const;

    mutable std::mutex m_mutex;
    State m_state;
    SimCodes m_codes;
    std::deque<SimFault> m_faults;
    bool m_silent = false;
    std::vector<SimRequest> m_requests;
    std::ostream* m_log = nullptr;
};

} // namespace ledsim
