/*
 * Sends malformed traffic in both directions and checks that neither side breaks. The first test
 * fires seeded random, cut, magic-prefixed and byte-altered frames at an emulated controller over
 * UDP and TCP, then shows that it still answers properly, counted the bad frames and added no card
 * from them. The second test runs a fake controller on its own thread that answers each decodable
 * request in one faulty way, chosen by a shared atomic mode. It checks that the component returns
 * an empty status or raises KVBindError instead of hanging or accepting the reply.
 */
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <atomic>
#include <thread>

#include "SimFixture.h"

using kvproto::Command;
using kvproto::Frame;

namespace {

// Each byte is drawn uniformly from 0..255; a len of 0 gives an empty array.
QByteArray RandomBytes(QRandomGenerator& rng, int len)
{
    QByteArray b(len, '\0');
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

// A well-formed request with a fixed request id and two arguments; the fuzz loops cut or alter its
// encoding.
Frame ValidRequest(quint32 serial, Command command)
{
    Frame f;
    f.command = command;
    f.requestId = 77;
    f.serial = serial;
    f.args = {QStringLiteral("1"), QStringLiteral("2")};
    return f;
}

} // namespace

class FuzzTest : public SimTest { };

TEST_F(FuzzTest, EmulatorSurvivesRandomAndTruncatedDatagramsAndStreams)
{
    // A fixed seed makes every run send the same sequence of datagrams and streams.
    QRandomGenerator rng(5);
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QHostAddress to(host(kOneDoor));
    const QByteArray valid = kvproto::EncodeFrame(ValidRequest(kOneDoor, Command::AddCard));
    for (int i = 0; i < 1500; ++i) {
        QByteArray d;
        // The four shapes rotate by i % 4, so each is sent 375 times.
        switch (i % 4) {
        case 0: d = RandomBytes(rng, rng.bounded(0, 1400)); break;
        // bounded(lo, hi) excludes hi, so the prefix is always at least one byte short of the
        // frame and may be empty.
        case 1: d = valid.left(rng.bounded(0, valid.size())); break;
        case 2: d = QByteArray(kvproto::kMagic, 4) + RandomBytes(rng, rng.bounded(0, 200)); break;
        default: {
            d = valid;
            // Only one byte changes, at a random index, so a frame may still be right in length
            // but wrong in content.
            d[rng.bounded(valid.size())] = static_cast<char>(rng.bounded(256));
            break;
        }
        }
        udp.writeDatagram(d, to, port(kOneDoor));
    }
    for (int i = 0; i < 40; ++i) {
        QTcpSocket s;
        s.connectToHost(to, port(kOneDoor));
        ASSERT_TRUE(s.waitForConnected(2000));
        // i % 3 picks random bytes, a cut frame, or the first 16 header bytes followed by 03 00 00
        // 00, the same byte 3 at offset 16 that the BigHeader mode below writes, and then only 100
        // bytes.
        QByteArray d = i % 3 == 0 ? RandomBytes(rng, rng.bounded(1, 5000))
                     : i % 3 == 1 ? valid.left(rng.bounded(1, valid.size()))
                                  : valid.left(16) + QByteArray::fromHex("03000000") + RandomBytes(rng, 100);
        s.write(d);
        s.waitForBytesWritten(1000);
        s.close();
    }
    auto c = component();
    c->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor));
    // A full status text after the barrage shows that the emulator still decodes and answers good
    // requests.
    EXPECT_EQ(c->GetStatusText().split(QLatin1Char(',')).size(), 28);
    EXPECT_EQ(c->UploadCards(QStringLiteral("5,1,2026-01-01,2026-12-31,1,0,0,0,0,0,0,0,0,0,0,0,|")), QStringLiteral("0"));
    // More than 100 counted bad frames shows that the garbage reached the decoder and was refused
    // there.
    EXPECT_GT(sim->dump(kOneDoor)[QStringLiteral("badFrames")].toInt(), 100);
    EXPECT_EQ(sim->cardCount(kOneDoor), 1); // none of the damaged AddCard frames got through
}

