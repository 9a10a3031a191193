// The table gateway on a real SQLite file.
#include <QSqlQuery>
#include <set>

#include "DbFixture.h"
#include "common/Errors.h"

using namespace kvdb;

namespace {

// Uses DbTest's fresh database for each test.
class GatewayTest : public DbTest {};

// Gives every field of a record a value derived from seed: texts with a quote
// and Chinese, 64-bit cards, dates with seconds, two-decimal numbers.
void Fill(const TableBinding& b, void* rec, int seed)
{
    // Skips fields with no accessor and key columns, which are set separately. v = seed * 100 + i,
    // so seed 2 and field 5 give 205. Cards get 3 * 2^32 + v to need more than 32 bits, and dates
    // vary by seed and field with 7 seconds.
    for (std::size_t i = 0; i < b.access.size(); ++i) {
        if (!b.access[i] || (b.def.columns[int(i)].flags & ColKey))
            continue;
        const int v = seed * 100 + int(i);
        std::visit(
            [&](auto p) {
                using P = decltype(p);
                if constexpr (std::is_same_v<P, int*>)
                    *p = v;
                else if constexpr (std::is_same_v<P, qint64*>)
                    *p = 4294967296LL * 3 + v;
                else if constexpr (std::is_same_v<P, QString*>)
                    *p = QStringLiteral("O'Brien 张三 %1").arg(v);
                else if constexpr (std::is_same_v<P, QDateTime*>)
                    *p = QDateTime(QDate(2020, 1 + seed % 12, 1 + int(i) % 28), QTime(int(i) % 24, seed % 60, 7));
                else if constexpr (std::is_same_v<P, float*>)
                    *p = float(v) + 0.25f;
            },
            b.access[i](rec));
    }
}

// Every column the gateway reads, as text, for comparison.
QStringList Values(const TableBinding& b, void* rec)
{
    QStringList out;
    for (std::size_t i = 0; i < b.access.size(); ++i) {
        const ColumnDef& c = b.def.columns[int(i)];
        // Columns flagged ColNoRead are left out, because the gateway never reads them back.
        if (!b.access[i] || (c.flags & ColNoRead))
            continue;
        out << c.name + QLatin1Char('=')
                   + std::visit(
                       [](auto p) -> QString {
                           using P = decltype(p);
                           if constexpr (std::is_same_v<P, std::monostate>)
                               return QString();
                           else if constexpr (std::is_same_v<P, QString*>)
                               return *p;
                           else if constexpr (std::is_same_v<P, QDateTime*>)
                               return p->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                           else
                               return QString::number(*p);
                       },
                       b.access[i](rec));
    }
    return out;
}

template <class R>
void RoundTrip(TKVSQL& sql)
{
    R r;
    // Inserts with RowState 1, reads back and compares, updates with RowState 3 and new values,
    // then deletes. A read after the delete must fail without setting LastReadError, because a
    // missing row is not an error.
    const TableBinding& b = BindingOf(&r);
    SCOPED_TRACE(b.def.name.toStdString());
    sql.Clear(r);
    Fill(b, &r, 1);
    // Tables without an auto key get key 77, chosen clear of the rows a new database already
    // holds.
    const auto keyField = b.access[b.def.keyIndex()](&r);
    if (!b.def.keyAuto)
        *std::get<int*>(keyField) = 77;
    r.RowState = 1;
    ASSERT_EQ(sql.Save(r), 1) << sql.LastError.toStdString();
    const int id = b.def.keyAuto ? sql.LastInsertID : 77;
    ASSERT_GT(id, 0);
    *std::get<int*>(keyField) = id;

    R back;
    ASSERT_TRUE(sql.GetByID(id, back)) << sql.LastReadError.toStdString();
    EXPECT_EQ(Values(b, &back), Values(b, &r));
    // A read record comes back with RowState 0.
    EXPECT_EQ(back.RowState, 0);

    Fill(b, &r, 2);
    r.RowState = 3;
    ASSERT_EQ(sql.Save(r), 1) << sql.LastError.toStdString();
    ASSERT_TRUE(sql.GetByID(id, back));
    EXPECT_EQ(Values(b, &back), Values(b, &r));

    EXPECT_EQ(sql.Delete<R>(id), 1);
    EXPECT_FALSE(sql.GetByID(id, back));
    EXPECT_TRUE(sql.LastReadError.isEmpty());
}

TEST_F(GatewayTest, EveryTableRoundTripsInsertReadUpdateDelete)
{
    // Tables whose first rows are taken by the new database use other keys.
#define KV_TRIP(R) RoundTrip<R>(*sql);
    // Each KV_TRIP expands to a full RoundTrip call, so all the tables run in sequence on the same
    // database.
    KV_TRIP(t_b_ConsumerRecord) KV_TRIP(t_b_Consumer_OtherRecord) KV_TRIP(t_b_ControllerRecord)
    KV_TRIP(t_b_Controller_ZoneRecord) KV_TRIP(t_b_GroupRecord) KV_TRIP(t_b_DoorRecord) KV_TRIP(t_b_ReaderRecord)
    KV_TRIP(t_b_ReaderPasswordRecord) KV_TRIP(t_b_ControlSegRecord) KV_TRIP(t_b_ControlHolidaysRecord)
    KV_TRIP(t_b_ControllerTaskListRecord) KV_TRIP(t_b_ShiftSetRecord) KV_TRIP(t_a_AttendenceRecord)
    KV_TRIP(t_a_SystemParamRecord) KV_TRIP(t_a_Shift_AttendenceRecord) KV_TRIP(t_a_HolidayRecord)
    KV_TRIP(t_a_HolidayTypeRecord) KV_TRIP(t_d_PrivilegeRecord) KV_TRIP(t_d_doorFirstCardUsersRecord)
    KV_TRIP(t_d_doorMoreCardsUsersRecord) KV_TRIP(t_d_SwipeRecordRecord) KV_TRIP(t_d_ManualCardRecordRecord)
    KV_TRIP(t_d_LeaveRecord) KV_TRIP(t_d_ShiftDataRecord) KV_TRIP(t_d_shift_AttReportRecord)
    KV_TRIP(t_d_shift_AttStatisticRecord) KV_TRIP(t_s_OperatorRecord) KV_TRIP(t_s_qvlogRecord)
#undef KV_TRIP
}

TEST_F(GatewayTest, ClearedRecordsCarryTheirDefaults)
{
    t_b_ConsumerRecord c;
    sql->ClearConsumer(c);
    EXPECT_EQ(c.AttendEnabled, 1);
    EXPECT_EQ(c.DoorEnabled, 1);
    EXPECT_EQ(c.ShiftEnabled, 0);
    EXPECT_EQ(c.PIN, 902716);
    EXPECT_EQ(c.EndYMD, QDateTime(QDate(2029, 12, 31), QTime(0, 0)));
    // BeginYMD defaults to the current time, allowed to be up to two seconds apart.
    EXPECT_LE(qAbs(c.BeginYMD.secsTo(QDateTime::currentDateTime())), 2);

    t_b_ControllerRecord k;
    sql->ClearController(k);
    EXPECT_EQ(k.Enabled, 1);
    EXPECT_EQ(k.PORT, 60000);
    EXPECT_EQ(k.PeripheralControl, QStringLiteral("126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0"));

    t_b_ControlSegRecord s;
    sql->ClearControlSeg(s);
    EXPECT_EQ(s.Monday + s.Tuesday + s.Wednesday + s.Thursday + s.Friday + s.Saturday + s.Sunday, 7);
    EXPECT_EQ(s.BeginYMD.date(), QDate(2010, 10, 1));
    EXPECT_EQ(s.EndYMD.date(), QDate(2029, 12, 31));
    EXPECT_EQ(s.BeginHMS1, ZeroDateTime());
    EXPECT_EQ(s.EndHMS3, ZeroDateTime());

    t_b_ShiftSetRecord shift;
    sql->ClearShiftSet(shift);
    EXPECT_EQ(shift.ReadTimes, 2);

    t_d_SwipeRecordRecord w;
    // The 9 shows that Clear overwrites a field that already holds a value.
    w.RecField4 = 9;
    sql->ClearSwipeRecord(w);
    EXPECT_EQ(w.RecField4, 0);
    EXPECT_LE(qAbs(w.ReadDate.secsTo(QDateTime::currentDateTime())), 2);
    EXPECT_LE(qAbs(w.Modified.secsTo(QDateTime::currentDateTime())), 2);

    // A read that finds nothing gives the cleared record.
    EXPECT_FALSE(sql->GetController(SqlText("where f_ControllerID = ?", 12345), k));
    EXPECT_EQ(k.PORT, 60000);
}

TEST_F(GatewayTest, ConsumerNumberTrimmedAndCardsKeepAll64Bits)
{
    t_b_ConsumerRecord c;
    sql->ClearConsumer(c);
    c.RowState = 1;
    // Leading and trailing spaces are trimmed when saved, as the raw column read below shows.
    c.ConsumerNO = QStringLiteral("   123  ");
    c.CardNO = 4294967296LL + 5;
    ASSERT_EQ(sql->SaveConsumer(c), 1);
    const int id = sql->LastInsertID;
    EXPECT_EQ(sql->GetFieldText(SqlText("select f_ConsumerNO from t_b_Consumer where f_ConsumerID = ?", id), QStringLiteral("f_ConsumerNO")),
              QStringLiteral("123"));
    t_b_ConsumerRecord back;
    ASSERT_TRUE(sql->GetConsumer(SqlText("where f_CardNO = ?", qint64(4294967296LL + 5)), back));
    EXPECT_EQ(back.CardNO, 4294967296LL + 5);
    EXPECT_EQ(back.ConsumerNO, QStringLiteral("123"));
    // A card as a controller gives it (unsigned 32 bits) finds its row.
    c.ConsumerNO = QStringLiteral("124");
    c.CardNO = 4000000000LL;
    ASSERT_EQ(sql->SaveConsumer(c), 1);
    // A quint32 above 2147483647 binds as its positive value, so it matches the stored 64-bit
    // card.
    ASSERT_TRUE(sql->GetConsumer(SqlText("where f_CardNO = ?", quint32(4000000000u)), back));
    EXPECT_EQ(back.ConsumerNO, QStringLiteral("124"));
    // A card column holding text that is no number reads as 0; NULLs read as cleared values.
    ASSERT_GT(sql->ExecSQL(SqlText("update t_b_Consumer set f_CardNO = 'abc', f_ConsumerName = NULL, f_BeginYMD = NULL, f_PIN = NULL")), 0);
    ASSERT_TRUE(sql->GetConsumerByID(id, back));
    EXPECT_EQ(back.CardNO, 0);
    EXPECT_EQ(back.ConsumerName, QString());
    EXPECT_EQ(back.BeginYMD, ZeroDateTime());
    EXPECT_EQ(back.PIN, 0);
}

TEST_F(GatewayTest, SavesByRowStateOnly)
{
    t_b_GroupRecord g;
    sql->ClearGroup(g);
    g.GroupName = QStringLiteral("X");
    sql->LastError = QStringLiteral("kept");
    // Only RowState 1 inserts and only 3 updates. States 0 and 2 return 0 without touching
    // LastError.
    EXPECT_EQ(sql->SaveGroup(g), 0); // state 0
    g.RowState = 2;
    EXPECT_EQ(sql->SaveGroup(g), 0);
    EXPECT_EQ(sql->LastError, QStringLiteral("kept"));
    g.RowState = 3;
    g.GroupID = 999;
    // Updating a missing row returns 0 but clears LastError, so a missing row is not reported as
    // an error.
    EXPECT_EQ(sql->SaveGroup(g), 0); // no such row
    EXPECT_TRUE(sql->LastError.isEmpty());
    // Zones and departments never store the run-time fields.
    g.RowState = 1;
    g.ParentID = 5;
    g.ShortName = QStringLiteral("short");
    ASSERT_EQ(sql->SaveGroup(g), 1);
    t_b_GroupRecord back;
    ASSERT_TRUE(sql->GetGroupByID(sql->LastInsertID, back));
    EXPECT_EQ(back.ParentID, 0);
    EXPECT_TRUE(back.ShortName.isEmpty());
}

TEST_F(GatewayTest, ExecSqlReportsErrorsAndRowsChanged)
{
    // A syntax error returns 0 and sets LastError. A valid delete on an empty table also returns
    // 0, with LastError cleared.
    EXPECT_EQ(sql->ExecSQL(SqlText("delete from t_b_Group where")), 0);
    EXPECT_FALSE(sql->LastError.isEmpty());
    EXPECT_EQ(sql->ExecSQL(SqlText("delete from t_b_Group")), 0);
    EXPECT_TRUE(sql->LastError.isEmpty());
    EXPECT_EQ(sql->ExecSQL(SqlText("insert into t_b_Group (f_GroupName) values (?)", QStringLiteral("a"))), 1);
    // A statement that changes no rows reports 0, not the count of the last change.
    EXPECT_EQ(sql->ExecSQL(SqlText("create table t_x (a integer)")), 0);
    EXPECT_EQ(sql->ExecSQL(SqlText("update t_b_Group set f_GroupNO = 1 where f_GroupName = ?", QStringLiteral("none"))), 0);
}

TEST_F(GatewayTest, FieldReads)
{
    EXPECT_TRUE(sql->TestConnection());
    // Only text that is a whole number counts: '2.5' and '' read as 0, while a leading space is
    // accepted, so ' 42' reads as 42.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select '2.5' as V"), QStringLiteral("V")), 0);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select '' as V"), QStringLiteral("V")), 0);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select ' 42' as V"), QStringLiteral("V")), 42);
    // A failing statement gives 0 from GetFieldInt but raises KvError from GetFieldText. A query
    // with no row gives empty text.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select nonsense from"), QStringLiteral("V")), 0);
    EXPECT_EQ(sql->GetFieldText(SqlText("select 'abc' as T where 1 = 0"), QStringLiteral("T")), QString());
    EXPECT_THROW(sql->GetFieldText(SqlText("select nonsense from"), QStringLiteral("T")), KvError);
}

TEST(GatewayConnection, MissingFileFailsAndIsNeverCreated)
{
    TempProgramDir dir;
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = QStringLiteral("missing.mdb");
    TKVSQL sql(info);
    EXPECT_FALSE(sql.TestConnection());
    t_b_GroupRecordList list;
    // A failed connection marks list reads as failed instead of returning an empty list.
    sql.GetGroupList({}, {}, list);
    EXPECT_TRUE(list.ReadFailed);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("missing.mdb"))));
    // A file that is not a database fails too.
    dir.writeFile(QStringLiteral("junk.mdb"), QByteArray(4096, 'x'));
    info.DBFile = QStringLiteral("junk.mdb");
    TKVSQL junk(info);
    EXPECT_FALSE(junk.TestConnection());
}

