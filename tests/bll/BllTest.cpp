// The business layer on a real SQLite file.
#include <QFileInfo>
#include <QSqlQuery>

#include "bll/KVBLL.h"
#include "db/DbFixture.h"

using kvdb::TimeOfDay;

namespace {

// Fixture for the business layer: DbTest supplies the database and sql, and bll is built over the
// same info. The add helpers save one row with RowState 1, expect one affected row, and return
// LastInsertID, so tests hold the IDs the database gave. The operator name "abc" reappears in
// every expected log line, as in "1.abc.…".
class BllTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // With every switch off, operation log rows are written only where a test turns a switch
        // on or forces the entry.
        RunValues.FunctionSwitches.fill(false);
        RunValues.OperatorName = QStringLiteral("abc");
        bll = std::make_unique<TKVBLL>(info);
    }
    void TearDown() override
    {
        // The business layer is released before DbTest tears down the database it was built over.
        bll.reset();
        DbTest::TearDown();
    }
    int addGroup(const QString& name, int no = 0)
    {
        t_b_GroupRecord g;
        sql->ClearGroup(g);
        // With RowState 1 the save is expected to insert one row, whose ID LastInsertID then
        // holds.
        g.RowState = 1;
        g.GroupName = name;
        g.GroupNO = no;
        EXPECT_EQ(sql->SaveGroup(g), 1);
        return sql->LastInsertID;
    }
    int addZone(const QString& name, int no = 0)
    {
        t_b_Controller_ZoneRecord z;
        sql->ClearControllerZone(z);
        z.RowState = 1;
        z.ZoneName = name;
        z.ZoneNO = no;
        EXPECT_EQ(sql->SaveControllerZone(z), 1);
        return sql->LastInsertID;
    }
    int addConsumer(const QString& no, qint64 card, int group = 0)
    {
        t_b_ConsumerRecord c;
        sql->ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = no;
        c.ConsumerName = QStringLiteral("name ") + no;
        c.CardNO = card;
        c.GroupID = group;
        EXPECT_EQ(sql->SaveConsumer(c), 1);
        return sql->LastInsertID;
    }
    int addController(int no, int sn, int zone = 0)
    {
        t_b_ControllerRecord c;
        sql->ClearController(c);
        c.RowState = 1;
        c.ControllerNO = no;
        c.ControllerSN = sn;
        c.ZoneID = zone;
        EXPECT_EQ(sql->SaveController(c), 1);
        return sql->LastInsertID;
    }
    // The where text is appended as given, so callers pass a whole "where …" clause or nothing. If
    // the query fails, the invalid value converts to 0.
    int count(const char* table, const QString& where = QString())
    {
        QSqlQuery q(sql->Database());
        q.exec(QStringLiteral("select count(*) from %1 %2").arg(QString::fromLatin1(table), where));
        q.next();
        return q.value(0).toInt();
    }
    // Returns each log row's description in order of its record ID, which is insertion order.
    QStringList logTexts()
    {
        t_s_qvlogRecordList log;
        sql->GetQvLogList({}, "order by f_RecID", log);
        QStringList out;
        for (const auto& r : log.Items)
            out << r.EventDesc;
        return out;
    }
    std::unique_ptr<TKVBLL> bll;
};

// ---- caches and look-ups ----------------------------------------------------------

TEST_F(BllTest, DepartmentTreeDerivedFromFullNames)
{
    // The four groups are a parent, its child, a child of a path X that does not exist, and a
    // second row that is also named "A".
    const int a = addGroup(QStringLiteral("A"));
    const int ab = addGroup(QStringLiteral("A\\B"));
    const int orphan = addGroup(QStringLiteral("X\\Y"));
    const int dup = addGroup(QStringLiteral("A"));
    bll->LoadGroupCache();
    t_b_GroupRecord g;
    ASSERT_TRUE(bll->GetGroup(ab, g));
    EXPECT_EQ(g.ParentID, a); // the first of two equal names
    EXPECT_EQ(g.ShortName, QStringLiteral("B"));
    ASSERT_TRUE(bll->GetGroup(orphan, g));
    // A group whose parent path is not found gets ParentID 0, and its short name is still the part
    // after the last backslash.
    EXPECT_EQ(g.ParentID, 0);
    EXPECT_EQ(g.ShortName, QStringLiteral("Y"));
    EXPECT_EQ(bll->GetGroupIDByName(QStringLiteral("A")), a);
    // Look-up by name is case-sensitive, so "a" finds nothing.
    EXPECT_EQ(bll->GetGroupIDByName(QStringLiteral("a")), 0);
    EXPECT_EQ(bll->GetGroupName(dup), QStringLiteral("A"));
    // A missed GetGroup empties the record it was given; the keyed look-ups in the next test leave
    // theirs as they were.
    g.GroupName = QStringLiteral("kept?");
    EXPECT_FALSE(bll->GetGroup(9999, g));
    EXPECT_TRUE(g.GroupName.isEmpty());
    t_b_Controller_ZoneRecord z;
    z.ZoneName = QStringLiteral("x");
    // No zones exist, so zone 1 is not found and the zone record is emptied the same way.
    EXPECT_FALSE(bll->GetZone(1, z));
    EXPECT_TRUE(z.ZoneName.isEmpty());
}

TEST_F(BllTest, KeyedLookUpsLeaveTheRecordWhenAbsent)
{
    const int c1 = addController(1, 223000001);
    const int c2 = addController(2, 223000002);
    // The controller cache is not loaded first: this call loads it, and indexes follow insertion
    // order, 0 then 1.
    EXPECT_EQ(bll->FindControllerIndex(c1), 0); // lazy load
    EXPECT_EQ(bll->FindControllerIndex(c2), 1);
    EXPECT_EQ(bll->FindControllerIndex(4242), -1);
    t_b_ControllerRecord c;
    c.ControllerNO = 77;
    // On a miss the record keeps its caller's value: ControllerNO stays 77.
    EXPECT_FALSE(bll->GetController(4242, c));
    EXPECT_EQ(c.ControllerNO, 77);
    EXPECT_TRUE(bll->GetController(c2, c));
    EXPECT_EQ(c.ControllerSN, 223000002);
    t_b_ConsumerRecord k;
    k.ConsumerName = QStringLiteral("same");
    EXPECT_FALSE(bll->GetConsumer(5, k));
    EXPECT_EQ(k.ConsumerName, QStringLiteral("same"));
}

