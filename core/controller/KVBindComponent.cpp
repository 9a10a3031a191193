/*
 * Implements the controller component over kvproto frames. Each operation encodes a request for
 * the selected controller, sends it by UDP or TCP, and accepts only a reply whose request number,
 * command and serial match. SetCurrentController must come before any operation that goes through
 * call(). A controller without an IP is reached at the address its search answer came from, kept
 * in m_discovered. Every wait is cut into short slices with the wait hook run between them, and
 * failures raise KVBindError carrying a fault kind.
 */
#include "KVBindComponent.h"

#include "ControllerTexts.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <atomic>
#include <poll.h>

using kvproto::Command;
using kvproto::Frame;

namespace {

// IPv4-mapped IPv6 forms are folded to IPv4, so a reply from the mapped form of an address matches
// the plain IPv4 address.
bool SameHost(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

QString Num(qint64 v)
{
    return QString::number(v);
}

// A search answer field may not carry the separators of the search text.
bool CleanField(const QString& s)
{
    return !s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('|')) && s.size() <= 64;
}

// Waits are cut into slices of this length, with the wait hook between them.
constexpr qint64 kWaitSliceMs = 20;

int Slice(const QDeadlineTimer& deadline)
{
    // Clamps the wait to 1..20 ms. A deadline 7 ms away gives 7, one 500 ms away gives 20, and an
    // expired one gives 1, so no wait outlasts a slice and none is 0.
    return static_cast<int>(qBound<qint64>(1, deadline.remainingTime(), kWaitSliceMs));
}

// Atomic because RunKVBindWaitHook reads it on any thread, and only the thread stored here may
// touch g_hook.
std::atomic<QThread*> g_hookThread{nullptr};
std::function<void()> g_hook; // read and written only on g_hookThread

} // namespace

void SetKVBindWaitHook(std::function<void()> hook)
{
    // The owning thread is cleared before the swap and set again only for a non-empty hook, so an
    // empty hook turns RunKVBindWaitHook into a no-op on every thread.
    g_hookThread = nullptr;
    g_hook = std::move(hook);
    if (g_hook)
        g_hookThread = QThread::currentThread();
}

void RunKVBindWaitHook()
{
    // The hook runs only on the thread that registered it; on any other thread this does nothing.
    if (g_hookThread.load() == QThread::currentThread() && g_hook)
        g_hook();
}

std::unique_ptr<KVBind> CreateKVBindComponent(const KVBindSettings& settings)
{
    const QString name = settings.Component.trimmed();
    // Accepts the class name or the class ID, trimmed and compared case-insensitively. Any other
    // name raises ComponentUnavailable.
    if (name.compare(QLatin1String(KVBind::ClassName), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String(KVBind::ClassId), Qt::CaseInsensitive) == 0)
        return std::make_unique<KVBindComponent>(settings);
    throw KVBindError(ControllerText(CtlText::ComponentUnavailable, name));
}

bool IsKVBindComponentAvailable(const KVBindSettings& settings)
{
    try {
        // Probes by building a throwaway component; only KVBindError counts as unavailable.
        return CreateKVBindComponent(settings) != nullptr;
    } catch (const KVBindError&) {
        return false;
    }
}

bool RegisterKVBindComponent()
{
    // Returns true without registering anything, since the component is created in-process by
    // CreateKVBindComponent.
    return true;
}

// Request numbers start at a random value and count up per request; replies are matched against
// this number.
KVBindComponent::KVBindComponent(const KVBindSettings& settings)
    : m_settings(settings)
    , m_nextId(QRandomGenerator::global()->generate())
{
}

KVBindComponent::~KVBindComponent() = default;