TEST(GatewayConnection, WindowsLoginToSqlServerIsRefusedWithAReason)
{
    TSqalorInfo info;
    info.DBType = 2;
    info.IsWindowsLogin = true;
    info.Server = QStringLiteral("127.0.0.1");
    TKVSQL sql(info);
    EXPECT_FALSE(sql.TestConnection());
    EXPECT_EQ(sql.ExecSQL(SqlText("delete from t_b_Group")), 0);
    // The refusal also blocks ExecSQL, and LastError names Windows login as the reason.
    EXPECT_TRUE(sql.LastError.contains(QStringLiteral("Windows")));
}

TEST_F(GatewayTest, ListReadsStopAtCapacityAndTellFailureFromEmpty)
{
    {
        // The transaction wraps the 1005 inserts, which the commit below makes visible.
        TKVSQLTransaction t(*sql);
        for (int i = 0; i < 1005; ++i)
            ASSERT_EQ(sql->ExecSQL(SqlText("insert into t_b_Group (f_GroupName, f_GroupNO) values (?, ?)", QStringLiteral("g"), i)), 1);
        ASSERT_TRUE(t.commit());
    }
    t_b_GroupRecordList groups;
    // The group list holds at most 1000 rows even when 5000 are asked for.
    sql->GetGroupList({}, "order by f_GroupID", groups, 5000);
    EXPECT_EQ(groups.Count, 1000);
    EXPECT_EQ(int(groups.Items.size()), 1000);
    EXPECT_FALSE(groups.ReadFailed);
    sql->GetGroupList({}, {}, groups, 0);
    EXPECT_EQ(groups.Count, 0);
    // The descending order with a limit of 3 returns the highest GroupNO, 1004, first.
    sql->GetGroupList(SqlText("where f_GroupNO >= ?", 1000), "order by f_GroupNO desc", groups, 3);
    ASSERT_EQ(groups.Count, 3);
    EXPECT_EQ(groups.Items[0].GroupNO, 1004);

    t_b_DoorRecordList doors;
    sql->GetDoorList({}, {}, doors);
    EXPECT_EQ(doors.Count, 0);
    EXPECT_FALSE(doors.ReadFailed);
    // A where clause that does not parse gives an empty list with ReadFailed set, unlike the empty
    // table above.
    sql->GetDoorList(SqlText("where no such thing"), {}, doors);
    EXPECT_EQ(doors.Count, 0);
    EXPECT_TRUE(doors.ReadFailed);
    // Dropping a table changes no rows, so ExecSQL returns 0 with no error.
    ASSERT_EQ(sql->ExecSQL(SqlText("drop table t_b_Door")), 0);
    ASSERT_TRUE(sql->LastError.isEmpty());
    sql->GetDoorList({}, {}, doors);
    EXPECT_TRUE(doors.ReadFailed);
    EXPECT_FALSE(doors.ReadError.isEmpty());
    // No rows asked for: no statement runs, so even the missing table goes unnoticed.
    for (int n : {0, -1}) {
        sql->GetDoorList({}, {}, doors, n);
        EXPECT_EQ(doors.Count, 0);
        EXPECT_FALSE(doors.ReadFailed) << n;
    }
}

