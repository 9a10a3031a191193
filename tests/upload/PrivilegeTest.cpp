// Privilege edits and the privilege upload, against the emulator.
#include <QJsonArray>
#include <QJsonObject>

#include "UploadFixture.h"

namespace {

// Fixture with a four-door and a two-door emulated controller; the single-controller uploads in
// these tests go to the four-door one through controller.
class PrivilegeTest : public UploadTest {
protected:
    void SetUp() override
    {
        UploadTest::SetUp();
        four = addController(kFourDoor, QStringLiteral("127.0.0.4"), 1);
        two = addController(kTwoDoor, QStringLiteral("127.0.0.3"), 2);
        // controller is a copy of the four-door record in the business layer's cache, found by its
        // ID.
        controller = bll->ControllerList.Items[bll->FindControllerIndex(four)];
    }
    QJsonObject card(quint32 serial, qint64 number)
    {
        // Searches the emulator's dump of that controller. An empty object means no card has that
        // number, so the field checks that follow fail rather than crash.
        for (const auto v : sim.dump(serial)[QStringLiteral("cards")].toArray())
            if (v.toObject()[QStringLiteral("card")].toInteger() == number)
                return v.toObject();
        return {};
    }
    void firstCard(int consumerID, int door)
    {
        // Stores a first-card user row for one door ID. The ASSERT leaves only this helper, so a
        // failed save is reported while the test goes on.
        t_d_doorFirstCardUsersRecord f;
        bll->SQL.ClearDoorFirstCardUsers(f);
        f.RowState = 1;
        f.DoorID = door;
        f.ConsumerID = consumerID;
        ASSERT_EQ(bll->SQL.SaveDoorFirstCardUsers(f), 1);
    }
    void multiCard(int consumerID, int door, int group)
    {
        // Same as firstCard for a multi-card group row; the group is stored exactly as given.
        t_d_doorMoreCardsUsersRecord m;
        bll->SQL.ClearDoorMoreCardsUsers(m);
        m.RowState = 1;
        m.DoorID = door;
        m.MoreCards_GrpID = group;
        m.ConsumerID = consumerID;
        ASSERT_EQ(bll->SQL.SaveDoorMoreCardsUsers(m), 1);
    }
    QList<std::tuple<int, int, int>> privilegeRows(int consumerID)
    {
        t_d_PrivilegeRecordList l;
        // Rows come as door ID, segment, controller ID, ordered by door and then segment, so
        // comparisons do not depend on insert order.
        bll->SQL.GetPrivilegeList(SqlText("where f_ConsumerID = ?", consumerID), "order by f_DoorID, f_ControlSegID", l);
        QList<std::tuple<int, int, int>> out; // door, segment, controller
        for (const auto& p : l.Items)
            out.append({p.DoorID, p.ControlSegID, p.ControllerID});
        return out;
    }

