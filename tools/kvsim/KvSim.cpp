/*
 * An in-process emulator of access controllers for tests: each Controller holds its cards,
 * configuration, event records and a clock offset, and answers kvproto request frames on its own
 * UDP socket and TCP server bound to a loopback address. A Worker QObject moved to m_thread owns
 * every socket, and addController, removeController and startControl do their socket work there
 * through OnThread. Test-facing methods such as swipe, addRecords and setFailure lock m_mutex and
 * change a Controller directly. Worker::answer takes the same mutex, decodes a frame, dispatches
 * on its command and encodes the reply, caching replies to non-TCP commands so that a repeated
 * request gets the same bytes. A line-based TCP control channel passes text commands to control(),
 * which maps them onto these methods.
 */
#include "KvSim.h"

#include "settings/PubData.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <stdexcept>

using kvproto::Command;
using kvproto::Frame;
using kvproto::RawRecord;

namespace {

// Used by dump's "requests" object and by the control "fail" command to turn a name into a
// Command. Any command counted in requests must appear here, because dump looks it up with at().
const std::map<Command, QString>& CommandNames()
{
    static const std::map<Command, QString> names = {
        {Command::Status, QStringLiteral("status")},
        {Command::RecordByIndex, QStringLiteral("record")},
        {Command::RecordBatch, QStringLiteral("batch")},
        {Command::ConfirmRecords, QStringLiteral("confirm")},
        {Command::SetClock, QStringLiteral("clock")},
        {Command::RemoteOpen, QStringLiteral("open")},
        {Command::AddCard, QStringLiteral("addcard")},
        {Command::DeleteCard, QStringLiteral("deletecard")},
        {Command::ClearCards, QStringLiteral("clearcards")},
        {Command::UploadCards, QStringLiteral("uploadcards")},
        {Command::UploadConfiguration, QStringLiteral("configuration")},
        {Command::Search, QStringLiteral("search")},
        {Command::WriteNetwork, QStringLiteral("network")},
    };
    return names;
}

// Only a literal IPv4 loopback address passes: a host name fails setAddress, and ::1 fails the
// protocol check.
bool IsLoopback(const QString& host)
{
    QHostAddress a;
    return a.setAddress(host) && a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback();
}

// Surrounding spaces are allowed. On failure out still receives toInt's result and the function
// returns false.
bool ParseInt(const QString& s, int& out)
{
    bool ok = false;
    out = s.trimmed().toInt(&ok);
    return ok;
}

// Strict format after trimming. Any other text gives an invalid QDate, which callers treat as no
// date.
QDate ParseDate(const QString& s)
{
    return QDate::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

QTime ParseTime(const QString& s)
{
    return QTime::fromString(s.trimmed(), QStringLiteral("hh:mm:ss"));
}

bool IsIPv4(const QString& s)
{
    QHostAddress a;
    return a.setAddress(s) && a.protocol() == QAbstractSocket::IPv4Protocol;
}

// One card item of an upload or an AddCard: 16 values.
// "yyyy-MM-dd" of a valid day, after trimming.
bool IsDateText(QStringView s)
{
    // After trimming, the text must be exactly ten characters with dashes at positions 4 and 7.
    // Every other character must be a digit.
    s = s.trimmed();
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-')
        return false;
    int f[3] = {0, 0, 0};
    int at = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++at;
            continue;
        }
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        // at moves on at each dash, so f ends as year, month and day, built digit by digit.
        f[at] = f[at] * 10 + (c - u'0');
    }
    // QDate also rejects a month of 13 or a 31st day in a 30-day month, so the calendar is checked
    // and not only the digits.
    return QDate(f[0], f[1], f[2]).isValid();
}

// The text of a view, shared with the last one made when equal: the dates of
// a card list repeat.
QString SharedText(QStringView v, QString& last)
{
    // When the view equals the stored text, the stored QString is returned and shares its data. A
    // run of cards with equal dates then holds one string instead of one copy per card.
    if (v != last)
        last = v.toString();
    return last;
}

// Texts of the last card parsed, shared by the next ones where equal.
struct CardTexts {
    QString begin, end;
};

// Checks one 16-value entry: a card number from 1 to 0xffffffff, an int PIN, two valid dates, and
// twelve values from 0 to 255. On the first failure it writes the reason to why and returns
// nullopt. When last is given, date texts are shared across calls.
std::optional<std::pair<quint32, KvSim::Card>> ParseCard(const QList<QStringView>& v, QString* why,
                                                         CardTexts* last = nullptr)
{
    if (v.size() != 16) {
        *why = QStringLiteral("an entry needs 16 values, has %1").arg(v.size());
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong card = v[0].trimmed().toULongLong(&ok);
    if (!ok || card == 0 || card > 0xffffffffULL) {
        *why = QStringLiteral("bad card number \"%1\"").arg(v[0]);
        return std::nullopt;
    }
    KvSim::Card c;
    c.pin = v[1].trimmed().toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("bad PIN \"%1\"").arg(v[1]);
        return std::nullopt;
    }
    if (!IsDateText(v[2]) || !IsDateText(v[3])) {
        *why = QStringLiteral("bad validity dates \"%1\", \"%2\"").arg(v[2], v[3]);
        return std::nullopt;
    }
    CardTexts own;
    // Without last, a local CardTexts is used, so sharing only lasts for this one call.
    CardTexts& texts = last ? *last : own;
    c.begin = SharedText(v[2].trimmed(), texts.begin);
    c.end = SharedText(v[3].trimmed(), texts.end);
    // Values 4 to 7 fill segments, 8 to 11 fill firstCard and 12 to 15 fill multiCard. For
    // example, i = 5 reads v[9] into firstCard[1].
    for (int i = 0; i < 12; ++i) {
        const int n = v[4 + i].trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 255) {
            *why = QStringLiteral("bad value \"%1\"").arg(v[4 + i]);
            return std::nullopt;
        }
        (i < 4 ? c.segments : i < 8 ? c.firstCard : c.multiCard)[i % 4] = n;
    }
    return std::make_pair(static_cast<quint32>(card), c);
}