TEST_F(GatewayTest, LargeListsStopAtTheirCapacities)
{
    QSqlDatabase db = sql->Database();
    QSqlQuery q(db);
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(q.prepare(QStringLiteral("insert into t_d_Privilege (f_DoorID, f_ConsumerID) values (?, ?)")));
    for (int i = 0; i < 60001; ++i) {
        q.addBindValue(1);
        q.addBindValue(i);
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(q.prepare(QStringLiteral("insert into t_s_qvlog (f_EventType) values ('x')")));
    for (int i = 0; i < 10001; ++i)
        ASSERT_TRUE(q.exec());
    ASSERT_TRUE(db.commit());
    t_d_PrivilegeRecordList p;
    sql->GetPrivilegeList({}, {}, p, 100000);
    // Privilege lists stop at 60000 rows, even though 60001 exist and 100000 are asked for.
    EXPECT_EQ(p.Count, 60000);
    t_s_qvlogRecordList log;
    sql->GetQvLogList({}, "order by f_RecId desc", log);
    // Log lists stop at 10000. The descending order puts the last of the 10001 inserted rows
    // first.
    EXPECT_EQ(log.Count, 10000);
    EXPECT_EQ(log.Items[0].RecID, 10001);
}

TEST_F(GatewayTest, InjectionTextIsStoredVerbatimAndChangesNothingElse)
{
    // Bound as a value, the text is stored unchanged and deletes nothing: the new database's
    // single operator row remains.
    const QString evil = QStringLiteral("x'); delete from t_s_Operator; --");
    t_b_GroupRecord g;
    sql->ClearGroup(g);
    g.RowState = 1;
    g.GroupName = evil;
    ASSERT_EQ(sql->SaveGroup(g), 1);
    t_b_GroupRecord back;
    ASSERT_TRUE(sql->GetGroup(SqlText("where f_GroupName = ?", evil), back));
    EXPECT_EQ(back.GroupName, evil);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_s_Operator"), QStringLiteral("N")), 1);
    t_b_ConsumerRecord c;
    // The always-true text, bound as a value, matches no consumer number.
    EXPECT_FALSE(sql->GetConsumer(SqlText("where f_ConsumerNO = ?", QStringLiteral("' or '1'='1")), c));
}

TEST_F(GatewayTest, DatesInWhereTextsCompareWithStoredDateTimes)
{
    t_d_SwipeRecordRecord r;
    sql->ClearSwipeRecord(r);
    r.RowState = 1;
    r.ReadDate = QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0));
    ASSERT_EQ(sql->SaveSwipeRecord(r), 1);
    r.ReadDate = QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0));
    ASSERT_EQ(sql->SaveSwipeRecord(r), 1);
    t_d_SwipeRecordRecordList list;
    // Bound QDate values compare with stored date-time texts. The 2024-03-05 midnight row falls
    // inside the range, and the 2024-03-06 08:00 row falls outside it.
    sql->GetSwipeRecordList(SqlText("where f_ReadDate >= ? and f_ReadDate < ?", QDate(2024, 3, 5), QDate(2024, 3, 6)), {}, list);
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Items[0].ReadDate, QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)));
    // A bound QDateTime of 07:59:59 finds only the 08:00 row.
    sql->GetSwipeRecordList(SqlText("where f_ReadDate >= ?", QDateTime(QDate(2024, 3, 6), QTime(7, 59, 59))), {}, list);
    EXPECT_EQ(list.Count, 1);
}

