/*
 * Prepares each test's world and tears it down. SetUp registers three simulated controllers,
 * writes an ini whose SearchTargets lists their host:port pairs, creates the embedded database,
 * starts the application core and marks an admin as logged in. TearDown removes these in the
 * reverse order. The main window is built only on first request. The helpers add a controller with
 * its default doors and readers through BLL, or read a row count or the first column of a query.
 */
#include "BaseDataFixture.h"

#include "app/Features.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTimer>

BaseDataTest::BaseDataTest() = default;
BaseDataTest::~BaseDataTest() = default;

void BaseDataTest::SetUp()
{
    // The global RunValues is reset so that values set in an earlier test, such as LoginOK below,
    // do not carry over.
    RunValues = TRunValues();
    sim = std::make_unique<KvSim>();
    QStringList targets;
    const std::pair<quint32, const char*> controllers[] = {
        {kOneDoor, "127.0.0.2"}, {kTwoDoor, "127.0.0.3"}, {kFourDoor, "127.0.0.4"}};
    for (const auto& [serial, host] : controllers) {
        // The port the simulator returns is recorded per serial, so that port() and host() can
        // address each controller later.
        const quint16 p = sim->addController(serial, QLatin1String(host), 0);
        m_ports[serial] = p;
        m_hosts[serial] = QLatin1String(host);
        targets << QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(p);
    }
    dir.writeFile("KVR6100.ini", GbkLines(QStringLiteral("[Controller]\nTimeoutMs=100\nAttempts=2\nSearchWaitMs=150\n"
                                                         "SearchTargets=%1\n")
                                              .arg(targets.join(QLatin1Char(',')))));
    QString error;
    // If this assertion fails, SetUp stops with core still null, and TearDown then skips
    // DoneApplicationCore.
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error))
        << error.toStdString();
    core = std::make_unique<ApplicationCore>();
    ASSERT_TRUE(core->InitApplicationCore());
    RunValues.LoginOK = true;
    RunValues.OperatorName = QStringLiteral("admin");
}

void BaseDataTest::TearDown()
{
    // The window goes first, while the core and the simulator it may use still exist.
    m_main.reset();
    if (core)
        core->DoneApplicationCore(false);
    core.reset();
    sim.reset();
}

TMainForm& BaseDataTest::main()
{
    if (!m_main) {
        m_main = std::make_unique<TMainForm>([] { return nullptr; });
        InstallFeatures(m_main.get());
    }
    return *m_main;
}

int BaseDataTest::addController(int number, int serial, const QString& ip, int port, int zoneID)
{
    t_b_ControllerRecord c;
    BLL->SQL.ClearController(c);
    c.ControllerNO = number;
    c.ControllerSN = serial;
    c.Enabled = 1;
    c.IP = ip;
    c.PORT = port;
    c.ZoneID = zoneID;
    t_b_DoorRecordList doors;
    t_b_ReaderRecordList readers;
    // The number of doors follows from the serial through DoorCountBySN, so the serial alone
    // decides the door layout.
    BLL->MakeDefaultDoors(number, DoorCountBySN(serial), doors, readers);
    c.DoorNames = TKVBLL::DoorNamesText(doors);
    const int id = BLL->AddController(c, doors, readers);
    EXPECT_GT(id, 0) << BLL->SQL.LastError.toStdString();
    return id;
}

int BaseDataTest::count(const char* table)
{
    QSqlQuery q(BLL->SQL.Database());
    EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))));
    // Gives -1 when no row comes back, for example after a failed exec.
    return q.next() ? q.value(0).toInt() : -1;
}

QStringList BaseDataTest::column(const QString& sql)
{
    QStringList out;
    QSqlQuery q(BLL->SQL.Database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    // Only the first column of each row is kept, so the queries concatenate their fields with '|'.
    while (q.next())
        out << q.value(0).toString();
    return out;
}