TEST_F(BllTest, RunStateBelongsToItsControllerAcrossReloads)
{
    const int a = addController(1, 223000001);
    const int b = addController(2, 223000002);
    bll->LoadControllerCache();
    ASSERT_NE(bll->ControllerRunState(a), nullptr);
    // State set here belongs to controller a. After the reload b takes a's old index 0 and must
    // start from the defaults.
    bll->ControllerRunState(a)->Online = true;
    bll->ControllerRunState(a)->RecordIndex = 17;
    EXPECT_EQ(bll->ControllerRunState(4242), nullptr);
    // a leaves; b moves to index 0 but must not inherit a's state.
    ASSERT_EQ(sql->DeleteController(a), 1);
    // Adding c keeps two entries in the list, with b at index 0 and c at index 1.
    const int c = addController(3, 223000003);
    bll->LoadControllerCache();
    EXPECT_EQ(bll->FindControllerIndex(b), 0);
    EXPECT_FALSE(bll->ControllerRunState(b)->Online);
    EXPECT_EQ(bll->ControllerRunState(b)->RecordIndex, 0);
    EXPECT_FALSE(bll->ControllerRunState(c)->Online);
    EXPECT_EQ(bll->ControllerRunState(a), nullptr);
}

TEST(BllStatic, DoorCountBySerialNumber)
{
    // In this table a nine-digit serial starting with 1, 2 or 4 gives that many doors. One
    // starting with 3 or 5 gives 0, and so does a negative number.
    const std::pair<int, int> cases[] = {{100000000, 0}, {100000001, 1}, {199999999, 1}, {200000000, 2}, {299999999, 2},
                                         {300000000, 0}, {400000000, 4}, {499999999, 4}, {500000000, 0}, {-5, 0}};
    for (const auto& [sn, doors] : cases)
        EXPECT_EQ(TKVBLL::GetDoorCountBySN(sn), doors) << sn;
    // LastCharPos is 1-based. In a\b\c the last backslash has zero-based index 3, so the result is
    // 4; a string without the character gives 0.
    EXPECT_EQ(TKVBLL::LastCharPos(QStringLiteral("a\\b\\c"), QLatin1Char('\\')), 4);
    EXPECT_EQ(TKVBLL::LastCharPos(QStringLiteral("abc"), QLatin1Char('\\')), 0);
}

TEST_F(BllTest, SegmentNamesAndReaderBySerialNumber)
{
    // IDs 0 and 1 have built-in names before any segment row exists, and an unknown ID gives an
    // empty string.
    EXPECT_EQ(bll->GetControlSegName(0), QStringLiteral("任意时段无效"));
    EXPECT_EQ(bll->GetControlSegName(1), QStringLiteral("任意时段有效"));
    EXPECT_EQ(bll->GetControlSegName(5), QString());
    t_b_ControlSegRecord s;
    sql->ClearControlSeg(s);
    s.RowState = 1;
    s.ControlSegID = 5;
    s.ControlSegName = QStringLiteral("夜班");
    ASSERT_EQ(sql->SaveControlSeg(s), 1);
    // ID 5 resolves only after the segment cache is reloaded.
    bll->LoadControlSegCache();
    EXPECT_EQ(bll->GetControlSegName(5), QStringLiteral("夜班"));

    const int k = addController(1, 423000009);
    t_b_ReaderRecord r;
    sql->ClearReader(r);
    r.RowState = 1;
    r.ControllerID = k;
    r.ReaderNO = 3;
    ASSERT_EQ(sql->SaveReader(r), 1);
    // A reader is found by its controller's serial together with the reader number; a wrong number
    // or a wrong serial gives 0.
    EXPECT_EQ(bll->GetReaderIDBySNAndNo(423000009, 3), sql->LastInsertID);
    EXPECT_EQ(bll->GetReaderIDBySNAndNo(423000009, 4), 0);
    EXPECT_EQ(bll->GetReaderIDBySNAndNo(1, 3), 0);
}

// ---- departments and zones ---------------------------------------------------------

TEST_F(BllTest, RenameRewritesThePathsBelowInOneStep)
{
    bll->WriteOperationLog(QStringLiteral("x")); // switches off: nothing
    // Switch 0 turns the operation log on for the renames below.
    RunValues.FunctionSwitches[0] = true;
    const int a = addGroup(QStringLiteral("A"));
    const int b = addGroup(QStringLiteral("A\\B"));
    const int c = addGroup(QStringLiteral("A\\B\\C"));
    // "A\\BX" starts with "A\\B" but is not below it, so renaming B must leave it alone.
    const int bx = addGroup(QStringLiteral("A\\BX"));
    bll->LoadGroupCache();
    t_b_GroupRecord out;
    // The renamed record comes back in out, with its full path rebuilt from the parent path plus
    // the new name.
    ASSERT_TRUE(bll->RenameGroup(c, QStringLiteral("Z"), out));
    EXPECT_EQ(out.GroupName, QStringLiteral("A\\B\\Z"));
    // The apostrophe checks that a quote in the name reaches the database intact.
    ASSERT_TRUE(bll->RenameGroup(b, QStringLiteral("N'ew"), out));
    EXPECT_EQ(out.GroupName, QStringLiteral("A\\N'ew"));
    EXPECT_EQ(out.ShortName, QStringLiteral("N'ew"));
    // After the reload from the database, C's path follows B's rename, and both parent links still
    // resolve.
    bll->LoadGroupCache();
    EXPECT_EQ(bll->GetGroupName(c), QStringLiteral("A\\N'ew\\Z"));
    EXPECT_EQ(bll->GetGroupName(bx), QStringLiteral("A\\BX"));
    t_b_GroupRecord g;
    ASSERT_TRUE(bll->GetGroup(c, g));
    EXPECT_EQ(g.ParentID, b);
    ASSERT_TRUE(bll->GetGroup(b, g));
    EXPECT_EQ(g.ParentID, a);
    // An uncached department only writes the log line.
    out.GroupName = QStringLiteral("untouched");
    EXPECT_FALSE(bll->RenameGroup(9999, QStringLiteral("Q"), out));
    EXPECT_EQ(out.GroupName, QStringLiteral("untouched"));
    const QStringList log = logTexts();
    // There are three log lines: two renames and the failed one. Each line is the user ID, the
    // operator name, then the text with the ID and the new name.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[2], QStringLiteral("1.abc.修改部门名称:9999, Q"));
}

TEST_F(BllTest, RenameLeavesTheCacheAsTheDatabase)
{
    // "A" and "a" differ only in case. Renaming A must rewrite A\x but not a\y, and the cache must
    // agree with what a reload reads.
    const int upper = addGroup(QStringLiteral("A"));
    const int upperChild = addGroup(QStringLiteral("A\\x"));
    const int lowerChild = addGroup(QStringLiteral("a\\y"));
    addGroup(QStringLiteral("a"));
    bll->LoadGroupCache();
    t_b_GroupRecord out;
    ASSERT_TRUE(bll->RenameGroup(upper, QStringLiteral("Q"), out));
    const QString cachedUpper = bll->GetGroupName(upperChild);
    const QString cachedLower = bll->GetGroupName(lowerChild);
    bll->LoadGroupCache();
    // Comparing the values read before and after the reload shows that the rename updated the
    // cache exactly as the database.
    EXPECT_EQ(cachedUpper, bll->GetGroupName(upperChild));
    EXPECT_EQ(cachedLower, bll->GetGroupName(lowerChild));
    EXPECT_EQ(bll->GetGroupName(upperChild), QStringLiteral("Q\\x"));
}