TEST_F(GatewayTest, SwipePhotoColumnOnlyWithTheFlagAndNeverUpdated)
{
    t_d_SwipeRecordRecord r;
    sql->ClearSwipeRecord(r);
    r.RowState = 1;
    r.SwipePic = QStringLiteral("pic.jpg");
    // Saving without the flag leaves the photo column NULL. Saving with the flag stores it.
    ASSERT_EQ(sql->SaveSwipeRecord(r, false), 1);
    const int plain = sql->LastInsertID;
    ASSERT_EQ(sql->SaveSwipeRecord(r, true), 1);
    const int withPhoto = sql->LastInsertID;
    auto pic = [&](int id) {
        QSqlQuery q(sql->Database());
        q.prepare(QStringLiteral("select f_SwipePic from t_d_SwipeRecord where f_RecID = ?"));
        q.addBindValue(id);
        q.exec();
        q.next();
        return q.value(0);
    };
    EXPECT_TRUE(pic(plain).isNull());
    EXPECT_EQ(pic(withPhoto).toString(), QStringLiteral("pic.jpg"));
    r.RecID = withPhoto;
    r.RowState = 3;
    r.SwipePic = QStringLiteral("other.jpg");
    r.Status = 7;
    // An update with the flag set changes Status but leaves the stored photo name unchanged.
    ASSERT_EQ(sql->SaveSwipeRecord(r, true), 1);
    EXPECT_EQ(pic(withPhoto).toString(), QStringLiteral("pic.jpg"));
}

