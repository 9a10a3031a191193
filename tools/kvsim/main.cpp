// kvsim: hosts emulated controllers on loopback addresses.
//
//   kvsim --controller 223000001@127.0.0.2:60000 [--controller ...]
//         [--control 127.0.0.1:60999] [--demo]
//
// --demo adds a swipe of a random card on each controller every two seconds.
#include "kvsim/KvSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

#include "common/LocalTimeZone.h"

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvsim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Controller emulator on loopback addresses"));
    p.addHelpOption();
    p.addOption({QStringLiteral("controller"), QStringLiteral("A controller: SN@host:port (port 0: any)."),
                 QStringLiteral("sn@host:port")});
    p.addOption({QStringLiteral("control"), QStringLiteral("Control channel address host:port."),
                 QStringLiteral("host:port")});
    p.addOption({QStringLiteral("demo"), QStringLiteral("Make a swipe on each controller every two seconds.")});
    p.process(app);

    KvSim sim;
    try {
        for (const QString& entry : p.values(QStringLiteral("controller"))) {
            const qsizetype at = entry.indexOf(QLatin1Char('@'));
            const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
            bool okSn = false, okPort = false;
            // An entry starting with '@' makes left(0) empty, so okSn fails and the entry is
            // refused.
            const quint32 sn = entry.left(at).toUInt(&okSn);
            const int port = colon > at ? entry.mid(colon + 1).toInt(&okPort) : 0;
            const QString host = at > 0 ? entry.mid(at + 1, (colon > at ? colon : entry.size()) - at - 1)
                                        : QStringLiteral("127.0.0.2");
            // The port is checked only when a ':' follows the '@'. A bad entry ends the program
            // with status 2 before the event loop starts.
            if (!okSn || (colon > at && (!okPort || port < 0 || port > 65535))) {
                std::fprintf(stderr, "bad controller \"%s\"\n", qPrintable(entry));
                return 2;
            }
            // addController raises std::runtime_error when it cannot bind, and the handler below
            // turns that into exit status 1. The printed port is the one bound, not the 0 asked
            // for.
            const quint16 bound = sim.addController(sn, host, static_cast<quint16>(port));
            std::printf("controller %u on %s:%u\n", sn, qPrintable(host), bound);
        }
        if (p.isSet(QStringLiteral("control"))) {
            const QString c = p.value(QStringLiteral("control"));
            const qsizetype colon = c.lastIndexOf(QLatin1Char(':'));
            // The host is everything before the last ':' and the port everything after it;
            // startControl reports the port actually bound.
            const quint16 bound = sim.startControl(c.left(colon), static_cast<quint16>(c.mid(colon + 1).toUInt()));
            std::printf("control on %s:%u\n", qPrintable(c.left(colon)), bound);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvsim: %s\n", e.what());
        return 1;
    }
    // The ports printed above are flushed here so that a reader of piped stdout gets them before
    // app.exec() blocks; piped stdout is not flushed at each newline.
    std::fflush(stdout);

    // The timer is declared outside the if so that it lives as long as the event loop.
    QTimer demo;
    if (p.isSet(QStringLiteral("demo"))) {
        QObject::connect(&demo, &QTimer::timeout, [&sim]() {
            for (quint32 sn : sim.serials()) {
                // bounded(900000) yields 0 to 899999, so each demo card lies in 100000 to 999999;
                // every swipe uses reader 1.
                const quint64 card = 100000 + QRandomGenerator::global()->bounded(900000);
                sim.swipe(sn, card, 1);
            }
        });
        demo.start(2000);
    }
    return app.exec();
}
