/*
 * Sets up the shared test environment: one QCoreApplication for the whole program, an emulator
 * with three controllers on separate loopback addresses, and component settings with short
 * time-outs that search only those controllers.
 */
#include "SimFixture.h"

void EnsureApp()
{
    if (!QCoreApplication::instance()) {
        // The statics outlive the application object, which keeps argc and argv for its whole
        // life.
        static int argc = 1;
        static char name[] = "test_controller";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

void SimTest::SetUp()
{
    EnsureApp();
    sim = std::make_unique<KvSim>();
    add(kOneDoor, QStringLiteral("127.0.0.2"));
    add(kTwoDoor, QStringLiteral("127.0.0.3"));
    add(kFourDoor, QStringLiteral("127.0.0.4"));
}

quint16 SimTest::add(quint32 serial, const QString& host)
{
    // Port 0 lets the emulator pick a free port; the chosen one is returned and kept by serial.
    const quint16 p = sim->addController(serial, host, 0);
    m_ports[serial] = p;
    m_hosts[serial] = host;
    targets.append(QStringLiteral("%1:%2").arg(host).arg(p));
    return p;
}

KVBindSettings SimTest::settings() const
{
    KVBindSettings s;
    s.TimeoutMs = 100;
    s.Attempts = 2;
    s.TcpTimeoutMs = 5000;
    s.SearchWaitMs = 150;
    s.SearchTargets = targets;
    return s;
}

std::unique_ptr<KVBindComponent> SimTest::component() const
{
    return std::make_unique<KVBindComponent>(settings());
}