TEST_F(GatewayTest, LostCardSavedTwiceKeepsOneRowWithTheSecondValues)
{
    t_b_IDCard_LostRecord r;
    sql->ClearIDCardLost(r);
    r.RowState = 1;
    r.CardNO = 8589934593LL;
    r.ConsumerID = 4;
    ASSERT_EQ(sql->SaveIDCardLost(r), 1);
    r.RowState = 3;
    r.ConsumerID = 9;
    r.Modified = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6));
    // The second save with RowState 3 updates the same row, so one row remains. It keeps the card
    // and takes ConsumerID 9 and the Modified value, stored as text to the second.
    ASSERT_EQ(sql->SaveIDCardLost(r), 1);
    QSqlQuery q(sql->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("select f_CardNO, f_ConsumerID, f_Modified from t_b_IDCard_Lost")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 8589934593LL);
    EXPECT_EQ(q.value(1).toInt(), 9);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2025-02-03 04:05:06"));
    EXPECT_FALSE(q.next());
}

TEST_F(GatewayTest, ShiftDataListFillsAll31Days)
{
    t_d_ShiftDataRecord r;
    sql->ClearShiftData(r);
    r.RowState = 1;
    for (int d = 0; d < 31; ++d)
        r.ShiftID[d] = d + 1;
    ASSERT_EQ(sql->SaveShiftData(r), 1);
    // The last day goes to the f_ShiftID_31 column, and the list read fills all 31 slots.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select f_ShiftID_31 from t_d_ShiftData"), QStringLiteral("f_ShiftID_31")), 31);
    t_d_ShiftDataRecordList list;
    sql->GetShiftDataList({}, {}, list);
    ASSERT_EQ(list.Count, 1);
    for (int d = 0; d < 31; ++d)
        EXPECT_EQ(list.Items[0].ShiftID[d], d + 1);
}

TEST_F(GatewayTest, SingleNumbersKeepTwoDecimals)
{
    t_d_shift_AttReportRecord r;
    sql->ClearShiftAttReport(r);
    r.RowState = 1;
    r.LateMinutes = 1.2345f;
    ASSERT_EQ(sql->SaveShiftAttReport(r), 1);
    t_d_shift_AttReportRecord back;
    ASSERT_TRUE(sql->GetShiftAttReportByID(sql->LastInsertID, back));
    // Stored with two decimals, 1.2345 reads back as 1.23.
    EXPECT_FLOAT_EQ(back.LateMinutes, 1.23f);
}

