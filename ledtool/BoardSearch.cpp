/*
 * Finds LED boards by broadcasting the search command and collecting answers for a time window.
 * The command goes out over UDP, or through a pcap adapter as a raw Ethernet frame. Both paths
 * decode each reply with SearchAnswer and append every valid DeviceInfo in order of arrival, then
 * report a status text. BoardListText formats one found board for a list.
 */
#include "BoardSearch.h"

#include "ErrorText.h"
#include "Transport.h"

#include <Poco/Exception.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/Socket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>

#include <memory>

namespace led {

std::optional<DeviceInfo> SearchAnswer(const std::uint8_t* led, std::size_t size)
{
    auto f = LedBoardFrame::decode(led, size);
    // A reply is rejected when it fails to decode, or when its magic, command or payload length is
    // wrong.
    if (!f || f->header.magic != LedMagic || f->command() != LedCmdSearch || f->header.length != DeviceInfo::Size)
        return std::nullopt;
    return DeviceInfo::fromPayload(f->payload);
}

std::string BoardListText(const DeviceInfo& d)
{
    return FormatIp(d.ip()) + " (" + FormatMac(d.mac()) + ")";
}

SearchResult SearchUdp(const std::string& interfaceName, Poco::Timespan window, std::uint16_t port)
{
    using namespace Poco::Net;
    SearchResult r;
    std::vector<std::unique_ptr<DatagramSocket>> senders;
    try {
        DatagramSocket receiver(SocketAddress::IPv4);
        // The receiver listens on every address with address reuse, so it can share the port with
        // the per-address senders below.
        receiver.bind(SocketAddress(IPAddress(), port), true);
        // An unknown interface name throws a Poco exception, which ends in the catch below with ok
        // left false.
        const NetworkInterface nif = NetworkInterface::forName(interfaceName, NetworkInterface::IPv4_ONLY);
        const Bytes request = LedBoardFrame(LedCmdSearch, 0).encode();
        for (const auto& entry : nif.addressList()) {
            const IPAddress& a = entry.get<NetworkInterface::IP_ADDRESS>();
            if (a.family() != IPAddress::IPv4)
                continue;
            auto s = std::make_unique<DatagramSocket>(SocketAddress::IPv4);
            // Each sender is bound to its own IPv4 address on the shared port, so replies sent to
            // that address can arrive on this socket.
            s->bind(SocketAddress(a, port), true);
            s->setBroadcast(true);
            s->sendTo(request.data(), static_cast<int>(request.size()), SocketAddress("255.255.255.255", port));
            ++r.requestsSent;
            senders.push_back(std::move(s));
        }
        // The window starts only after all requests were sent.
        const Poco::Timestamp start;
        Socket::SocketList all;
        all.push_back(receiver);
        for (auto& s : senders)
            all.push_back(*s);
        std::uint8_t buf[LedReplyBufferSize];
        bool ended = false;
        while (!ended) {
            // The remaining time is recomputed on each pass: with a 5 s window and 3.2 s elapsed,
            // select waits at most 1.8 s.
            const Poco::Timespan left = window - Poco::Timespan(start.elapsed());
            if (left.totalMicroseconds() <= 0)
                break;
            Socket::SocketList readable = all, none1, none2;
            // select() may wake a little early: the loop ends on the clock alone
            if (Socket::select(readable, none1, none2, left) == 0)
                continue;
            for (Socket& s : readable) {
                // Wraps the selected Socket as a DatagramSocket so that receiveFrom can be called
                // on it.
                DatagramSocket ds(s);
                SocketAddress from;
                const int n = ds.receiveFrom(buf, sizeof buf, from);
                // An empty datagram ends the whole search, and the other readable sockets of this
                // pass are not read.
                if (n <= 0) {
                    ended = true;
                    break;
                }
                // Replies that do not decode are ignored; a reply that arrives on several sockets
                // is listed once per socket.
                if (auto d = SearchAnswer(buf, static_cast<std::size_t>(n)))
                    r.boards.push_back(*d);
            }
        }
    } catch (const Poco::Exception& e) {
        // On any Poco exception, status holds its text, ok stays false, and boards found so far
        // are kept.
        r.status = ExceptionText(e);
        return r;
    }
    r.ok = true;
    r.status = "搜索设备结束";
    return r;
}

SearchResult SearchEthernet(PcapAdapter& adapter, Poco::Timespan window)
{
    SearchResult r;
    const Bytes frame = BuildEthernetFrame(BroadcastMac, adapter.mac(), LedBoardFrame(LedCmdSearch, 0).encode());
    // Here the window starts before the send, so sending time counts against it.
    const Poco::Timestamp start;
    if (!adapter.send(frame)) {
        r.status = "发送数据失败";
        return r;
    }
    r.requestsSent = 1;
    while (start.elapsed() < window.totalMicroseconds()) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const int rc = adapter.next(&data, &size);
        // A negative result from next ends the loop early; the result is still reported as ok.
        if (rc < 0)
            break;
        // A zero result, or a frame shorter than an Ethernet header, is skipped without being
        // decoded.
        if (rc == 0 || size < EthernetHeaderSize)
            continue;
        // The LED frame starts right after the Ethernet header.
        if (auto d = SearchAnswer(data + EthernetHeaderSize, size - EthernetHeaderSize))
            r.boards.push_back(*d);
    }
    r.ok = true;
    r.status = "搜索设备结束";
    return r;
}

} // namespace led
