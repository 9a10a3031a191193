// ledsim: a simulated LED display board for trying Lumaflo without hardware.
//   ledsim [--udp ADDR[:PORT]] [--iface NAME] [--ip A.B.C.D] [--silent] [--error CMD:CODE[:TIMES]]
//          [--short CMD:BYTES] [--foreign-mac] [--foreign-first] [--quiet]
// CMD is a command code in hexadecimal (0102 for the clock). Runs until SIGINT or SIGTERM.
#include "BoardSim.h"
#include "SimServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
// Set only by OnSignal and polled by the loop at the end of main. The volatile sig_atomic_t type
// is what makes a write from a signal handler well-defined.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Prints the synopsis and returns 2, which main passes straight on as the exit status.
int Usage()
{
    std::cerr << "usage: ledsim [--udp ADDR[:PORT]] [--iface NAME] [--ip A.B.C.D] [--silent]\n"
                 "              [--error CMD:CODE[:TIMES]] [--short CMD:BYTES] [--foreign-mac] [--foreign-first]\n"
                 "              [--quiet]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // One board shared by both servers; every option below edits it before any server starts.
    ledsim::BoardSim sim;
    std::string udp, iface;
    bool foreignOnly = false, foreignFirst = false, quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the following argument and advances i, so the loop skips it. If the option is
        // the last argument it throws, and the catch below turns that into the usage text.
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--udp") {
                udp = next();
            } else if (a == "--iface") {
                iface = next();
            } else if (a == "--ip") {
                in_addr addr{};
                const std::string v = next();
                if (inet_pton(AF_INET, v.c_str(), &addr) != 1)
                    throw std::runtime_error("bad address " + v);
                const auto* b = reinterpret_cast<const std::uint8_t*>(&addr.s_addr);
                sim.edit([&](ledsim::BoardSim::State& s) { s.ip = {b[0], b[1], b[2], b[3]}; });
            } else if (a == "--silent") {
                sim.setSilent(true);
            } else if (a == "--error" || a == "--short") {
                const std::string v = next();
                ledsim::SimFault f;
                unsigned cmd = 0, code = 0;
                // Stays -1 when the value has no third field.
                int times = -1;
                // sscanf returns how many fields it converted, and at least CMD and CODE are
                // required. "0102:5" gives cmd 0x102, code 5, times -1; "0102:5:3" also sets times
                // to 3. "0102" alone is refused.
                if (std::sscanf(v.c_str(), "%x:%u:%d", &cmd, &code, &times) < 2)
                    throw std::runtime_error("bad value " + v);
                f.command = static_cast<std::uint16_t>(cmd);
                f.times = times;
                if (a == "--error") {
                    f.kind = ledsim::SimFault::ErrorCode;
                    f.code = static_cast<std::uint16_t>(code);
                } else {
                    f.kind = ledsim::SimFault::Short;
                    // For --short the second field is a byte count, not an error code.
                    f.shortLength = code;
                }
                sim.addFault(f);
            } else if (a == "--foreign-mac") {
                foreignOnly = true;
            } else if (a == "--foreign-first") {
                foreignFirst = true;
            } else if (a == "--quiet") {
                quiet = true;
            } else {
                // An unknown option ends the program with the usage text, without starting
                // anything.
                return Usage();
            }
        } catch (const std::exception& e) {
            std::cerr << "ledsim: " << e.what() << "\n";
            return Usage();
        }
    }
    // With neither transport asked for, UDP on every IPv4 address at port 5566 is used.
    if (udp.empty() && iface.empty())
        udp = "0.0.0.0:5566";
    if (!quiet)
        sim.setLog(&std::cerr);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::unique_ptr<ledsim::SimUdpServer> udpServer;
    std::unique_ptr<ledsim::SimEthernetServer> ethServer;
    try {
        if (!udp.empty()) {
            std::string host = udp;
            std::uint16_t port = 5566;
            const auto colon = udp.rfind(':');
            if (colon != std::string::npos) {
                host = udp.substr(0, colon);
                port = static_cast<std::uint16_t>(std::stoi(udp.substr(colon + 1)));
            }
            udpServer = std::make_unique<ledsim::SimUdpServer>(sim, host, port);
            // port() reports the bound port, which differs from the requested one when 0 was
            // given.
            std::cerr << "ledsim: UDP on " << host << ":" << udpServer->port() << std::endl;
        }
        if (!iface.empty()) {
            ethServer = std::make_unique<ledsim::SimEthernetServer>(sim, iface);
            // The foreign-MAC flags reach only the Ethernet server; without --iface they have no
            // effect.
            ethServer->setForeignOnly(foreignOnly);
            ethServer->setForeignFirst(foreignFirst);
            std::cerr << "ledsim: Ethernet on " << iface << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "ledsim: " << e.what() << "\n";
        return 1;
    }
    // The servers work on their own threads, while this thread only polls the flag every 50 ms.
    // Returning destroys ethServer, then udpServer, the reverse order of their declaration.
    while (!g_stop)
        ::usleep(50 * 1000);
    return 0;
}
