#include "LedTestSupport.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ledtest {

std::uint16_t ClosedLoopbackPort()
{
    // A free port the system picked, given back at once (it picks ports at random from a wide range).
    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::uint16_t port = probe.address().port();
    probe.close();
    return port;
}

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {
int g_ownNetwork = -1;  // the namespace EnterPrivateNetwork made for the process
int g_peerNetwork = -1; // the second one, holding "lfb"

int OpenThreadNetwork()
{
    return ::open(("/proc/self/task/" + std::to_string(::gettid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
}
} // namespace

std::string EnterPrivateNetwork()
{
    static std::string result = [] {
        if (::unshare(CLONE_NEWNET) != 0)
            return std::string("cannot create a network namespace: ") + std::strerror(errno);
        g_ownNetwork = OpenThreadNetwork();
        if (!Run("ip link set lo up"))
            return std::string("cannot set up loopback (is iproute2 installed?)");
        // The peer namespace: a thread of its own makes it and creates the pair there, sending
        // "lfa" to this process's namespace (the main thread's, named by the process id).
        std::string why;
        std::thread peer([&why] {
            if (::unshare(CLONE_NEWNET) != 0) {
                why = std::string("cannot create a second network namespace: ") + std::strerror(errno);
                return;
            }
            g_peerNetwork = OpenThreadNetwork();
            if (!Run("ip link set lo up") ||
                !Run("ip link add lfb type veth peer name lfa netns " + std::to_string(::getpid())) ||
                !Run("ip link set lfb up"))
                why = "cannot create the veth pair lfa/lfb across two namespaces (is iproute2 installed?)";
        });
        peer.join();
        if (!why.empty())
            return why;
        if (g_ownNetwork < 0 || g_peerNetwork < 0 || !Run("ip link set lfa up"))
            return std::string("cannot bring up lfa");
        return std::string();
    }();
    return result;
}

PeerNetwork::PeerNetwork()
{
    if (g_peerNetwork >= 0)
        entered_ = ::setns(g_peerNetwork, CLONE_NEWNET) == 0;
}

PeerNetwork::~PeerNetwork()
{
    if (entered_)
        ::setns(g_ownNetwork, CLONE_NEWNET);
}

led::MacAddress InterfaceMac(const std::string& name)
{
    led::MacAddress mac{};
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (fd >= 0 && ::ioctl(fd, SIOCGIFHWADDR, &ifr) == 0)
        std::memcpy(mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    if (fd >= 0)
        ::close(fd);
    return mac;
}

led::Bytes HexBytes(const std::string& hex)
{
    led::Bytes out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

} // namespace ledtest