    int four = 0;
    int two = 0;
    t_b_ControllerRecord controller;
};

TEST_F(PrivilegeTest, CardItemsAreBuiltExactlyAndArriveWhole)
{
    // The example: door 1 at any time, door 3 in segment 5, first card on
    // door 1, multi-card group 2 on door 3.
    const int a = addConsumer(QStringLiteral("A"), 3000000123LL);
    addPrivilege(a, four, 1, 1);
    addPrivilege(a, four, 3, 5);
    firstCard(a, doorID(four, 1));
    multiCard(a, doorID(four, 3), 2);
    // A later consumer with a lower card: its own flags, sorted by card.
    const int b = addConsumer(QStringLiteral("B"), 77, 4321);
    addPrivilege(b, four, 2, 9);
    addPrivilege(b, four, 0, 3); // door number 0 adds nothing
    addPrivilege(b, four, 5, 3); // nor does 5
    multiCard(b, doorID(four, 4), 0x103); // low byte only
    firstCard(b, doorID(two, 2));          // another controller's door
    // A card of door numbers that set nothing still becomes an item.
    const int c = addConsumer(QStringLiteral("C"), 88);
    addPrivilege(c, four, 6, 7);
    // Never sent: door access off, card 0, another controller's privilege.
    addPrivilege(addConsumer(QStringLiteral("D"), 99, 1, 0), four, 1, 1);
    addPrivilege(addConsumer(QStringLiteral("E"), 0), four, 1, 1);
    addPrivilege(addConsumer(QStringLiteral("F"), 55), two, 1, 1);

    // Three items go out: A, B and C. D has door access off, E has card 0, and F's row is on the
    // two-door controller.
    EXPECT_EQ(bll->UploadPrivileges(controller), 3);
    ASSERT_EQ(rec->cardTexts.size(), 1);
    // One UploadCards text, sorted by card. Each item holds card, PIN, begin, end, then four
    // segment, four first-card and four multi-card values for doors 1 to 4, closed by "|". For B,
    // door 2 segment 9 fills the second slot, and group 0x103 on door 4 leaves 3 in the last.
    EXPECT_EQ(rec->cardTexts[0], QStringLiteral("77,4321,2026-03-01,2028-02-29,0,9,0,0,0,0,0,0,0,0,0,3,|"
                                                 "88,1357,2026-03-01,2028-02-29,0,0,0,0,0,0,0,0,0,0,0,0,|"
                                                 "3000000123,1357,2026-03-01,2028-02-29,1,0,5,0,1,0,0,0,0,0,2,0,|"));
    const QJsonObject k = card(kFourDoor, 3000000123LL);
    EXPECT_EQ(k[QStringLiteral("pin")].toInt(), 1357);
    EXPECT_EQ(k[QStringLiteral("begin")].toString(), QStringLiteral("2026-03-01"));
    EXPECT_EQ(k[QStringLiteral("end")].toString(), QStringLiteral("2028-02-29"));
    // Segment 1 on door 1, 5 on door 3; first card on door 1; group 2 on door 3.
    EXPECT_EQ(k[QStringLiteral("segments")].toArray(), (QJsonArray{1, 0, 5, 0}));
    EXPECT_EQ(k[QStringLiteral("firstCard")].toArray(), (QJsonArray{1, 0, 0, 0}));
    EXPECT_EQ(k[QStringLiteral("multiCard")].toArray(), (QJsonArray{0, 0, 2, 0}));
    EXPECT_EQ(sim.cardCount(kFourDoor), 3);
    // Sending cards goes without any ClearCards request.
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::ClearCards), 0);
}

TEST_F(PrivilegeTest, NoPrivilegeClearsTheCardsOnceAndUploadsNothing)
{
    const int a = addConsumer(QStringLiteral("A"), 1001);
    addPrivilege(a, four, 1, 1);
    ASSERT_EQ(bll->UploadPrivileges(controller), 1);
    ASSERT_EQ(sim.cardCount(kFourDoor), 1);
    // After the first upload the recorded calls are cleared, so only the second run's calls are
    // checked.
    rec->calls.clear();
    exec(QStringLiteral("delete from t_d_Privilege"));

    // With no privilege rows the result is 0 and ClearCards is the only command; UploadCards stays
    // at the first run's one, and the emulator holds no cards.
    EXPECT_EQ(bll->UploadPrivileges(controller), 0);
    EXPECT_EQ(rec->calls, QStringList{QStringLiteral("ClearCards")});
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::ClearCards), 1);
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::UploadCards), 1);
    EXPECT_EQ(sim.cardCount(kFourDoor), 0);
}

TEST_F(PrivilegeTest, AnUnansweringControllerGetsNoCall)
{
    addPrivilege(addConsumer(QStringLiteral("A"), 1001), four, 1, 1);
    sim.setOffline(kFourDoor, true);
    // An offline controller yields -1, a Communication failure and the no-answer message naming
    // the serial.
    EXPECT_EQ(bll->UploadPrivileges(controller), -1);
    EXPECT_EQ(bll->UploadError, QStringLiteral("控制器 %1 没有应答").arg(kFourDoor));
    EXPECT_EQ(bll->UploadFailure, TUploadFailure::Communication);
    // TryUploadPrivileges reports the same failure and text in its outcome instead.
    const TUploadOutcome r = bll->TryUploadPrivileges(controller);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, TUploadFailure::Communication);
    EXPECT_EQ(r.why, bll->UploadError);
    // Neither run reaches the recording component, and the emulator, back online, counted no card
    // request.
    EXPECT_TRUE(rec->calls.isEmpty());
    sim.setOffline(kFourDoor, false);
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::UploadCards), 0);
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::ClearCards), 0);
}

