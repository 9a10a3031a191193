#pragma once
// Puts a BoardSim on the network: a UDP socket (answers from the same socket to the request's
// source) and a raw Ethernet socket for EtherType 0x0811 on one interface.
#include "BoardSim.h"

#include <atomic>
#include <string>
#include <thread>

namespace ledsim {

class SimUdpServer {
public:
    // Binds address:port (port 0 picks a free one); throws std::runtime_error on failure.
    SimUdpServer(BoardSim& sim, const std::string& address, std::uint16_t port);
    ~SimUdpServer();
    std::uint16_t port() const { return m_port; }
    void stop();

private:
    void run();
    BoardSim& m_sim;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class SimEthernetServer {
public:
    // Opens a packet socket on the interface; throws std::runtime_error on failure.
    // The board's MAC in its state becomes the interface's MAC.
    SimEthernetServer(BoardSim& sim, const std::string& interfaceName);
    ~SimEthernetServer();
    void stop();

    // Answer from another MAC address only (a board that is not the asked one).
    void setForeignOnly(bool on) { m_foreignOnly = on; }
    // Send each answer first from another MAC address, then from the real one.
    void setForeignFirst(bool on) { m_foreignFirst = on; }
    std::array<std::uint8_t, 6> mac() const { return m_mac; }
    static const std::array<std::uint8_t, 6> ForeignMac;

private:
    void run();
    void sendFrame(const std::array<std::uint8_t, 6>& dst, const std::array<std::uint8_t, 6>& src, const Bytes& led);
    BoardSim& m_sim;
    int m_fd = -1;
    int m_ifindex = 0;
    std::array<std::uint8_t, 6> m_mac{};
    std::atomic<bool> m_foreignOnly{false}, m_foreignFirst{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace ledsim