QList<QPair<QHostAddress, quint16>> KVBindComponent::searchTargets(QStringList* errors) const
{
    QList<QPair<QHostAddress, quint16>> out;
    const quint16 defPort = static_cast<quint16>(m_settings.SearchPort);
    // Without configured targets, the search goes to the IPv4 broadcast address of each interface
    // that is up, running and broadcast-capable and is not loopback, all on SearchPort.
    if (m_settings.SearchTargets.isEmpty()) {
        for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
            const auto f = nif.flags();
            if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning)
                || !(f & QNetworkInterface::CanBroadcast) || (f & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry& e : nif.addressEntries()) {
                if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.broadcast().isNull())
                    out.append({e.broadcast(), defPort});
            }
        }
        return out;
    }
    for (const QString& entry : m_settings.SearchTargets) {
        QString host = entry.trimmed();
        quint16 port = defPort;
        // A trailing ":port" overrides the default. "host:60001" gives port 60001, while a port of
        // 0, above 65535 or not a number rejects the entry.
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        bool ok = true;
        if (colon >= 0) {
            const int p = host.mid(colon + 1).toInt(&ok);
            ok = ok && p > 0 && p <= 65535;
            port = static_cast<quint16>(p);
            host = host.left(colon);
        }
        QHostAddress addr;
        // An entry that fails to parse or is not IPv4 is collected in errors and skipped, so one
        // bad entry does not stop the others.
        if (!ok || !addr.setAddress(host) || addr.protocol() != QAbstractSocket::IPv4Protocol) {
            if (errors)
                errors->append(entry);
            continue;
        }
        out.append({addr, port});
    }
    return out;
}

QList<KVFoundController> KVBindComponent::search()
{
    RunKVBindWaitHook();
    QStringList bad;
    const auto targets = searchTargets(&bad);
    // The message tells apart "nothing configured" from "all configured entries bad", and in the
    // second case it lists those entries.
    if (targets.isEmpty())
        throw KVBindError(bad.isEmpty() ? ControllerText(CtlText::NoSearchTarget)
                                        : ControllerText(CtlText::NoUsableSearchTarget, bad.join(QLatin1Char(' '))));
    QUdpSocket sock;
    if (!sock.bind(QHostAddress::AnyIPv4, 0))
        throw KVBindError(ControllerText(CtlText::SearchSocket, sock.errorString()));
    Frame req;
    req.command = Command::Search;
    req.requestId = m_nextId++;
    req.serial = 0;
    const QByteArray bytes = kvproto::EncodeFrame(req);
    // Counts only datagrams written in full. The search fails only when every target failed, not
    // when some did.
    auto sendAll = [&]() {
        int sent = 0;
        for (const auto& t : targets) {
            if (sock.writeDatagram(bytes, t.first, t.second) == bytes.size())
                ++sent;
        }
        return sent;
    };
    if (sendAll() == 0)
        throw KVBindError(ControllerText(CtlText::SearchNotSent, sock.errorString()));

    QList<KVFoundController> found;
    // Listens for SearchWaitMs in all and sends the request once more halfway: 2000 ms gives a
    // resend at 1000 ms.
    QDeadlineTimer whole(m_settings.SearchWaitMs);
    QDeadlineTimer resend(m_settings.SearchWaitMs / 2);
    bool resent = false;
    while (!whole.hasExpired()) {
        if (!resent && resend.hasExpired()) {
            sendAll();
            resent = true;
        }
        // Before the resend, the wait ends no later than the resend time, so the resend goes out
        // on time. Each wait is also capped at one slice.
        const qint64 wait = resent ? whole.remainingTime() : qMin(whole.remainingTime(), resend.remainingTime());
        if (!sock.hasPendingDatagrams() && !sock.waitForReadyRead(static_cast<int>(qBound<qint64>(1, wait, kWaitSliceMs)))) {
            RunKVBindWaitHook();
            // A wait that fails at once would otherwise loop without pause until the deadline.
            if (!whole.hasExpired())
                QThread::msleep(5);
            continue;
        }
        while (sock.hasPendingDatagrams()) {
            const QNetworkDatagram d = sock.receiveDatagram(70000);
            const auto f = kvproto::DecodeFrame(d.data());
            // Keeps only replies to this search request that have status "0" and at least seven
            // fields after it. Anything else is ignored rather than treated as an error.
            if (!f || f->kind != kvproto::Kind::Reply || f->command != Command::Search || f->requestId != req.requestId
                || f->args.size() < 8 || f->args[0] != QLatin1String("0"))
                continue;
            QStringList fields = f->args.mid(1, 7);
            if (!std::all_of(fields.begin(), fields.end(), CleanField))
                continue;
            // A second answer for the same serial (first field), such as one provoked by the
            // resend, is dropped.
            bool dup = false;
            for (const auto& k : found)
                dup = dup || k.fields[0] == fields[0];
            if (dup)
                continue;
            found.append({fields, d.senderAddress(), static_cast<quint16>(d.senderPort())});
            bool ok = false;
            // A serial that is not a number is still listed but not remembered, so resolveCurrent
            // cannot reach it.
            const quint32 sn = fields[0].toUInt(&ok);
            if (ok) // reached where its answer came from
                m_discovered.insert(sn, {d.senderAddress(), static_cast<quint16>(d.senderPort())});
        }
    }
    return found;
}