TEST_F(BllTest, RenameZoneCarriesSubZones)
{
    const int top = addZone(QStringLiteral("North"));
    const int sub = addZone(QStringLiteral("North\\Gate"));
    bll->LoadZoneCache();
    t_b_Controller_ZoneRecord out;
    ASSERT_TRUE(bll->RenameZone(top, QStringLiteral("South"), out));
    bll->LoadZoneCache();
    t_b_Controller_ZoneRecord z;
    ASSERT_TRUE(bll->GetZone(sub, z));
    EXPECT_EQ(z.ZoneName, QStringLiteral("South\\Gate"));
    EXPECT_EQ(z.ParentID, top);
    // Zone renames write no log line while every switch is off.
    EXPECT_TRUE(logTexts().isEmpty());
}

TEST_F(BllTest, DeleteRemovesTheSubtreeOnly)
{
    // GroupNO values are out of order, so the maximum 7 comes from B and not from the last row
    // added.
    const int a = addGroup(QStringLiteral("A"), 1);
    const int b = addGroup(QStringLiteral("A\\B"), 7);
    addGroup(QStringLiteral("A\\B\\C"), 3);
    const int d = addGroup(QStringLiteral("D"), 2);
    const int user = addConsumer(QStringLiteral("1"), 1, b);
    bll->LoadGroupCache();
    EXPECT_EQ(bll->GetMaxGroupNO(), 7);
    // Deleting A removes A, A\B and A\B\C and leaves only D in the cache.
    ASSERT_TRUE(bll->DeleteGroup(a));
    EXPECT_EQ(bll->GroupList.Count, 1);
    EXPECT_EQ(bll->GroupList.Items[0].GroupID, d);
    t_b_ConsumerRecord c;
    ASSERT_TRUE(sql->GetConsumerByID(user, c));
    // The cardholder in the deleted B keeps GroupID b; group deletion does not reassign
    // cardholders.
    EXPECT_EQ(c.GroupID, b);

    const int z = addZone(QStringLiteral("Z"), 4);
    addZone(QStringLiteral("Z\\1"), 9);
    bll->LoadZoneCache();
    // The maximum zone number 9 comes from the sub-zone.
    EXPECT_EQ(bll->GetMaxZoneNO(), 9);
    ASSERT_TRUE(bll->DeleteZone(z));
    EXPECT_EQ(bll->ZoneList.Count, 0);
}

TEST_F(BllTest, ControllerInZone)
{
    const int k = addController(1, 223000001, 5);
    // An unknown controller counts as being in zone 0 only. A known one matches only its own zone.
    EXPECT_TRUE(bll->IsControllerInZone(4242, 0));
    EXPECT_TRUE(bll->IsControllerInZone(k, 5));
    EXPECT_FALSE(bll->IsControllerInZone(k, 6));
    EXPECT_FALSE(bll->IsControllerInZone(4242, 5));
}

// ---- controllers ---------------------------------------------------------------------

TEST_F(BllTest, AddControllerAttachesDoorsAndReadersToItsOwnRow)
{
    // Switch 2 also turns the operation log on.
    RunValues.FunctionSwitches[2] = true;
    // Another controller appears while ours is inserted.
    QSqlQuery q(sql->Database());
    // The trigger inserts controller 99 right after ours, so the newest row is not ours. Doors and
    // readers must still attach to the ID of our own row.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_other after insert on t_b_Controller when new.f_ControllerNO = 5 "
                                      "begin insert into t_b_Controller (f_ControllerNO) values (99); end")));
    t_b_ControllerRecord k;
    sql->ClearController(k);
    k.ControllerNO = 5;
    k.ControllerSN = 223000005;
    k.IP = QStringLiteral("127.0.0.1");
    t_b_DoorRecordList doors;
    t_b_ReaderRecordList readers;
    // Doors and readers are given without a controller ID; AddController is expected to set it.
    for (int i = 1; i <= 2; ++i) {
        t_b_DoorRecord d;
        sql->ClearDoor(d);
        d.DoorNO = i;
        doors.add(d);
        t_b_ReaderRecord r;
        sql->ClearReader(r);
        r.ReaderNO = i;
        readers.add(r);
    }
    const int id = bll->AddController(k, doors, readers);
    ASSERT_GT(id, 0);
    // The highest controller ID belongs to the row the trigger added, not to the one AddController
    // returned.
    EXPECT_NE(bll->GetMaxControllerID(), id);
    EXPECT_EQ(count("t_b_Door", QStringLiteral("where f_ControllerID = %1").arg(id)), 2);
    EXPECT_EQ(count("t_b_Reader", QStringLiteral("where f_ControllerID = %1").arg(id)), 2);
    // The test never sets the port that appears in the log line.
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("1.abc.添加控制器: SN：223000005  IP:127.0.0.1 Port:60000")});

    // A refused insert stores nothing and attaches nothing to another controller.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_refuse before insert on t_b_Controller when new.f_ControllerNO = 666 "
                                      "begin select raise(abort, 'refused'); end")));
    k.ControllerNO = 666;
    // The refused insert returns 0. The door and reader counts stay at 2, so nothing was attached
    // to controller 99, and no log line is added.
    EXPECT_EQ(bll->AddController(k, doors, readers), 0);
    EXPECT_EQ(count("t_b_Door"), 2);
    EXPECT_EQ(count("t_b_Reader"), 2);
    EXPECT_EQ(logTexts().size(), 1);
}