// days is indexed by dayOfWeek() - 1 in swipe, so index 0 is Monday. ranges holds at most three
// begin-before-end pairs.
struct Segment {
    QDate begin, end;
    std::array<bool, 7> days{};
    QList<QPair<QTime, QTime>> ranges;
};

// Items of the time segment text, 24 values each, each ending with ",|".
std::optional<std::map<int, Segment>> ParseSegments(const QString& text, QString* why)
{
    // A later item with an already used id replaces the earlier one in out.
    std::map<int, Segment> out;
    // Empty parts are skipped, so the final "|" adds no empty item.
    const QStringList items = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (int i = 0; i < items.size(); ++i) {
        QStringList v = items[i].split(QLatin1Char(','));
        // Each item ends with a comma, so split gives an empty last value. For example, 24 values
        // followed by "," give 25 parts, and dropping the empty one leaves 24.
        if (!v.isEmpty() && v.last().isEmpty())
            v.removeLast();
        int id = 0;
        // Only the count and the id are checked here. v[1] and v[17] to v[23] are never read. Day
        // flags that fail to parse count as off, and bad time pairs are dropped.
        if (v.size() != 24 || !ParseInt(v[0], id)) {
            *why = QStringLiteral("time segment entry %1 is malformed").arg(i + 1);
            return std::nullopt;
        }
        Segment s;
        for (int d = 0; d < 7; ++d) {
            int flag = 0;
            ParseInt(v[2 + d], flag);
            s.days[d] = flag != 0;
        }
        // Three begin/end pairs at v[9]/v[10], v[11]/v[12] and v[13]/v[14]. A pair is kept only if
        // both times parse and begin < end.
        for (int r = 0; r < 3; ++r) {
            const QTime b = ParseTime(v[9 + 2 * r]);
            const QTime e = ParseTime(v[10 + 2 * r]);
            if (b.isValid() && e.isValid() && b < e)
                s.ranges.append({b, e});
        }
        // Unparsable dates stay invalid, and swipe reads an invalid date as an open bound.
        s.begin = ParseDate(v[15]);
        s.end = ParseDate(v[16]);
        out[id] = s;
    }
    return out;
}

} // namespace

// Once a controller is in m_controllers, every field except udp and tcp is read and changed only
// under KvSim::m_mutex. udp and tcp are created and deleted on the worker thread.
struct KvSim::Controller {
    quint32 serial = 0;
    int doors = 0;
    QString host;
    quint16 port = 0;
    // addController sets ip and netPort from the host and bound port, and WriteNetwork replaces
    // them. They only change what Search and status report, not the address actually bound.
    QString ip, mask = QStringLiteral("255.255.255.0"), gateway, mac;
    int netPort = 0;
    // Keyed by card number. AddCard replaces one entry, and UploadCards replaces the whole map.
    std::map<quint32, Card> cards;
    int deletedCards = 0;
    // Set by the first valid UploadConfiguration. Until then dump shows the configuration as null.
    bool configured = false;
    int duress = 0;
    QStringList config; // the seven texts
    std::map<int, Segment> segments;
    // Seconds added to the system clock. SetClock chooses it so that clock() reads the sent time
    // at that moment and then keeps running.
    qint64 clockOffset = 0;
    int clockSets = 0;
    QDateTime poweredAt = QDateTime::currentDateTime();
    QElapsedTimer ticks;
    // Record indexes start at 1 and follow insertion order. records and texts always grow together
    // in append, so texts[i] is the text of records[i].
    std::vector<RawRecord> records; // index i + 1
    std::vector<QString> texts;     // the record texts
    // The highest index confirmed by ConfirmRecords. It never goes down and never exceeds the
    // record count.
    quint32 collected = 0;
    std::array<int, 4> doorStates{};
    QList<int> remoteOpens;
    bool offline = false;
    // 0 leaves the status text whole. Any other value keeps only that many leading fields.
    int statusFields = 0;
    // Commands whose reply is replaced by this text, set through setFailure.
    std::map<Command, QString> failures;
    std::map<Command, int> requests;
    int badFrames = 0;
    quint64 lastCard = 0;
    // Up to 64 keys of non-TCP requests with their encoded replies, oldest first.
    QList<QPair<QByteArray, QByteArray>> recent; // request key, answer
    QUdpSocket* udp = nullptr;
    QTcpServer* tcp = nullptr;

    // An offset of 3600, for example, makes the controller read one hour ahead of the host.
    QDateTime clock() const { return QDateTime::currentDateTime().addSecs(clockOffset); }
    // index is 1-based; the caller must keep it within 1 to records.size().
    const QString& text(qint64 index) const { return texts[index - 1]; }
};

// Lives on the emulator's thread and owns the sockets.
struct KvSim::Worker : QObject {
    KvSim* sim;
    // The control-channel servers, deleted by the destructor on the worker thread.
    QList<QTcpServer*> controls;
    explicit Worker(KvSim* s)
        : sim(s)
    {
    }

    QByteArray answer(quint32 serial, const QByteArray& bytes, const QHostAddress& from, quint16 fromPort);
    void open(Controller& c, quint16 wantPort);
    // Deleting the sockets also drops the lambdas connected to them. The null pointers make a
    // second close do nothing.
    void close(Controller& c)
    {
        delete c.udp;
        delete c.tcp;
        c.udp = nullptr;
        c.tcp = nullptr;
    }
    void serveTcp(quint32 serial, QTcpSocket* s);
    quint16 openControl(const QString& host, quint16 port);
};