QString KVBindComponent::SearchNetwork()
{
    QString out;
    // Each controller's seven fields are joined by commas, and each controller ends in "|". An
    // empty network gives an empty text, and CleanField keeps both separators out of the fields.
    for (const auto& k : search())
        out += k.fields.join(QLatin1Char(',')) + QLatin1Char('|');
    return out;
}

QString KVBindComponent::SetCurrentController(int serial, const QString& ip, int port)
{
    // Only stores the choice; nothing is sent until an operation needs the controller. The cursor
    // reset makes the next GetRecordBatch send start 0 instead of continuing from another
    // controller's index.
    m_serial = static_cast<quint32>(serial);
    m_ip = ip.trimmed();
    m_port = port;
    m_hasCurrent = true;
    m_cursor = 0;
    return QStringLiteral("0");
}

std::optional<KVBindComponent::Target> KVBindComponent::resolveCurrent(QString* why)
{
    // why must be non-null; it receives the reason whenever no target is returned.
    if (!m_hasCurrent) {
        *why = ControllerText(CtlText::NoControllerSelected);
        return std::nullopt;
    }
    if (m_ip.isEmpty()) {
        // A same-segment controller: found by the search.
        if (!m_discovered.contains(m_serial))
            search();
        // A serial still missing after one search is reported as not on the network.
        if (m_discovered.contains(m_serial))
            return m_discovered.value(m_serial);
        *why = ControllerText(CtlText::NotOnNetwork, m_serial);
        return std::nullopt;
    }
    if (m_port <= 0 || m_port > 65535) {
        *why = ControllerText(CtlText::BadPort, m_serial, m_port);
        return std::nullopt;
    }
    QHostAddress addr;
    // Text that is not a literal address is resolved by name, which blocks, and the first IPv4
    // address found is used.
    if (!addr.setAddress(m_ip)) {
        const QHostInfo info = QHostInfo::fromName(m_ip);
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                addr = a;
                break;
            }
        }
        if (addr.isNull()) {
            *why = ControllerText(CtlText::AddressUnresolved, m_ip);
            return std::nullopt;
        }
    }
    // A literal IPv6 address gets here and is refused, since the sockets bind IPv4 only.
    if (addr.protocol() != QAbstractSocket::IPv4Protocol) {
        *why = ControllerText(CtlText::AddressNotIPv4, m_ip);
        return std::nullopt;
    }
    return Target{addr, static_cast<quint16>(m_port)};
}

Frame KVBindComponent::request(Command command, QStringList args) const
{
    // An argument holding kArgSep is refused before anything is sent, because that character
    // separates arguments in the frame.
    for (const QString& a : args) {
        if (a.contains(kvproto::kArgSep))
            throw KVBindError(ControllerText(CtlText::ControlCharacter));
    }
    Frame f;
    f.kind = kvproto::Kind::Request;
    f.command = command;
    f.serial = m_serial;
    f.args = std::move(args);
    return f;
}

