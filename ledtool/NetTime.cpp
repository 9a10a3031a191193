/*
 * Implements a small SNTP client over a UDP socket, plus formatting and setting of the clock.
 * AskNtpServer builds a 48-byte client request stamped with its own transmit time, then reads
 * replies until its deadline and keeps only one that echoes that stamp; FromNtp converts the
 * reply's transmit field. FetchNetworkTime calls AskNtpServer up to three times and stops at the
 * first time or the first error. ClockText formats the window's clock line, LocalClockText feeds
 * it a local time, and SetSystemClock writes the real-time clock.
 */
#include "NetTime.h"

#include "ErrorText.h"

#include <Poco/Exception.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/NumberParser.h>
#include <Poco/Random.h>
#include <Poco/StringTokenizer.h>

#include <cerrno>
#include <ctime>

namespace led {

namespace {
constexpr std::uint64_t NtpEpochOffset = 2208988800ULL; // 1900 to 1970, seconds

// Reads 8 bytes in network (big-endian) order, first byte most significant.
std::uint64_t Get64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Fills from the last byte backwards, so p[7] gets the lowest 8 bits and p[0] the highest.
void Put64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

// The upper 32 bits count seconds since 1900 and the lower 32 bits a binary fraction of a second;
// e.g. fraction 0x80000000 gives (2^31 * 10^6) >> 32 = 500000 microseconds.
Poco::Timestamp FromNtp(std::uint64_t ntp)
{
    const std::uint64_t seconds = ntp >> 32;
    const std::uint64_t fraction = ntp & 0xFFFFFFFFULL;
    // Signed, so a time before 1970 becomes negative instead of wrapping.
    const std::int64_t unixSeconds = static_cast<std::int64_t>(seconds) - static_cast<std::int64_t>(NtpEpochOffset);
    const std::int64_t micros = static_cast<std::int64_t>((fraction * 1000000ULL) >> 32);
    return Poco::Timestamp(unixSeconds * 1000000 + micros);
}
} // namespace

std::vector<NtpServer> DefaultNtpServers()
{
    return {{"ntp.aliyun.com", 123}, {"pool.ntp.org", 123}};
}

std::optional<std::vector<NtpServer>> ParseNtpServers(const std::string& text)
{
    std::vector<NtpServer> out;
    // Parts are trimmed and empty ones dropped, so "a, ,b" yields two servers.
    Poco::StringTokenizer parts(text, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const std::string& p : parts) {
        NtpServer s;
        // The last colon splits host from port; without a colon substr(0, npos) keeps the whole
        // part as host and the port stays 123.
        const auto colon = p.rfind(':');
        s.host = p.substr(0, colon);
        if (colon != std::string::npos) {
            unsigned port = 0;
            // One bad port makes the whole list invalid rather than skipping that part.
            if (!Poco::NumberParser::tryParseUnsigned(p.substr(colon + 1), port) || port == 0 || port > 65535)
                return std::nullopt;
            s.port = static_cast<std::uint16_t>(port);
        }
        if (s.host.empty())
            return std::nullopt;
        out.push_back(s);
    }
    // Text with no usable part, such as "" or ",,", is rejected.
    if (out.empty())
        return std::nullopt;
    return out;
}

NtpAnswer AskNtpServer(const NtpServer& server, Poco::Timespan timeout)
{
    NtpAnswer a;
    try {
        const Poco::Net::SocketAddress to(server.host, server.port);
        Poco::Net::DatagramSocket socket(to.family());
        std::uint8_t req[48] = {0};
        // Packs into one byte: (4 << 3) | 3 = 0x23.
        req[0] = (0 << 6) | (4 << 3) | 3; // no leap warning, version 4, client
        // Our transmit time, with random low bits so that a reply cannot be guessed.
        Poco::Random rnd;
        rnd.seed();
        const Poco::Timestamp now;
        const std::uint64_t seconds = static_cast<std::uint64_t>(now.epochTime()) + NtpEpochOffset;
        // Only whole seconds are real; the random low 32 bits make the stamp hard to predict, and
        // the reply must echo it exactly.
        const std::uint64_t stamp = (seconds << 32) | rnd.next();
        Put64(req + 40, stamp);
        socket.sendTo(req, sizeof req, to);
        Poco::Timestamp start;
        std::uint8_t buf[512];
        for (;;) {
            // The wait is measured from one start, so ignored packets do not extend the total
            // time-out.
            const Poco::Timespan left = timeout - Poco::Timespan(start.elapsed());
            if (left.totalMicroseconds() <= 0)
                return a;
            socket.setReceiveTimeout(left);
            Poco::Net::SocketAddress from;
            int n = 0;
            try {
                n = socket.receiveFrom(buf, sizeof buf, from);
            } catch (const Poco::TimeoutException&) {
                return a;
            }
            // Packets from another address or shorter than the 48-byte header are skipped without
            // ending the wait.
            if (from != to || n < 48)
                continue;
            const int leap = buf[0] >> 6;
            const int mode = buf[0] & 7;
            const int stratum = buf[1];
            const std::uint64_t originate = Get64(buf + 24);
            const std::uint64_t transmit = Get64(buf + 40);
            if (mode != 4 || leap == 3 || stratum < 1 || stratum > 15 || transmit == 0 || originate != stamp)
                continue;
            a.kind = NtpAnswer::Time;
            a.time = FromNtp(transmit);
            return a;
        }
    } catch (const Poco::Exception& e) {
        a.kind = NtpAnswer::Error;
        a.error = ExceptionText(e);
    }
    return a;
}

NetTimeResult FetchNetworkTime(const std::vector<NtpServer>& servers, Poco::Timespan timeout)
{
    NetTimeResult r;
    if (servers.empty()) {
        r.status = "获取网络时间失败";
        return r;
    }
    // With a single server all three requests go to it; servers after the second are never asked.
    const NtpServer& second = servers.size() > 1 ? servers[1] : servers[0];
    const NtpServer* order[] = {&servers[0], &second, &second};
    for (const NtpServer* s : order) {
        // Counts every attempt, including the one that succeeds.
        ++r.requests;
        const NtpAnswer a = AskNtpServer(*s, timeout);
        if (a.kind == NtpAnswer::Time) {
            r.ok = true;
            r.time = a.time;
            r.status = "获取网络时间成功";
            return r;
        }
        if (a.kind == NtpAnswer::Error) {
            r.status = a.error;
            return r;
        }
    }
    r.status = "获取网络时间失败";
    return r;
}

std::string ClockText(int year, int month, int day, int hour, int minute, int second, int weekday)
{
    // Both index 0 and 7 map to Sunday, so either convention works.
    static const char* const names[] = {" 星期日", " 星期一", " 星期二", " 星期三", " 星期四", " 星期五", " 星期六", " 星期日"};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d年%d月%d日 %02d:%02d:%02d", year, month, day, hour, minute, second);
    std::string s = buf;
    if (weekday >= 0 && weekday <= 7)
        s += names[weekday];
    return s;
}

std::string LocalClockText(const Poco::Timestamp& t)
{
    const Poco::LocalDateTime l(t);
    return ClockText(l.year(), l.month(), l.day(), l.hour(), l.minute(), l.second(), l.dayOfWeek());
}

std::string SetSystemClock(const Poco::Timestamp& t)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.epochTime());
    // The sub-second microseconds become nanoseconds, e.g. a remainder of 123456 gives tv_nsec
    // 123456000.
    ts.tv_nsec = static_cast<long>((t.epochMicroseconds() % 1000000) * 1000);
    if (::clock_settime(CLOCK_REALTIME, &ts) != 0)
        return SystemErrorText(errno);
    return std::string();
}

} // namespace led
