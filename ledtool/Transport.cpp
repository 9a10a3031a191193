/*
 * Moves encoded LED frames to a board over UDP or raw Ethernet. UdpExchange opens a new connected
 * socket on each call, sends one datagram and can read one reply. BuildEthernetFrame wraps an LED
 * frame for an adapter. EthernetWait reads an adapter until a frame from the board with the wanted
 * magic and command is accepted, the time runs out or the stop callback fires. BoardLink builds
 * single request/reply and send-only exchanges on these, reporting each failure through its status
 * sink.
 */
#include "Transport.h"

#include "ErrorText.h"

#include <Poco/Exception.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <cstring>

namespace led {

UdpResult UdpExchange(const std::string& address, std::uint16_t port, const Bytes& request, bool expectReply,
                      Poco::Timespan receiveTimeout)
{
    UdpResult r;
    try {
        // Only a dotted address of four parts: the system's parser would take "192.168.1" as 192.168.0.1.
        const auto parts = ParseIPv4(address);
        if (!parts)
            throw Poco::Net::InvalidAddressException(address);
        const Poco::Net::IPAddress ip(parts->data(), 4);
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress::IPv4);
        // The whole time-out covers a single receive, with no slicing, so nothing can stop the
        // wait early.
        socket.setReceiveTimeout(receiveTimeout);
        socket.connect(Poco::Net::SocketAddress(ip, port));
        const int sent = socket.sendBytes(request.data(), static_cast<int>(request.size()));
        // A negative count from sendBytes is recorded as 0.
        r.sent = sent > 0 ? static_cast<std::size_t>(sent) : 0;
        if (expectReply) {
            Bytes buf(LedReplyBufferSize, 0);
            const int n = socket.receiveBytes(buf.data(), static_cast<int>(buf.size()));
            // The reply is cut to what arrived; a zero-length datagram gives an empty reply with
            // ok still true.
            buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            r.reply = std::move(buf);
        }
        r.ok = true;
    } catch (const Poco::TimeoutException&) {
        // A receive time-out gives the shared time-out text; any other exception, Poco or
        // standard, gives its own text, and ok stays false.
        r.error = ReceiveTimeoutText;
    } catch (const std::exception& e) {
        r.error = ExceptionText(e);
    }
    return r;
}

Bytes BuildEthernetFrame(const MacAddress& dst, const MacAddress& src, const Bytes& ledFrame, std::size_t minLength)
{
    // The length is header plus LED frame, raised to minLength with zero padding; e.g. if header
    // plus frame is 34 bytes and minLength is 60, 26 zero bytes follow.
    Bytes out(std::max(EthernetHeaderSize + ledFrame.size(), minLength), 0);
    std::memcpy(&out[0], dst.data(), 6);
    std::memcpy(&out[6], src.data(), 6);
    // The EtherType is written big-endian, high byte first.
    out[12] = static_cast<std::uint8_t>(LedEtherType >> 8);
    out[13] = static_cast<std::uint8_t>(LedEtherType & 0xFF);
    if (!ledFrame.empty())
        std::memcpy(&out[EthernetHeaderSize], ledFrame.data(), ledFrame.size());
    return out;
}

EthernetResult EthernetWait(PcapAdapter& adapter, const MacAddress& boardMac, std::uint16_t command,
                            const std::function<FrameVerdict(const LedBoardFrame&)>& judge,
                            const std::function<void(const LedBoardFrame&)>& onReject, Poco::Timestamp start,
                            Poco::Timespan wait, const std::function<bool()>& stop, bool otherFramesAnswer)
{
    EthernetResult result;
    // A board MAC equal to the broadcast address accepts frames from any sender.
    const bool anySender = boardMac == BroadcastMac;
    for (;;) {
        if (stop && stop()) {
            result.status = EthernetResult::Stopped;
            return result;
        }
        // start comes from the caller, so time spent before the call, such as sending, counts
        // toward wait; the check runs once per adapter read, so the wait can overrun by one read
        // time-out.
        if (start.elapsed() > wait.totalMicroseconds()) {
            result.status = EthernetResult::TimedOut;
            return result;
        }
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const int rc = adapter.next(&data, &size);
        // A negative code means an error or the end of capture; the adapter's last error text is
        // returned.
        if (rc < 0) {
            result.status = EthernetResult::CaptureError;
            result.error = adapter.lastError();
            return result;
        }
        // Idle reads, and frames too short for an Ethernet header plus an LED header, are skipped
        // without ending the wait.
        if (rc == 0 || size < EthernetHeaderSize + LedFrameHeader::Size)
            continue;
        // The source MAC sits at offset 6 of the Ethernet header.
        if (!anySender && std::memcmp(data + 6, boardMac.data(), 6) != 0)
            continue;
        const std::uint8_t* led = data + EthernetHeaderSize;
        const std::size_t ledSize = size - EthernetHeaderSize;
        // With otherFramesAnswer, any board frame long enough for a header is accepted with only
        // its header decoded and an empty payload, so callers see the other magic or command.
        if (!HasMagicAndCommand(led, ledSize, command)) {
            if (!otherFramesAnswer)
                continue;
            result.status = EthernetResult::Accepted;
            result.reply = LedBoardFrame();
            result.reply.header = LedFrameHeader::decode(led);
            return result;
        }
        auto frame = LedBoardFrame::decode(led, ledSize);
        // judge decides among matching frames; a frame that is rejected or fails to decode goes to
        // onReject, and the wait continues.
        if (frame && judge(*frame) == FrameVerdict::Accept) {
            result.status = EthernetResult::Accepted;
            result.reply = std::move(*frame);
            return result;
        }
        if (onReject)
            onReject(frame ? *frame : LedBoardFrame(command, 0));
    }
}

