// The configuration upload, against the emulator.
#include <QJsonObject>

#include "UploadFixture.h"
#include "common/ProgramKind.h"

namespace {

// The linkage text expected inside the controller text; the default edition carries it with its
// underscores, while the English edition's text carries the same numbers with commas in their
// place.
const QString kLinkage = QStringLiteral("126_30_30_0_0_0_0_0_0_0_0_0_0_0_0_0_0_0_0_10_10_10_10_0_0_0_0");

// Each test starts with two emulated controllers, and the helpers read back what the emulator
// recorded from the last configuration upload.
class ConfigurationTest : public UploadTest {
protected:
    // The two controllers sit at different hosts, so each upload reaches only the emulated
    // controller it names.
    void SetUp() override
    {
        UploadTest::SetUp();
        two = addController(kTwoDoor, QStringLiteral("127.0.0.3"), 1);
        four = addController(kFourDoor, QStringLiteral("127.0.0.4"), 2);
    }
    // The program kind is put back to Management before the base teardown because one test
    // switches to the English edition, and later tests expect the default controller text.
    void TearDown() override
    {
        SetProgramKind(ProgramKind::Management);
        UploadTest::TearDown();
    }
    // When nothing was uploaded the dump holds no configuration object, so toObject yields an
    // empty object and every helper below returns an empty string or 0.
    QJsonObject sent(quint32 serial) { return sim.dump(serial)[QStringLiteral("configuration")].toObject(); }
    QString sentText(quint32 serial, const char* name) { return sent(serial)[QLatin1String(name)].toString(); }
    // A duress value that is not a number reads as 0 here, so a failed number conversion shows up
    // as a mismatch.
    int sentDuress(quint32 serial) { return sent(serial)[QStringLiteral("duressPassword")].toInt(); }
    // Counts rows under either name, so a change that added a second row instead of updating the
    // existing one gives 2.
    int duressRows()
    {
        return count(QStringLiteral("select count(*) from t_a_SystemParam where f_Name = 'Threat Password' or f_EName = 'ForcePassword'"));
    }
    // ZoneNO is the number the controller receives (7 appears in the controller text), while the
    // returned row ID is what a controller's ZoneID refers to; EXPECT rather than ASSERT is used
    // because ASSERT cannot return from a function that returns a value.
    int addZone(int number)
    {
        t_b_Controller_ZoneRecord z;
        // Clearing first gives every field not set below its default value.
        bll->SQL.ClearControllerZone(z);
        z.RowState = 1;
        z.ZoneName = QStringLiteral("东区");
        z.ZoneNO = number;
        EXPECT_EQ(bll->SQL.SaveControllerZone(z), 1);
        return bll->SQL.LastInsertID;
    }
    // Adds a task that runs at 07:30 on weekdays throughout the year; in the tasks text it shows
    // as dates, time, the seven day flags, then the door ID and control value, followed by 0 for
    // the all-doors task and by the door's number otherwise.
    void addTask(int door, int control)
    {
        t_b_ControllerTaskListRecord t;
        bll->SQL.ClearControllerTaskList(t);
        t.RowState = 1;
        t.BeginYMD = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        t.EndYMD = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
        t.OperateTime = kvdb::TimeOfDay(7, 30);
        t.Monday = t.Tuesday = t.Wednesday = t.Thursday = t.Friday = 1;
        t.Saturday = t.Sunday = 0;
        t.DoorID = door;
        t.DoorControl = control;
        ASSERT_EQ(bll->SQL.SaveControllerTaskList(t), 1);
    }