// A controller that answers every request with a fault of some kind.
TEST_F(FuzzTest, ComponentSurvivesBadAnswers)
{
    enum Mode { Random, Truncated, WrongId, WrongSerial, OtherPort, ShortBatch, BigHeader };
    std::atomic<int> mode{Random};
    std::atomic<bool> stop{false};
    std::atomic<quint16> udpPort{0}, tcpPort{0};
    const QString fakeHost = QStringLiteral("127.0.0.7");
    constexpr quint32 kFake = 133333333;

    // The lambda captures by reference, so the mode, stop flag and port atomics are shared with
    // the test thread.
    std::thread fake([&]() {
        QRandomGenerator rng(9);
        QUdpSocket sock, other;
        QTcpServer server;
        sock.bind(QHostAddress(fakeHost), 0);
        other.bind(QHostAddress(fakeHost), 0);
        server.listen(QHostAddress(fakeHost), 0);
        udpPort = sock.localPort();
        tcpPort = server.serverPort();
        // Builds a proper reply first, then spoils it according to the current mode; Random,
        // Truncated and BigHeader return raw bytes instead of an encoded frame.
        auto reply = [&](const Frame& req) {
            Frame r;
            r.kind = kvproto::Kind::Reply;
            r.command = req.command;
            r.requestId = req.requestId;
            r.serial = req.serial;
            r.args = {QStringLiteral("0"), QStringLiteral("a,b")};
            switch (mode.load()) {
            case Random: return RandomBytes(rng, rng.bounded(0, 600));
            case Truncated: {
                const QByteArray b = kvproto::EncodeFrame(r);
                return b.left(rng.bounded(0, b.size()));
            }
            case WrongId: r.requestId ^= 1; break;
            case WrongSerial: r.serial ^= 1; break;
            case ShortBatch: r.args = {QStringLiteral("0")}; break;
            case BigHeader: {
                QByteArray b = kvproto::EncodeFrame(r).left(kvproto::kHeaderSize);
                b[16] = 3; // about 50 MB announced, then nothing
                return b;
            }
            default: break;
            }
            return kvproto::EncodeFrame(r);
        };
        while (!stop) {
            if (sock.waitForReadyRead(20)) {
                while (sock.hasPendingDatagrams()) {
                    const QNetworkDatagram d = sock.receiveDatagram();
                    const auto req = kvproto::DecodeFrame(d.data());
                    if (!req)
                        continue;
                    // In OtherPort mode the answer comes from a second socket, so its source port
                    // differs from the one the request went to.
                    QUdpSocket& out = mode == OtherPort ? other : sock;
                    out.writeDatagram(reply(*req), d.senderAddress(), static_cast<quint16>(d.senderPort()));
                }
            }
            if (server.waitForNewConnection(5)) {
                QTcpSocket* s = server.nextPendingConnection();
                QByteArray buf;
                // Reads until the header announces a length and that many bytes are present; a
                // negative length from FrameLengthFromHeader keeps the loop reading until 500 ms
                // pass with no data.
                while (s->waitForReadyRead(500)) {
                    buf += s->readAll();
                    const qint64 need = kvproto::FrameLengthFromHeader(buf);
                    if (need > 0 && buf.size() >= need)
                        break;
                }
                const auto req = kvproto::DecodeFrame(buf);
                if (req) {
                    s->write(reply(*req));
                    s->waitForBytesWritten(500);
                }
                s->disconnectFromHost();
                // Waits only if the socket is not closed yet, since disconnectFromHost may finish
                // at once.
                if (s->state() != QAbstractSocket::UnconnectedState)
                    s->waitForDisconnected(500);
                delete s;
            }
        }
    });
    // Both sockets were bound to port 0, so the test must wait for the thread to publish the ports
    // the system chose.
    while (udpPort == 0)
        QThread::msleep(5);
    ASSERT_NE(tcpPort.load(), 0);

    KVBindSettings s = settings();
    // Short time-outs keep each failing call brief across all the modes.
    s.TimeoutMs = 60;
    s.TcpTimeoutMs = 400;
    KVBindComponent c(s);
    for (int m : {Random, Truncated, WrongId, WrongSerial, OtherPort, ShortBatch}) {
        mode = m;
        c.SetCurrentController(kFake, fakeHost, udpPort);
        // No usable answer (an answer without the text included): nothing to show.
        EXPECT_EQ(c.GetStatusText(), QString()) << "mode " << m;
        if (m == ShortBatch)
            EXPECT_EQ(c.AdjustTime(), QStringLiteral("0")); // "0" alone is a whole answer to a command
        else
            EXPECT_THROW(c.AdjustTime(), KVBindError) << "mode " << m;
    }
    // Over TCP (record batches go there): the fake listens on another port.
    for (int m : {Random, Truncated, WrongId, ShortBatch, BigHeader}) {
        mode = m;
        c.SetCurrentController(kFake, fakeHost, tcpPort);
        // In BigHeader mode the fake announces a large frame and sends nothing more, so the call
        // can only end through the 400 ms TCP time-out.
        EXPECT_THROW(c.GetRecordBatch(100), KVBindError) << "mode " << m;
    }
    // The fake loop checks stop every few tens of milliseconds, so join returns soon after.
    stop = true;
    fake.join();
}