TEST_F(BllTest, UpdateAndDeleteControllerWithItsRows)
{
    RunValues.FunctionSwitches[0] = true;
    t_b_ControllerRecord k;
    sql->ClearController(k);
    k.ControllerNO = 3;
    k.ControllerSN = 223000003;
    t_b_DoorRecordList doors;
    t_b_DoorRecord d;
    sql->ClearDoor(d);
    doors.add(d);
    t_b_ReaderRecordList readers;
    t_b_ReaderRecord r;
    sql->ClearReader(r);
    readers.add(r);
    const int id = bll->AddController(k, doors, readers);
    // The same record is added twice, so the serial is not refused as a duplicate, and the second
    // ID is the larger.
    const int other = bll->AddController(k, doors, readers);
    ASSERT_GT(other, id);
    EXPECT_TRUE(bll->ControllerSNExists(223000003));
    EXPECT_FALSE(bll->ControllerSNExists(223000004));
    EXPECT_EQ(bll->GetMaxControllerNO(), 3);

    t_b_DoorRecordList storedDoors;
    sql->GetDoorList(SqlText("where f_ControllerID = ?", id), {}, storedDoors);
    ASSERT_EQ(storedDoors.Count, 1);
    storedDoors.Items[0].DoorName = QStringLiteral("正门");
    t_b_ControllerRecord stored;
    ASSERT_TRUE(sql->GetControllerByID(id, stored));
    stored.ControllerNO = 8;
    // The door name changed through UpdateController is visible through GetDoorName at once.
    ASSERT_TRUE(bll->UpdateController(stored, storedDoors, t_b_ReaderRecordList{}));
    EXPECT_EQ(bll->GetDoorName(storedDoors.Items[0].DoorID), QStringLiteral("正门"));

    t_d_PrivilegeRecord p;
    sql->ClearPrivilege(p);
    p.RowState = 1;
    p.ControllerID = id;
    // One privilege is given to each controller, so the delete below can be checked as taking only
    // its own.
    ASSERT_EQ(sql->SavePrivilege(p), 1);
    p.ControllerID = other;
    ASSERT_EQ(sql->SavePrivilege(p), 1);
    const int logBefore = int(logTexts().size());
    // An unknown number returns false and writes no log line.
    EXPECT_FALSE(bll->DeleteControllerByNO(42));
    EXPECT_EQ(int(logTexts().size()), logBefore);
    // Deleting number 8 removes that controller with its door, reader and privilege. The other
    // controller keeps one of each.
    ASSERT_TRUE(bll->DeleteControllerByNO(8));
    EXPECT_EQ(count("t_b_Controller"), 1);
    EXPECT_EQ(count("t_b_Door"), 1);
    EXPECT_EQ(count("t_b_Reader"), 1);
    EXPECT_EQ(count("t_d_Privilege", QStringLiteral("where f_ControllerID = %1").arg(other)), 1);
    EXPECT_EQ(count("t_d_Privilege"), 1);
    EXPECT_EQ(logTexts().last(), QStringLiteral("1.abc.删除控制器, NO:8, SN:223000003"));
}

TEST_F(BllTest, OrphanDoorsAndReadersAreRemoved)
{
    const int k = addController(1, 223000001);
    QSqlQuery q(sql->Database());
    // Two doors belong to k and one points at controller 999, which does not exist. The readers
    // are set up the same way with 998.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Door (f_ControllerID) values (%1), (%1), (999)").arg(k)));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Reader (f_ControllerID) values (%1), (998)").arg(k)));
    bll->DeleteOrphanDoorsAndReaders();
    EXPECT_EQ(count("t_b_Door"), 2);
    EXPECT_EQ(count("t_b_Reader"), 1);
    // A second run finds no orphans and removes nothing.
    bll->DeleteOrphanDoorsAndReaders();
    EXPECT_EQ(count("t_b_Door"), 2);
}

// ---- cardholders -------------------------------------------------------------------------

TEST_F(BllTest, CardholderLookUps)
{
    QSqlQuery q(sql->Database());
    // This raw insert pads the number with leading spaces; the look-up of "123" still finds it, so
    // numbers are compared after trimming.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_CardNO) values ('       123', 5)")));
    const int padded = q.lastInsertId().toInt();
    // A number with a quote, and a card of 2^32 + 1, which does not fit in 32 bits.
    const int quoted = addConsumer(QStringLiteral("O'7"), 4294967297LL);
    const int numbered = addConsumer(QStringLiteral("0045"), 8);
    EXPECT_EQ(bll->GetConsumerIDByNO(QStringLiteral("123")), padded);
    EXPECT_EQ(bll->GetConsumerIDByNO(QStringLiteral("O'7")), quoted);
    EXPECT_EQ(bll->GetConsumerIDByNO(QStringLiteral("O7")), 0);
    EXPECT_EQ(bll->GetConsumerIDByCard(4294967297LL), quoted);
    EXPECT_EQ(bll->GetConsumerIDByCard(1), 0);
    EXPECT_EQ(bll->GetMaxConsumerID(), numbered);
    // The numeric maximum is 123, which beats "0045" (45); "O'7" does not count as a number.
    EXPECT_EQ(bll->GetMaxConsumerNO(), 123);
}

TEST_F(BllTest, DeleteConsumerTakesItsPrivilegesOnly)
{
    RunValues.FunctionSwitches[0] = true;
    const int a = addConsumer(QStringLiteral("A1"), 4294967297LL);
    const int b = addConsumer(QStringLiteral("B1"), 2);
    // a gets two privileges and b gets one.
    for (int who : {a, a, b}) {
        t_d_PrivilegeRecord p;
        sql->ClearPrivilege(p);
        p.RowState = 1;
        p.ConsumerID = who;
        ASSERT_EQ(sql->SavePrivilege(p), 1);
    }
    EXPECT_FALSE(bll->DeleteConsumerByNO(QStringLiteral("none")));
    ASSERT_TRUE(bll->DeleteConsumerByNO(QStringLiteral("A1")));
    EXPECT_EQ(count("t_b_Consumer"), 1);
    // Both of a's privileges go and b's stays.
    EXPECT_EQ(count("t_d_Privilege"), 1);
    EXPECT_EQ(count("t_d_Privilege", QStringLiteral("where f_ConsumerID = %1").arg(b)), 1);
    // The log line carries the ID, the name and the full 64-bit card number.
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("1.abc.删除用户：编号 %1, 姓名 name A1, 卡号 4294967297").arg(a)});
}

TEST_F(BllTest, AutoAddConsumer)
{
    addGroup(QStringLiteral("Sales"));
    addConsumer(QStringLiteral("7"), 777);
    bll->LoadGroupCache();
    EXPECT_FALSE(bll->AutoAddConsumer(QStringLiteral("8"), QStringLiteral("x"), 777, QString())); // card taken
    EXPECT_FALSE(bll->AutoAddConsumer(QStringLiteral("7"), QStringLiteral("x"), 778, QString())); // number taken
    EXPECT_EQ(count("t_b_Consumer"), 1);
    // The group is passed by name and is resolved through the group cache loaded above. The card
    // is again beyond 32 bits.
    ASSERT_TRUE(bll->AutoAddConsumer(QStringLiteral("9"), QStringLiteral("李四"), 5000000000LL, QStringLiteral("Sales")));
    t_b_ConsumerRecord c;
    ASSERT_TRUE(sql->GetConsumer(SqlText("where f_CardNO = ?", qint64(5000000000LL)), c));
    EXPECT_EQ(c.ConsumerName, QStringLiteral("李四"));
    EXPECT_EQ(c.GroupID, bll->GetGroupIDByName(QStringLiteral("Sales")));
    EXPECT_EQ(c.PIN, 902716);
    // Exactly one details row is written for the new cardholder.
    EXPECT_EQ(count("t_b_Consumer_Other", QStringLiteral("where f_ConsumerID = %1").arg(c.ConsumerID)), 1);
}