TEST_F(PrivilegeTest, AReadThatFailedOrMayBeCutSendsNothing)
{
    const int a = addConsumer(QStringLiteral("A"), 1001);
    addPrivilege(a, four, 1, 1);
    // This first upload gives the later checks a baseline of one UploadCards and one card.
    ASSERT_EQ(bll->UploadPrivileges(controller), 1);
    rec->calls.clear();

    // A case name for the trace, the statements that break a read and those that undo it.
    struct Case {
        const char* name;
        QStringList breakIt, mendIt;
    };
    // Each case breaks one read the upload needs by renaming its table, or fills the first-card
    // list to 20000 rows of door 2, which counts as possibly cut.
    const Case cases[] = {
        {"privileges", {QStringLiteral("alter table t_d_Privilege rename to t_d_Privilege_x")},
         {QStringLiteral("alter table t_d_Privilege_x rename to t_d_Privilege")}},
        {"cardholders", {QStringLiteral("alter table t_b_Consumer rename to t_b_Consumer_x")},
         {QStringLiteral("alter table t_b_Consumer_x rename to t_b_Consumer")}},
        {"first-card users", {QStringLiteral("alter table t_d_doorFirstCardUsers rename to f_x")},
         {QStringLiteral("alter table f_x rename to t_d_doorFirstCardUsers")}},
        {"multi-card users", {QStringLiteral("alter table t_d_doorMoreCardsUsers rename to m_x")},
         {QStringLiteral("alter table m_x rename to t_d_doorMoreCardsUsers")}},
        {"doors", {QStringLiteral("alter table t_b_Door rename to d_x")}, {QStringLiteral("alter table d_x rename to t_b_Door")}},
        // A list filled to its capacity may have been cut.
        {"20000 first-card rows",
         {QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                         "insert into t_d_doorFirstCardUsers (f_DoorID, f_ConsumerID) select %1, i + 100 from n")
              .arg(doorID(four, 2))},
         {QStringLiteral("delete from t_d_doorFirstCardUsers")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& s : c.breakIt)
            exec(s);
        // Each broken read gives -2, a Database failure and the not-uploaded prefix naming the
        // serial, before anything reaches the component.
        EXPECT_EQ(bll->UploadPrivileges(controller), -2);
        EXPECT_TRUE(bll->UploadError.startsWith(QStringLiteral("控制器 %1 的权限未上传：").arg(kFourDoor)))
            << bll->UploadError.toStdString();
        EXPECT_EQ(bll->UploadFailure, TUploadFailure::Database);
        EXPECT_TRUE(rec->calls.isEmpty()) << rec->calls.join(QLatin1Char(' ')).toStdString();
        for (const QString& s : c.mendIt)
            exec(s);
    }
    // The emulator still shows only the baseline request and card, so no broken run sent anything.
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::UploadCards), 1);
    EXPECT_EQ(sim.requestCount(kFourDoor, kvproto::Command::ClearCards), 0);
    EXPECT_EQ(sim.cardCount(kFourDoor), 1);
    // Mended, it goes out again.
    EXPECT_EQ(bll->UploadPrivileges(controller), 1);
}

TEST_F(PrivilegeTest, ACardAbove32BitsIsRefusedBeforeAnythingIsSent)
{
    addPrivilege(addConsumer(QStringLiteral("A"), 1001), four, 1, 1);
    addPrivilege(addConsumer(QStringLiteral("B"), 4294967296LL + 5), four, 1, 1);
    // 4294967296 + 5 does not fit in 32 bits. The whole upload gives -2 with the card in the
    // message, and even card 1001 is not sent.
    EXPECT_EQ(bll->UploadPrivileges(controller), -2);
    EXPECT_TRUE(bll->UploadError.contains(QStringLiteral("4294967301")));
    EXPECT_TRUE(rec->calls.isEmpty());
}