BoardLink::BoardLink(BoardTarget target, StatusSink status, LinkTimeouts timeouts)
    : m_target(std::move(target)), m_status(std::move(status)), m_timeouts(timeouts)
{
}

std::optional<LedBoardFrame> BoardLink::request(const Request& r)
{
    const Bytes bytes = r.frame.encode();
    if (!m_target.ethernet) {
        UdpResult u = UdpExchange(m_target.address, m_target.port, bytes, true, m_timeouts.udpReceive);
        if (!u.ok) {
            status(u.error);
            return std::nullopt;
        }
        // The UDP reply must decode and match magic, command and the request's accept rule; any
        // failure shows failText.
        auto reply = LedBoardFrame::decode(u.reply);
        if (!reply || reply->header.magic != LedMagic || reply->command() != r.frame.command() || !r.accept(*reply)) {
            status(r.failText);
            return std::nullopt;
        }
        return reply;
    }
    if (!m_target.adapter) {
        status("MAC层驱动打开失败");
        return std::nullopt;
    }
    const Bytes frame = BuildEthernetFrame(m_target.boardMac, m_target.adapter->mac(), bytes);
    // Timing starts just before the send, so the Ethernet wait includes it.
    Poco::Timestamp start;
    if (!m_target.adapter->send(frame)) {
        status(r.sendFailText);
        return std::nullopt;
    }
    if (!r.afterSendText.empty())
        status(r.afterSendText);
    EthernetResult e = EthernetWait(
        *m_target.adapter, m_target.boardMac, r.frame.command(),
        [&](const LedBoardFrame& f) { return r.accept(f) ? FrameVerdict::Accept : FrameVerdict::Reject; },
        [&](const LedBoardFrame&) { status(r.failText); }, start, m_timeouts.ethernetWait);
    switch (e.status) {
    case EthernetResult::Accepted: return e.reply;
    case EthernetResult::TimedOut: status("接收数据超时"); break;
    case EthernetResult::CaptureError:
    case EthernetResult::Stopped: status(r.failText); break;
    }
    return std::nullopt;
}

BoardLink::SendOutcome BoardLink::send(const LedBoardFrame& f, bool requireWhole, const std::string& sendFailText)
{
    const Bytes bytes = f.encode();
    if (!m_target.ethernet) {
        UdpResult u = UdpExchange(m_target.address, m_target.port, bytes, false, m_timeouts.udpReceive);
        if (!u.ok) {
            status(u.error);
            return SendOutcome::Failed;
        }
        // requireWhole demands every byte; otherwise any nonzero count is enough, so 30 of 40
        // bytes is Incomplete with requireWhole and Sent without it.
        const bool whole = requireWhole ? u.sent == bytes.size() : u.sent != 0;
        return whole ? SendOutcome::Sent : SendOutcome::Incomplete;
    }
    if (!m_target.adapter) {
        status("MAC层驱动打开失败");
        return SendOutcome::Failed;
    }
    // On Ethernet there is no partial outcome: the frame is either Sent or Failed.
    if (!m_target.adapter->send(BuildEthernetFrame(m_target.boardMac, m_target.adapter->mac(), bytes))) {
        status(sendFailText);
        return SendOutcome::Failed;
    }
    return SendOutcome::Sent;
}

} // namespace led
