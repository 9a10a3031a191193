// The schema of a new embedded database and the SQL Server scripts, against
// the table list typed out here.
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>

#include "DbFixture.h"
#include "common/AppPath.h"
#include "common/ProgramKind.h"
#include "db/Schema.h"
#include <QFile>
#include <QFileInfo>

namespace {

// Expected shape of one table: its name, the single column that must be its primary key, whether
// that key auto-increments (AUTOINCREMENT in SQLite, IDENTITY(1,1) in the T-SQL script), and its
// columns. A null columns pointer skips only the column-name checks; the key and auto-key checks
// still run for that table.
struct ExpectedTable {
    const char* name;
    const char* key;
    // When false, the T-SQL body of the table must contain no IDENTITY at all, and the SQLite DDL
    // must not contain AUTOINCREMENT.
    bool autoKey;
    const char* columns; // record order, blank separated, key first
};

// Every table with its columns, in record order.
const ExpectedTable kTables[] = {
    {"t_b_Consumer", "f_ConsumerID", true,
     "f_ConsumerID f_ConsumerNO f_ConsumerName f_CardNO f_GroupID f_AttendEnabled f_ShiftEnabled f_DoorEnabled f_BeginYMD f_EndYMD f_PIN"},
    {"t_b_Consumer_Other", "f_ConsumerID", false,
     "f_ConsumerID f_WorkNo f_Sex f_Nationality f_Religion f_Hometown f_Birthday f_Marriage f_Political f_Culture f_Telephone "
     "f_Mobile f_HomePhone f_EnglishName f_CorporationName f_Title f_TechGrade f_CertificateType f_CertificateID "
     "f_SocialInsuranceNo f_JoinDate f_LeaveDate f_Email f_Addr f_Postcode f_Note"},
    {"t_b_Controller", "f_ControllerID", true,
     "f_ControllerID f_ControllerNO f_ControllerSN f_Enabled f_IP f_PORT f_Note f_DoorNames f_ZoneID f_AntiBack f_InterLock "
     "f_MoreCards_GoInOut f_DoorInvalidOpen f_DoorOpenTooLong f_ForceWarn f_InvalidCardWarn f_PeripheralControl "
     "f_lastDelAddDateTime f_lastDelAddConsuemrsTotal f_lastDelAddAndUploadDateTime f_lastDelAddAndUploadConsuemrsTotal "
     "f_lastConsoleUploadDateTime f_lastConsoleUploadConsuemrsTotal f_lastConsoleUploadPrivilege f_lastConsoleUploadValidPrivilege"},
    {"t_b_Controller_Zone", "f_ZoneID", true, "f_ZoneID f_ZoneName f_ZoneNO"},
    {"t_b_Group", "f_GroupID", true, "f_GroupID f_GroupName f_GroupNO"},
    {"t_b_Door", "f_DoorID", true,
     "f_DoorID f_ControllerID f_DoorNO f_DoorName f_DoorControl f_DoorDelay f_DoorEnabled f_MoreCards_Total f_MoreCards_Grp1 "
     "f_MoreCards_Grp2 f_MoreCards_Grp3 f_MoreCards_Grp4 f_MoreCards_Grp5 f_MoreCards_Grp6 f_MoreCards_Grp7 f_MoreCards_Grp8 "
     "f_MoreCards_Option f_FirstCard_Enabled f_FirstCard_Weekday f_FirstCard_BeginHMS f_FirstCard_BeginControl "
     "f_FirstCard_EndHMS f_FirstCard_EndControl"},
    {"t_b_Reader", "f_ReaderID", true,
     "f_ReaderID f_ControllerID f_ReaderNO f_ReaderName f_PasswordEnabled f_Attend f_Patrol f_DutyOnOff f_InputCardno_Enabled f_InOut"},
    {"t_b_ReaderPassword", "f_Id", true, "f_Id f_Password f_BAll f_ReaderID f_Notes"},
    {"t_b_ControlSeg", "f_ControlSegID", false,
     "f_ControlSegID f_ControlSegName f_DateControl f_Monday f_Tuesday f_Wednesday f_Thursday f_Friday f_Saturday f_Sunday "
     "f_BeginHMS1 f_EndHMS1 f_BeginHMS2 f_EndHMS2 f_BeginHMS3 f_EndHMS3 f_BeginYMD f_EndYMD f_ControlSegIDLinked "
     "f_ReaderCount f_LimitedTimesOfDay f_LimitedTimesOfHMS1 f_LimitedTimesOfHMS2 f_LimitedTimesOfHMS3 f_ControlByHoliday"},
    {"t_b_ControlHolidays", "f_Id", true, "f_Id f_BeginYMDHMS f_EndYMDHMS f_forceWork f_Notes"},
    {"t_b_ControllerTaskList", "f_Id", true,
     "f_Id f_BeginYMD f_EndYMD f_OperateTime f_Monday f_Tuesday f_Wednesday f_Thursday f_Friday f_Saturday f_Sunday f_DoorID "
     "f_DoorControl f_Notes"},
    {"t_b_ShiftSet", "f_ShiftID", false,
     "f_ShiftID f_ShiftName f_ReadTimes f_OnDuty1 f_OffDuty1 f_OnDuty2 f_OffDuty2 f_OnDuty3 f_OffDuty3 f_OnDuty4 f_OffDuty4 "
     "f_bOvertimeShift f_Notes"},
    {"t_b_IDCard_Lost", "f_CardNO", false, "f_CardNO f_ConsumerID f_Modified"},
    {"t_a_Attendence", "f_No", false, "f_No f_Name f_EName f_Value f_Notes"},
    {"t_a_SystemParam", "f_NO", true, "f_NO f_Name f_EName f_Value f_Notes f_Modified"},
    {"t_a_Shift_Attendence", "f_NO", false, "f_NO f_EName f_Value f_Notes"},
    {"t_a_Holiday", "f_NO", true, "f_NO f_Name f_EName f_Value f_Value1 f_Value2 f_Value3 f_Type f_Note"},
    {"t_a_HolidayType", "f_No", false, "f_No f_HolidayType"},
    {"t_d_Privilege", "f_PrivilegeRecID", true, "f_PrivilegeRecID f_DoorID f_ControlSegID f_ConsumerID f_ControllerID f_DoorNO"},
    {"t_d_doorFirstCardUsers", "f_doorFirstCardUsersId", true, "f_doorFirstCardUsersId f_DoorID f_ConsumerID"},
    {"t_d_doorMoreCardsUsers", "f_doorMoreCardsUsersId", true, "f_doorMoreCardsUsersId f_DoorID f_MoreCards_GrpID f_ConsumerID"},
    {"t_d_SwipeRecord", "f_RecID", true,
     "f_RecID f_ReadDate f_CardNO f_ConsumerID f_Character f_InOut f_Status f_RecOption f_ControllerSN f_ReaderID f_ReaderNO "
     "f_RecordFlashLoc f_RecordAll f_SwipePic f_Modified"},
    {"t_d_ManualCardRecord", "f_ManualCardRecordID", true,
     "f_ManualCardRecordID f_CardNO f_ReadDate f_Character f_ControllerSN f_ReaderID f_ConsumerID f_Note f_DutyOnOff"},
    {"t_d_Leave", "f_NO", true, "f_NO f_ConsumerID f_Value f_Value1 f_Value2 f_Value3 f_HolidayType f_Notes"},
    {"t_d_ShiftData", "f_RecID", true,
     "f_RecID f_ConsumerID f_DateYM f_ShiftID_01 f_ShiftID_02 f_ShiftID_03 f_ShiftID_04 f_ShiftID_05 f_ShiftID_06 f_ShiftID_07 "
     "f_ShiftID_08 f_ShiftID_09 f_ShiftID_10 f_ShiftID_11 f_ShiftID_12 f_ShiftID_13 f_ShiftID_14 f_ShiftID_15 f_ShiftID_16 "
     "f_ShiftID_17 f_ShiftID_18 f_ShiftID_19 f_ShiftID_20 f_ShiftID_21 f_ShiftID_22 f_ShiftID_23 f_ShiftID_24 f_ShiftID_25 "
     "f_ShiftID_26 f_ShiftID_27 f_ShiftID_28 f_ShiftID_29 f_ShiftID_30 f_ShiftID_31 f_LogDate f_Notes"},
    {"t_d_shift_AttReport", "f_RecID", true,
     "f_RecID f_ConsumerID f_ShiftDate f_ShiftID f_ReadTimes "
     "f_OnDuty1 f_OnDuty1AttDesc f_OnDuty1CardRecordDesc f_OffDuty1 f_OffDuty1AttDesc f_OffDuty1CardRecordDesc "
     "f_OnDuty2 f_OnDuty2AttDesc f_OnDuty2CardRecordDesc f_OffDuty2 f_OffDuty2AttDesc f_OffDuty2CardRecordDesc "
     "f_OnDuty3 f_OnDuty3AttDesc f_OnDuty3CardRecordDesc f_OffDuty3 f_OffDuty3AttDesc f_OffDuty3CardRecordDesc "
     "f_OnDuty4 f_OnDuty4AttDesc f_OnDuty4CardRecordDesc f_OffDuty4 f_OffDuty4AttDesc f_OffDuty4CardRecordDesc "
     "f_LateMinutes f_LeaveEarlyMinutes f_OvertimeHours f_AbsenceDays f_NotReadCardCount f_bOvertimeShift"},
    {"t_d_shift_AttStatistic", "f_RecID", true,
     "f_RecID f_ConsumerID f_AttDateStart f_AttDateEnd f_DayShouldWork f_LateMinutes f_LateCount f_LeaveEarlyMinutes "
     "f_LeaveEarlyCount f_OvertimeHours f_AbsenceDays f_NotReadCardCount f_ManualReadTimesCount "
     "f_SpecialType1 f_SpecialType2 f_SpecialType3 f_SpecialType4 f_SpecialType5 f_SpecialType6 f_SpecialType7 f_SpecialType8 "
     "f_SpecialType9 f_SpecialType10 f_SpecialType11 f_SpecialType12 f_SpecialType13 f_SpecialType14 f_SpecialType15 "
     "f_SpecialType16 f_SpecialType17 f_SpecialType18 f_SpecialType19 f_SpecialType20 f_SpecialType21 f_SpecialType22 "
     "f_SpecialType23 f_SpecialType24 f_SpecialType25 f_SpecialType26 f_SpecialType27 f_SpecialType28 f_SpecialType29 "
     "f_SpecialType30 f_SpecialType31 f_SpecialType32 f_DayRealWork"},
    {"t_d_AttendenceData", "f_RecID", true, nullptr},
    {"t_d_AttStatistic", "f_RecID", true, nullptr},
    {"t_s_Operator", "f_OperatorID", true, "f_OperatorID f_OperatorName f_Password f_OperatePrivilege f_Notes"},
    {"t_s_qvlog", "f_RecID", true, "f_RecID f_EventType f_EventDesc f_UserID f_UserName f_LogDateTime"},
};

// Splits a blank-separated Latin-1 list into names. SkipEmptyParts stops repeated or trailing
// blanks from adding empty entries, so "f_A  f_B " gives {f_A, f_B}. Callers pass it only non-null
// lists.
QStringList words(const char* s)
{
    return QString::fromLatin1(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Tests on this fixture reach the database through the inherited sql object. The first test
// asserts that its database is open and holds exactly the listed tables.
class SchemaTest : public DbTest {};

TEST_F(SchemaTest, NewDatabaseHasEveryTableWithItsColumnsInOrderAndKeys)
{
    // Guards the list itself. Adding or removing an entry without changing 31 stops the test here,
    // which keeps the literal 31 used against the database and the scripts in step with kTables.
    ASSERT_EQ(std::size(kTables), 31u);
    QSqlDatabase db = sql->Database();
    ASSERT_TRUE(db.isOpen()) << sql->LastReadError.toStdString();
    QStringList present = db.tables();
    // SQLite creates sqlite_sequence on its own once any table uses AUTOINCREMENT, so it is
    // dropped from the count of application tables.
    present.removeAll(QStringLiteral("sqlite_sequence"));
    EXPECT_EQ(present.size(), 31);
    for (const ExpectedTable& t : kTables) {
        SCOPED_TRACE(t.name);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QString::fromLatin1(t.name))));
        QStringList names;
        QString pk;
        QMap<QString, QString> types;
        while (q.next()) {
            names << q.value(1).toString();
            types[q.value(1).toString()] = q.value(2).toString();
            // pk holds the column's 1-based position in the primary key, with 0 meaning not part
            // of it. A value of 1 therefore picks the key column of a one-column key. A table
            // without a key leaves pk empty, and the key check fails.
            if (q.value(5).toInt() == 1)
                pk = q.value(1).toString();
        }
        // For an unknown table, table_info returns no rows rather than an error, so an empty
        // result is the only sign the table is missing.
        ASSERT_FALSE(names.isEmpty()) << "missing table";
        EXPECT_EQ(pk, QString::fromLatin1(t.key));
        // The declared type must read exactly INTEGER, because only an INTEGER PRIMARY KEY becomes
        // the rowid in SQLite. The check applies to every table, including those whose key is not
        // auto-incremented.
        EXPECT_EQ(types[pk], QStringLiteral("INTEGER"));
        if (t.columns) {
            EXPECT_EQ(names, words(t.columns));
        }
        QSqlQuery ddl(db);
        ASSERT_TRUE(ddl.exec(QStringLiteral("select sql from sqlite_master where type='table' and name='%1'").arg(QString::fromLatin1(t.name))));
        ASSERT_TRUE(ddl.next());
        // table_info does not report AUTOINCREMENT, so the flag is looked for in the CREATE text
        // stored in sqlite_master. The deleted-keys test relies on this flag.
        EXPECT_EQ(ddl.value(0).toString().contains(QStringLiteral("AUTOINCREMENT")), t.autoKey);
    }
}