std::optional<Frame> KVBindComponent::exchangeUdp(const Target& to, const Frame& req)
{
    // One socket for every call; answers to earlier requests that come late
    // are told apart by their request number.
    if (!m_udp) {
        m_udp = std::make_unique<QUdpSocket>();
        if (!m_udp->bind(QHostAddress::AnyIPv4, 0)) {
            const QString why = m_udp->errorString();
            m_udp.reset();
            throw KVBindError(ControllerText(CtlText::ControllerSocket, why));
        }
    }
    QUdpSocket& sock = *m_udp;
    while (sock.hasPendingDatagrams())
        sock.receiveDatagram(70000); // stale answers
    const QByteArray bytes = kvproto::EncodeFrame(req);
    // Up to Attempts sends, each followed by a full TimeoutMs wait. Three attempts of 1000 ms give
    // about 3 s before nullopt.
    for (int attempt = 0; attempt < m_settings.Attempts; ++attempt) {
        sock.writeDatagram(bytes, to.address, to.port);
        QDeadlineTimer deadline(m_settings.TimeoutMs);
        while (!deadline.hasExpired()) {
            if (!sock.hasPendingDatagrams() && !sock.waitForReadyRead(Slice(deadline))) {
                RunKVBindWaitHook();
                if (!deadline.hasExpired() && sock.error() != QAbstractSocket::SocketTimeoutError)
                    QThread::msleep(5); // an error such as a refused port: wait out the attempt
                continue;
            }
            while (sock.hasPendingDatagrams()) {
                const QNetworkDatagram d = sock.receiveDatagram(70000);
                // Datagrams from any other address or port are skipped, and so below are replies
                // to another request, command or serial. They do not end the wait.
                if (!SameHost(d.senderAddress(), to.address) || d.senderPort() != to.port)
                    continue;
                auto f = kvproto::DecodeFrame(d.data());
                if (!f || f->kind != kvproto::Kind::Reply || f->requestId != req.requestId || f->command != req.command
                    || f->serial != req.serial)
                    continue;
                return f;
            }
        }
    }
    return std::nullopt;
}

Frame KVBindComponent::exchangeTcp(const Target& to, const Frame& req)
{
    // One connection stays open to the controller last spoken to; when it
    // turns out to be closed, the request goes once more on a new one (every
    // request that travels over TCP may be repeated).
    const bool reuse = m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState && m_tcpTarget.address == to.address
        && m_tcpTarget.port == to.port;
    // Reuse needs a connected socket to the same address and port; any other case starts a new
    // connection.
    try {
        if (reuse) {
            try {
                // A KVBindError on a reused connection is swallowed and the request is sent once
                // more on a fresh one. An error on the fresh connection propagates.
                return exchangeTcpOnce(to, req);
            } catch (const KVBindStopped&) {
                throw;
            } catch (const KVBindError&) {
            }
        }
        m_tcp.reset();
        return exchangeTcpOnce(to, req);
    } catch (const KVBindStopped&) {
        m_tcp.reset(); // its answer may still come: the next request starts on a new connection
        throw;
    }
}