class ReaderPasswordTest : public DbTest {
protected:
    int addReader(int controller, int no)
    {
        t_b_ReaderRecord r;
        sql->ClearReader(r);
        r.RowState = 1;
        r.ControllerID = controller;
        r.ReaderNO = no;
        EXPECT_EQ(sql->SaveReader(r), 1);
        return sql->LastInsertID;
    }
    void addPassword(int reader, int password)
    {
        t_b_ReaderPasswordRecord p;
        sql->ClearReaderPassword(p);
        p.RowState = 1;
        p.ReaderID = reader;
        p.Password = password;
        EXPECT_EQ(sql->SaveReaderPassword(p), 1);
    }
};

TEST_F(ReaderPasswordTest, SixteenValuesFilledWith65535)
{
    // With no readers, the text is still 16 values of 65535, each followed by a comma.
    EXPECT_EQ(sql->GetReaderPasswords(1), QStringLiteral("65535,").repeated(16));
    for (int n = 1; n <= 4; ++n)
        addReader(1, n);
    // ReaderID 0 applies to every reader, so each of the four 4-value blocks starts with 1111 and
    // pads with 65535.
    addPassword(0, 1111); // every reader
    const QString x3 = QStringLiteral("65535,").repeated(3);
    EXPECT_EQ(sql->GetReaderPasswords(1), (QStringLiteral("1111,") + x3).repeated(4));
}

TEST_F(ReaderPasswordTest, AtMostFourPerReaderInInsertOrder)
{
    int r2 = 0;
    for (int n = 1; n <= 4; ++n) {
        const int id = addReader(1, n);
        if (n == 2)
            r2 = id;
    }
    for (int p = 1; p <= 5; ++p)
        addPassword(r2, p);
    const QString none = QStringLiteral("65535,").repeated(4);
    // Only the first four of the five passwords are kept, in the order they were inserted, in
    // reader 2's block.
    EXPECT_EQ(sql->GetReaderPasswords(1), none + QStringLiteral("1,2,3,4,") + none + none);
}

TEST_F(GatewayTest, PrivilegeCardsOfAControllerByFullCardNumber)
{
    auto consumer = [&](qint64 card, int doorEnabled) {
        t_b_ConsumerRecord c;
        sql->ClearConsumer(c);
        c.RowState = 1;
        c.CardNO = card;
        c.DoorEnabled = doorEnabled;
        c.PIN = 1234;
        EXPECT_EQ(sql->SaveConsumer(c), 1);
        return sql->LastInsertID;
    };
    auto privilege = [&](int consumer, int controller, int door, int seg) {
        t_d_PrivilegeRecord p;
        sql->ClearPrivilege(p);
        p.RowState = 1;
        p.ConsumerID = consumer;
        p.ControllerID = controller;
        p.DoorNO = door;
        p.ControlSegID = seg;
        EXPECT_EQ(sql->SavePrivilege(p), 1);
    };
    const int high = consumer(4294967296LL + 1, 1);
    const int low = consumer(2, 1);
    const int off = consumer(1, 0);
    privilege(high, 7, 1, 3);
    privilege(low, 7, 2, 4);
    privilege(low, 7, 1, 5);
    // The consumer with door access off and the privilege on controller 8 are excluded, leaving
    // three rows.
    privilege(off, 7, 1, 1);
    privilege(low, 8, 1, 1);
    t_d_PrivilegeCardRecordList list;
    sql->GetControllerPrivilegeCards(7, list);
    ASSERT_FALSE(list.ReadFailed);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Items[0].CardNO, 2);
    EXPECT_EQ(list.Items[1].CardNO, 2);
    // Rows are ordered by the full 64-bit card number, so 2^32 + 1 sorts after 2 even though its
    // low 32 bits are 1.
    EXPECT_EQ(list.Items[2].CardNO, 4294967296LL + 1);
    EXPECT_EQ(list.Items[2].ControlSegID, 3);
    EXPECT_EQ(list.Items[2].PIN, 1234);
    EXPECT_EQ(list.Items[2].ConsumerID, high);
    // The two rows with card 2 are compared as a set, because the test does not fix their order.
    std::set<int> segs = {list.Items[0].ControlSegID, list.Items[1].ControlSegID};
    EXPECT_EQ(segs, (std::set<int>{4, 5}));
}

TEST_F(GatewayTest, CountControllers)
{
    t_b_ControllerRecord k;
    sql->ClearController(k);
    k.RowState = 1;
    k.ControllerSN = 223000111;
    ASSERT_EQ(sql->SaveController(k), 1);
    EXPECT_EQ(sql->CountControllers(SqlText("where f_ControllerSN = ?", 223000111)), 1);
    EXPECT_EQ(sql->CountControllers(SqlText("where f_ControllerSN = ?", 1)), 0);
    // A where clause that does not parse counts as 0, and an empty clause counts every controller.
    EXPECT_EQ(sql->CountControllers(SqlText("where nonsense ===")), 0);
    EXPECT_EQ(sql->CountControllers({}), 1);
}