    // Database IDs, used with UploadControllerSettings and doorID; the emulator is addressed by
    // the serials kTwoDoor and kFourDoor instead.
    int two = 0;
    int four = 0;
};

TEST_F(ConfigurationTest, ADefaultTwoDoorControllerSendsExactlyTheseTexts)
{
    // UploadError is streamed into the failure message so a refused upload shows its reason.
    ASSERT_TRUE(bll->UploadControllerSettings(two)) << bll->UploadError.toStdString();
    EXPECT_EQ(sentDuress(kTwoDoor), 417305);
    // Four readers with four password slots each give 16 entries; an empty slot is sent as 65535.
    EXPECT_EQ(sentText(kTwoDoor, "readerPasswords"), QStringLiteral("65535,").repeated(16));
    EXPECT_EQ(sentText(kTwoDoor, "controller"), QStringLiteral("0,0,0,0,0,0,0,%1,223000055,,0,1,1,1,1").arg(kLinkage));
    // One record per door, each closed by "|"; the two-door controller sends two.
    EXPECT_EQ(sentText(kTwoDoor, "doors"), QStringLiteral("1,3,3,1,0,0,0,0,0,0,0,0,0,0,0,127,00:00:00,0,00:00:00,0,|"
                                                          "2,3,3,1,0,0,0,0,0,0,0,0,0,0,0,127,00:00:00,0,00:00:00,0,|"));
    EXPECT_EQ(sentText(kTwoDoor, "readers"),
              QStringLiteral("1,0,1,0,3,0,|2,0,1,0,3,0,|3,0,1,0,3,0,|4,0,1,0,3,0,|"));
    // With no tasks, holidays or segments the text is empty, not a lone "|".
    EXPECT_EQ(sentText(kTwoDoor, "tasks"), QString());
    EXPECT_EQ(sentText(kTwoDoor, "holidays"), QString());
    EXPECT_EQ(sentText(kTwoDoor, "timeSegments"), QString());
    // The whole configuration goes in a single request.
    EXPECT_EQ(sim.requestCount(kTwoDoor, kvproto::Command::UploadConfiguration), 1);
}

TEST_F(ConfigurationTest, EveryItemFollowsItsLayout)
{
    t_b_ControlSegRecord s;
    bll->SQL.ClearControlSeg(s);
    s.RowState = 1;
    // The cleared record leaves Wednesday to Friday at 1, so the sent day flags after ID 2 and
    // DateControl 1 read 1,0,1,1,1,0,0 for Monday to Sunday.
    s.ControlSegID = 2;
    s.ControlSegName = QStringLiteral("白班");
    s.DateControl = 1;
    s.Monday = 1;
    s.Tuesday = 0;
    s.Saturday = 0;
    s.Sunday = 0;
    s.BeginHMS1 = kvdb::TimeOfDay(8, 0);
    s.EndHMS1 = kvdb::TimeOfDay(12, 0);
    s.BeginHMS2 = kvdb::TimeOfDay(13, 30);
    // The seconds are kept in the text (17:30:15), and the third time pair, left unset, is sent as
    // 00:00:00 twice.
    s.EndHMS2 = kvdb::TimeOfDay(17, 30, 15);
    s.BeginYMD = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    s.EndYMD = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    s.ControlSegIDLinked = 3;
    s.LimitedTimesOfDay = 5;
    s.LimitedTimesOfHMS1 = 1;
    s.LimitedTimesOfHMS2 = 2;
    s.LimitedTimesOfHMS3 = 3;
    s.ControlByHoliday = 1;
    ASSERT_EQ(bll->SQL.SaveControlSeg(s), 1);
    t_b_ControlHolidaysRecord h;
    bll->SQL.ClearControlHolidays(h);
    h.RowState = 1;
    h.BeginYMDHMS = QDateTime(QDate(2026, 10, 1), QTime(0, 0));
    h.EndYMDHMS = QDateTime(QDate(2026, 10, 7), QTime(23, 59, 59));
    h.forceWork = 1;
    ASSERT_EQ(bll->SQL.SaveControlHolidays(h), 1);
    // Of these three tasks, the first and second go to this controller and the third only to the
    // four-door one.
    addTask(0, 1);                 // every door of every controller
    addTask(doorID(two, 2), 2);    // this controller's door 2
    addTask(doorID(four, 3), 3);   // another controller's door

    t_b_ControllerRecord c;
    ASSERT_TRUE(bll->SQL.GetControllerByID(two, c));
    c.ZoneID = addZone(7);
    c.AntiBack = 2;
    c.InterLock = 1;
    c.MoreCards_GoInOut = 1;
    c.ForceWarn = 1;
    // RowState 3 is used to save changes to a loaded row, while new rows are saved with 1.
    c.RowState = 3;
    ASSERT_EQ(bll->SQL.SaveController(c), 1);
    ASSERT_TRUE(bll->SetSystemParamValue(QStringLiteral("Open Door Overtime"), QStringLiteral("30")));
    // The cache is reloaded so the upload reads the overtime value of 30 that was just saved.
    bll->LoadSystemParamCache();
    // All switches are cleared first so only the two set here can change the controller text.
    RunValues.FunctionSwitches.fill(false);
    RunValues.FunctionSwitches[6] = true; // "7"
    RunValues.FunctionSwitches[1] = true; // "2"
    // One password for every reader, one of reader 2 only.
    exec(QStringLiteral("insert into t_b_ReaderPassword (f_Password, f_ReaderID) values (1111, 0)"));
    exec(QStringLiteral("insert into t_b_ReaderPassword (f_Password, f_ReaderID) "
                        "select 2222, f_ReaderID from t_b_Reader where f_ControllerID = %1 and f_ReaderNO = 2")
             .arg(two));

    ASSERT_TRUE(bll->UploadControllerSettings(two)) << bll->UploadError.toStdString();
    // Dates are sent as yyyy-MM-dd and times as HH:mm:ss, and the record ends with the holiday
    // flag and "|".
    EXPECT_EQ(sentText(kTwoDoor, "timeSegments"), QStringLiteral("2,1,1,0,1,1,1,0,0,08:00:00,12:00:00,13:30:00,17:30:15,00:00:00,"
                                                                 "00:00:00,2026-01-01,2026-12-31,3,0,5,1,2,3,1,|"));
    EXPECT_EQ(sentText(kTwoDoor, "holidays"), QStringLiteral("2026-10-01 00:00:00,2026-10-07 23:59:59,1,|"));
    // The other controller's door task is left out.
    EXPECT_EQ(sentText(kTwoDoor, "tasks"), QStringLiteral("2026-01-01,2026-12-31,07:30:00,1,1,1,1,1,0,0,0,1,0,|"
                                                          "2026-01-01,2026-12-31,07:30:00,1,1,1,1,1,0,0,%1,2,2,|")
                                               .arg(doorID(two, 2)));
    // The zone is sent as its number, 7, and the overtime parameter as 30.
    EXPECT_EQ(sentText(kTwoDoor, "controller"), QStringLiteral("2,1,1,0,0,1,0,%1,223000055,30,7,1,0,0,1").arg(kLinkage));
    const QString none = QStringLiteral("65535,65535,65535,");
    // Reader password 1111 was stored for reader 0 and so fills the first slot of all four
    // readers; 2222 fills the second slot of reader 2 only, and every other slot stays 65535.
    EXPECT_EQ(sentText(kTwoDoor, "readerPasswords"),
              QStringLiteral("1111,") + none + QStringLiteral("1111,2222,65535,65535,") + QStringLiteral("1111,") + none
                  + QStringLiteral("1111,") + none);

    // Another controller: the same segments and holidays, only its own tasks.
    ASSERT_TRUE(bll->UploadControllerSettings(four)) << bll->UploadError.toStdString();
    // Segments and holidays are the same for every controller; only the tasks depend on which
    // doors the controller has.
    EXPECT_EQ(sentText(kFourDoor, "timeSegments"), sentText(kTwoDoor, "timeSegments"));
    EXPECT_EQ(sentText(kFourDoor, "holidays"), sentText(kTwoDoor, "holidays"));
    EXPECT_EQ(sentText(kFourDoor, "tasks"), QStringLiteral("2026-01-01,2026-12-31,07:30:00,1,1,1,1,1,0,0,0,1,0,|"
                                                           "2026-01-01,2026-12-31,07:30:00,1,1,1,1,1,0,0,%1,3,3,|")
                                                .arg(doorID(four, 3)));
    // A zone ID that names no zone sends zone 0.
    ASSERT_TRUE(bll->SQL.GetControllerByID(four, c));
    c.ZoneID = 999;
    c.RowState = 3;
    ASSERT_EQ(bll->SQL.SaveController(c), 1);
    ASSERT_TRUE(bll->UploadControllerSettings(four));
    // The overtime of 30 also reaches this controller because it is a system parameter, and the
    // zone field is 0 because no zone has ID 999.
    EXPECT_TRUE(sentText(kFourDoor, "controller").endsWith(QStringLiteral(",423000077,30,0,1,0,0,1")))
        << sentText(kFourDoor, "controller").toStdString();

    // The English edition: the older controller text, linkage commas kept.
    SetProgramKind(ProgramKind::ManagementEnglish);
    ASSERT_TRUE(bll->UploadControllerSettings(two));
    EXPECT_EQ(sentText(kTwoDoor, "controller"),
              QStringLiteral("2,1,1,0,0,1,0,%1,223000055,").arg(QString(kLinkage).replace(QLatin1Char('_'), QLatin1Char(','))));
}

// The duress password may be stored under the Chinese-side name, the English-side name, or both,
// and the upload falls back to the run setting when the stored value is empty or not a number.
TEST_F(ConfigurationTest, TheDuressPasswordRowIsFoundByEitherName)
{
    // A new database has the row under both names; its empty value stands for the setting.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_a_SystemParam where f_Name = 'Threat Password' and f_EName = 'ForcePassword'")), 1);
    RunValues.Security.DuressPassword = QStringLiteral("24680");
    ASSERT_TRUE(bll->UploadControllerSettings(two));
    EXPECT_EQ(sentDuress(kTwoDoor), 24680);
    // After the upload the parameter reads as the value that was sent.
    EXPECT_EQ(bll->GetSystemParamValue(QStringLiteral("Threat Password")), QStringLiteral("24680"));

    // The dialog's change reaches the controller.
    ASSERT_TRUE(bll->SetSystemParamValue(QStringLiteral("Threat Password"), QStringLiteral("135790")));
    // The dialog's change updates the one existing row rather than adding another.
    EXPECT_EQ(duressRows(), 1);
    ASSERT_TRUE(bll->UploadControllerSettings(two));
    EXPECT_EQ(sentDuress(kTwoDoor), 135790);
    // Reloading the cache shows that the new value reached the table, not just the cache.
    bll->LoadSystemParamCache();
    EXPECT_EQ(bll->GetSystemParamValue(QStringLiteral("Threat Password")), QStringLiteral("135790"));

    struct Case {
        const char* name;
        const char* ename;
        const char* value;
        int sent;
    };
    const Case cases[] = {
        {"Threat Password", "", "112233", 112233},  // an older row of the dialog
        {"", "ForcePassword", "445566", 445566},    // a row of the upload only
        {"threat password ", "", "778899", 778899}, // names match without regard to case and blanks
        {"Threat Password", "ForcePassword", "abc", 24680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The like pattern also removes case- and blank-variant rows, so each case starts with
        // only its own row.
        exec(QStringLiteral("delete from t_a_SystemParam where f_Name like '%threat%' or f_EName = 'ForcePassword'"));
        exec(QStringLiteral("insert into t_a_SystemParam (f_Name, f_EName, f_Value) values ('%1', '%2', '%3')")
                 .arg(QLatin1String(c.name), QLatin1String(c.ename), QLatin1String(c.value)));
        ASSERT_TRUE(bll->UploadControllerSettings(two));
        EXPECT_EQ(sentDuress(kTwoDoor), c.sent);
        bll->LoadSystemParamCache();
        // Even for the non-numeric row, the parameter reads as the number that was sent.
        EXPECT_EQ(bll->GetSystemParamValue(QStringLiteral("Threat Password")), QString::number(c.sent));
    }

    // No row: the setting is sent, and the dialog's insert carries both names.
    exec(QStringLiteral("delete from t_a_SystemParam where f_Name like '%threat%' or f_EName = 'ForcePassword'"));
    ASSERT_TRUE(bll->UploadControllerSettings(two));
    EXPECT_EQ(sentDuress(kTwoDoor), 24680);
    ASSERT_TRUE(bll->SetSystemParamValue(QStringLiteral("Threat Password"), QStringLiteral("314159")));
    // With no row present, the dialog inserts one that carries both names.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_a_SystemParam where f_Name = 'Threat Password' and f_EName = 'ForcePassword' "
                                   "and f_Value = '314159'")),
              1);
    ASSERT_TRUE(bll->UploadControllerSettings(two));
    EXPECT_EQ(sentDuress(kTwoDoor), 314159);
}