TEST_F(BllTest, ConsumersByGroup)
{
    // "SX" and "P\\S" both contain "S" but neither is below S, so they must not be counted as
    // sub-groups.
    const int s = addGroup(QStringLiteral("S"));
    const int sub = addGroup(QStringLiteral("S\\T"));
    const int subsub = addGroup(QStringLiteral("S\\T\\U"));
    const int sx = addGroup(QStringLiteral("SX"));
    const int ps = addGroup(QStringLiteral("P\\S"));
    addConsumer(QStringLiteral("1"), 1, s);
    addConsumer(QStringLiteral("2"), 2, sub);
    addConsumer(QStringLiteral("3"), 3, subsub);
    addConsumer(QStringLiteral("4"), 4, sx);
    addConsumer(QStringLiteral("5"), 5, ps);
    addConsumer(QStringLiteral("6"), 6, 0);
    // Returns the sorted, comma-joined numbers, and fails if the read was reported as failed.
    auto numbers = [&](int group, bool withSub) {
        t_b_ConsumerRecordList list;
        bll->GetConsumersByGroup(group, withSub, list);
        EXPECT_FALSE(list.ReadFailed);
        QStringList out;
        for (const auto& c : list.Items)
            out << c.ConsumerNO;
        out.sort();
        return out.join(QLatin1Char(','));
    };
    // In these cases -1 lists everyone and 0 lists cardholders without a group. withSub adds the
    // descendants, and an unknown group gives an empty list rather than a failed read.
    EXPECT_EQ(numbers(-1, false), QStringLiteral("1,2,3,4,5,6"));
    EXPECT_EQ(numbers(0, false), QStringLiteral("6"));
    EXPECT_EQ(numbers(s, false), QStringLiteral("1"));
    EXPECT_EQ(numbers(s, true), QStringLiteral("1,2,3"));
    EXPECT_EQ(numbers(sub, true), QStringLiteral("2,3"));
    EXPECT_EQ(numbers(4242, true), QString());
}

// ---- operation log and login -------------------------------------------------------------

TEST_F(BllTest, OperationLogFollowsTheSwitches)
{
    bll->WriteOperationLog(QStringLiteral("quiet"));
    EXPECT_TRUE(logTexts().isEmpty());
    // The second argument forces the entry even with every switch off.
    bll->WriteOperationLog(QStringLiteral("修改密码"), true);
    RunValues.FunctionSwitches[2] = true;
    bll->WriteOperationLog(QStringLiteral("third"));
    RunValues.FunctionSwitches[2] = false;
    RunValues.FunctionSwitches[1] = true; // switch 2 alone does not log
    bll->WriteOperationLog(QStringLiteral("second"));
    // Only the forced entry and the one written under switch 2 are stored.
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("1.abc.修改密码"), QStringLiteral("1.abc.third")}));
    t_s_qvlogRecordList log;
    sql->GetQvLogList({}, {}, log);
    // The entry has type Information, user 1, the operator name, and a time within 5 seconds of
    // now.
    EXPECT_EQ(log.Items[0].EventType, QStringLiteral("Information"));
    EXPECT_EQ(log.Items[0].UserID, 1);
    EXPECT_EQ(log.Items[0].UserName, QStringLiteral("abc"));
    EXPECT_LE(qAbs(log.Items[0].LogDateTime.secsTo(QDateTime::currentDateTime())), 5);
}

struct LoginCase {
    const char* name;
    const char* password;
    bool accepted;
};

TEST_F(BllTest, LoginAgainstTheHashedPassword)
{
    // The stored admin password is hashed. In these cases the name matches without regard to case
    // but is not trimmed, so "admin " fails. The password is trimmed of spaces, tabs and line ends
    // but is case-sensitive, and empty input never passes.
    const LoginCase cases[] = {
        {"admin", "admin", true},   {"ADMIN", "admin", true},   {"aDmIn", " \tadmin \r\n", true},
        {"admin ", "admin", false}, {"admin", "Admin", false},  {"admin", "", false},
        {"", "", false},            {"admin", "adminx", false}, {"root", "admin", false},
    };
    for (const LoginCase& c : cases)
        EXPECT_EQ(bll->CheckOperatorLogin(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), c.accepted)
            << c.name << " / " << c.password;
}

TEST_F(BllTest, LegacyClearPasswordUntilItIsChanged)
{
    QSqlQuery q(sql->Database());
    // A plain stored password with spaces around it still matches "1234", but not a prefix of it.
    ASSERT_TRUE(q.exec(QStringLiteral("update t_s_Operator set f_Password = ' 1234 ' where f_OperatorID = 1")));
    EXPECT_TRUE(bll->CheckOperatorLogin(QStringLiteral("admin"), QStringLiteral("1234")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QStringLiteral("admin"), QStringLiteral("123")));
    // Changing the password stores a hash that does not contain the new text. Trimmed input then
    // matches "new pw", and the old clear text no longer works.
    ASSERT_TRUE(bll->ChangeOperatorPassword(QStringLiteral(" new pw ")));
    t_s_OperatorRecord op;
    ASSERT_TRUE(sql->GetOperatorByID(1, op));
    EXPECT_TRUE(IsHashedSecret(op.Password));
    EXPECT_FALSE(op.Password.contains(QStringLiteral("new pw")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QStringLiteral("admin"), QStringLiteral("1234")));
    EXPECT_TRUE(bll->CheckOperatorLogin(QStringLiteral("admin"), QStringLiteral("new pw")));
    // A password made only of spaces is refused.
    EXPECT_FALSE(bll->ChangeOperatorPassword(QStringLiteral("   ")));
}

TEST_F(BllTest, EmptyCredentialsNeverPassWithoutAnOperator)
{
    QSqlQuery q(sql->Database());
    // A blank stored name and password must not let empty input through.
    ASSERT_TRUE(q.exec(QStringLiteral("update t_s_Operator set f_OperatorName = '', f_Password = ''")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QString(), QString()));
    // A blank stored name lets nobody in, whatever the password.
    ASSERT_TRUE(q.exec(QStringLiteral("update t_s_Operator set f_OperatorName = '', f_Password = 'secret'")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QString(), QStringLiteral("secret")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QStringLiteral(" "), QStringLiteral("secret")));
    // Only operator 1 is checked.
    ASSERT_TRUE(q.exec(QStringLiteral("update t_s_Operator set f_OperatorID = 2, f_OperatorName = 'admin'")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QStringLiteral("admin"), QStringLiteral("secret")));
    ASSERT_TRUE(q.exec(QStringLiteral("delete from t_s_Operator")));
    EXPECT_FALSE(bll->CheckOperatorLogin(QString(), QString()));
    EXPECT_FALSE(bll->CheckOperatorLogin(QStringLiteral(" "), QStringLiteral(" ")));
    // The business layer is built over a database file that does not exist, and every login fails.
    TSqalorInfo missing = info;
    missing.DBFile = QStringLiteral("nowhere.mdb");
    TKVBLL unreachable(missing);
    EXPECT_FALSE(unreachable.CheckOperatorLogin(QString(), QString()));
    EXPECT_FALSE(unreachable.CheckOperatorLogin(QStringLiteral("admin"), QStringLiteral("admin")));
}