TEST_F(GatewayTest, AuxQueryHoldsAllRows)
{
    for (int i = 0; i < 3; ++i)
        sql->ExecSQL(SqlText("insert into t_b_Group (f_GroupName, f_GroupNO) values (?, ?)", QStringLiteral("n"), i));
    ASSERT_TRUE(sql->OpenAuxQuery(SqlText("select f_GroupNO from t_b_Group order by f_GroupNO")));
    // The auxiliary query holds all its rows at once, so other operations can run while it is
    // being walked.
    EXPECT_EQ(sql->Query2.recordCount(), 3);
    // Other operations may run while the caller walks it.
    EXPECT_TRUE(sql->TestConnection());
    int sum = 0;
    for (sql->Query2.first(); !sql->Query2.eof(); sql->Query2.next())
        sum += sql->Query2.toInt(QStringLiteral("F_GROUPNO"));
    EXPECT_EQ(sum, 3);
    EXPECT_FALSE(sql->OpenAuxQuery(SqlText("select from nowhere")));
    // A failed open leaves the auxiliary query empty.
    EXPECT_EQ(sql->Query2.recordCount(), 0);
}

TEST_F(GatewayTest, TransactionRollsBackUnlessCommitted)
{
    {
        TKVSQLTransaction t(*sql);
        ASSERT_TRUE(t.active());
        sql->ExecSQL(SqlText("insert into t_b_Group (f_GroupName) values ('a')"));
    }
    // The transaction went out of scope without commit, so the insert was rolled back.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_b_Group"), QStringLiteral("N")), 0);
}

struct ScriptCase {
    const char* text;
    int batches;
    int rows; // rows in t_x afterwards, -1 when the run fails
};

class ScriptTest : public DbTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptTest, RunsGoSeparatedBatches)
{
    const ScriptCase& c = GetParam();
    sql->ExecSQL(SqlText("create table t_x (a integer)"));
    // The file is written as T1.Dat but run below as t1.dat, so the shipped-name check ignores
    // case.
    dir.writeFile(QStringLiteral("T1.Dat"), QByteArray(c.text));
    if (c.rows < 0) {
        // A script that fails raises KvError. Rows left behind by such a run are not checked.
        EXPECT_THROW(sql->ExecScriptFile(QStringLiteral("T1.Dat")), KvError);
        return;
    }
    EXPECT_EQ(sql->ExecScriptFile(QStringLiteral("t1.dat")), c.batches);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_x"), QStringLiteral("N")), c.rows);
}

// A line holding only go, in any case, ends a batch, and a last batch without go still runs. Empty
// batches between go lines are not counted, and semicolons do not split a batch. Text such as "
// go" or "go;" is not a separator and makes the batch fail.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest,
                         ::testing::Values(ScriptCase{"insert into t_x\r\nvalues (1)\r\ngo\r\ninsert into t_x values (2)\r\ngo\r\ninsert into t_x values (3)\r\n", 3, 3},
                                           ScriptCase{"insert into t_x values (1)\ngo\n", 1, 1},
                                           ScriptCase{"insert into t_x values (1)\nGO\ninsert into t_x values (2)\nGo\n", 2, 2},
                                           ScriptCase{"insert into t_x values (1);\ninsert into t_x values (2)\ngo\ngo\n", 1, 2},
                                           ScriptCase{"insert into t_x values (1)\n go\n", 0, -1},
                                           ScriptCase{"insert into t_x values (1)\ngo;\ninsert into t_x values (2)\n", 1, -1},
                                           ScriptCase{"go\n\ngo\ninsert into t_x values ('a;b')\n", 1, 1}));

TEST_F(GatewayTest, ScriptFilesAreOnlyTheShippedOnes)
{
    // A missing shipped script runs nothing and returns 0. Other names and full paths raise
    // KvError, and the operator table stays untouched.
    EXPECT_EQ(sql->ExecScriptFile(QStringLiteral("T2.Dat")), 0); // missing
    dir.writeFile(QStringLiteral("evil.sql"), "delete from t_s_Operator\n");
    EXPECT_THROW(sql->ExecScriptFile(QStringLiteral("evil.sql")), KvError);
    EXPECT_THROW(sql->ExecScriptFile(dir.file(QStringLiteral("T1.Dat"))), KvError);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_s_Operator"), QStringLiteral("N")), 1);
}

TEST(SqlTextTest, ValuesAndIntegerLists)
{
    SqlText w("where a = ?", QStringLiteral("x"));
    w.add("and b = ?", qint64(5000000000LL)).addIntList("and c in", {1, 2, 3});
    // Parts are joined with single spaces. Values bind to '?', while integer lists are written
    // inline into the text.
    EXPECT_EQ(w.text(), QStringLiteral("where a = ? and b = ? and c in (1,2,3)"));
    ASSERT_EQ(w.values().size(), 2);
    // 64-bit values keep their full range when bound.
    EXPECT_EQ(w.values()[1].toLongLong(), 5000000000LL);
    // A controller's 32-bit card number above 2147483647 is bound as itself.
    SqlText card("where f_CardNO = ?", quint32(4000000000u));
    EXPECT_EQ(card.values()[0].toLongLong(), 4000000000LL);
    EXPECT_EQ(SqlText("where a = ?", quint16(65535)).values()[0].toLongLong(), 65535);

    SqlText none;
    none.addIntList("where c in", {});
    // An empty list becomes (NULL), so the resulting IN clause matches no row.
    EXPECT_EQ(none.text(), QStringLiteral("where c in (NULL)"));
}

} // namespace