TEST_F(PrivilegeTest, ARefusedListRaisesAndTheAllControllersLoopGoesOn)
{
    addPrivilege(addConsumer(QStringLiteral("A"), 1001), four, 1, 1);
    addPrivilege(addConsumer(QStringLiteral("B"), 1002), two, 2, 1);
    // The emulator now answers UploadCards on the four-door controller with a refusal carrying
    // this text.
    sim.setFailure(kFourDoor, kvproto::Command::UploadCards, QStringLiteral("card memory full"));
    try {
        // The refusal leaves UploadPrivileges as a KVBindError; reaching ADD_FAILURE means nothing
        // was thrown.
        bll->UploadPrivileges(controller);
        ADD_FAILURE() << "no error";
    } catch (const KVBindError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("控制器 %1 拒绝了卡列表：card memory full").arg(kFourDoor));
        EXPECT_EQ(e.fault(), KVBindFault::Refused);
    }
    // TryUploadPrivileges catches the same refusal and returns it as a Refused outcome.
    const TUploadOutcome r = bll->TryUploadPrivileges(controller);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, TUploadFailure::Refused);
    EXPECT_TRUE(r.why.contains(QStringLiteral("card memory full")));

    // A disabled controller is passed over; the refusal is named and the next one still uploaded.
    const int off = addController(123000011, QStringLiteral("127.0.0.5"), 3, false);
    addPrivilege(addConsumer(QStringLiteral("C"), 1003), off, 1, 1);
    // The disabled controller gets not even a Status request. The four-door refusal is the only
    // entry, and the two-door controller still receives its card.
    const QStringList failed = bll->UploadPrivilegesToAllControllers();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QString::number(kFourDoor)));
    EXPECT_TRUE(failed[0].contains(QStringLiteral("card memory full")));
    EXPECT_EQ(sim.cardCount(kTwoDoor), 1);
    EXPECT_EQ(sim.requestCount(123000011, kvproto::Command::Status), 0);

    sim.setOffline(kTwoDoor, true);
    // An empty text clears the emulated refusal, so the offline two-door controller is now the
    // only failure.
    sim.setFailure(kFourDoor, kvproto::Command::UploadCards, QString());
    const QStringList failed2 = bll->UploadPrivilegesToAllControllers();
    ASSERT_EQ(failed2.size(), 1);
    EXPECT_TRUE(failed2[0].contains(QString::number(kTwoDoor)));
    EXPECT_EQ(sim.cardCount(kFourDoor), 1);
}

TEST_F(PrivilegeTest, SetDoorPrivilegeReplacesTheRowsOfThatDoorInOneTransaction)
{
    const int a = addConsumer(QStringLiteral("A"), 1001);
    const int d1 = doorID(four, 1);
    const int d2 = doorID(four, 2);
    addPrivilege(a, four, 1, 3);
    addPrivilege(a, four, 1, 4);
    addPrivilege(a, four, 2, 4);

    // Door d1 had segments 3 and 4. Afterwards one d1 row with segment 7 remains, the d2 row is
    // untouched, and the stored row carries door number 1.
    ASSERT_TRUE(bll->SetDoorPrivilege(a, d1, 7));
    EXPECT_EQ(privilegeRows(a), (QList<std::tuple<int, int, int>>{{d1, 7, four}, {d2, 4, four}}));
    t_d_PrivilegeRecord p;
    ASSERT_TRUE(bll->SQL.GetPrivilege(SqlText("where f_ConsumerID = ? and f_DoorID = ?", a, d1), p));
    EXPECT_EQ(p.DoorNO, 1);

    // A door added after the cache was loaded is read from the database.
    const int late = addController(123000011, QStringLiteral("127.0.0.5"), 3);
    const int lateDoor = doorID(late, 1);
    auto& cached = bll->DoorList.Items;
    // Dropping the late controller's doors from the cached list, with Count to match, makes
    // GetDoor miss. SetDoorPrivilege still fills the controller ID and door number from the
    // database.
    cached.erase(std::remove_if(cached.begin(), cached.end(), [&](const t_b_DoorRecord& d) { return d.ControllerID == late; }),
                 cached.end());
    bll->DoorList.Count = static_cast<int>(cached.size());
    t_b_DoorRecord probe;
    ASSERT_FALSE(bll->GetDoor(lateDoor, probe));
    ASSERT_TRUE(bll->SetDoorPrivilege(a, lateDoor, 1));
    ASSERT_TRUE(bll->SQL.GetPrivilege(SqlText("where f_ConsumerID = ? and f_DoorID = ?", a, lateDoor), p));
    EXPECT_EQ(p.ControllerID, late);
    EXPECT_EQ(p.DoorNO, 1);

    // A door nobody knows is refused: nothing stored, nothing removed.
    const auto before = privilegeRows(a);
    // Both an unknown ID and 0 return false and leave every row as it was.
    EXPECT_FALSE(bll->SetDoorPrivilege(a, 999999, 1));
    EXPECT_FALSE(bll->SetDoorPrivilege(a, 0, 1));
    EXPECT_EQ(privilegeRows(a), before);

    // An insert that fails leaves the old rows.
    exec(QStringLiteral("create trigger no_insert before insert on t_d_Privilege begin select raise(abort, 'refused'); end"));
    EXPECT_FALSE(bll->SetDoorPrivilege(a, d2, 9));
    EXPECT_EQ(privilegeRows(a), before);
}