// ---- attendance configuration ---------------------------------------------------------------

TEST_F(BllTest, EmptyTablesLoadTheDefaults)
{
    // All three tables are emptied, so every value comes from the defaults.
    sql->ExecSQL(SqlText("delete from t_a_Attendence"));
    sql->ExecSQL(SqlText("delete from t_a_SystemParam"));
    sql->ExecSQL(SqlText("delete from t_a_Shift_Attendence"));
    TAttendenceConfig c;
    // The preset values are overwritten, which shows that the load sets each field even when no
    // row exists.
    c.LateTimeout = 1;
    c.OnlyOnDuty = true;
    bll->LoadAttendenceConfig(c);
    EXPECT_EQ(c.LateTimeout, 45);
    EXPECT_EQ(c.LateAbsenceTimeOut, 60);
    EXPECT_EQ(c.LateAbsenceDay, 0);
    EXPECT_EQ(c.LeaveTimeout, 5);
    EXPECT_EQ(c.LeaveAbsenceTimeout, 90);
    EXPECT_EQ(c.LeaveAbsenceDay, 0);
    EXPECT_EQ(c.OvertimeTimeout, 60);
    EXPECT_EQ(c.OnDuty0, TimeOfDay(8, 30));
    EXPECT_EQ(c.OffDuty0, TimeOfDay(17, 30));
    EXPECT_EQ(c.OnDuty1, TimeOfDay(8, 30));
    EXPECT_EQ(c.OffDuty1, TimeOfDay(12, 0));
    EXPECT_EQ(c.OnDuty2, TimeOfDay(13, 30));
    EXPECT_EQ(c.OffDuty2, TimeOfDay(17, 30));
    EXPECT_EQ(c.EveryDayReadCardTimes, 2);
    EXPECT_EQ(c.twoReadMintime, 60);
    // The report period defaults to 31 days ago through yesterday.
    EXPECT_EQ(c.ReportBegin.date(), QDate::currentDate().addDays(-31));
    EXPECT_EQ(c.ReportEnd.date(), QDate::currentDate().addDays(-1));
    EXPECT_FALSE(c.OnlyOnDuty || c.EarliestOnDuty || c.EarliestOnLatestOff || c.InvalidNotAttendance);
    EXPECT_EQ(c.NormalWorkTime, 0);
    EXPECT_EQ(c.OffDutyLatest, TimeOfDay(0, 0));
    TShiftAttendenceParams p;
    p.LateTimeout = 99;
    bll->LoadShiftAttendenceParams(p);
    EXPECT_EQ(p.LateTimeout, 5);
    EXPECT_EQ(p.LeaveTimeout, 5);
    EXPECT_EQ(p.OvertimeTimeout, 60);
    EXPECT_EQ(p.AheadMinutesOnDutyFirst, 60);
    EXPECT_EQ(p.AheadMinutes, 60);
    EXPECT_EQ(p.DelayMinutes, 60);
    EXPECT_EQ(p.OvertimeMinutes, 360);
}

TEST_F(BllTest, NewDatabaseLoadsTheSameDefaults)
{
    // A new database's rows must give the same values as the defaults above.
    TAttendenceConfig fromRows;
    bll->LoadAttendenceConfig(fromRows);
    EXPECT_EQ(fromRows.LateTimeout, 45);
    EXPECT_EQ(fromRows.OffDuty1, TimeOfDay(12, 0));
    EXPECT_EQ(fromRows.OffDutyLatest, TimeOfDay(0, 0));
    TShiftAttendenceParams p;
    bll->LoadShiftAttendenceParams(p);
    EXPECT_EQ(p.OvertimeMinutes, 360);
}

TEST_F(BllTest, HalfDayEncodings)
{
    // LateAbsenceDay is stored in days and loaded in halves. "1" and "1.0" give 2 and "0.5" gives
    // 1; "2", a leading space and an empty value all give 0.
    const std::pair<const char*, int> cases[] = {{"1", 2}, {"1.0", 2}, {"0.5", 1}, {"0.0", 0}, {"2", 0}, {" 1", 0}, {"", 0}};
    for (const auto& [stored, halves] : cases) {
        ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("LateAbsenceDay"), QString::fromLatin1(stored)));
        TAttendenceConfig c;
        bll->LoadAttendenceConfig(c);
        EXPECT_EQ(c.LateAbsenceDay, halves) << stored;
    }
    TAttendenceConfig c;
    bll->LoadAttendenceConfig(c);
    c.LateAbsenceDay = 2;
    c.LeaveAbsenceDay = 1;
    // Saving writes halves back as days with one decimal: 2 becomes "1.0".
    ASSERT_TRUE(bll->SaveAttendenceConfig(c));
    EXPECT_EQ(bll->SQL.GetFieldText(SqlText("select f_Value from t_a_Attendence where f_EName = 'LateAbsenceDay'"), QStringLiteral("f_Value")),
              QStringLiteral("1.0"));
    TAttendenceConfig back;
    bll->LoadAttendenceConfig(back);
    EXPECT_EQ(back.LateAbsenceDay, 2);
    EXPECT_EQ(back.LeaveAbsenceDay, 1);
}

TEST_F(BllTest, NormalWorkTimeInHalfHoursRoundsHalvesToEven)
{
    // Hours are doubled, and a half rounds to the even number: 8.5 gives 17, 2.25 gives 4.5 and
    // then 4, 2.75 gives 5.5 and then 6. Text, empty input and the overflowing 1e300 all give 0.
    const std::pair<const char*, int> cases[] = {{"8.5", 17}, {"2.25", 4}, {"2.75", 6}, {"abc", 0}, {"", 0}, {"1e300", 0}};
    for (const auto& [stored, halves] : cases) {
        ASSERT_TRUE(bll->SetSystemParamValue(QStringLiteral("Normal Work Time (hr)"), QString::fromLatin1(stored)));
        TAttendenceConfig c;
        bll->LoadAttendenceConfig(c);
        EXPECT_EQ(c.NormalWorkTime, halves) << stored;
    }
    TAttendenceConfig c;
    bll->LoadAttendenceConfig(c);
    c.NormalWorkTime = 17;
    c.OffDutyLatest = TimeOfDay(21, 5);
    c.InvalidNotAttendance = true;
    ASSERT_TRUE(bll->SaveAttendenceConfig(c));
    // The save writes the database, but the system parameter cache keeps "1e300" until it is
    // reloaded.
    EXPECT_EQ(bll->GetSystemParamValue(QStringLiteral("normal work time (hr)")), QStringLiteral("1e300")); // cache not refreshed
    bll->LoadSystemParamCache();
    // The cache look-up ignores case and the spaces around the key.
    EXPECT_EQ(bll->GetSystemParamValue(QStringLiteral("  NORMAL WORK TIME (HR) ")), QStringLiteral("8.5"));
    TAttendenceConfig back;
    bll->LoadAttendenceConfig(back);
    EXPECT_EQ(back.NormalWorkTime, 17);
    EXPECT_EQ(back.OffDutyLatest, TimeOfDay(21, 5));
    EXPECT_TRUE(back.InvalidNotAttendance);
}