Frame KVBindComponent::exchangeTcpOnce(const Target& to, const Frame& req)
{
    const QString where = QStringLiteral("%1:%2").arg(to.address.toString()).arg(to.port);
    QDeadlineTimer deadline(m_settings.TcpTimeoutMs);
    // The remaining time, at least 1 ms, for the one Qt wait that is not sliced.
    auto left = [&deadline]() { return static_cast<int>(qMax<qint64>(1, deadline.remainingTime())); };
    // Every failure drops the socket, so the next request reconnects instead of reading the
    // leftovers of a broken exchange.
    auto fail = [this](KVBindFault fault, const QString& why) {
        m_tcp.reset();
        throw KVBindError(fault, why);
    };
    if (!m_tcp) {
        m_tcp = std::make_unique<QTcpSocket>();
        m_tcpTarget = to;
        m_tcp->connectToHost(to.address, to.port);
        // Qt gives a connection up when its wait runs out: the slices wait on
        // the socket itself, and Qt's wait only settles what poll saw.
        while (m_tcp->state() == QAbstractSocket::ConnectingState && !deadline.hasExpired()
               && m_tcp->socketDescriptor() >= 0) {
            // Writability ends a non-blocking connect whether it succeeded or failed. Any poll
            // result other than a timeout leaves the loop, and waitForConnected then settles the
            // state.
            pollfd p{static_cast<int>(m_tcp->socketDescriptor()), POLLOUT, 0};
            if (::poll(&p, 1, Slice(deadline)) != 0)
                break;
            RunKVBindWaitHook();
        }
        if (m_tcp->state() != QAbstractSocket::ConnectedState && !m_tcp->waitForConnected(left()))
            fail(KVBindFault::NoAnswer, ControllerText(CtlText::CannotReachAt, m_serial, where, m_tcp->errorString()));
    }
    QTcpSocket& s = *m_tcp;
    s.readAll(); // nothing may be waiting before a request
    s.write(kvproto::EncodeFrame(req));
    // Writes in slices until every byte has left. A slice timeout on a still-connected socket only
    // runs the hook, while any other error, or the deadline, fails.
    while (s.bytesToWrite() > 0) {
        if (deadline.hasExpired())
            fail(KVBindFault::NoAnswer, ControllerText(CtlText::SendFailedAt, m_serial, where, s.errorString()));
        if (!s.waitForBytesWritten(Slice(deadline))) {
            if (s.error() != QAbstractSocket::SocketTimeoutError || s.state() != QAbstractSocket::ConnectedState)
                fail(KVBindFault::NoAnswer, ControllerText(CtlText::SendFailedAt, m_serial, where, s.errorString()));
            RunKVBindWaitHook();
        }
    }
    QByteArray buf;
    qint64 need = -1;
    for (;;) {
        // -2 marks bytes that are no frame of this protocol. A non-negative value is the full
        // frame length; any other value means more header is needed.
        need = kvproto::FrameLengthFromHeader(buf);
        if (need == -2)
            fail(KVBindFault::Refused, ControllerText(CtlText::ForeignAnswerAt, m_serial, where));
        if (need >= 0 && buf.size() >= need)
            break;
        if (s.bytesAvailable() == 0) {
            if (deadline.hasExpired())
                fail(KVBindFault::NoAnswer, ControllerText(CtlText::NoAnswerAt, m_serial, where));
            if (!s.waitForReadyRead(Slice(deadline))) {
                if (s.error() != QAbstractSocket::SocketTimeoutError || s.state() != QAbstractSocket::ConnectedState)
                    fail(KVBindFault::NoAnswer, ControllerText(CtlText::NoAnswerAt, m_serial, where));
                RunKVBindWaitHook();
                continue;
            }
        }
        buf += s.readAll();
    }
    auto f = kvproto::DecodeFrame(buf.left(need));
    // Bytes beyond the frame also refuse the answer, as does a mismatched request number, command
    // or serial.
    if (!f || buf.size() != need || f->kind != kvproto::Kind::Reply || f->requestId != req.requestId
        || f->command != req.command || f->serial != req.serial)
        fail(KVBindFault::Refused, ControllerText(CtlText::BadAnswerAt, m_serial, where));
    return *f;
}

std::optional<QStringList> KVBindComponent::call(Command command, const QStringList& args, bool quietNoAnswer)
{
    RunKVBindWaitHook();
    QString why;
    const auto to = resolveCurrent(&why);
    if (!to) {
        // quietNoAnswer turns an unresolvable controller into nullopt instead of a NoAnswer error.
        if (quietNoAnswer)
            return std::nullopt;
        throw KVBindError(KVBindFault::NoAnswer, why);
    }
    Frame req = request(command, args);
    req.requestId = m_nextId++;
    std::optional<Frame> reply;
    // Commands marked for TCP, and any frame larger than kMaxUdpFrame, go by TCP. exchangeTcp
    // raises instead of returning nothing, so quietNoAnswer quiets only UDP silence.
    if (kvproto::UsesTcp(command) || kvproto::EncodeFrame(req).size() > kvproto::kMaxUdpFrame)
        reply = exchangeTcp(*to, req);
    else
        reply = exchangeUdp(*to, req);
    if (!reply) {
        if (m_ip.isEmpty())
            m_discovered.remove(m_serial); // look again next time
        if (quietNoAnswer)
            return std::nullopt;
        throw KVBindError(KVBindFault::NoAnswer, ControllerText(CtlText::NoAnswer, m_serial));
    }
    // An answer without a status text raises even under quietNoAnswer.
    if (reply->args.isEmpty() || reply->args[0].isEmpty())
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::EmptyAnswer, m_serial));
    return reply->args;
}

