#pragma once
// Helpers of the Lumaflo tests: a simulated board on loopback UDP, and two private network
// namespaces joined by a veth pair for raw Ethernet.
#include "BoardSim.h"
#include "LedProtocol.h"
#include "SimServer.h"
#include "Transport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ledtest {

// Checks done every few milliseconds, between them step (if any), until it
// holds or ms have passed; whether it holds. The limit is long, so that a
// loaded machine never fails a test; a wait that holds ends at once.
inline bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step = {}, int ms = 120000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (step)
            step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A board answering on 127.0.0.1 at a free port.
struct LoopbackBoard {
    ledsim::BoardSim sim;
    std::unique_ptr<ledsim::SimUdpServer> server;
    LoopbackBoard() : server(std::make_unique<ledsim::SimUdpServer>(sim, "127.0.0.1", 0)) {}
    std::uint16_t port() const { return server->port(); }
};

// A UDP port of 127.0.0.1 nothing listens on: a datagram sent there is refused.
std::uint16_t ClosedLoopbackPort();

// Moves the calling thread (and so the threads it starts later, and the commands it runs)
// into a network namespace of its own, once per process, and joins it by the veth pair
// "lfa" (here) <-> "lfb" (in a second namespace), both up. Gives an empty text when that
// worked, else why not.
std::string EnterPrivateNetwork();

// While it lives, the calling thread is in the second namespace, the one of "lfb": a board
// simulator made then answers from there.
class PeerNetwork {
public:
    PeerNetwork();
    ~PeerNetwork();
    PeerNetwork(const PeerNetwork&) = delete;
    PeerNetwork& operator=(const PeerNetwork&) = delete;

private:
    bool entered_ = false;
};

// Runs a shell command (inside the private namespace once entered); true on exit status 0.
bool Run(const std::string& command);

led::MacAddress InterfaceMac(const std::string& name);

// Status texts collected in order.
struct StatusLog {
    std::vector<std::string> texts;
    led::StatusSink sink()
    {
        return [this](const std::string& t) { texts.push_back(t); };
    }
    std::string last() const { return texts.empty() ? std::string() : texts.back(); }
};

led::Bytes HexBytes(const std::string& hex);

} // namespace ledtest