TEST_F(PrivilegeTest, DeletePrivilegeRemovesOnlyTheRowOfThatSegment)
{
    const int a = addConsumer(QStringLiteral("A"), 1001);
    const int d1 = doorID(four, 1);
    addPrivilege(a, four, 1, 3);
    addPrivilege(a, four, 1, 4);
    // No d1 row has segment 5, so the call returns false and both rows stay. Deleting segment 3
    // removes that row only, and a second delete of it returns false.
    EXPECT_FALSE(bll->DeletePrivilege(a, d1, 5));
    EXPECT_EQ(privilegeRows(a).size(), 2);
    EXPECT_TRUE(bll->DeletePrivilege(a, d1, 3));
    EXPECT_EQ(privilegeRows(a), (QList<std::tuple<int, int, int>>{{d1, 4, four}}));
    EXPECT_FALSE(bll->DeletePrivilege(a, d1, 3));
}

TEST_F(PrivilegeTest, CopyPrivilegesReplacesTheTargetsRowsAndKeepsThemOnFailure)
{
    const int a = addConsumer(QStringLiteral("A"), 1001);
    const int b = addConsumer(QStringLiteral("B"), 1002);
    addPrivilege(a, four, 1, 3);
    addPrivilege(a, two, 2, 4);
    addPrivilege(b, four, 4, 1);
    const auto rowsOfA = privilegeRows(a);

    // The same cardholder: nothing changes.
    EXPECT_TRUE(bll->CopyPrivileges(a, a));
    EXPECT_EQ(privilegeRows(a), rowsOfA);

    // B loses its own door 4 row and gets A's rows, the one on the two-door controller included; A
    // is unchanged.
    ASSERT_TRUE(bll->CopyPrivileges(a, b));
    EXPECT_EQ(privilegeRows(b), rowsOfA);
    EXPECT_EQ(privilegeRows(a), rowsOfA);

    // A failing insert leaves the target as it was.
    const int c = addConsumer(QStringLiteral("C"), 1003);
    addPrivilege(c, four, 3, 8);
    const auto rowsOfC = privilegeRows(c);
    // With inserts aborted, the copy fails and C keeps its door 3 row.
    exec(QStringLiteral("create trigger no_insert before insert on t_d_Privilege begin select raise(abort, 'refused'); end"));
    EXPECT_FALSE(bll->CopyPrivileges(a, c));
    EXPECT_EQ(privilegeRows(c), rowsOfC);
    exec(QStringLiteral("drop trigger no_insert"));
    // A source that cannot be read replaces nothing.
    exec(QStringLiteral("alter table t_d_Privilege rename to p_x"));
    EXPECT_FALSE(bll->CopyPrivileges(a, c));
    exec(QStringLiteral("alter table p_x rename to t_d_Privilege"));
    EXPECT_EQ(privilegeRows(c), rowsOfC);
}

} // namespace