TEST_F(SchemaTest, ColumnKindsAndTheReaderDirectionDefault)
{
    QSqlDatabase db = sql->Database();
    QSqlQuery q(db);
    // Column 4 (dflt_value) returns the default exactly as written in the DDL, quotes included,
    // which is why the expected text keeps its single quotes.
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(t_b_Reader)")));
    QString inOutDefault;
    while (q.next())
        if (q.value(1).toString() == QLatin1String("f_InOut"))
            inOutDefault = q.value(4).toString();
    EXPECT_EQ(inOutDefault, QStringLiteral("'进门'"));
    // A reader inserted without the column gets "进门".
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Reader (f_ControllerID, f_ReaderNO) values (1, 1)")));
    // The insert names only the controller and the reader number, and the table holds no other
    // row. The single row read back therefore shows the value the column default supplied.
    ASSERT_TRUE(q.exec(QStringLiteral("select f_InOut from t_b_Reader")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("进门"));
    // Text compares without regard to case.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_a_Attendence (f_No, f_EName) values (40, 'LateTimeout2')")));
    // The bound text differs from the stored value only in letter case. A count of 1 shows that
    // f_EName comparisons ignore case, which SQLite's default binary comparison does not do.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_a_Attendence where f_EName = ?", QStringLiteral("latetimeout2")), QStringLiteral("N")), 1);
}

TEST_F(SchemaTest, DeletedKeysNeverComeBack)
{
    t_b_GroupRecord g;
    // The record is reset before its fields are set. With RowState 1, each SaveGroup call inserts
    // a row and leaves its new key in LastInsertID.
    sql->ClearGroup(g);
    g.RowState = 1;
    g.GroupName = QStringLiteral("A");
    ASSERT_EQ(sql->SaveGroup(g), 1);
    const int first = sql->LastInsertID;
    ASSERT_EQ(sql->DeleteGroup(first), 1);
    // The same record is saved again after the first row was deleted, so the table is empty again
    // at this point.
    ASSERT_EQ(sql->SaveGroup(g), 1);
    // Without AUTOINCREMENT, SQLite would hand out the freed key again (1, delete, then 1).
    // AUTOINCREMENT keeps the highest key ever used in sqlite_sequence, so the second insert gets
    // 2.
    EXPECT_GT(sql->LastInsertID, first);
}

TEST_F(SchemaTest, FirstRowsOfANewDatabase)
{
    t_s_OperatorRecord op;
    // Operator 1 exists in every new database. Its password is stored as a hash, and VerifySecret
    // checks the plain text against that hash instead of comparing strings.
    ASSERT_TRUE(sql->GetOperatorByID(1, op));
    EXPECT_EQ(op.OperatorName, QStringLiteral("admin"));
    EXPECT_TRUE(IsHashedSecret(op.Password));
    EXPECT_TRUE(VerifySecret(QStringLiteral("admin"), op.Password));

    t_a_HolidayTypeRecordList types;
    // An empty first argument adds no condition. The order by on the key fixes the item positions
    // checked below.
    sql->GetHolidayTypeList({}, "order by f_No", types);
    ASSERT_EQ(types.Count, 3);
    EXPECT_EQ(types.Items[0].HolidayType, QStringLiteral("出差"));
    EXPECT_EQ(types.Items[1].HolidayType, QStringLiteral("病假"));
    EXPECT_EQ(types.Items[2].HolidayType, QStringLiteral("事假"));

    t_a_Shift_AttendenceRecordList shift;
    sql->GetShiftAttendenceList({}, "order by f_NO", shift);
    EXPECT_EQ(shift.Count, 7);

    t_a_AttendenceRecord a;
    // A new database has no attendance row with key 15, while the LateTimeout row is present and
    // is found by name. The T-SQL first-rows test checks that its script leaves out key 15 as
    // well.
    EXPECT_FALSE(sql->GetAttendence(SqlText("where f_No = ?", 15), a));
    EXPECT_TRUE(sql->GetAttendence(SqlText("where f_EName = ?", QStringLiteral("LateTimeout")), a));
    // Value is held as text, so the expected value is the string "45".
    EXPECT_EQ(a.Value, QStringLiteral("45"));
}

TEST(SchemaScripts, TSqlScriptNamesEveryTableAndColumnInGoBatches)
{
    const QString script = kvdb::TSqlCreateScript();
    // Lines are separated by CRLF, and a line that is just "go" ends a batch.
    EXPECT_TRUE(script.contains(QStringLiteral("\r\n")));
    const QStringList lines = script.split(QStringLiteral("\r\n"));
    const int goLines = static_cast<int>(lines.count(QStringLiteral("go")));
    // There must be one go per table plus one per index. For example, 31 tables and N indexes give
    // 31 + N go lines.
    EXPECT_EQ(goLines, 31 + int(kvdb::AllIndexes().size()));
    // Each batch is one statement.
    const QStringList batches = script.split(QStringLiteral("\r\ngo\r\n"), Qt::SkipEmptyParts);
    // The script is split on the CRLF-go-CRLF separator, and SkipEmptyParts drops the empty piece
    // after the final go. Each remaining batch must hold exactly one CREATE, so no table or index
    // shares a batch.
    for (const QString& b : batches)
        EXPECT_EQ(b.count(QStringLiteral("CREATE ")), 1) << b.toStdString();
    for (const ExpectedTable& t : kTables) {
        SCOPED_TRACE(t.name);
        const QString name = QString::fromLatin1(t.name);
        // The opening text includes the [dbo] schema and the opening bracket, so a table whose
        // name merely starts with another table's name is not matched.
        const int start = script.indexOf(QStringLiteral("CREATE TABLE [dbo].[%1] (").arg(name));
        ASSERT_GE(start, 0);
        // The body runs from this table's CREATE to the next go separator. Checks on it therefore
        // cannot match columns that belong to a later table.
        const QString body = script.mid(start, script.indexOf(QStringLiteral("\r\ngo\r\n"), start) - start);
        // Auto keys must be exactly int IDENTITY(1,1) NOT NULL, mirroring the AUTOINCREMENT check
        // on the embedded database.
        if (t.autoKey)
            EXPECT_TRUE(body.contains(QStringLiteral("[%1] int IDENTITY(1,1) NOT NULL").arg(QString::fromLatin1(t.key))));
        else
            EXPECT_FALSE(body.contains(QStringLiteral("IDENTITY")));
        if (!t.columns)
            continue;
        // The blank after the closing bracket stops a column from matching a longer name, such as
        // [f_Value] against [f_Value1].
        for (const QString& c : words(t.columns))
            EXPECT_TRUE(body.contains(QStringLiteral("[%1] ").arg(c))) << c.toStdString();
    }
    // Card numbers are declared bigint in the T-SQL script.
    EXPECT_TRUE(script.contains(QStringLiteral("[f_CardNO] bigint")));
    // The T-SQL default is a Unicode N'' literal with the same text as the SQLite default checked
    // earlier.
    EXPECT_TRUE(script.contains(QStringLiteral("[f_InOut] nvarchar(20) NULL DEFAULT N'进门'")));
    // Captures the declared width of the password column. Any width of 255 or more passes, for
    // example nvarchar(512).
    const QRegularExpression password(QStringLiteral("\\[f_Password\\] nvarchar\\((\\d+)\\)"));
    const auto m = password.match(script);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GE(m.captured(1).toInt(), 255);
    // No non-Unicode varchar columns are allowed. The leading blank keeps "nvarchar(" from
    // matching.
    EXPECT_FALSE(script.contains(QStringLiteral(" varchar(")));
}

TEST(SchemaScripts, FirstRowsScriptInsertsOperatorAndDefaults)
{
    // The plain text contains a quote, but the script receives only its hash, and that hash must
    // appear verbatim inside N'...'.
    const QString hash = HashSecret(QStringLiteral("x'y"));
    const QString script = kvdb::TSqlFirstRowsScript(hash);
    // SQL Server rejects explicit values in an identity column unless IDENTITY_INSERT is ON, and
    // the operator row is inserted with a given key.
    EXPECT_TRUE(script.contains(QStringLiteral("SET IDENTITY_INSERT [dbo].[t_s_Operator] ON")));
    EXPECT_TRUE(script.contains(QStringLiteral("N'admin', N'%1'").arg(hash)));
    EXPECT_EQ(script.count(QStringLiteral("INSERT INTO [dbo].[t_a_Shift_Attendence]")), 7);
    EXPECT_EQ(script.count(QStringLiteral("INSERT INTO [dbo].[t_a_HolidayType]")), 3);
    // Matches the embedded database: no attendance row is inserted with key 15.
    EXPECT_FALSE(script.contains(QStringLiteral("VALUES (15, ")));
    // The script ends with a go line, so the last statements run as their own batch.
    EXPECT_TRUE(script.endsWith(QStringLiteral("go\r\n")));
}

} // namespace