TEST_F(BllTest, DutyTimesAndReportPeriod)
{
    // Only the time part is read, whatever the date. Text that is not a time keeps the 8:30
    // default.
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("OnDuty0"), QStringLiteral("1899-12-30 09:00:00")));
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("OffDuty0"), QStringLiteral("2024-05-06 18:15:00")));
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("OnDuty1"), QStringLiteral("not a time")));
    // The report period is stored as begin and end joined by "--".
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("LogCreateReport"), QStringLiteral("2016-01-01--2016-01-31")));
    TAttendenceConfig c;
    bll->LoadAttendenceConfig(c);
    EXPECT_EQ(c.OnDuty0, TimeOfDay(9, 0));
    EXPECT_EQ(c.OffDuty0, TimeOfDay(18, 15));
    EXPECT_EQ(c.OnDuty1, TimeOfDay(8, 30));
    EXPECT_EQ(c.ReportBegin, QDateTime(QDate(2016, 1, 1), QTime(0, 0)));
    EXPECT_EQ(c.ReportEnd, QDateTime(QDate(2016, 1, 31), QTime(0, 0)));
    // A begin date that cannot be read falls back to today.
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("LogCreateReport"), QStringLiteral("junk--2016-01-31")));
    bll->LoadAttendenceConfig(c);
    EXPECT_EQ(c.ReportBegin.date(), QDate::currentDate());
    // Times are saved on the zero date.
    c.OnDuty2 = QDateTime(QDate(2024, 1, 2), QTime(14, 0));
    ASSERT_TRUE(bll->SaveAttendenceConfig(c));
    EXPECT_EQ(bll->SQL.GetFieldText(SqlText("select f_Value from t_a_Attendence where f_EName = 'OnDuty2'"), QStringLiteral("f_Value")),
              QStringLiteral("1899-12-30 14:00:00"));
}

TEST_F(BllTest, KeysMatchWithoutRegardToCaseAndNewRowsSkip15)
{
    // With the rows from 14 up removed, the next new row takes number 14.
    sql->ExecSQL(SqlText("delete from t_a_Attendence where f_No >= 14"));
    // A key in another case updates the existing LateTimeout row instead of adding a second one.
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("LATETIMEOUT"), QStringLiteral("30")));
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_a_Attendence where f_EName = 'LateTimeout'"), QStringLiteral("N")), 1);
    TAttendenceConfig c;
    bll->LoadAttendenceConfig(c);
    EXPECT_EQ(c.LateTimeout, 30);
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("brandNew"), QStringLiteral("x")));
    t_a_AttendenceRecord r;
    ASSERT_TRUE(sql->GetAttendence(SqlText("where f_EName = ?", QStringLiteral("brandNew")), r));
    // New keys skip 15: the first gets 14 and the next gets 16.
    EXPECT_EQ(r.No, 14);
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("second"), QStringLiteral("y")));
    ASSERT_TRUE(sql->GetAttendence(SqlText("where f_EName = ?", QStringLiteral("second")), r));
    EXPECT_EQ(r.No, 16);
    bll->LoadAttendenceCache();
    // Keys are found without regard to case after the cache reload.
    EXPECT_EQ(bll->GetAttendenceValue(QStringLiteral("BRANDNEW")), QStringLiteral("x"));
    // A key saved in another case loads back.
    ASSERT_TRUE(bll->SetSystemParamValue(QStringLiteral("ONLY ON-DUTY"), QStringLiteral("1")));
    bll->LoadAttendenceConfig(c);
    EXPECT_TRUE(c.OnlyOnDuty);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_a_SystemParam where f_Name = 'Only On-duty'"), QStringLiteral("N")), 1);
}

TEST_F(BllTest, ShiftParametersUpdateExistingRowsOnly)
{
    // The DelayMinutes row is removed and AheadMinutes is made unreadable, so the load falls back
    // to 60 for it.
    sql->ExecSQL(SqlText("delete from t_a_Shift_Attendence where f_EName = 'DelayMinutes'"));
    sql->ExecSQL(SqlText("update t_a_Shift_Attendence set f_Value = 'x' where f_EName = 'AheadMinutes'"));
    TShiftAttendenceParams p;
    bll->LoadShiftAttendenceParams(p);
    EXPECT_EQ(p.AheadMinutes, 60);
    p.LateTimeout = 11;
    p.DelayMinutes = 22;
    // The save updates existing rows only: DelayMinutes is not created again, reads back as 60,
    // and six rows remain.
    ASSERT_TRUE(bll->SaveShiftAttendenceParams(p));
    TShiftAttendenceParams back;
    bll->LoadShiftAttendenceParams(back);
    EXPECT_EQ(back.LateTimeout, 11);
    EXPECT_EQ(back.DelayMinutes, 60);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as N from t_a_Shift_Attendence"), QStringLiteral("N")), 6);
    // Names match exactly in case here.
    sql->ExecSQL(SqlText("update t_a_Shift_Attendence set f_EName = 'latetimeout' where f_EName = 'LateTimeout'"));
    bll->LoadShiftAttendenceParams(back);
    // The renamed lower-case row is not matched, so LateTimeout reads the default 5.
    EXPECT_EQ(back.LateTimeout, 5);
}

} // namespace

namespace {

TEST(BllUnreachable, FailedLoadsAreReportedAndKeepRunStates)
{
    TempProgramDir dir;
    TSqalorInfo info;
    // This database file does not exist.
    info.DBType = 1;
    info.DBFile = QStringLiteral("gone.mdb");
    TKVBLL bll(info);
    bll.LoadControllerCache();
    // The failed load is flagged in ReadFailed, and the look-up finds nothing.
    EXPECT_TRUE(bll.ControllerList.ReadFailed);
    EXPECT_EQ(bll.FindControllerIndex(1), -1);
    bll.LoadGroupCache();
    t_b_ConsumerRecordList list;
    bll.GetConsumersByGroup(3, true, list);
    EXPECT_TRUE(list.ReadFailed);
    EXPECT_FALSE(bll.SetAttendenceValue(QStringLiteral("LateTimeout"), QStringLiteral("1")));
    EXPECT_FALSE(bll.AutoAddConsumer(QStringLiteral("1"), QStringLiteral("n"), 1, QString()));
    EXPECT_EQ(bll.GetReaderIDBySNAndNo(223000001, 1), 0);
    // None of these calls creates the missing file.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("gone.mdb"))));
}

} // namespace