QString KVBindComponent::command(Command c, const QStringList& args)
{
    // Returns the status text as the controller gave it, without checking for "0"; callers judge
    // it.
    return call(c, args)->at(0);
}

QStringList KVBindComponent::query(Command c, const QStringList& args, int results)
{
    // call cannot return empty here, because quietNoAnswer is false and it raises instead.
    const QStringList a = *call(c, args);
    if (a[0] != QLatin1String("0"))
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::ControllerSaid, m_serial, a[0]));
    // results counts the values after the status. With results 2, at least three arguments are
    // needed, and only the values are returned.
    if (a.size() < results + 1)
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::ShortAnswer, m_serial));
    return a.mid(1);
}

QString KVBindComponent::UploadCards(const QString& cards)
{
    return command(Command::UploadCards, {cards});
}

QString KVBindComponent::AddCard(quint32 card, int pin, const QString& beginDate, const QString& endDate,
                                 const Four& segments, const Four& firstCard, const Four& multiCardGroups)
{
    QStringList args = {Num(card), Num(pin), beginDate, endDate};
    // After card, PIN and the two dates come four values each of segments, firstCard and
    // multiCardGroups, in that order: twelve more arguments.
    for (const Four* four : {&segments, &firstCard, &multiCardGroups}) {
        for (int v : *four)
            args.append(Num(v));
    }
    return command(Command::AddCard, args);
}

QString KVBindComponent::DeleteCard(quint32 card)
{
    return command(Command::DeleteCard, {Num(card)});
}

QString KVBindComponent::ClearCards()
{
    return command(Command::ClearCards);
}

QString KVBindComponent::GetStatusText()
{
    // An unreachable or silent controller gives an empty text instead of raising, but a non-"0"
    // status still raises.
    const auto a = call(Command::Status, {}, true);
    if (!a)
        return {};
    if (a->at(0) != QLatin1String("0"))
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::ControllerSaid, m_serial, a->at(0)));
    return a->value(1);
}

QString KVBindComponent::AdjustTime()
{
    // Sends the computer's current local time.
    return command(Command::SetClock, {kvproto::DateTimeText(QDateTime::currentDateTime())});
}

QString KVBindComponent::RemoteOpen(int door)
{
    return command(Command::RemoteOpen, {Num(door)});
}

QString KVBindComponent::GetRecordText(int index)
{
    // As with GetStatusText, an empty text stands for no answer.
    const auto a = call(Command::RecordByIndex, {Num(index)}, true);
    if (!a)
        return {};
    if (a->at(0) != QLatin1String("0"))
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::ControllerSaid, m_serial, a->at(0)));
    return a->value(1);
}

QString KVBindComponent::GetReasonCode(const QString& rawRecord)
{
    return kvproto::ReasonCodeOfRawText(rawRecord);
}

QString KVBindComponent::GetRecordBatch(int most)
{
    if (most <= 0)
        return {};
    // Zero or less asks for nothing; larger requests are cut to kMaxBatch.
    most = qMin(most, kvproto::kMaxBatch);
    // Starts after the last index handed out since the controller was selected, or sends 0 when
    // none was: cursor 57 asks from 58.
    const QStringList a = query(Command::RecordBatch, {Num(m_cursor > 0 ? m_cursor + 1 : 0), Num(most)}, 2);
    bool ok = false;
    const quint32 last = a[0].toUInt(&ok);
    if (!ok)
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::BadRecordBatch, m_serial));
    // The cursor moves only when records came back, so an empty batch asks from the same start
    // next time.
    if (!a[1].isEmpty())
        m_cursor = last;
    return a[1];
}

