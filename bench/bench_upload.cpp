// Uploads the privileges of cardholders on the four doors of one emulated
// controller through TKVBLL::UploadPrivileges, against a baseline that reads
// the same rows with plain selects and sends the same bytes over a loopback
// TCP connection to a receiver that only answers, round by round. Prints the
// upload's parts (reading, building the text, transfer); last line
// "ratio <median of upload / baseline>".
//   bench_upload [cardholders]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "BenchSql.h"
#include "BenchTiming.h"
#include "bll/KVBLL.h"
#include "common/LocalTimeZone.h"
#include "common/Secrets.h"
#include "controller/ControllerProtocol.h"
#include "controller/KVBind6100.h"
#include "controller/KVBindComponent.h"
#include "db/NewDatabase.h"
#include "kvsim/KvSim.h"

namespace {

// Throws with the driver's error text, which main's catch prints.
void Exec(QSqlQuery& q, const QString& text)
{
    if (!q.exec(text))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Cardholders with consecutive cards, each allowed on the controller's four doors.
void Fill(TKVBLL& bll, int controllerID, int cardholders)
{
    QSqlDatabase db = bll.SQL.Database();
    QSqlQuery q(db);
    // All inserts share one transaction, committed at the end of Fill.
    db.transaction();
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_DoorEnabled, "
                             "f_BeginYMD, f_EndYMD, f_PIN) values (?, ?, ?, 1, '2026-01-01 00:00:00', '2029-12-31 00:00:00', ?)"));
    for (int i = 1; i <= cardholders; ++i) {
        q.addBindValue(QString::number(i));
        q.addBindValue(QStringLiteral("user %1").arg(i));
        // Cards are spaced 7 apart: i = 1 gives 1000007 and i = 20000 gives 1140000. They ascend
        // with insert order.
        q.addBindValue(qint64(1000000) + i * 7);
        q.addBindValue(100000 + i);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    // Gives every cardholder one privilege row per door of the controller. The control segment is
    // 1 + (ConsumerID + DoorNO) % 3, which ranges over 1..3. For example, consumer 5 on door 2
    // gives 1 + 7 % 3 = 2.
    Exec(q, QStringLiteral("insert into t_d_Privilege (f_DoorID, f_ControlSegID, f_ConsumerID, f_ControllerID, f_DoorNO) "
                           "select d.f_DoorID, 1 + (c.f_ConsumerID + d.f_DoorNO) % 3, c.f_ConsumerID, %1, d.f_DoorNO "
                           "from t_b_Consumer c cross join t_b_Door d where d.f_ControllerID = %1")
                .arg(controllerID));
    // Some first-card and multi-card users.
    Exec(q, QStringLiteral("insert into t_d_doorFirstCardUsers (f_DoorID, f_ConsumerID) select d.f_DoorID, c.f_ConsumerID "
                           "from t_b_Consumer c cross join t_b_Door d where d.f_ControllerID = %1 and d.f_DoorNO = 1 "
                           "and c.f_ConsumerID % 10 = 0")
                .arg(controllerID));
    // Consumers whose ID ends in 5 become multi-card users on door 3. Their group is 1 + ID % 4,
    // so ID 15 goes to group 4 and ID 25 to group 2.
    Exec(q, QStringLiteral("insert into t_d_doorMoreCardsUsers (f_DoorID, f_MoreCards_GrpID, f_ConsumerID) "
                           "select d.f_DoorID, 1 + c.f_ConsumerID % 4, c.f_ConsumerID from t_b_Consumer c cross join t_b_Door d "
                           "where d.f_ControllerID = %1 and d.f_DoorNO = 3 and c.f_ConsumerID % 10 = 5")
                .arg(controllerID));
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
}

// Rows are sorted by card, so the door rows of one card are adjacent. cardText depends on that to
// group them, while their order within a card does not matter.
const QString kCardRows = QStringLiteral(
    "select c.f_CardNO, c.f_PIN, c.f_BeginYMD, c.f_EndYMD, p.f_DoorNO, p.f_ControlSegID, c.f_ConsumerID "
    "from t_d_Privilege p inner join t_b_Consumer c on p.f_ConsumerID = c.f_ConsumerID "
    "where p.f_ControllerID = %1 and c.f_DoorEnabled = 1 order by c.f_CardNO");

// The baseline's reads: the same rows the upload reads.
void plainReads(QSqlDatabase db, int controllerID)
{
    ReadEveryValue(db, kCardRows.arg(controllerID));
    ReadEveryValue(db, QStringLiteral("select * from t_b_Door where f_ControllerID = %1").arg(controllerID));
    // This subquery text is reused by the two door-filtered selects below.
    const QString doors = QStringLiteral("(select f_DoorID from t_b_Door where f_ControllerID = %1)").arg(controllerID);
    ReadEveryValue(db, QStringLiteral("select * from t_d_doorFirstCardUsers where f_DoorID in %1 order by f_ConsumerID").arg(doors));
    ReadEveryValue(db, QStringLiteral("select * from t_d_doorMoreCardsUsers where f_DoorID in %1 order by f_ConsumerID").arg(doors));
}

// The card text the upload sends, made once by a plain script outside the
// timing: "card,pin,begin,end,seg1..4,first1..4,multi1..4,|" per card.
QString cardText(QSqlDatabase db, int controllerID)
{
    // Per consumer, four slots indexed by door number minus one. QHash::operator[] inserts
    // value-initialized arrays, so slots nobody sets read as 0.
    QHash<int, std::array<int, 4>> first, multi;
    QSqlQuery q(db);
    // The third column is 0 for first-card rows and the group ID for multi-card rows. That only
    // separates them because Fill gives groups 1..4, never 0.
    q.exec(QStringLiteral("select u.f_ConsumerID, d.f_DoorNO, 0 from t_d_doorFirstCardUsers u join t_b_Door d on "
                          "d.f_DoorID = u.f_DoorID where d.f_ControllerID = %1 union all "
                          "select u.f_ConsumerID, d.f_DoorNO, u.f_MoreCards_GrpID from t_d_doorMoreCardsUsers u join t_b_Door d "
                          "on d.f_DoorID = u.f_DoorID where d.f_ControllerID = %1")
               .arg(controllerID));
    while (q.next()) {
        // Door numbers 1..4 become array indexes 0..3.
        const int door = q.value(1).toInt() - 1;
        if (q.value(2).toInt() == 0)
            first[q.value(0).toInt()][door] = 1;
        else
            multi[q.value(0).toInt()][door] = q.value(2).toInt() & 0xff;
    }
    QString text;
    qint64 card = 0;
    std::array<int, 4> segs{};
    QStringList head;
    int consumer = 0;
    // Appends the pending card, if any. card <= 0 means nothing is pending, so the call before the
    // first row writes nothing, and an empty result gives an empty text.
    auto flush = [&] {
        if (card <= 0)
            return;
        text += head.join(QLatin1Char(',')) + QLatin1Char(',');
        // Writes twelve values, each followed by a comma: segments, then first-card flags, then
        // groups. For a cardholder with ID 10 the tail reads "3,1,2,3,1,0,0,0,0,0,0,0,|".
        for (const auto* four : {&segs, &first[consumer], &multi[consumer]})
            for (int v : *four)
                text += QString::number(v) + QLatin1Char(',');
        text += QLatin1Char('|');
    };
    q.exec(kCardRows.arg(controllerID));
    while (q.next()) {
        // A changed card closes the previous card's group and starts a new one.
        if (q.value(0).toLongLong() != card) {
            flush();
            card = q.value(0).toLongLong();
            consumer = q.value(6).toInt();
            // left(10) keeps only the date part of the stored begin and end times.
            head = {QString::number(card), QString::number(q.value(1).toInt()), q.value(2).toString().left(10),
                    q.value(3).toString().left(10)};
            // Segments are reset, so a door without a row for this card is sent as 0.
            segs = {};
        }
        segs[q.value(4).toInt() - 1] = q.value(5).toInt();
    }
    // Flushes the last card, which no following row would close.
    flush();
    return text;
}

// A loopback TCP receiver that reads whole frames and answers each with a
// short reply, on one kept connection (as the component keeps one).
class FrameSink {
public:
    // Binds port 0 so the system picks a free port, then reads it back with getsockname. The
    // serving thread starts before connect. With the backlog of 1, the connection is queued even
    // if accept has not run yet.
    FrameSink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7f000003); // 127.0.0.3
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 1) != 0)
            throw std::runtime_error("the receiver cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_thread = std::thread([this] { serve(); });
        m_client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("the receiver cannot be reached");
    }
    // Shutting down the client first makes serve's recv return 0, so the thread leaves its loop
    // and join can return.
    ~FrameSink()
    {
        ::shutdown(m_client, SHUT_RDWR);
        ::close(m_client);
        m_thread.join();
        ::close(m_listen);
    }
    // Sends the bytes and waits for the answer.
    void exchange(const QByteArray& frame)
    {
        // send may write only part of the frame, so the loop continues from the offset until every
        // byte is out.
        for (qsizetype sent = 0; sent < frame.size();) {
            const ssize_t n = ::send(m_client, frame.constData() + sent, size_t(frame.size() - sent), 0);
            if (n <= 0)
                throw std::runtime_error("sending failed");
            sent += n;
        }
        char reply[64];
        // Waits for any bytes of the answer; serve replies with a single byte per frame.
        if (::recv(m_client, reply, sizeof reply, 0) <= 0)
            throw std::runtime_error("no answer");
    }

