/*
 * Runs the LED sender on a thread of its own. Execute wakes every 50 ms, and once more than 100 ms
 * have passed since the last check it takes one packet from GetLedPacket and hands the packet's
 * datagram to sendToHosts. sendToHosts copies LedIps under LedConfigMutex, turns each entry into
 * an address through resolve, and sends through one UdpClient per datagram. Names are looked up on
 * detached helper threads and cached in m_names, while m_reported keeps a failing host from being
 * reported on every datagram. The shared Signal wakes every wait at once on stop, and the helpers
 * hold their own reference to it, so they may outlive the sender.
 */
#include "LedShowThread2.h"

#include "LedDefine.h"

#include <QDebug>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The comparison in Execute is strictly greater, so with the 50 ms loop sleep a check at t=0 is
// followed by the next send at about t=150 ms, not t=100 ms.
constexpr auto kCheckInterval = 100ms;
constexpr auto kLoopSleep = 50ms;
constexpr auto kAfterSendSleep = 50ms;
constexpr auto kHostGap = 50ms;

// Letters, digits, "-", "_" and dots: anything else is no host name and is
// never handed to the name lookup.
bool LooksLikeHostName(const QString& text)
{
    // The first character must be a letter, digit or underscore, and up to 252 more may follow, so
    // the limit is 253 characters. A leading dot or hyphen never matches. The expression is
    // static, so it is compiled once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.-]{0,252})$"));
    // The character class alone would accept "a..b" (an empty label between the dots), so a double
    // dot is rejected separately.
    return re.match(text).hasMatch() && !text.contains(QStringLiteral(".."));
}

// Owned by StartLedSendThread and StopLedSendThread. The pointer that LedSendThread hands out
// stays valid only until one of them resets this.
std::unique_ptr<TLedSendCheckThread2> g_sender;

} // namespace

QStringList LedHostList(const QString& ledIps)
{
    QStringList hosts;
    for (const QString& part : ledIps.split(QLatin1Char(';'))) {
        const QString host = part.trimmed();
        if (!host.isEmpty())
            hosts.append(host);
    }
    return hosts;
}

std::optional<QHostAddress> LookupLedHost(const QString& name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // SOCK_DGRAM limits the results to one socket type, so the same address is not listed again
    // for each protocol.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    // The list is freed only on the success path; when getaddrinfo fails, there is nothing to
    // free.
    if (getaddrinfo(name.toLatin1().constData(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    std::optional<QHostAddress> found;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        QHostAddress a(ai->ai_addr);
        // The first usable address is taken, and a later IPv4 address replaces it only while the
        // kept one is not IPv4. For example, [v6a, v4b, v4c] gives v4b.
        if (!found || (ai->ai_family == AF_INET && found->protocol() != QAbstractSocket::IPv4Protocol))
            found = a;
    }
    // Freed only after every entry has been turned into a QHostAddress, which is built from the
    // sockaddr while the list is still alive.
    freeaddrinfo(list);
    return found;
}

// One UDP client for all hosts of one datagram, closed afterwards.
class TLedSendCheckThread2::UdpClient {
public:
    // Each socket is opened lazily by send, the first time its family is needed. Closing both here
    // means one datagram's sockets end with the UdpClient that sendToHosts creates for it.
    ~UdpClient()
    {
        if (m_fd4 >= 0)
            ::close(m_fd4);
        if (m_fd6 >= 0)
            ::close(m_fd6);
    }

    // Builds the destination for the address's family, then reuses that family's socket for every
    // later host of the same datagram. It returns false and fills *error on an unusable address, a
    // socket failure or a short send.
    bool send(const QHostAddress& to, quint16 port, const QByteArray& data, QString* error)
    {
        sockaddr_storage ss{};
        socklen_t len = 0;
        int* fd = nullptr;
        int family = 0;
        if (to.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
            sa->sin_family = AF_INET;
            sa->sin_port = htons(port);
            sa->sin_addr.s_addr = htonl(to.toIPv4Address());
            len = sizeof(sockaddr_in);
            fd = &m_fd4;
            family = AF_INET;
        } else if (to.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
            sa->sin6_family = AF_INET6;
            sa->sin6_port = htons(port);
            const Q_IPV6ADDR a = to.toIPv6Address();
            std::memcpy(&sa->sin6_addr, a.c, 16);
            // The scope id matters only for link-local IPv6 destinations, and it is taken from the
            // address as resolve produced it.
            sa->sin6_scope_id = to.scopeId().toUInt();
            len = sizeof(sockaddr_in6);
            fd = &m_fd6;
            family = AF_INET6;
        } else {
            *error = QStringLiteral("not an IP address");
            return false;
        }
        // A failed socket() leaves the field at -1, so the next host of that family tries to open
        // a socket again.
        if (*fd < 0)
            *fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (*fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // MSG_DONTWAIT keeps sendto from blocking the sender thread. A full send buffer shows up
        // as an error for this host instead of a stall.
        const ssize_t sent = ::sendto(*fd, data.constData(), static_cast<size_t>(data.size()), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr*>(&ss), len);
        if (sent != data.size()) {
            *error = sent < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short send");
            return false;
        }
        return true;
    }

private:
    int m_fd4 = -1;
    int m_fd6 = -1;
};

// m_lastCheck starts at construction, so the first packet goes out only after more than 100 ms.
// m_lastSendMs also starts then, so lastSendTime is meaningful before any send.
TLedSendCheckThread2::TLedSendCheckThread2(qint32 param, TLedSendOptions options)
    : m_param(param)
    , m_options(std::move(options))
    , m_signal(std::make_shared<Signal>())
    , m_lastCheck(Clock::now())
{
    // Empty hooks are replaced here, so every later call of resolver or report can skip checking
    // for an empty function.
    if (!m_options.resolver)
        m_options.resolver = LookupLedHost;
    if (!m_options.report)
        m_options.report = [](const QString& message) { qWarning().noquote() << message; };
    m_lastSendMs = QDateTime::currentMSecsSinceEpoch();
}

TLedSendCheckThread2::~TLedSendCheckThread2()
{
    stop();
}

void TLedSendCheckThread2::start()
{
    // m_running is set before the thread is created, so a second start made right after the first
    // returns here instead of launching another thread.
    if (m_running)
        return;
    // A thread whose Execute has already ended leaves m_running false but is still joinable. It
    // must be joined before m_thread is assigned again, or the assignment would terminate the
    // program.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_signal->mutex);
        // The stop flag left from an earlier stop is cleared before the new thread starts, so its
        // first stopRequested does not end it at once.
        m_signal->stop = false;
    }
    m_running = true;
    m_thread = std::thread([this] { Execute(); });
}

void TLedSendCheckThread2::stop()
{
    {
        std::lock_guard lock(m_signal->mutex);
        // The flag is set under the mutex, so a waiter cannot test the predicate, miss the change
        // and then sleep through the notify.
        m_signal->stop = true;
    }
    // notify_all wakes both sleepFor and the lookup wait in resolve, since both wait on this one
    // condition variable.
    m_signal->cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

QDateTime TLedSendCheckThread2::lastSendTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_lastSendMs.load());
}

bool TLedSendCheckThread2::stopRequested() const
{
    std::lock_guard lock(m_signal->mutex);
    return m_signal->stop;
}

bool TLedSendCheckThread2::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_signal->mutex);
    // wait_for with a predicate returns the predicate's value. True therefore means a stop was
    // seen, and it becomes false here. A full sleep with no stop returns true.
    return !m_signal->cv.wait_for(lock, duration, [this] { return m_signal->stop; });
}