// Binds UDP first, then a TCP server on the same port number. With wantPort 0 the system picks the
// UDP port, which may already be taken for TCP, so up to 20 attempts are made. With a fixed port
// the first failure ends the loop. On failure c.udp stays null, which addController checks.
void KvSim::Worker::open(Controller& c, quint16 wantPort)
{
    QHostAddress addr(c.host);
    for (int tries = 0; tries < 20; ++tries) {
        auto* udp = new QUdpSocket(this);
        if (!udp->bind(addr, wantPort)) {
            delete udp;
            if (wantPort != 0)
                break;
            continue;
        }
        auto* tcp = new QTcpServer(this);
        if (!tcp->listen(addr, udp->localPort())) {
            delete udp;
            delete tcp;
            if (wantPort != 0)
                break;
            continue;
        }
        c.udp = udp;
        c.tcp = tcp;
        c.port = udp->localPort();
        const quint32 serial = c.serial;
        // The serial is captured instead of the Controller, so answer looks it up again under the
        // mutex. A removed controller then just gets no reply.
        QObject::connect(udp, &QUdpSocket::readyRead, this, [this, serial, udp]() {
            while (udp->hasPendingDatagrams()) {
                // The limit is above the largest UDP payload, so no datagram is cut short.
                const QNetworkDatagram d = udp->receiveDatagram(70000);
                const QByteArray reply = answer(serial, d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
                // An empty reply means no answer is sent at all.
                if (!reply.isEmpty())
                    udp->writeDatagram(reply, d.senderAddress(), static_cast<quint16>(d.senderPort()));
            }
        });
        QObject::connect(tcp, &QTcpServer::newConnection, this, [this, serial, tcp]() {
            while (QTcpSocket* s = tcp->nextPendingConnection())
                serveTcp(serial, s);
        });
        return;
    }
}

// Each connection owns a heap buffer that is freed when the socket is destroyed. The idle timer is
// a child of the socket and dies with it.
void KvSim::Worker::serveTcp(quint32 serial, QTcpSocket* s)
{
    // Frames one after another on one connection; an idle one is closed.
    auto* buf = new QByteArray;
    auto* idle = new QTimer(s);
    idle->setSingleShot(true);
    // A connection that sends nothing for 15 seconds is aborted. Every read restarts the timer.
    idle->start(15000);
    QObject::connect(idle, &QTimer::timeout, s, [s]() { s->abort(); s->deleteLater(); });
    QObject::connect(s, &QObject::destroyed, [buf]() { delete buf; });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QTcpSocket::readyRead, this, [this, serial, s, buf, idle]() {
        idle->start(15000);
        *buf += s->readAll();
        for (;;) {
            // -2 marks a header that can never be valid: it is counted in badFrames and the
            // connection is dropped. Any other negative value, or a buffer shorter than need,
            // waits for more bytes. The loop handles several frames that arrive in one read.
            const qint64 need = kvproto::FrameLengthFromHeader(*buf);
            if (need == -2) {
                {
                    // The lock is held only for the counter. answer takes the mutex itself, so it
                    // must not be held when answer is called.
                    QMutexLocker lock(&sim->m_mutex);
                    auto it = sim->m_controllers.find(serial);
                    if (it != sim->m_controllers.end())
                        ++it->second->badFrames;
                }
                s->abort();
                s->deleteLater();
                return;
            }
            if (need < 0 || buf->size() < need)
                return;
            // Exactly one frame is passed on. Any bytes after it stay in buf for the next pass.
            const QByteArray reply = answer(serial, buf->left(need), s->peerAddress(), s->peerPort());
            buf->remove(0, need);
            // No reply is produced for an offline or unknown controller, a wrong serial, a bad
            // frame or another controller's MAC. In those cases the connection is closed.
            if (reply.isEmpty()) {
                s->abort();
                s->deleteLater();
                return;
            }
            s->write(reply);
        }
    });
}

// Returns 0 when listening fails. With port 0 the system picks a port, which serverPort reports.
quint16 KvSim::Worker::openControl(const QString& host, quint16 port)
{
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(host), port)) {
        delete server;
        return 0;
    }
    controls.append(server);
    QObject::connect(server, &QTcpServer::newConnection, this, [this, server]() {
        while (QTcpSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // Every line gets its answer at once: a client that closes its
            // sending side right after its line ends the connection, and
            // unsent answers would go with it.
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s]() {
                while (s->canReadLine()) {
                    // canReadLine is true only once a newline has arrived. Each read takes at most
                    // 64 KiB, and a longer line is handled in pieces.
                    const QString line = QString::fromUtf8(s->readLine(1 << 16)).trimmed();
                    if (!line.isEmpty())
                        s->write(sim->control(line).toUtf8() + "\n");
                }
                s->flush();
                // More than 64 KiB of unread data without a newline ends the connection.
                if (s->bytesAvailable() > (1 << 16))
                    s->abort();
            });
        }
    });
    return server->serverPort();
}

