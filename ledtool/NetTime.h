#pragma once
// Network time: a plain SNTP client request, and the clock text of the window.
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace led {

struct NtpServer {
    std::string host;
    std::uint16_t port = 123;
};

// Two public servers, asked in this order.
std::vector<NtpServer> DefaultNtpServers();
// "host[:port],host[:port]" (the command-line option); nothing when a part is malformed.
std::optional<std::vector<NtpServer>> ParseNtpServers(const std::string& text);

struct NtpAnswer {
    enum Kind { Time, NoReply, Error } kind = NoReply;
    Poco::Timestamp time;   // the server's transmit time (Time)
    std::string error;      // display text (Error)
};

// One request to one server. A reply counts only when it comes from that server's address and
// port, is in server mode with a sane stratum (1..15) and leap indicator (not 3), has a non-zero
// transmit time and carries our transmit time as its originate time; others are passed over
// until the time-out.
NtpAnswer AskNtpServer(const NtpServer& server, Poco::Timespan timeout = Poco::Timespan(3, 0));

// The window's "nettimeget": the first server, then the second, then the second once more.
// Gives the time, or the status text to show ("获取网络时间失败" or a network error's text).
struct NetTimeResult {
    bool ok = false;
    Poco::Timestamp time;
    std::string status;
    int requests = 0;
};
NetTimeResult FetchNetworkTime(const std::vector<NtpServer>& servers, Poco::Timespan timeout = Poco::Timespan(3, 0));

// "%Y年%n月%e日 %H:%M:%S" and " 星期一" .. " 星期日"; weekday 1..6 Monday..Saturday, 0 or 7
// Sunday, anything else adds nothing.
std::string ClockText(int year, int month, int day, int hour, int minute, int second, int weekday);
// The local time of a timestamp in that form.
std::string LocalClockText(const Poco::Timestamp& t);

// Sets the computer's clock; gives the system's error text, empty on success.
using ClockSetter = std::function<std::string(const Poco::Timestamp&)>;
std::string SetSystemClock(const Poco::Timestamp& t);

} // namespace led