void TLedSendCheckThread2::Execute()
{
    while (!stopRequested()) {
        const auto now = Clock::now();
        if (now - m_lastCheck > kCheckInterval) {
            m_lastCheck = now;
            SendNextLedPacket();
        }
        if (!sleepFor(kLoopSleep))
            break;
    }
    // Cleared on the way out, so isRunning turns false and LedSendThread stops handing out this
    // sender even before stop joins it.
    m_busy = false;
    m_running = false;
}

void TLedSendCheckThread2::SendNextLedPacket()
{
    // busy() is false while no packet is queued. It turns true for a send and stays true through
    // the 50 ms after-send sleep, until the next check clears it.
    m_busy = false;
    TLedPacked packet;
    if (!GetLedPacket(packet))
        return;
    m_busy = true;
    // An exception from building or sending a datagram is only reported, so one bad packet never
    // ends the sender thread.
    try {
        SendLedPacket(packet);
    } catch (const std::exception& e) {
        m_options.report(QStringLiteral("LED datagram not sent: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        m_options.report(QStringLiteral("LED datagram not sent"));
    }
    // Updated whether or not the send succeeded or threw, so this marks the last attempt.
    m_lastSendMs = QDateTime::currentMSecsSinceEpoch();
    // The result is ignored: after a stop the loop's own stopRequested ends Execute.
    sleepFor(kAfterSendSleep);
}

void TLedSendCheckThread2::SendLedPacket(const TLedPacked& packet)
{
    // A clock packet carries no data of its own. The time is encoded when it is sent, not when it
    // was queued.
    if (packet.Kind == TLedPacked::ClockKind)
        SendLedTime();
    else
        sendToHosts(packet.datagram());
}

void TLedSendCheckThread2::SendLedTime()
{
    sendToHosts(MakeLedClockDatagram(QDateTime::currentDateTime()));
}

void TLedSendCheckThread2::sendToHosts(const QByteArray& datagram)
{
    QString ips;
    {
        // Only the copy is taken under the lock, so network work never holds up the configuration.
        // Each datagram reads LedIps afresh, so an edit takes effect from the next datagram on.
        std::lock_guard lock(LedConfigMutex());
        ips = LedConfig.LedIps;
    }
    UdpClient client;
    for (const QString& host : LedHostList(ips)) {
        if (stopRequested())
            return;
        const std::optional<QHostAddress> to = resolve(host);
        if (!to)
            continue;
        QString error;
        // A successful send clears the host's suppressed report, so a later failure is reported
        // again.
        if (client.send(*to, m_options.port, datagram, &error))
            reportGood(host);
        else
            reportBad(host, QStringLiteral("LED screen %1: send failed (%2); skipped").arg(host, error));
        // The gap follows every host, including the last, so a datagram to three hosts keeps the
        // thread busy for at least 150 ms.
        if (!sleepFor(kHostGap))
            return;
    }
}

std::optional<QHostAddress> TLedSendCheckThread2::resolve(const QString& host)
{
    QHostAddress literal;
    // An IP literal needs no cache, check or lookup.
    if (literal.setAddress(host))
        return literal;
    if (!LooksLikeHostName(host)) {
        reportBad(host, QStringLiteral("LED screen %1: not an IP address or host name; skipped").arg(host));
        return std::nullopt;
    }

    // The first use of a name creates an empty entry (not known, nothing pending), which always
    // falls through to a lookup.
    NameEntry& entry = m_names[host];
    const auto now = Clock::now();
    if (!entry.pending && entry.known) {
        const auto age = now - entry.when;
        // A resolved name is reused for goodNameRefreshMs and a failed one for badNameRetryMs.
        // With the defaults, a name that failed at t=0 is skipped silently (a cache hit makes no
        // report) until 60 s, then looked up again.
        const int keepMs = entry.address ? m_options.goodNameRefreshMs : m_options.badNameRetryMs;
        if (age < std::chrono::milliseconds(keepMs))
            return entry.address;
    }
    // A lookup already pending is never started twice, however many datagrams arrive while it
    // runs.
    if (!entry.pending) {
        auto lookup = std::make_shared<Lookup>();
        entry.pending = lookup;
        entry.waitedOut = false;
        // The lookup cannot be cancelled, so it runs on a helper of its own
        // that holds only shared state; a stop does not wait for it.
        std::thread([lookup, signal = m_signal, resolver = m_options.resolver, host] {
            std::optional<QHostAddress> result;
            try {
                // A throwing resolver counts as a name that cannot be resolved.
                result = resolver(host);
            } catch (...) {
            }
            {
                std::lock_guard lock(signal->mutex);
                lookup->result = result;
                lookup->done = true;
            }
            signal->cv.notify_all();
        }).detach();
    }

    const std::shared_ptr<Lookup> lookup = entry.pending;
    bool done = false;
    {
        // A lookup that already outlasted one wait holds up no further datagram.
        const int waitMs = entry.waitedOut ? 0 : m_options.lookupWaitMs;
        std::unique_lock lock(m_signal->mutex);
        m_signal->cv.wait_for(lock, std::chrono::milliseconds(waitMs),
                              [&] { return lookup->done || m_signal->stop; });
        done = lookup->done;
    }
    if (!done) {
        entry.waitedOut = true;
        // No report during a stop, because the lookup was cut short, not slow. The entry keeps its
        // pending lookup for the next call.
        if (!stopRequested())
            reportBad(host, QStringLiteral("LED screen %1: name lookup is slow; skipped").arg(host));
        return std::nullopt;
    }
    entry.pending.reset();
    entry.known = true;
    // The cache age counts from when the result was taken, not from when the lookup started.
    entry.when = Clock::now();
    entry.address = lookup->result;
    // A failed lookup is stored as well (known, with no address), so the name is not looked up
    // again until badNameRetryMs has passed.
    if (!entry.address)
        reportBad(host, QStringLiteral("LED screen %1: cannot resolve the host name; skipped").arg(host));
    return entry.address;
}

void TLedSendCheckThread2::reportBad(const QString& host, const QString& message)
{
    // Only a host's first bad report reaches report. Every later one, of any kind, is dropped
    // until reportGood erases the host. For example, a "slow" report silences a following "cannot
    // resolve" one. m_names and m_reported are reached only through sendToHosts on the sender
    // thread, so they take no lock.
    if (m_reported.insert(host).second)
        m_options.report(message);
}

void TLedSendCheckThread2::reportGood(const QString& host)
{
    m_reported.erase(host);
}

TLedSendCheckThread2* LedSendThread()
{
    // Also returns null when the sender exists but its thread has ended on its own.
    return g_sender && g_sender->isRunning() ? g_sender.get() : nullptr;
}

void StartLedSendThread(TLedSendOptions options)
{
    if (LedSendThread())
        return;
    // A sender that exists but no longer runs is destroyed first. Its destructor's stop joins the
    // finished thread before the new sender is created.
    g_sender.reset();
    g_sender = std::make_unique<TLedSendCheckThread2>(1, std::move(options));
    g_sender->Setup();
    g_sender->start();
}

void StopLedSendThread()
{
    if (!g_sender)
        return;
    // stop joins the thread before reset destroys the object. Detached lookups are not waited for,
    // since they hold only shared state.
    g_sender->stop();
    g_sender.reset();
}