namespace {

// Same fixture as BllTest, under its own name.
class BllMoreTest : public BllTest {};

TEST_F(BllMoreTest, RefusedRenameChangesNothing)
{
    const int a = addGroup(QStringLiteral("A"));
    const int b = addGroup(QStringLiteral("A\\B"));
    const int c = addGroup(QStringLiteral("A\\B\\C"));
    QSqlQuery q(sql->Database());
    // The row below refuses the change: the renamed row must stay as it was too.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_refuse before update on t_b_Group when old.f_GroupName = 'A\\B\\C' "
                                      "begin select raise(abort, 'refused'); end")));
    bll->LoadGroupCache();
    t_b_GroupRecord out;
    out.GroupName = QStringLiteral("as passed");
    // The rename fails and out keeps its value. B's name is unchanged in the cache and, after a
    // reload, in the database.
    EXPECT_FALSE(bll->RenameGroup(b, QStringLiteral("Z"), out));
    EXPECT_EQ(out.GroupName, QStringLiteral("as passed"));
    EXPECT_EQ(bll->GetGroupName(b), QStringLiteral("A\\B"));
    bll->LoadGroupCache();
    EXPECT_EQ(bll->GetGroupName(b), QStringLiteral("A\\B"));
    EXPECT_EQ(bll->GetGroupName(c), QStringLiteral("A\\B\\C"));
    EXPECT_EQ(bll->GetGroupName(a), QStringLiteral("A"));
}

TEST_F(BllMoreTest, CardholdersPastTheCacheCapacityAreNotFound)
{
    QSqlDatabase db = sql->Database();
    QSqlQuery q(db);
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_CardNO) values (?, ?)")));
    // 20001 cardholders are inserted in one transaction, with numbers and cards 1 through 20001.
    for (int i = 1; i <= 20001; ++i) {
        q.addBindValue(QString::number(i));
        q.addBindValue(i);
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(db.commit());
    t_b_ConsumerRecord c;
    // The cache holds 20000 cardholders, so the last one is not found through it.
    EXPECT_TRUE(bll->GetConsumer(20000, c));
    EXPECT_EQ(c.ConsumerNO, QStringLiteral("20000"));
    EXPECT_FALSE(bll->GetConsumer(20001, c));
    EXPECT_EQ(bll->ConsumerList.Count, 20000);
    // The look-up through the database still finds it.
    EXPECT_EQ(bll->GetConsumerIDByCard(20001), 20001);
}

TEST_F(BllMoreTest, DoorNamesAndReadersLoadOnFirstUse)
{
    const int k = addController(1, 223000001);
    QSqlQuery q(sql->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Door (f_ControllerID, f_DoorNO, f_DoorName) values (%1, 1, '东门')").arg(k)));
    const int door = q.lastInsertId().toInt();
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) values (%1, 1, '东门-进门')").arg(k)));
    const int reader = q.lastInsertId().toInt();
    // Door and reader names are read without loading any cache first; an unknown door gives an
    // empty name.
    EXPECT_EQ(bll->GetDoorName(door), QStringLiteral("东门"));
    EXPECT_EQ(bll->GetDoorName(door + 100), QString());
    t_b_ReaderRecord r;
    ASSERT_TRUE(bll->GetReader(reader, r));
    EXPECT_EQ(r.ReaderName, QStringLiteral("东门-进门"));
    t_b_DoorRecord d;
    ASSERT_TRUE(bll->GetDoor(door, d));
    EXPECT_EQ(d.ControllerID, k);
}


// Each multi-row change is undone whole when one of its statements is refused.
TEST_F(BllMoreTest, RefusedDeletesAndAddsChangeNothing)
{
    RunValues.FunctionSwitches[0] = true;
    QSqlQuery q(sql->Database());
    const int k = addController(7, 223000007);
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Door (f_ControllerID) values (%1)").arg(k)));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_b_Reader (f_ControllerID) values (%1)").arg(k)));
    const int holder = addConsumer(QStringLiteral("H1"), 77);
    ASSERT_TRUE(q.exec(QStringLiteral("insert into t_d_Privilege (f_ControllerID, f_ConsumerID) values (%1, %2)").arg(k).arg(holder)));
    const int top = addGroup(QStringLiteral("T"));
    addGroup(QStringLiteral("T\\S"));

    // The controller row is deleted last: its readers, doors and privileges come back.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_keep_controller before delete on t_b_Controller "
                                      "begin select raise(abort, 'refused'); end")));
    // The controller delete fails, and the door, reader and privilege rows are all back.
    EXPECT_FALSE(bll->DeleteControllerByNO(7));
    EXPECT_EQ(count("t_b_Controller"), 1);
    EXPECT_EQ(count("t_b_Door"), 1);
    EXPECT_EQ(count("t_b_Reader"), 1);
    EXPECT_EQ(count("t_d_Privilege"), 1);

    // The cardholder row is deleted first: it comes back when its privileges cannot go.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_keep_privilege before delete on t_d_Privilege "
                                      "begin select raise(abort, 'refused'); end")));
    // The cardholder delete fails because its privilege cannot be deleted, and the cardholder row
    // stays.
    EXPECT_FALSE(bll->DeleteConsumerByNO(QStringLiteral("H1")));
    EXPECT_EQ(count("t_b_Consumer"), 1);
    EXPECT_EQ(count("t_d_Privilege"), 1);

    // Children go before the parent: they come back when the parent stays.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_keep_top before delete on t_b_Group when old.f_GroupName = 'T' "
                                      "begin select raise(abort, 'refused'); end")));
    bll->LoadGroupCache();
    // Both groups stay when the parent T cannot be deleted.
    EXPECT_FALSE(bll->DeleteGroup(top));
    EXPECT_EQ(count("t_b_Group"), 2);

    // A cardholder whose details row is refused is not kept either.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_refuse_other before insert on t_b_Consumer_Other "
                                      "begin select raise(abort, 'refused'); end")));
    // Adding a cardholder fails when its details row is refused, and no cardholder row is added.
    EXPECT_FALSE(bll->AutoAddConsumer(QStringLiteral("N9"), QStringLiteral("new"), 99, QString()));
    EXPECT_EQ(count("t_b_Consumer"), 1);
    // Switch 0 is on, yet no log line was written, so none of the failed changes logged anything.
    EXPECT_TRUE(logTexts().isEmpty());
}

} // namespace