namespace {

TEST(DateTimeText, StoredFormsAndBadValues)
{
    const QDateTime t(QDate(2024, 2, 29), QTime(23, 59, 58));
    // Both space and T separators are accepted, fractions of a second are dropped, surrounding
    // spaces are trimmed, and a date alone means midnight. Impossible dates, hour 24, non-date
    // text and NULL all give the zero date-time.
    const std::pair<QVariant, QDateTime> cases[] = {
        {QStringLiteral("2024-02-29 23:59:58"), t},
        {QStringLiteral("2024-02-29T23:59:58"), t},
        {QStringLiteral("2024-02-29 23:59:58.123"), t},
        {QStringLiteral(" 2024-02-29 23:59:58 "), t},
        {QStringLiteral("2024-02-29"), QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {QStringLiteral("2023-02-29 00:00:00"), ZeroDateTime()},
        {QStringLiteral("2024-02-29 24:00:00"), ZeroDateTime()},
        {QStringLiteral("yesterday"), ZeroDateTime()},
        {QVariant(), ZeroDateTime()},
        {QVariant(t), t},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(DateTimeFromSQL(stored), expected) << stored.toString().toStdString();
    // An invalid date-time is written as 1899-12-30 00:00:00, and a time of day is written on that
    // date.
    EXPECT_EQ(DateTimeToSQLText(QDateTime()), QStringLiteral("1899-12-30 00:00:00"));
    EXPECT_EQ(DateTimeToSQLText(TimeOfDay(8, 5, 1)), QStringLiteral("1899-12-30 08:05:01"));
}

// List reads turn stored texts into the same date-times as DateTimeFromSQL,
// whatever repeats, alternates or differs from row to row.
TEST_F(GatewayTest, ListReadsGiveEachRowItsOwnDateTime)
{
    QStringList stored = {QStringLiteral("2024-02-29 23:59:58"), QStringLiteral("2024-02-29T23:59:58"),
                          QStringLiteral("2024-02-29 23:59:58.123"), QStringLiteral("2024-02-29"),
                          QStringLiteral("2023-02-29 00:00:00"), QStringLiteral("2024-02-29 24:00:00"),
                          QStringLiteral("2024-13-01 00:00:00"), QStringLiteral("2024-01-01 0a:00:00"),
                          QStringLiteral("yesterday")};
    const QDateTime start(QDate(2024, 3, 30), QTime(23, 0, 0));
    // 400 iterations add three rows each, on top of the nine fixed texts, for 1209 rows in all.
    for (int i = 0; i < 400; ++i) {
        // distinct times (some a multiple of the slots apart), one that comes back, two that alternate
        stored << start.addSecs(i * 61).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               << QStringLiteral("2026-01-01 00:00:00") << (i % 2 ? QStringLiteral("2029-12-31 00:00:00") : QStringLiteral("2026-01-01 00:00:00"));
    }
    QSqlQuery q(sql->Database());
    ASSERT_TRUE(sql->Database().transaction());
    ASSERT_TRUE(q.prepare(QStringLiteral("insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID) values (?, 1, 1)")));
    for (const QString& t : stored) {
        q.addBindValue(t);
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(sql->Database().commit());
    t_d_SwipeRecordRecordList list;
    // Each row must match DateTimeFromSQL applied to its own text.
    sql->GetSwipeRecordList({}, SqlText("order by f_RecID"), list);
    ASSERT_EQ(list.Count, stored.size());
    for (int i = 0; i < list.Count; ++i)
        ASSERT_EQ(list.Items[size_t(i)].ReadDate, DateTimeFromSQL(stored[i])) << "row " << i << ": " << stored[i].toStdString();
}

// The big-screen program reads while collection writes.
TEST_F(GatewayTest, ReadersAreNotBlockedByAWriter)
{
    // The database runs in WAL mode, which lets a second connection read during an open write.
    EXPECT_EQ(sql->GetFieldText(SqlText("PRAGMA journal_mode"), QStringLiteral("journal_mode")), QStringLiteral("wal"));
    // The second TKVSQL on the same info has its own connection.
    TKVSQL reader(info);
    t_b_GroupRecord g;
    sql->ClearGroup(g);
    g.RowState = 1;
    g.GroupName = QStringLiteral("before");
    ASSERT_EQ(sql->SaveGroup(g), 1);
    TKVSQLTransaction t(*sql);
    ASSERT_TRUE(t.active());
    g.GroupName = QStringLiteral("pending");
    ASSERT_EQ(sql->SaveGroup(g), 1);
    t_b_GroupRecordList list;
    // While the transaction is open, the reader sees only the committed row.
    reader.GetGroupList({}, {}, list);
    EXPECT_FALSE(list.ReadFailed);
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Items[0].GroupName, QStringLiteral("before"));
    ASSERT_TRUE(t.commit());
    reader.GetGroupList({}, {}, list);
    // After the commit, the pending row becomes visible to the reader.
    EXPECT_EQ(list.Count, 2);
}

} // namespace
