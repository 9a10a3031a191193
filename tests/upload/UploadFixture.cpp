/*
 * Builds each upload test's world in order: the database from DbTest, the business layer, and the
 * controller wrapper over a recording component; it tears them down roughly in reverse and
 * restores the global run values and pointers. Helpers add emulated controllers with their
 * database rows and default doors and readers, add cardholders and privilege rows, and run raw
 * SQL. addController fills a map from controller ID and door number to door ID, which addPrivilege
 * and doorID read, so a controller must be added before its privileges.
 */
#include "UploadFixture.h"

#include <QSqlError>
#include <QSqlQuery>

void UploadTest::SetUp()
{
    EnsureUploadApp();
    DbTest::SetUp();
    // Run values are global, so they are saved here and restored in TearDown; meanwhile every
    // function switch is on and security is at its defaults.
    m_savedRunValues = RunValues;
    RunValues.FunctionSwitches.fill(true);
    RunValues.Security = TSecuritySettings{};
    // The business layer is also published through the global BLL, and the bind data is built from
    // it.
    bll = std::make_unique<TKVBLL>(info);
    BLL = bll.get();
    data = std::make_unique<KVBindBLLData>(*bll);
    KVBindSettings s;
    // A short command timeout with two attempts bounds how long an offline controller is tried;
    // search goes to one loopback target.
    s.TimeoutMs = 100;
    s.Attempts = 2;
    s.TcpTimeoutMs = 5000;
    s.SearchWaitMs = 150;
    s.SearchTargets = QStringList{QStringLiteral("127.0.0.1:1")}; // never a broadcast
    auto recorder = std::make_unique<RecordingBind>(std::make_unique<KVBindComponent>(s));
    // rec is taken before ownership moves into the wrapper and stays valid while bind lives.
    rec = recorder.get();
    bind = std::make_unique<TKVBind6100>(std::move(recorder), data.get());
    KVBind6100 = bind.get();
}

void UploadTest::TearDown()
{
    // A global is cleared only if it still points at this fixture's object, so one put there by
    // another owner is left alone.
    if (KVBind6100 == bind.get())
        KVBind6100 = nullptr;
    if (BLL == bll.get())
        BLL = nullptr;
    // The wrapper goes first, then the data it was given, then the business layer it was built
    // from.
    bind.reset();
    data.reset();
    bll.reset();
    RunValues = m_savedRunValues;
    DbTest::TearDown();
}

int UploadTest::addController(quint32 serial, const QString& host, int controllerNO, bool enabled)
{
    // The emulator returns the new controller's port; the row stores it and ports keeps it by
    // serial.
    const quint16 port = sim.addController(serial, host, 0);
    ports[serial] = port;
    t_b_ControllerRecord k;
    bll->SQL.ClearController(k);
    k.ControllerNO = controllerNO;
    k.ControllerSN = static_cast<int>(serial);
    k.Enabled = enabled ? 1 : 0;
    k.IP = host;
    k.PORT = port;
    const int doors = KvSim::DoorCount(serial);
    t_b_DoorRecordList doorRows;
    t_b_ReaderRecordList readerRows;
    // The defaults a found controller gets: control 3, delay 3, first-card
    // weekdays 127; readers in and out per door (one reader per door with four).
    for (int n = 1; n <= doors; ++n) {
        t_b_DoorRecord d;
        bll->SQL.ClearDoor(d);
        d.DoorNO = n;
        // The controller number is padded to three digits, e.g. controller 2, door 1 becomes
        // m002-1号.
        d.DoorName = QStringLiteral("m%1-%2号").arg(controllerNO, 3, 10, QLatin1Char('0')).arg(n);
        d.DoorControl = 3;
        d.DoorDelay = 3;
        d.DoorEnabled = 1;
        d.FirstCard_Weekday = 127;
        d.FirstCard_BeginHMS = QStringLiteral("00:00:00");
        d.FirstCard_EndHMS = QStringLiteral("00:00:00");
        doorRows.add(d);
    }
    // A four-door controller gets 4 readers, others two per door, e.g. a two-door controller also
    // gets 4.
    const int readers = doors == 4 ? 4 : doors * 2;
    for (int n = 1; n <= readers; ++n) {
        t_b_ReaderRecord r;
        bll->SQL.ClearReader(r);
        r.ReaderNO = n;
        r.ReaderName = QStringLiteral("reader %1").arg(n);
        r.Attend = 1;
        r.DutyOnOff = 3;
        readerRows.add(r);
    }
    const int id = bll->AddController(k, doorRows, readerRows);
    EXPECT_GT(id, 0);
    // The caches are reloaded so DoorList holds the new door IDs, which are then recorded by
    // controller ID and door number.
    bll->LoadControllerCache();
    bll->LoadDoorCache();
    bll->LoadReaderCache();
    for (const auto& d : bll->DoorList.Items)
        if (d.ControllerID == id)
            m_doors[{id, d.DoorNO}] = d.DoorID;
    return id;
}

int UploadTest::addConsumer(const QString& no, qint64 card, int pin, int doorEnabled)
{
    t_b_ConsumerRecord c;
    bll->SQL.ClearConsumer(c);
    c.RowState = 1;
    c.ConsumerNO = no;
    c.ConsumerName = QStringLiteral("用户") + no;
    c.CardNO = card;
    c.PIN = pin;
    c.DoorEnabled = doorEnabled;
    c.BeginYMD = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    c.EndYMD = QDateTime(QDate(2028, 2, 29), QTime(0, 0));
    EXPECT_EQ(bll->SQL.SaveConsumer(c), 1);
    // The ID of the row just saved.
    return bll->SQL.LastInsertID;
}

void UploadTest::addPrivilege(int consumerID, int controllerID, int doorNO, int segment)
{
    t_d_PrivilegeRecord p;
    bll->SQL.ClearPrivilege(p);
    p.RowState = 1;
    auto it = m_doors.find({controllerID, doorNO});
    // A door number the controller lacks (0, or above its door count) stores door ID 0, while the
    // controller ID and door number are still kept as given.
    p.DoorID = it == m_doors.end() ? 0 : it->second;
    p.ControlSegID = segment;
    p.ConsumerID = consumerID;
    p.ControllerID = controllerID;
    p.DoorNO = doorNO;
    EXPECT_EQ(bll->SQL.SavePrivilege(p), 1);
}

void UploadTest::exec(const QString& statement)
{
    QSqlQuery q(bll->SQL.Database());
    // The ASSERT leaves only this helper; the message holds the database error and the statement.
    ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << " " << statement.toStdString();
}

int UploadTest::count(const QString& query)
{
    QSqlQuery q(bll->SQL.Database());
    // Returns the first column of the first row; a failed query or an empty result is reported as
    // a test failure.
    EXPECT_TRUE(q.exec(query) && q.next()) << query.toStdString();
    return q.value(0).toInt();
}