KvSim::KvSim()
{
    // The worker lives on m_thread, and deleteLater removes it once the thread has finished.
    m_worker = new Worker(this);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

KvSim::~KvSim()
{
    // Sockets belong to the worker thread, so they are deleted there. The blocking call returns
    // only after every socket is gone, and only then does the thread stop.
    QMetaObject::invokeMethod(
        m_worker,
        [this]() {
            for (auto& [sn, c] : m_controllers)
                m_worker->close(*c);
            qDeleteAll(m_worker->controls);
            m_worker->controls.clear();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

int KvSim::DoorCount(quint32 serial)
{
    // Serial numbers above 499999999 give 0 doors, which addController rejects. Lower ones go to
    // DoorCountBySN.
    return serial > 499999999u ? 0 : DoorCountBySN(static_cast<int>(serial));
}

namespace {
// Runs f at once when already on the worker thread, and otherwise blocks until the worker has run
// it. A blocking queued call to one's own thread would never return.
template <typename F>
void OnThread(QObject* worker, QThread* thread, F&& f)
{
    if (QThread::currentThread() == thread)
        f();
    else
        QMetaObject::invokeMethod(worker, std::forward<F>(f), Qt::BlockingQueuedConnection);
}
} // namespace

// Sockets are bound on the worker thread before the controller goes into m_controllers, so answer
// never finds a controller without its sockets. Returns the bound port.
quint16 KvSim::addController(quint32 serial, const QString& host, quint16 port)
{
    if (!IsLoopback(host))
        throw std::runtime_error("the emulator binds loopback addresses only");
    if (DoorCount(serial) == 0)
        throw std::runtime_error("serial number gives no door count");
    {
        QMutexLocker lock(&m_mutex);
        if (m_controllers.count(serial))
            throw std::runtime_error("serial number already hosted");
    }
    auto c = std::make_unique<Controller>();
    c->serial = serial;
    c->doors = DoorCount(serial);
    c->host = host;
    c->ticks.start();
    // Built from the low 24 bits of the serial. For example, serial 1193046 (0x123456) gives
    // 00:4B:56:12:34:56, with hex digits in upper case.
    c->mac = QStringLiteral("00:4B:56:%1:%2:%3")
                 .arg((serial >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                 .arg((serial >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                 .arg(serial & 0xff, 2, 16, QLatin1Char('0'))
                 .toUpper();
    Controller* raw = c.get();
    // OnThread has returned by the time the next line runs, so open is finished and c->udp can be
    // read.
    OnThread(m_worker, &m_thread, [this, raw, port]() { m_worker->open(*raw, port); });
    // When binding fails, c is destroyed here and nothing has been added to m_controllers.
    if (!c->udp)
        throw std::runtime_error("cannot bind the controller's ports");
    c->ip = host;
    c->netPort = c->port;
    const quint16 bound = c->port;
    QMutexLocker lock(&m_mutex);
    m_controllers[serial] = std::move(c);
    return bound;
}

// The controller is first taken out under the lock so that answer stops finding it. Its sockets
// are then deleted on the worker thread, and c is freed on return. An unknown serial is ignored.
void KvSim::removeController(quint32 serial)
{
    std::unique_ptr<Controller> c;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_controllers.find(serial);
        if (it == m_controllers.end())
            return;
        c = std::move(it->second);
        m_controllers.erase(it);
    }
    Controller* raw = c.get();
    OnThread(m_worker, &m_thread, [this, raw]() { m_worker->close(*raw); });
}

QList<quint32> KvSim::serials() const
{
    QMutexLocker lock(&m_mutex);
    QList<quint32> out;
    for (const auto& [sn, c] : m_controllers)
        out.append(sn);
    return out;
}

// The caller must hold m_mutex. An unknown serial throws, and control turns that into an "error"
// line.
KvSim::Controller& KvSim::get(quint32 serial) const
{
    auto it = m_controllers.find(serial);
    if (it == m_controllers.end())
        throw std::runtime_error("no such controller");
    return *it->second;
}

// Gives the record the next 1-based index and the emulated time if none was set, and cuts the time
// to whole seconds. The text is built here once, so later reads reuse it.
quint32 KvSim::append(Controller& c, RawRecord raw)
{
    raw.index = static_cast<quint32>(c.records.size() + 1);
    if (!raw.time.isValid())
        raw.time = c.clock();
    const QTime t = raw.time.time();
    raw.time = QDateTime(raw.time.date(), QTime(t.hour(), t.minute(), t.second()));
    c.records.push_back(raw);
    c.texts.push_back(kvproto::BuildRecordText(c.serial, raw)); // made once, as a controller keeps it
    return raw.index;
}

// A 4-door controller has one reader per door. Others have two per door, with odd numbers for
// entry. For example, on a 2-door controller reader 4 is door 2, exit. Returns the new record's
// index.
quint32 KvSim::swipe(quint32 serial, quint64 card, int reader, const QDateTime& at)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    const int maxReader = c.doors == 4 ? 4 : c.doors * 2;
    if (reader < 1 || reader > maxReader)
        throw std::runtime_error("no such reader");
    const int door = c.doors == 4 ? reader : (reader + 1) / 2;
    const bool entry = c.doors == 4 || reader % 2 == 1;
    const QDateTime when = at.isValid() ? at : c.clock();

    int reason = 1;
    int code = door - 1;
    // Numbers above 32 bits cannot be stored cards, so they are treated as unknown.
    auto it = card <= 0xffffffffULL ? c.cards.find(static_cast<quint32>(card)) : c.cards.end();
    // An unknown card, or a segment value of 0 for this door, gives reason 6 with code 144 + door
    // - 1.
    if (it == c.cards.end() || it->second.segments[door - 1] == 0) {
        reason = 6;
        code = 144 + door - 1;
    } else {
        const Card& k = it->second;
        const int seg = k.segments[door - 1];
        // The card's dates are inclusive. A segment value of 1 checks only those dates. A value of
        // 2 or more must name an uploaded segment whose dates (open when invalid), weekday and one
        // inclusive time range all match the swipe time; any mismatch gives reason 15 with code
        // 224 + door - 1.
        bool valid = when.date() >= ParseDate(k.begin) && when.date() <= ParseDate(k.end);
        if (valid && seg >= 2) {
            auto s = c.segments.find(seg);
            valid = s != c.segments.end();
            if (valid) {
                const Segment& g = s->second;
                const QTime t = when.time();
                valid = (!g.begin.isValid() || when.date() >= g.begin) && (!g.end.isValid() || when.date() <= g.end)
                    && g.days[when.date().dayOfWeek() - 1]
                    && std::any_of(g.ranges.begin(), g.ranges.end(),
                                   [&t](const auto& r) { return t >= r.first && t <= r.second; });
            }
        }
        if (!valid) {
            reason = 15;
            code = 224 + door - 1;
        }
    }
    RawRecord r;
    r.type = 1;
    r.code = static_cast<quint8>(code);
    // Bit 0x80 of reason marks an exit reader.
    r.reason = static_cast<quint8>(reason | (entry ? 0 : 0x80));
    r.door = static_cast<quint8>(door);
    r.reader = static_cast<quint8>(reader);
    // Bit 0 is set only for reason 1, and bit 1 marks entry.
    r.flags = static_cast<quint8>((reason == 1 ? 1 : 0) | (entry ? 2 : 0));
    r.number = card;
    r.time = when;
    // Reported as status field 17.
    c.lastCard = card;
    return append(c, r);
}

namespace {
// Leaves the reader and the time at their defaults, and append fills in the time from the
// controller clock.
RawRecord Event(int type, quint64 number, int code, int door, int reason, bool passing)
{
    RawRecord r;
    r.type = static_cast<quint8>(type);
    r.number = number;
    r.code = static_cast<quint8>(code);
    r.door = static_cast<quint8>(door);
    r.reason = static_cast<quint8>(reason);
    r.flags = passing ? 1 : 0;
    return r;
}
} // namespace

quint32 KvSim::powerOn(quint32 serial)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    // The power-on time comes from the emulated clock. ticks restarts, so the uptime in status
    // counts from here.
    c.poweredAt = c.clock();
    c.ticks.restart();
    return append(c, Event(4, 0, 0, 1, 28, true));
}

quint32 KvSim::button(quint32 serial, int door)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    if (door < 1 || door > c.doors)
        throw std::runtime_error("no such door");
    return append(c, Event(4, 1, door - 1, door, 20, true));
}

quint32 KvSim::doorSensor(quint32 serial, int door, bool open)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    if (door < 1 || door > c.doors)
        throw std::runtime_error("no such door");
    c.doorStates[door - 1] = open ? 1 : 0;
    return append(c, Event(4, open ? 8 : 9, door - 1, door, open ? 23 : 24, true));
}

quint32 KvSim::alarm(quint32 serial, int number, int door)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    if (number < 81 || number > 90)
        throw std::runtime_error("alarm numbers are 81 to 90");
    if (door < 1 || door > c.doors)
        throw std::runtime_error("no such door");
    // Alarms 81 to 85 are tied to a door: code 128 + door - 1 and that door. Alarms 86 to 90 use
    // code 128 and door 1. The reason runs from 34 to 43.
    const int code = number <= 85 ? 128 + door - 1 : 128;
    return append(c, Event(4, static_cast<quint64>(number), code, number <= 85 ? door : 1, 34 + (number - 81), false));
}

// Appends count records one second apart, starting at the current emulated time, all with the same
// door, reader and flags.
void KvSim::addRecords(quint32 serial, int count, int cards)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    const QDateTime base = c.clock();
    c.records.reserve(c.records.size() + count);
    c.texts.reserve(c.texts.size() + count);
    for (int i = 0; i < count; ++i) {
        RawRecord r;
        r.type = 1;
        r.code = 0;
        r.reason = 1;
        r.door = 1;
        r.reader = 1;
        r.flags = 3;
        // A stride prime to the card count visits every card once per round,
        // in no neighbouring order, as cardholders come.
        r.number = 10000000ULL
            + (cards > 0 ? (c.records.size() * 7919) % static_cast<size_t>(cards) : c.records.size());
        r.time = base.addSecs(i);
        append(c, r);
    }
}

void KvSim::setOffline(quint32 serial, bool offline)
{
    QMutexLocker lock(&m_mutex);
    get(serial).offline = offline;
}

void KvSim::setStatusFieldLimit(quint32 serial, int fields)
{
    QMutexLocker lock(&m_mutex);
    get(serial).statusFields = qMax(0, fields);
}

void KvSim::setFailure(quint32 serial, Command command, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    Controller& c = get(serial);
    // Empty text removes an injected failure.
    if (text.isEmpty())
        c.failures.erase(command);
    else
        c.failures[command] = text;
}

int KvSim::recordCount(quint32 serial) const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(get(serial).records.size());
}