QString KVBindComponent::ConfirmRecords(int lastIndex)
{
    return command(Command::ConfirmRecords, {Num(lastIndex)});
}

QString KVBindComponent::WriteNetworkSettings(const QString& serial, const QString& mac, const QString& ip,
                                              const QString& mask, const QString& gateway, const QString& port,
                                              const QString& pcIp)
{
    bool ok = false;
    const quint32 sn = serial.trimmed().toUInt(&ok);
    // Serial 0, or text that is not an unsigned number, is refused before anything is sent.
    if (!ok || sn == 0)
        throw KVBindError(ControllerText(CtlText::BadSerial, serial));
    QStringList bad;
    // Sends to every search target and, when known, to the address the controller's last search
    // answer came from.
    auto targets = searchTargets(&bad);
    if (m_discovered.contains(sn)) {
        const Target t = m_discovered.value(sn);
        targets.append({t.address, t.port});
    }
    if (targets.isEmpty())
        throw KVBindError(ControllerText(CtlText::NoTargetFor, sn));
    RunKVBindWaitHook();
    Frame req;
    req.command = Command::WriteNetwork;
    req.requestId = m_nextId++;
    req.serial = sn;
    req.args = {mac.trimmed(), ip.trimmed(), mask.trimmed(), gateway.trimmed(), port.trimmed(), pcIp.trimmed()};
    // Same separator rule as request(), checked here because this frame is built without it.
    for (const QString& a : req.args) {
        if (a.contains(kvproto::kArgSep))
            throw KVBindError(ControllerText(CtlText::ControlCharacter));
    }
    // A socket of its own, separate from m_udp, closed when the call returns.
    QUdpSocket sock;
    if (!sock.bind(QHostAddress::AnyIPv4, 0))
        throw KVBindError(ControllerText(CtlText::ControllerSocket, sock.errorString()));
    const QByteArray bytes = kvproto::EncodeFrame(req);
    for (int attempt = 0; attempt < m_settings.Attempts; ++attempt) {
        for (const auto& t : targets)
            sock.writeDatagram(bytes, t.first, t.second);
        QDeadlineTimer deadline(m_settings.TimeoutMs);
        while (!deadline.hasExpired()) {
            if (!sock.hasPendingDatagrams() && !sock.waitForReadyRead(Slice(deadline))) {
                RunKVBindWaitHook();
                if (!deadline.hasExpired() && sock.error() != QAbstractSocket::SocketTimeoutError)
                    QThread::msleep(5);
                continue;
            }
            while (sock.hasPendingDatagrams()) {
                const auto f = kvproto::DecodeFrame(sock.receiveDatagram(70000).data());
                // Any non-empty status is returned, whatever its value. The serial is then
                // forgotten, so a controller without IP is searched for again at its new address.
                if (f && f->kind == kvproto::Kind::Reply && f->command == Command::WriteNetwork
                    && f->requestId == req.requestId && f->serial == sn && !f->args.isEmpty() && !f->args[0].isEmpty()) {
                    m_discovered.remove(sn);
                    return f->args[0];
                }
            }
        }
    }
    throw KVBindError(KVBindFault::NoAnswer, ControllerText(CtlText::NetworkNoAnswer, sn));
}

QString KVBindComponent::UploadConfiguration(int duressPassword, const QString& readerPasswords,
                                             const QString& controller, const QString& doors, const QString& readers,
                                             const QString& tasks, const QString& holidays,
                                             const QString& timeSegments)
{
    // The configuration texts pass through unchanged; request() checks them only for the argument
    // separator.
    return command(Command::UploadConfiguration,
                   {Num(duressPassword), readerPasswords, controller, doors, readers, tasks, holidays, timeSegments});
}
