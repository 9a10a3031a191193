#pragma once
// The firmware upgrade (`worker`) and font library upload (`zhiku`) threads. Each run copies
// its parameters when it starts, keeps its own socket or capture handle and its own running
// CRC, checks its stop flag at least every 100 ms and hands every change of the window to a
// sink (which the window queues to its own thread).
#include "Crc32.h"
#include "LedProtocol.h"
#include "PcapLibrary.h"

#include <Poco/Runnable.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace led {

struct TransferParams {
    std::string path;          // UTF-8
    bool ethernet = false;
    std::string address;       // UDP
    std::uint16_t port = LedBoardPort;
    PcapLibrary* library = nullptr; // Ethernet: loaded library; the run opens its own handle
    std::string interfaceName;
    MacAddress boardMac{}, adapterMac{};
    Poco::Timespan startWait{4, 0};   // firmware start step
    Poco::Timespan dataWait{8, 0};    // firmware data and finish steps
    Poco::Timespan fontWait{60, 0};   // font start and data steps
    int maxRestarts = 5;              // firmware: 10006 answers taken before giving up
};

// What a run shows; called on the transfer's thread.
struct TransferSink {
    std::function<void(const std::string&)> status;
    std::function<void(bool visible, int value, const std::string& text)> progress;
    std::function<void(const std::string&)> startCaption;  // firmware: the "start" button
    std::function<void(bool)> uploadEnabled;               // font: the "zkupdate" button
};

// The font size a font file's name gives: "12X12", "16X16", "24X24", "32X32", tried in this
// order, in the file name only (not its folders); 0 when none.
int FontSizeFromPath(const std::string& path);

// One exchange channel of a run: a connected UDP socket or an adapter handle of its own.
class TransferLink {
public:
    TransferLink(const TransferParams& p, const std::atomic<bool>& stop);
    ~TransferLink();
    bool open(std::string& error);
    bool send(const LedBoardFrame& frame, std::size_t minEthernetFrame, std::string& error);
    struct Result {
        enum Kind { Reply, Timeout, Stopped, Error } kind = Timeout;
        std::optional<LedBoardFrame> frame; // the reply when it is a whole frame
        std::size_t size = 0;               // UDP: bytes received
        std::string error;                  // UDP: the socket error's text ("Timeout" for a time-out)
    };
    // UDP: the next datagram; Ethernet: the next frame from the board with magic and command,
    // or with otherFramesAnswer any frame from the board (another magic or command included).
    Result wait(std::uint16_t command, Poco::Timespan wait, bool otherFramesAnswer = false);
    bool ethernet() const { return m_p.ethernet; }

private:
    struct Udp;
    const TransferParams& m_p;
    const std::atomic<bool>& m_stop;
    std::unique_ptr<Udp> m_udp;
    std::unique_ptr<PcapAdapter> m_adapter;
};

class TransferBase : public Poco::Runnable {
public:
    void setParams(TransferParams p) { m_params = std::move(p); }
    void setSink(TransferSink s) { m_sink = std::move(s); }
    // The owner clears the flag before it starts the thread (a stop asked for right after the
    // start is then never lost) and sets it to ask the run to end.
    void clearStop() { m_stop = false; }
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    const TransferParams& params() const { return m_params; }

protected:
    void status(const std::string& t) const
    {
        if (m_sink.status)
            m_sink.status(t);
    }
    void progress(bool visible, int value, const std::string& text) const
    {
        if (m_sink.progress)
            m_sink.progress(visible, value, text);
    }
    TransferParams m_params;
    TransferSink m_sink;
    std::atomic<bool> m_stop{false};
};

// The firmware upgrade: start, data packets with the running CRC, finish.
class worker : public TransferBase {
public:
    void run() override;
private:
    void body(std::istream* file, std::uint64_t size);
};

// The font library upload: start, data packets each with its own CRC.
class zhiku : public TransferBase {
public:
    void run() override;
private:
    bool body(std::istream* file, std::uint64_t size, int fontSize);
};

} // namespace led