private:
    // Serves the one connection made in the constructor. It buffers incoming bytes until the
    // header gives a length and that many bytes have arrived. A negative length is treated as not
    // yet known. It drops one whole frame and replies with one byte. exchange waits for each
    // reply, so at most one frame is pending at a time.
    void serve()
    {
        const int s = ::accept(m_listen, nullptr, nullptr);
        QByteArray buf;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(s, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buf.append(chunk, n);
            const qint64 need = kvproto::FrameLengthFromHeader(buf);
            if (need >= 0 && buf.size() >= need) {
                buf.remove(0, need);
                ::send(s, "0", 1, 0);
            }
        }
        ::close(s);
    }

    int m_listen = -1;
    int m_client = -1;
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    // QString::toInt gives 0 for non-numeric text, which makes a run with no cardholders. Without
    // an argument the default is 20000.
    const int cardholders = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    constexpr int kRounds = 5;
    try {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("upload.mdb"));
        QString error;
        if (!CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error))
            throw std::runtime_error(error.toStdString());
        TSqalorInfo info;
        info.DBType = 1;
        info.DBFile = file;
        // The business layer is built directly on the file, without ApplicationCore.
        TKVBLL bll(info);

        KvSim sim;
        constexpr quint32 sn = 423000001;
        // The simulator answers on 127.0.0.2. The stored port is the one addController returns.
        const quint16 port = sim.addController(sn, QStringLiteral("127.0.0.2"), 0);
        t_b_ControllerRecord c;
        bll.SQL.ClearController(c);
        c.ControllerNO = 1;
        c.ControllerSN = static_cast<int>(sn);
        c.IP = QStringLiteral("127.0.0.2");
        c.PORT = port;
        t_b_DoorRecordList doors;
        for (int n = 1; n <= 4; ++n) {
            t_b_DoorRecord d;
            bll.SQL.ClearDoor(d);
            d.DoorNO = n;
            doors.add(d);
        }
        // A result of 0 or below means the controller and its four doors were not stored.
        c.ControllerID = bll.AddController(c, doors, {});
        if (c.ControllerID <= 0)
            throw std::runtime_error("controller not stored");
        Fill(bll, c.ControllerID, cardholders);

        KVBindSettings s;
        s.TimeoutMs = 500;
        s.SearchTargets = QStringList{QStringLiteral("127.0.0.2:%1").arg(port)};
        // The component searches only the simulator's address, with a 500 ms timeout.
        TKVBind6100 bind(std::make_unique<KVBindComponent>(s), nullptr);
        // UploadPrivileges reaches the controller through this global. It is reset to nullptr
        // after the rounds and in the catch, before the local bind is destroyed.
        KVBind6100 = &bind;

        QSqlDatabase db = bll.SQL.Database();
        kvproto::Frame request;
        request.command = kvproto::Command::UploadCards;
        request.serial = sn;
        request.requestId = 1;
        // The frame holding the same card text is built once, outside the timed rounds.
        request.args = QStringList{cardText(db, c.ControllerID)};
        const QByteArray frame = kvproto::EncodeFrame(request);
        FrameSink sink;

        std::vector<TKVBLL::TUploadTimes> parts;
        const PairedTiming t = pairedRounds(
            [&] {
                int sent = 0;
                const double ms = timeMs([&] { sent = bll.UploadPrivileges(c); });
                // Each upload must report every cardholder sent, and the simulator must hold that
                // many cards. Otherwise the run stops with UploadError.
                if (sent != cardholders || sim.cardCount(sn) != cardholders)
                    throw std::runtime_error(QStringLiteral("sent %1, controller holds %2 of %3 cards: %4")
                                                 .arg(sent)
                                                 .arg(sim.cardCount(sn))
                                                 .arg(cardholders)
                                                 .arg(bll.UploadError)
                                                 .toStdString());
                // Per-part times are kept for each upload round and reduced to medians after the
                // rounds.
                parts.push_back(bll.LastUploadTimes);
                return ms;
            },
            [&] {
                return timeMs([&] {
                    plainReads(db, c.ControllerID);
                    sink.exchange(frame);
                });
            },
            kRounds);
        KVBind6100 = nullptr;
        // Takes a pointer to one member of TUploadTimes. Values are multiplied by 1000 so they
        // print in ms, like the whole upload.
        auto median = [&](double TKVBLL::TUploadTimes::*part) {
            std::vector<double> v;
            for (const auto& p : parts)
                v.push_back(p.*part * 1000);
            return medianOf(v);
        };
        // Privilege rows are cardholders × 4, one per door.
        std::printf("cardholders %d, privilege rows %d, %lld bytes sent\n", cardholders, cardholders * 4,
                    static_cast<long long>(frame.size()));
        std::printf("upload %.1f ms (reading %.1f, building %.1f, transfer %.1f)\n", t.workMs,
                    median(&TKVBLL::TUploadTimes::Read), median(&TKVBLL::TUploadTimes::Build),
                    median(&TKVBLL::TUploadTimes::Send));
        std::printf("baseline: plain reads and the same bytes on loopback %.1f ms (medians of %d rounds)\n",
                    t.baselineMs, kRounds);
        std::printf("ratio %.2f\n", t.ratio);
        return 0;
    } catch (const std::exception& e) {
        KVBind6100 = nullptr;
        std::fprintf(stderr, "bench_upload: %s\n", e.what());
        return 1;
    }
}