TEST_F(ConfigurationTest, AFailedReadSendsNothing)
{
    // Every controller is given a zone that exists, so the upload reads the zone table too.
    exec(QStringLiteral("update t_b_Controller set f_ZoneID = %1").arg(addZone(7)));

    // Each table the upload reads; renaming one makes its read fail.
    const char* tables[] = {"t_b_ControlSeg", "t_b_ControlHolidays", "t_b_ControllerTaskList", "t_a_SystemParam",
                            "t_b_ReaderPassword", "t_b_Controller", "t_b_Door", "t_b_Reader", "t_b_Controller_Zone"};
    for (const char* t : tables) {
        SCOPED_TRACE(t);
        const QString table = QLatin1String(t);
        // EXPECT rather than ASSERT is used inside the loop, so the rename back always runs and
        // later tables are tested against an intact database.
        exec(QStringLiteral("alter table %1 rename to gone_x").arg(table));
        EXPECT_FALSE(bll->UploadControllerSettings(two));
        EXPECT_FALSE(bll->UploadError.isEmpty());
        // A failed read stops the upload before any call to the controller component.
        EXPECT_TRUE(rec->calls.isEmpty());
        exec(QStringLiteral("alter table gone_x rename to %1").arg(table));
    }
    EXPECT_EQ(sim.requestCount(kTwoDoor, kvproto::Command::UploadConfiguration), 0);
    EXPECT_TRUE(sim.dump(kTwoDoor)[QStringLiteral("configuration")].isNull());

    // The reader passwords say that they could not be read.
    bool ok = true;
    exec(QStringLiteral("alter table t_b_ReaderPassword rename to gone_x"));
    // GetReaderPasswords reports a failed read through ok and LastReadError.
    bll->SQL.GetReaderPasswords(two, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bll->SQL.LastReadError.isEmpty());
    exec(QStringLiteral("alter table gone_x rename to t_b_ReaderPassword"));
    // On success it sets ok back to true, and with no stored passwords it returns the 16
    // placeholders.
    EXPECT_EQ(bll->SQL.GetReaderPasswords(two, &ok), QStringLiteral("65535,").repeated(16));
    EXPECT_TRUE(ok);

    // Succeeds once every table has its name back.
    EXPECT_TRUE(bll->UploadControllerSettings(two));
}

