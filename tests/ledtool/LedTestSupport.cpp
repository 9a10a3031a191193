#include "LedTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ledtest {

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string EnterPrivateNetwork()
{
    static std::string result = [] {
        if (::unshare(CLONE_NEWNET) != 0)
            return std::string("cannot create a network namespace: ") + std::strerror(errno);
        if (!Run("ip link set lo up") || !Run("ip link add lfa type veth peer name lfb") ||
            !Run("ip link set lfa up") || !Run("ip link set lfb up"))
            return std::string("cannot create the veth pair lfa/lfb (is iproute2 installed?)");
        return std::string();
    }();
    return result;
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