namespace {

// SQL Server cannot run here: its statements are checked as text.
TEST(SqlServerStatements, TopInsteadOfLimitAndKeysFromTheInsert)
{
    // DBType 2 selects the SQL Server dialect. Statements are only built as text here and never
    // executed.
    TSqalorInfo info;
    info.DBType = 2;
    info.Server = QStringLiteral("127.0.0.1");
    info.DataBase = QStringLiteral("kv");
    info.UserName = QStringLiteral("sa");
    TKVSQL server(info);
    // The typed null pointer selects the binding for that record type.
    const auto& consumer = kvdb::BindingOf(static_cast<t_b_ConsumerRecord*>(nullptr));
    // T-SQL has no LIMIT, so the row cap of 20000 becomes "top 20000" right after select.
    const QString select = server.SelectStatement(consumer, SqlText("where f_GroupID = ?", 3), "order by f_ConsumerID", 20000);
    EXPECT_TRUE(select.startsWith(QStringLiteral("select top 20000 f_ConsumerID, f_ConsumerNO,"))) << select.toStdString();
    EXPECT_TRUE(select.endsWith(QStringLiteral("from t_b_Consumer where f_GroupID = ? order by f_ConsumerID")));
    EXPECT_FALSE(select.contains(QStringLiteral("limit")));
    // RowState 1 gives an insert that leaves out the auto key. The output inserted clause returns
    // the new key from the same statement, and there are ten placeholders for the ten remaining
    // columns.
    const QString insert = server.SaveStatement(consumer, 1);
    EXPECT_EQ(insert, QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID, f_AttendEnabled, "
                                     "f_ShiftEnabled, f_DoorEnabled, f_BeginYMD, f_EndYMD, f_PIN) output inserted.f_ConsumerID "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const auto& seg = kvdb::BindingOf(static_cast<t_b_ControlSegRecord*>(nullptr));
    // The ControlSeg key does not auto-increment, so the insert supplies it and needs no output
    // clause.
    EXPECT_TRUE(server.SaveStatement(seg, 1).startsWith(QStringLiteral("insert into t_b_ControlSeg (f_ControlSegID, f_ControlSegName,")));
    EXPECT_FALSE(server.SaveStatement(seg, 1).contains(QStringLiteral("output")));
    const auto& swipe = kvdb::BindingOf(static_cast<t_d_SwipeRecordRecord*>(nullptr));
    // f_SwipePic is included only when the third argument is true and RowState is 1. An update
    // (state 3) leaves it out even when the argument is true.
    EXPECT_FALSE(server.SaveStatement(swipe, 1).contains(QStringLiteral("f_SwipePic")));
    EXPECT_TRUE(server.SaveStatement(swipe, 1, true).contains(QStringLiteral("f_RecordAll, f_SwipePic, f_Modified")));
    EXPECT_FALSE(server.SaveStatement(swipe, 3, true).contains(QStringLiteral("f_SwipePic")));
    // RowState 3 gives an update that sets every non-key column, with the key bound last in the
    // where clause.
    EXPECT_EQ(server.SaveStatement(kvdb::BindingOf(static_cast<t_b_IDCard_LostRecord*>(nullptr)), 3),
              QStringLiteral("update t_b_IDCard_Lost set f_ConsumerID = ?, f_Modified = ? where f_CardNO = ?"));
    // RowState 0 produces no statement at all.
    EXPECT_TRUE(server.SaveStatement(consumer, 0).isEmpty());
    // Reader rows never name the direction column.
    EXPECT_FALSE(server.SaveStatement(kvdb::BindingOf(static_cast<t_b_ReaderRecord*>(nullptr)), 1).contains(QStringLiteral("f_InOut")));
    // The connection text quotes every value and is never kept in the description.
    info.Password = QStringLiteral("p;w}d");
    // BuildConnectionInfo fills ConnectionString, the descriptive text, which must not contain any
    // part of the password.
    BuildConnectionInfo(info);
    EXPECT_FALSE(info.ConnectionString.contains(QStringLiteral("p;w")));
    // Each value is wrapped in braces, and a closing brace inside it is doubled. For example,
    // p;w}d becomes {p;w}}d}, so neither the semicolon nor the brace can end the value early.
    EXPECT_TRUE(OdbcConnectionText(info).contains(QStringLiteral("PWD={p;w}}d};")));
    EXPECT_TRUE(OdbcConnectionText(info).contains(QStringLiteral("DRIVER={FreeTDS}")));
}

} // namespace

namespace {

// The build's generated files beside the test programs.
TEST(GeneratedFiles, ReadyMadeDatabaseAndScriptsBesideThePrograms)
{
    // GetAppPath is used with file names appended directly, so it must end with a path separator.
    const QString bin = GetAppPath();
    EXPECT_TRUE(QFileInfo::exists(bin + QStringLiteral("T1.Dat")));
    EXPECT_TRUE(QFileInfo::exists(bin + QStringLiteral("T2.Dat")));
    QFile t1(bin + QStringLiteral("T1.Dat"));
    ASSERT_TRUE(t1.open(QIODevice::ReadOnly));
    // T1.Dat must equal the current creation script decoded as UTF-8. A change to the script
    // without regenerating the file fails here.
    EXPECT_EQ(QString::fromUtf8(t1.readAll()), kvdb::TSqlCreateScript());
    // The ready-made database sits in dbfiles beside the binary directory. It is opened below as
    // an embedded file (DBType 1).
    const QString staged = QFileInfo(bin + QStringLiteral("../dbfiles/Vendril5400.mdb")).absoluteFilePath();
    ASSERT_TRUE(QFileInfo::exists(staged));
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = staged;
    TKVSQL sql(info);
    t_s_OperatorRecord op;
    ASSERT_TRUE(sql.GetOperatorByID(1, op));
    EXPECT_EQ(op.OperatorName, QStringLiteral("admin"));
    EXPECT_TRUE(IsHashedSecret(op.Password));
    // In the LIKE pattern, the escaped underscores are literal and the middle one matches any
    // single character, so names like t_b_Consumer or t_a_Holiday count while sqlite_sequence does
    // not.
    EXPECT_EQ(sql.GetFieldInt(SqlText("select count(*) as N from sqlite_master where type = 'table' and name like 't\\__\\_%' escape '\\'"),
                              QStringLiteral("N")),
              31);
    // both weekend days rest, in the file and in the SQL Server first rows
    t_a_HolidayRecordList weekend;
    // Holiday rows whose f_Type text is "1" are read in key order, and exactly two must exist.
    sql.GetHolidayList(SqlText("where f_Type = ?", QStringLiteral("1")), "order by f_NO", weekend);
    ASSERT_EQ(weekend.Count, 2);
    // EName and Value are joined so that one comparison checks both fields: "Saturday" followed by
    // "0".
    EXPECT_EQ(weekend.Items[0].EName + weekend.Items[0].Value, QStringLiteral("Saturday0"));
    EXPECT_EQ(weekend.Items[1].EName + weekend.Items[1].Value, QStringLiteral("Sunday0"));
    QFile t2(bin + QStringLiteral("T2.Dat"));
    ASSERT_TRUE(t2.open(QIODevice::ReadOnly));
    const QString firstRows = QString::fromUtf8(t2.readAll());
    // T2.Dat, the generated first-rows script, must carry the same two holiday rows, each ending
    // with the type '1'.
    EXPECT_EQ(firstRows.count(QStringLiteral("INSERT INTO [dbo].[t_a_Holiday] ")), 2);
    EXPECT_TRUE(firstRows.contains(QStringLiteral("N'周六', N'Saturday', N'0', N'', N'', N'', N'1'")));
    EXPECT_TRUE(firstRows.contains(QStringLiteral("N'周日', N'Sunday', N'0', N'', N'', N'', N'1'")));
}

TEST(EnglishEdition, NoAlarmOutputsAndNoPhoto)
{
    TempProgramDir dir;
    // The file is created at a path inside dir, but DBFile below gives only the bare name. Opening
    // it therefore depends on relative names resolving within this directory.
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file(QStringLiteral("db.mdb")), QStringLiteral("x")));
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = QStringLiteral("db.mdb");
    TKVSQL sql(info);
    // The program kind is global. It is restored before any assertion can return early, so a
    // failure cannot leave the English kind set for later tests.
    const ProgramKind before = CurrentProgramKind();
    SetProgramKind(ProgramKind::ManagementEnglish);
    t_b_ControllerRecord k;
    // Clearing under the English kind must leave PeripheralControl empty and set PORT to 60000.
    sql.ClearController(k);
    t_d_SwipeRecordRecord r;
    sql.ClearSwipeRecord(r);
    r.RowState = 1;
    r.SwipePic = QStringLiteral("p.jpg");
    // The photo flag is true and SwipePic is set, yet under this kind the photo must not be
    // stored.
    const int saved = sql.SaveSwipeRecord(r, true);
    SetProgramKind(before);
    EXPECT_TRUE(k.PeripheralControl.isEmpty());
    EXPECT_EQ(k.PORT, 60000);
    ASSERT_EQ(saved, 1);
    // count(f_SwipePic) counts only non-null values, so "0" means the saved row's photo column
    // stayed null. GetFieldText returns the count as text.
    EXPECT_EQ(sql.GetFieldText(SqlText("select count(f_SwipePic) as N from t_d_SwipeRecord"), QStringLiteral("N")), QStringLiteral("0"));
}

} // namespace