TEST_F(ConfigurationTest, UnansweringOrRefusingControllersReportFalse)
{
    sim.setOffline(kTwoDoor, true);
    EXPECT_FALSE(bll->UploadControllerSettings(two));
    // An offline controller gives a communication failure whose error names the serial, and no
    // component call is made.
    EXPECT_TRUE(bll->UploadError.contains(QString::number(kTwoDoor)));
    EXPECT_EQ(bll->UploadFailure, TUploadFailure::Communication);
    EXPECT_TRUE(rec->calls.isEmpty());
    sim.setOffline(kTwoDoor, false);
    EXPECT_EQ(sim.requestCount(kTwoDoor, kvproto::Command::UploadConfiguration), 0);

    // The emulator answers the upload with refusal code "1", which ends the error text after a
    // full-width colon and counts as Refused, not as a communication failure.
    sim.setFailure(kTwoDoor, kvproto::Command::UploadConfiguration, QStringLiteral("1"));
    EXPECT_FALSE(bll->UploadControllerSettings(two));
    EXPECT_EQ(rec->calls, QStringList{QStringLiteral("UploadConfiguration")});
    EXPECT_TRUE(bll->UploadError.endsWith(QStringLiteral("：1")));
    EXPECT_EQ(bll->UploadFailure, TUploadFailure::Refused);
    // An ID with no controller row is a database failure.
    EXPECT_EQ(bll->UploadControllerSettings(999), false);
    EXPECT_EQ(bll->UploadFailure, TUploadFailure::Database);
}

} // namespace
