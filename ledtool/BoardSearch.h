#pragma once
// Finding the boards on a segment: the search command broadcast over UDP from every IPv4
// address of an interface, or as a broadcast Ethernet frame.
#include "LedProtocol.h"
#include "PcapLibrary.h"

#include <Poco/Timespan.h>

#include <string>
#include <vector>

namespace led {

struct SearchResult {
    bool ok = false;                 // false: status holds the error to show (no final text)
    std::string status;
    std::vector<DeviceInfo> boards;  // in order of arrival; a board answering twice is twice
    int requestsSent = 0;
};

// Reads one datagram or frame payload: a board when it has the magic, command 0x0081, length
// 162 and the 162 bytes.
std::optional<DeviceInfo> SearchAnswer(const std::uint8_t* led, std::size_t size);

// UDP: receives on 0.0.0.0:port (address reuse) and on each sending socket, which stays open
// until the search ends, so that no reply is lost; ends `window` after the requests were sent,
// or at an empty datagram.
SearchResult SearchUdp(const std::string& interfaceName, Poco::Timespan window = Poco::Timespan(5, 0),
                       std::uint16_t port = LedBoardPort);

// Ethernet: one broadcast frame from the adapter, then frames for `window`.
SearchResult SearchEthernet(PcapAdapter& adapter, Poco::Timespan window = Poco::Timespan(5, 0));

// "%d.%d.%d.%d (%02X:%02X:%02X:%02X:%02X:%02X)"
std::string BoardListText(const DeviceInfo& d);

} // namespace led
