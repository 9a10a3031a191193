#pragma once
#include "LedPacket.h"

#include <QHostAddress>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

// Looks up a host name; nothing when it cannot be resolved. May block.
using LedResolver = std::function<std::optional<QHostAddress>(const QString& name)>;
// Receives the sender's reports (a host skipped, a send that failed).
using LedReporter = std::function<void(const QString& message)>;

struct TLedSendOptions {
    quint16 port = kLedPort;
    LedResolver resolver;             // empty: the system's name lookup
    LedReporter report;               // empty: the warning log
    int lookupWaitMs = 2000;          // a slower lookup skips the host for this datagram
    int badNameRetryMs = 60000;       // a name that failed is looked up again after this
    int goodNameRefreshMs = 300000;   // a resolved name is looked up again after this
};

// The screens of a LedIps text: entries split at ";", trimmed, empty ones dropped.
QStringList LedHostList(const QString& ledIps);
// The system's name lookup (IPv4 preferred).
std::optional<QHostAddress> LookupLedHost(const QString& name);

// The LED sender: takes the oldest queued datagram every 100 ms or more and
// sends it by UDP to every screen of LedIps (section config), 50 ms apart;
// statistics lines go there too (TotalLedIps is only kept for the dialog).
// Its owner starts it, and stops and joins it (also on destruction); a stop
// never waits out a sleep or a name lookup, and queued datagrams stay queued.
class TLedSendCheckThread2 {
public:
    explicit TLedSendCheckThread2(qint32 param = 1, TLedSendOptions options = {});
    ~TLedSendCheckThread2();
    TLedSendCheckThread2(const TLedSendCheckThread2&) = delete;
    TLedSendCheckThread2& operator=(const TLedSendCheckThread2&) = delete;

    void Setup() {}
    void start();
    void stop();
    bool isRunning() const { return m_running.load(); }
    bool busy() const { return m_busy.load(); }
    QDateTime lastSendTime() const;
    qint32 param() const { return m_param; }

private:
    struct Signal {
        std::mutex mutex;
        std::condition_variable cv;
        bool stop = false;
    };
    struct Lookup {
        bool done = false;
        std::optional<QHostAddress> result;
    };
    struct NameEntry {
        std::optional<QHostAddress> address;
        std::chrono::steady_clock::time_point when;
        bool known = false;
        std::shared_ptr<Lookup> pending;
        bool waitedOut = false; // the pending lookup already outlasted one wait
    };
    class UdpClient;

    void Execute();
    void SendNextLedPacket();
    void SendLedPacket(const TLedPacked& packet);
    void SendLedTime();
    // Every datagram goes to the hosts of LedIps.
    void sendToHosts(const QByteArray& datagram);
    std::optional<QHostAddress> resolve(const QString& host);
    bool sleepFor(std::chrono::milliseconds duration); // false when asked to stop
    bool stopRequested() const;
    void reportBad(const QString& host, const QString& message);
    void reportGood(const QString& host);

    const qint32 m_param;
    TLedSendOptions m_options;
    std::shared_ptr<Signal> m_signal;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_busy{false};
    std::atomic<qint64> m_lastSendMs{0};
    std::chrono::steady_clock::time_point m_lastCheck;
    std::map<QString, NameEntry> m_names;
    std::set<QString> m_reported;
};

// The running sender of the program, or none.
TLedSendCheckThread2* LedSendThread();
// Creates the sender when none runs and lets it run.
void StartLedSendThread(TLedSendOptions options = {});
// Asks the sender to stop and waits until it has ended.
void StopLedSendThread();
