/*
 * Carries BoardSim's request and answer exchange over two transports: a UDP socket, and a raw
 * Ethernet packet socket bound to one EtherType on one interface. Each server opens and binds its
 * socket in its constructor, then starts a thread running run(). That loop polls with a 20 ms
 * timeout, hands each received payload to BoardSim::handle() and sends every returned frame back
 * to the sender. stop(), which the destructor also runs, sets m_stop, joins the thread and only
 * then closes the socket, so the loop never reads a closed descriptor; a second call does nothing
 * more.
 */
#include "SimServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ledsim {

namespace {
constexpr std::uint16_t EtherType = 0x0811;

// Builds the message from errno, so it must be called before anything else, such as close(), can
// change errno.
std::runtime_error SysError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}
} // namespace

SimUdpServer::SimUdpServer(BoardSim& sim, const std::string& address, std::uint16_t port) : m_sim(sim)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_fd < 0)
        throw SysError("socket");
    // SO_BROADCAST permits sendto() to a broadcast address.
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        ::close(m_fd);
        throw std::runtime_error("bad address " + address);
    }
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        const auto e = SysError("bind " + address);
        ::close(m_fd);
        throw e;
    }
    // With port 0 the kernel picks a free port; getsockname reads back the bound one so that
    // m_port reports it.
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // The thread starts last, once m_fd and m_port are set, because run() uses them at once.
    m_thread = std::thread([this] { run(); });
}

SimUdpServer::~SimUdpServer()
{
    stop();
}

void SimUdpServer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SimUdpServer::run()
{
    // recvfrom cuts datagrams longer than 2048 bytes to the buffer size, and the truncated bytes
    // reach handle() as they are.
    std::uint8_t buf[2048];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 20 ms timeout bounds how long stop() waits for the loop to notice m_stop.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        // Each returned frame goes as a separate datagram to the sender's address, in order; a
        // silent answer sends nothing.
        for (const Bytes& b : m_sim.handle(buf, static_cast<std::size_t>(n)))
            ::sendto(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

const std::array<std::uint8_t, 6> SimEthernetServer::ForeignMac = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};

SimEthernetServer::SimEthernetServer(BoardSim& sim, const std::string& interfaceName) : m_sim(sim)
{
    // This raw packet socket receives only frames of this EtherType; opening it normally needs
    // CAP_NET_RAW.
    m_fd = ::socket(AF_PACKET, SOCK_RAW, htons(EtherType));
    if (m_fd < 0)
        throw SysError("packet socket");
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    if (::ioctl(m_fd, SIOCGIFINDEX, &ifr) < 0) {
        const auto e = SysError("interface " + interfaceName);
        ::close(m_fd);
        throw e;
    }
    m_ifindex = ifr.ifr_ifindex;
    if (::ioctl(m_fd, SIOCGIFHWADDR, &ifr) < 0) {
        const auto e = SysError("hardware address of " + interfaceName);
        ::close(m_fd);
        throw e;
    }
    std::memcpy(m_mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(EtherType);
    sll.sll_ifindex = m_ifindex;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sll), sizeof sll) < 0) {
        const auto e = SysError("bind packet socket");
        ::close(m_fd);
        throw e;
    }
    // The board reports the interface's own hardware address in its device info, matching the
    // source address of its replies.
    m_sim.edit([&](BoardSim::State& s) { s.mac = m_mac; });
    m_thread = std::thread([this] { run(); });
}

SimEthernetServer::~SimEthernetServer()
{
    stop();
}

void SimEthernetServer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SimEthernetServer::sendFrame(const std::array<std::uint8_t, 6>& dst, const std::array<std::uint8_t, 6>& src,
                                  const Bytes& led)
{
    // Frames are zero-padded to 60 bytes, the Ethernet minimum without the frame check sequence,
    // so a short LED frame arrives with trailing zeros beyond its length field.
    Bytes f(std::max<std::size_t>(14 + led.size(), 60), 0);
    std::memcpy(&f[0], dst.data(), 6);
    std::memcpy(&f[6], src.data(), 6);
    f[12] = EtherType >> 8;
    f[13] = EtherType & 0xFF;
    std::memcpy(&f[14], led.data(), led.size());
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_ifindex = m_ifindex;
    sll.sll_halen = 6;
    std::memcpy(sll.sll_addr, dst.data(), 6);
    ::sendto(m_fd, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&sll), sizeof sll);
}

void SimEthernetServer::run()
{
    std::uint8_t buf[4096];
    static const std::array<std::uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Frames under 14 bytes lack a full Ethernet header. PACKET_OUTGOING frames are this
        // host's own sends seen again, and would otherwise be answered.
        if (n < 14 || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        std::array<std::uint8_t, 6> dst, src;
        std::memcpy(dst.data(), buf, 6);
        std::memcpy(src.data(), buf + 6, 6);
        // Only frames sent to the interface's own address or to broadcast are answered.
        if (dst != m_mac && dst != broadcast)
            continue;
        for (const Bytes& b : m_sim.handle(buf + 14, static_cast<std::size_t>(n) - 14)) {
            // With m_foreignOnly each reply goes from ForeignMac only. With m_foreignFirst it goes
            // from ForeignMac and then again from the real address. With neither, only the real
            // address is used.
            if (m_foreignOnly || m_foreignFirst)
                sendFrame(src, ForeignMac, b);
            if (!m_foreignOnly)
                sendFrame(src, m_mac, b);
        }
    }
}

} // namespace ledsim
