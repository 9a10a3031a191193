#pragma once
// The two ways a frame reaches a board: a UDP datagram to its port 5566, or a raw Ethernet
// frame with EtherType 0x0811 through the capture library.
#include "LedProtocol.h"
#include "PcapLibrary.h"

#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <functional>
#include <optional>
#include <string>

namespace led {

constexpr std::uint16_t LedEtherType = 0x0811;
constexpr std::size_t EthernetHeaderSize = 14;
constexpr std::size_t EthernetRequestSize = 100;
const MacAddress BroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct UdpResult {
    bool ok = false;     // false: error holds the display text of the socket error or time-out
    std::string error;
    std::size_t sent = 0;
    Bytes reply;         // the bytes received, when a reply was expected
};

// One exchange on a socket of its own, connected to address:port (an IPv4 address in dotted
// form; no name look-up). Sends the request in one datagram and, when expectReply, receives one
// datagram of up to 1600 bytes.
UdpResult UdpExchange(const std::string& address, std::uint16_t port, const Bytes& request, bool expectReply,
                      Poco::Timespan receiveTimeout = Poco::Timespan(10, 0));

// Destination, source, EtherType 08 11, the frame, zero padding up to minLength.
Bytes BuildEthernetFrame(const MacAddress& dst, const MacAddress& src, const Bytes& ledFrame,
                         std::size_t minLength = EthernetRequestSize);

enum class FrameVerdict { Accept, Reject };

struct EthernetResult {
    enum Status { Accepted, TimedOut, CaptureError, Stopped } status = TimedOut;
    LedBoardFrame reply;
    std::string error;
};

// Reads frames until one from boardMac with the magic and command passes judge, until wait has
// passed since start, until a capture error, or until stop() says so (checked at every read,
// that is at least every read time-out). Frames from others, of other commands or shorter than
// 26 bytes are passed over; a frame from the board whose bytes do not cover its length, or that
// judge rejects, goes to onReject and the wait goes on. boardMac all 0xFF takes any sender.
// With otherFramesAnswer, a frame from the board with another magic or command ends the wait
// as the reply (its header only), for the caller to refuse.
EthernetResult EthernetWait(PcapAdapter& adapter, const MacAddress& boardMac, std::uint16_t command,
                            const std::function<FrameVerdict(const LedBoardFrame&)>& judge,
                            const std::function<void(const LedBoardFrame&)>& onReject, Poco::Timestamp start,
                            Poco::Timespan wait, const std::function<bool()>& stop = {},
                            bool otherFramesAnswer = false);

using StatusSink = std::function<void(const std::string&)>;

// Where the window's commands go.
struct BoardTarget {
    bool ethernet = false;
    std::string address;                 // UDP
    std::uint16_t port = LedBoardPort;   // UDP
    PcapAdapter* adapter = nullptr;      // Ethernet
    MacAddress boardMac{};               // Ethernet
};

struct LinkTimeouts {
    Poco::Timespan udpReceive{10, 0};
    Poco::Timespan ethernetWait{6, 0};
};

// The request/reply machinery of the window's commands; every outcome is a status text.
class BoardLink {
public:
    BoardLink(BoardTarget target, StatusSink status, LinkTimeouts timeouts = {});

    struct Request {
        LedBoardFrame frame;
        std::function<bool(const LedBoardFrame&)> accept; // the command's own checks
        std::string failText;
        std::string sendFailText = "数据发送失败";
        std::string afterSendText;                       // Ethernet: shown after a good send
    };
    // The accepted reply, or nothing with the status already set.
    std::optional<LedBoardFrame> request(const Request& r);
    // A command without a reply: over UDP Sent when the count sent is the whole request (or not
    // zero with requireWhole false), over Ethernet when the frame was sent. Failed: the error's
    // text was already shown.
    enum class SendOutcome { Sent, Incomplete, Failed };
    SendOutcome send(const LedBoardFrame& frame, bool requireWhole, const std::string& sendFailText = "数据发送失败");

    const BoardTarget& target() const { return m_target; }
    const LinkTimeouts& timeouts() const { return m_timeouts; }
    void status(const std::string& text) const
    {
        if (m_status)
            m_status(text);
    }

private:
    BoardTarget m_target;
    StatusSink m_status;
    LinkTimeouts m_timeouts;
};

} // namespace led