int KvSim::collectedIndex(quint32 serial) const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(get(serial).collected);
}

int KvSim::cardCount(quint32 serial) const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(get(serial).cards.size());
}

bool KvSim::hasCard(quint32 serial, quint32 card, Card* out) const
{
    QMutexLocker lock(&m_mutex);
    const Controller& c = get(serial);
    auto it = c.cards.find(card);
    if (it == c.cards.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

int KvSim::requestCount(quint32 serial, Command command) const
{
    QMutexLocker lock(&m_mutex);
    const Controller& c = get(serial);
    auto it = c.requests.find(command);
    return it == c.requests.end() ? 0 : it->second;
}

// A JSON snapshot taken under the lock. Record texts are rebuilt from the raw records rather than
// read from texts.
QJsonObject KvSim::dump(quint32 serial) const
{
    QMutexLocker lock(&m_mutex);
    const Controller& c = get(serial);
    QJsonObject o;
    o[QStringLiteral("serial")] = static_cast<qint64>(c.serial);
    o[QStringLiteral("doors")] = c.doors;
    o[QStringLiteral("host")] = c.host;
    o[QStringLiteral("port")] = c.port;
    o[QStringLiteral("network")] = QJsonObject{{QStringLiteral("ip"), c.ip},
                                               {QStringLiteral("mask"), c.mask},
                                               {QStringLiteral("gateway"), c.gateway},
                                               {QStringLiteral("port"), c.netPort},
                                               {QStringLiteral("mac"), c.mac}};
    o[QStringLiteral("online")] = !c.offline;
    o[QStringLiteral("statusFields")] = c.statusFields;
    o[QStringLiteral("clock")] = kvproto::DateTimeText(c.clock());
    o[QStringLiteral("clockOffset")] = c.clockOffset;
    o[QStringLiteral("clockSets")] = c.clockSets;
    QJsonArray cards;
    for (const auto& [no, k] : c.cards) {
        auto arr = [](const std::array<int, 4>& a) { return QJsonArray{a[0], a[1], a[2], a[3]}; };
        cards.append(QJsonObject{{QStringLiteral("card"), static_cast<qint64>(no)},
                                 {QStringLiteral("pin"), k.pin},
                                 {QStringLiteral("begin"), k.begin},
                                 {QStringLiteral("end"), k.end},
                                 {QStringLiteral("segments"), arr(k.segments)},
                                 {QStringLiteral("firstCard"), arr(k.firstCard)},
                                 {QStringLiteral("multiCard"), arr(k.multiCard)}});
    }
    o[QStringLiteral("cards")] = cards;
    o[QStringLiteral("deletedCards")] = c.deletedCards;
    if (c.configured) {
        static const char* names[] = {"readerPasswords", "controller", "doors", "readers", "tasks", "holidays",
                                      "timeSegments"};
        QJsonObject cfg;
        cfg[QStringLiteral("duressPassword")] = c.duress;
        // value() gives an empty string for any text that is missing.
        for (int i = 0; i < 7; ++i)
            cfg[QLatin1String(names[i])] = c.config.value(i);
        o[QStringLiteral("configuration")] = cfg;
    } else {
        o[QStringLiteral("configuration")] = QJsonValue::Null;
    }
    QJsonArray records;
    for (const RawRecord& r : c.records)
        records.append(kvproto::BuildRecordText(c.serial, r));
    o[QStringLiteral("records")] = records;
    o[QStringLiteral("collected")] = static_cast<qint64>(c.collected);
    o[QStringLiteral("doorStates")] = QJsonArray{c.doorStates[0], c.doorStates[1], c.doorStates[2], c.doorStates[3]};
    QJsonArray opens;
    for (int d : c.remoteOpens)
        opens.append(d);
    o[QStringLiteral("remoteOpens")] = opens;
    o[QStringLiteral("badFrames")] = c.badFrames;
    QJsonObject req;
    for (const auto& [cmd, n] : c.requests)
        req[CommandNames().at(cmd)] = n;
    o[QStringLiteral("requests")] = req;
    return o;
}

namespace {

QString StatusText(const KvSim::Controller& c);

} // namespace

// Returns the encoded reply, or an empty array when nothing should be sent. Callers read an empty
// array as "no answer" (UDP) or "close" (TCP).
QByteArray KvSim::Worker::answer(quint32 serial, const QByteArray& bytes, const QHostAddress& from, quint16 fromPort)
{
    QMutexLocker lock(&sim->m_mutex);
    auto it = sim->m_controllers.find(serial);
    if (it == sim->m_controllers.end())
        return {};
    Controller& c = *it->second;
    if (c.offline)
        return {};
    const auto req = kvproto::DecodeFrame(bytes);
    if (!req || req->kind != kvproto::Kind::Request) {
        ++c.badFrames;
        return {};
    }
    // Addressed by serial number; the search goes to every controller.
    if (req->command == Command::Search ? req->serial != 0 : req->serial != c.serial)
        return {};
    // An IPv4-mapped IPv6 sender becomes plain dotted IPv4. This text goes into the key and into
    // the Search reply.
    const QString fromText = QHostAddress(from.toIPv4Address()).toString();
    QByteArray key = fromText.toLatin1() + ':' + QByteArray::number(fromPort) + ':'
        + QByteArray::number(req->requestId) + ':' + QByteArray::number(static_cast<int>(req->command));
    // A cached reply skips counting and every side effect, so a resent RemoteOpen or
    // ConfirmRecords acts only once.
    for (const auto& r : c.recent) {
        if (r.first == key)
            return r.second; // a repeated request: the same answer, done once
    }
    // Counted before the failure check, so requests answered with an injected failure are counted
    // too.
    ++c.requests[req->command];

    const QStringList& a = req->args;
    QStringList out;
    auto bad = [&out](const QString& why) { out = QStringList{why}; };
    auto failure = c.failures.find(req->command);
    // The injected text replaces the whole reply, without the leading "0".
    if (failure != c.failures.end()) {
        out = QStringList{failure->second};
    } else {
        switch (req->command) {
        case Command::Status: {
            QString text = StatusText(c);
            // For example, statusFields 5 keeps serial, version, model, uptime and clock.
            if (c.statusFields > 0)
                text = text.split(QLatin1Char(',')).mid(0, c.statusFields).join(QLatin1Char(','));
            out = {QStringLiteral("0"), text};
            break;
        }
        case Command::RecordByIndex: {
            int index = 0;
            if (a.size() != 1 || !ParseInt(a[0], index)) {
                bad(QStringLiteral("bad record index"));
                break;
            }
            const bool have = index >= 1 && index <= static_cast<int>(c.records.size());
            // An index outside the records gives "0" and empty text, not an error.
            out = {QStringLiteral("0"), have ? c.text(index) : QString()};
            break;
        }
        case Command::RecordBatch: {
            int first = 0, most = 0;
            if (a.size() != 2 || !ParseInt(a[0], first) || !ParseInt(a[1], most) || first < 0 || most < 1) {
                bad(QStringLiteral("bad batch request"));
                break;
            }
            // A first of 0 means the record after the last confirmed one. Example: collected 10,
            // 12 records, most 5 gives texts 11 and 12 and the last index "12". With nothing new,
            // the last index is first - 1.
            if (first == 0)
                first = static_cast<int>(c.collected) + 1;
            most = qMin(most, kvproto::kMaxBatch);
            const qint64 end = static_cast<qint64>(c.records.size());
            QStringList texts;
            qint64 i = first;
            for (; i <= end && i < static_cast<qint64>(first) + most; ++i)
                texts.append(c.text(i));
            out = {QStringLiteral("0"), QString::number(i - 1), texts.join(QLatin1Char('|'))};
            break;
        }
        case Command::ConfirmRecords: {
            int last = 0;
            if (a.size() != 1 || !ParseInt(a[0], last) || last < 0) {
                bad(QStringLiteral("bad record index"));
                break;
            }
            // Capped at the record count, and collected only ever grows.
            const quint32 upTo = qMin<quint32>(static_cast<quint32>(last), static_cast<quint32>(c.records.size()));
            c.collected = qMax(c.collected, upTo);
            out = {QStringLiteral("0")};
            break;
        }
        case Command::SetClock: {
            const QDateTime t = QDateTime::fromString(a.value(0), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (a.size() != 1 || !t.isValid()) {
                bad(QStringLiteral("bad time"));
                break;
            }
            // The offset is measured from now, so the clock reads t at once and then runs on.
            c.clockOffset = QDateTime::currentDateTime().secsTo(t);
            ++c.clockSets;
            out = {QStringLiteral("0")};
            break;
        }
        case Command::RemoteOpen: {
            int door = 0;
            if (a.size() != 1 || !ParseInt(a[0], door) || door < 1 || door > c.doors) {
                bad(QStringLiteral("no such door"));
                break;
            }
            c.remoteOpens.append(door);
            // A remote open is also written as a type 6 record.
            RawRecord r = Event(6, 0, 16 + door - 1, door, 44, true);
            sim->append(c, r);
            out = {QStringLiteral("0")};
            break;
        }
        case Command::AddCard: {
            QString why;
            // Adds or replaces one card. No CardTexts is passed, so dates are not shared with
            // other cards.
            const auto card = ParseCard(QList<QStringView>(a.begin(), a.end()), &why);
            if (!card) {
                bad(why);
                break;
            }
            c.cards[card->first] = card->second;
            out = {QStringLiteral("0")};
            break;
        }
        case Command::DeleteCard: {
            bool ok = false;
            const qulonglong card = a.value(0).toULongLong(&ok);
            if (a.size() != 1 || !ok || card > 0xffffffffULL) {
                bad(QStringLiteral("bad card number"));
                break;
            }
            // Only a card that was actually removed is counted.
            if (c.cards.erase(static_cast<quint32>(card)))
                ++c.deletedCards;
            out = {QStringLiteral("0")};
            break;
        }
        case Command::ClearCards:
            c.deletedCards += static_cast<int>(c.cards.size());
            c.cards.clear();
            out = {QStringLiteral("0")};
            break;
        case Command::UploadCards: {
            // The whole list arrives as one argument. The cards are replaced only if every entry
            // parses; any error leaves the old cards as they were.
            if (a.size() != 1) {
                bad(QStringLiteral("bad card upload"));
                break;
            }
            std::map<quint32, Card> cards;
            // Views into the text: 20,000 entries of 16 values are not copied.
            const QList<QStringView> items = QStringView(a[0]).split(u'|', Qt::SkipEmptyParts);
            QString why;
            CardTexts last;
            QList<QStringView> v; // the values of one entry, its room kept from entry to entry
            // The loop stops at the first bad entry, because why is then non-empty.
            for (int i = 0; i < items.size() && why.isEmpty(); ++i) {
                v.clear();
                // Splitting by hand keeps views into a[0] and reuses v's storage. Empty values are
                // kept, so "1,,2" gives three values.
                for (qsizetype from = 0;;) {
                    const qsizetype comma = items[i].indexOf(u',', from);
                    v.append(items[i].sliced(from, (comma < 0 ? items[i].size() : comma) - from));
                    if (comma < 0)
                        break;
                    from = comma + 1;
                }
                if (!v.isEmpty() && v.last().isEmpty())
                    v.removeLast();
                const auto card = ParseCard(v, &why, &last);
                if (card)
                    cards[card->first] = card->second;
                else
                    why = QStringLiteral("card entry %1: %2").arg(i + 1).arg(why);
            }
            if (!why.isEmpty()) {
                bad(why);
                break;
            }
            c.cards = std::move(cards);
            out = {QStringLiteral("0")};
            break;
        }
        case Command::UploadConfiguration: {
            int duress = 0;
            // Eight arguments: the duress password, then seven texts. Only the last text, the time
            // segments, is parsed; the others are stored as sent.
            if (a.size() != 8 || !ParseInt(a[0], duress)) {
                bad(QStringLiteral("bad configuration"));
                break;
            }
            QString why;
            auto segs = ParseSegments(a[7], &why);
            if (!segs) {
                bad(why);
                break;
            }
            c.duress = duress;
            c.config = a.mid(1);
            c.segments = std::move(*segs);
            c.configured = true;
            out = {QStringLiteral("0")};
            break;
        }
        case Command::Search:
            // Reports the network settings as set by WriteNetwork, plus the address the request
            // came from.
            out = {QStringLiteral("0"), QString::number(c.serial), c.ip, c.mask, c.gateway, QString::number(c.netPort),
                   c.mac, fromText};
            break;
        case Command::WriteNetwork: {
            // The MAC is compared without regard to case. A mismatch sends no reply at all, not an
            // error.
            if (a.size() != 6 || a[0].compare(c.mac, Qt::CaseInsensitive) != 0)
                return {}; // another controller's
            int port = 0;
            // The gateway may be empty, but ip, mask and port must be valid. The port must be 1 to
            // 65535.
            if (!IsIPv4(a[1]) || !IsIPv4(a[2]) || (!a[3].isEmpty() && !IsIPv4(a[3])) || !ParseInt(a[4], port)
                || port < 1 || port > 65535) {
                bad(QStringLiteral("bad network settings"));
                break;
            }
            c.ip = a[1];
            c.mask = a[2];
            c.gateway = a[3];
            c.netPort = port;
            out = {QStringLiteral("0")};
            break;
        }
        }
    }
    Frame reply;
    reply.kind = kvproto::Kind::Reply;
    reply.command = req->command;
    reply.requestId = req->requestId;
    // The reply echoes the request's serial, which is 0 for Search.
    reply.serial = req->serial;
    reply.args = out;
    QByteArray bytesOut = kvproto::EncodeFrame(reply);
    // Replies to TCP commands are not cached. Other replies are kept, and only the latest 64
    // remain.
    if (!kvproto::UsesTcp(req->command)) {
        c.recent.append({key, bytesOut});
        if (c.recent.size() > 64)
            c.recent.removeFirst();
    }
    return bytesOut;
}

namespace {

// 28 comma-separated fields. Those not set here stay "0", including field 13 and fields 22 to 27.
QString StatusText(const KvSim::Controller& c)
{
    QStringList f(28, QStringLiteral("0"));
    f[0] = QString::number(c.serial);
    f[1] = QStringLiteral("5.46");
    f[2] = QStringLiteral("KV6100-%1").arg(c.doors);
    f[3] = QString::number(c.ticks.elapsed());
    f[4] = kvproto::DateTimeText(c.clock());
    f[5] = kvproto::DateTimeText(c.poweredAt);
    const quint32 end = static_cast<quint32>(c.records.size());
    // The number of records not yet confirmed.
    f[6] = QString::number(end - c.collected);
    f[7] = QString::number(end);
    // 1 when at least one record exists.
    f[8] = QString::number(end > 0 ? 1 : 0);
    f[9] = QString::number(c.collected);
    f[10] = QString::number(c.cards.size());
    f[11] = QString::number(c.deletedCards);
    f[12] = QString::number(c.doors);
    f[14] = c.ip;
    f[15] = QString::number(c.netPort);
    f[16] = c.mac;
    f[17] = QString::number(c.lastCard);
    for (int d = 0; d < 4; ++d)
        f[18 + d] = QString::number(c.doorStates[d]);
    return f.join(QLatin1Char(','));
}

} // namespace

quint16 KvSim::startControl(const QString& host, quint16 port)
{
    if (!IsLoopback(host))
        throw std::runtime_error("the control channel binds loopback addresses only");
    quint16 bound = 0;
    // bound is written on the worker thread. OnThread returns only after the lambda has run, so
    // the value can be read here.
    OnThread(m_worker, &m_thread, [&]() { bound = m_worker->openControl(host, port); });
    if (bound == 0)
        throw std::runtime_error("cannot bind the control port");
    return bound;
}

QString KvSim::control(const QString& line)
{
    // Words are split on spaces, and the command word is not case-sensitive. Every answer starts
    // with "ok" or "error".
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QStringLiteral("error empty command");
    const QString cmd = w[0].toLower();
    auto num = [&w](int i) -> qulonglong {
        bool ok = false;
        const qulonglong v = w.value(i).toULongLong(&ok);
        if (!ok)
            throw std::runtime_error("argument " + std::to_string(i) + " is not a number");
        return v;
    };
    static const QStringList kHelp = {
        QStringLiteral("list"),
        QStringLiteral("add SN [host [port]]"),
        QStringLiteral("remove SN"),
        QStringLiteral("swipe SN card reader"),
        QStringLiteral("poweron SN"),
        QStringLiteral("button SN door"),
        QStringLiteral("open SN door"),
        QStringLiteral("close SN door"),
        QStringLiteral("alarm SN number door"),
        QStringLiteral("records SN count"),
        QStringLiteral("offline SN 0|1"),
        QStringLiteral("cut SN fields"),
        QStringLiteral("fail SN command [text]"),
        QStringLiteral("dump SN"),
        QStringLiteral("help"),
    };
    bool known = false;
    // The known commands are the first words of the help entries.
    for (const QString& h : kHelp)
        known = known || h.section(QLatin1Char(' '), 0, 0) == cmd;
    // An unknown command and "help" both get the command list, with "error" or "ok" in front.
    if (!known || cmd == QLatin1String("help"))
        return (known ? QStringLiteral("ok commands: ") : QStringLiteral("error unknown command; commands: "))
            + kHelp.join(QStringLiteral("; "));
    try {
        if (cmd == QLatin1String("list")) {
            QStringList out;
            // serials() takes its own lock, and each lookup takes it again. A controller removed
            // in between makes get throw, which becomes an error line.
            for (quint32 sn : serials()) {
                QMutexLocker lock(&m_mutex);
                const Controller& c = get(sn);
                out.append(QStringLiteral("%1@%2:%3").arg(sn).arg(c.host).arg(c.port));
            }
            return QStringLiteral("ok ") + out.join(QLatin1Char(' '));
        }
        // Every remaining command needs a number as its second word. Otherwise num throws
        // "argument 1 is not a number".
        const quint32 sn = static_cast<quint32>(num(1));
        if (cmd == QLatin1String("add")) {
            const quint16 port = addController(sn, w.value(2, QStringLiteral("127.0.0.2")),
                                               static_cast<quint16>(w.size() > 3 ? num(3) : 0));
            return QStringLiteral("ok %1").arg(port);
        }
        if (cmd == QLatin1String("remove")) {
            removeController(sn);
            return QStringLiteral("ok");
        }
        if (cmd == QLatin1String("swipe"))
            return QStringLiteral("ok %1").arg(swipe(sn, num(2), static_cast<int>(num(3))));
        if (cmd == QLatin1String("poweron"))
            return QStringLiteral("ok %1").arg(powerOn(sn));
        if (cmd == QLatin1String("button"))
            return QStringLiteral("ok %1").arg(button(sn, static_cast<int>(num(2))));
        if (cmd == QLatin1String("open") || cmd == QLatin1String("close"))
            return QStringLiteral("ok %1").arg(doorSensor(sn, static_cast<int>(num(2)), cmd == QLatin1String("open")));
        if (cmd == QLatin1String("alarm"))
            return QStringLiteral("ok %1").arg(alarm(sn, static_cast<int>(num(2)), static_cast<int>(num(3))));
        if (cmd == QLatin1String("records")) {
            addRecords(sn, static_cast<int>(num(2)));
            // The reply carries the controller's total record count.
            return QStringLiteral("ok %1").arg(recordCount(sn));
        }
        if (cmd == QLatin1String("offline")) {
            setOffline(sn, num(2) != 0);
            return QStringLiteral("ok");
        }
        if (cmd == QLatin1String("cut")) {
            setStatusFieldLimit(sn, static_cast<int>(num(2)));
            return QStringLiteral("ok");
        }
        if (cmd == QLatin1String("fail")) {
            for (const auto& [command, name] : CommandNames()) {
                // The name is matched in lower case against CommandNames. The remaining words
                // become the failure text, and none at all clears it.
                if (name == w.value(2).toLower()) {
                    setFailure(sn, command, w.mid(3).join(QLatin1Char(' ')));
                    return QStringLiteral("ok");
                }
            }
            return QStringLiteral("error unknown command name");
        }
        if (cmd == QLatin1String("dump"))
            return QString::fromUtf8(QJsonDocument(dump(sn)).toJson(QJsonDocument::Compact));
        return QStringLiteral("error unknown command");
    } catch (const std::exception& e) {
        return QStringLiteral("error ") + QString::fromUtf8(e.what());
    }
}