// The check for swipe rows stored before looks them up by controller and
// record index; the index serving it is in both dialects and an older file
// gets it (with every other index it lacks) without losing rows.
TEST_F(SchemaTest, SwipeRowsAreFoundByControllerAndIndexInEveryDatabase)
{
    EXPECT_TRUE(kvdb::TSqlCreateScript().contains(
        QStringLiteral("CREATE INDEX [IX_SwipeRecord_Controller_Loc] ON [dbo].[t_d_SwipeRecord] ([f_ControllerSN], [f_RecordFlashLoc])")));
    // The query has equality on f_ControllerSN and a range on f_RecordFlashLoc, which matches the
    // column order of the two-column index.
    const QString plan = QStringLiteral("EXPLAIN QUERY PLAN select f_RecordFlashLoc, f_RecordAll from t_d_SwipeRecord "
                                        "where f_ControllerSN = 1 and f_RecordFlashLoc >= 1 and f_RecordFlashLoc <= 100");
    // The plan is rebuilt on every call, so it reflects the indexes that exist at that moment.
    // Column 3 of EXPLAIN QUERY PLAN is the detail text that names the index used.
    auto planText = [&] {
        QSqlQuery q(sql->Database());
        EXPECT_TRUE(q.exec(plan));
        QString text;
        while (q.next())
            text += q.value(3).toString() + QLatin1Char('\n');
        return text;
    };
    EXPECT_TRUE(planText().contains(QStringLiteral("IX_SwipeRecord_Controller_Loc"))) << planText().toStdString();

    // A file made before the index existed.
    insertRow<t_d_SwipeRecordRecord>([](t_d_SwipeRecordRecord& r) {
        // The row lies inside the plan's range, so it can later show that adding indexes keeps
        // existing rows.
        r.ControllerSN = 1;
        r.RecordFlashLoc = 7;
    });
    QSqlQuery q(sql->Database());
    // Dropping two indexes imitates an older file that lacks more than one.
    ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX IX_SwipeRecord_Controller_Loc")));
    ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX IX_Consumer_Card")));
    EXPECT_FALSE(planText().contains(QStringLiteral("IX_SwipeRecord_Controller_Loc")));
    // AddMissingIndexes must restore both dropped indexes.
    EXPECT_TRUE(sql->AddMissingIndexes()) << sql->LastError.toStdString();
    EXPECT_TRUE(sql->AddMissingIndexes()) << sql->LastError.toStdString(); // twice: nothing more to add
    EXPECT_TRUE(planText().contains(QStringLiteral("IX_SwipeRecord_Controller_Loc")));
    // IX_ indexes are counted in sqlite_master. The total must equal AllIndexes, so every dropped
    // index came back and none was created twice.
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name like 'IX_%'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), kvdb::AllIndexes().size());
    // The single row inserted before the drops must still be there.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from t_d_SwipeRecord"), QStringLiteral("n")), 1);

    // On SQL Server the statement asks the catalogue first.
    for (const kvdb::IndexDef& i : kvdb::AllIndexes()) {
        // false selects the SQL Server form. Its guard checks sys.indexes by name before creating
        // the index.
        const QString t = kvdb::AddMissingIndexStatement(i, false);
        EXPECT_TRUE(t.startsWith(QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = N'%1'").arg(i.name)))
            << t.toStdString();
        // The guard is followed by the plain CREATE unchanged, so both dialects build the same
        // index.
        EXPECT_TRUE(t.endsWith(kvdb::CreateIndexStatement(i, false)));
    }
}
