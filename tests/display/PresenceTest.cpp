#include "DisplayFixture.h"
#include "DisplayQueries.h"

namespace {

enum class Door { In, Out, Side };

// One record of a person: the reader, the pass flag, the status and the day
// (0 today, -1 yesterday).
struct Record {
    Door door;
    int character = 1;
    int status = 0;
    int day = 0;
};

const Record kEntry{Door::In};
const Record kExit{Door::Out};
const Record kSide{Door::Side};
const Record kRefusedAtEntry{Door::In, 0, 144};
const Record kRefusedAtExit{Door::Out, 0, 144};
const Record kRefusedByStatus{Door::Out, 1, 160};
const Record kAlarmAtExit{Door::Out, 0, 0};
const Record kEntryYesterday{Door::In, 1, 0, -1};

// A person's records, oldest first; the name is also their title and department.
struct PresenceCase {
    const char* name;
    QVector<Record> records;
    bool present;
};

const PresenceCase kCases[] = {
    {"进门后在出门被拒", {kEntry, kRefusedAtExit}, true},
    {"进门后在进门被拒", {kEntry, kRefusedAtEntry}, true},
    {"进门后状态被拒", {kEntry, kRefusedByStatus}, true},
    {"进门后报警记录", {kEntry, kAlarmAtExit}, true},
    {"出门后进门", {kExit, kEntry}, true},
    {"进门后出门", {kEntry, kExit}, false},
    {"进门出门后被拒", {kEntry, kExit, kRefusedAtEntry}, false},
    {"只有被拒", {kRefusedAtEntry}, false},
    {"出门后被拒进门", {kExit, kRefusedAtEntry}, false},
    {"进门后经过侧门", {kEntry, kSide}, false},
    {"昨天进门今天被拒", {kEntryYesterday, kRefusedAtExit}, false},
};

QStringList RowTexts(const QVector<TCountRow>& rows)
{
    QStringList texts;
    for (const TCountRow& r : rows)
        texts << r.Name + "=" + r.Num;
    texts.sort();
    return texts;
}

} // namespace

// Only passing swipes move a person: refused swipes and alarm records leave
// them where their last passing swipe put them, in the total and in the title
// and department rows alike.
TEST_F(DisplayTest, PresenceFollowsTheNewestPassingSwipe)
{
    const int readers[] = {addReader("大门进门"), addReader("大门出门"), addReader("侧门")};
    QStringList present;
    int card = 2000;
    int minute = 0;
    for (const PresenceCase& c : kCases) {
        ++card;
        const int id = addConsumer(c.name, card, addGroup(c.name), c.name);
        for (const Record& r : c.records) {
            const QDateTime when(now.date().addDays(r.day), QTime(8, 0).addSecs(60 * ++minute));
            swipe(id, card, readers[static_cast<int>(r.door)], when, r.status, r.character);
        }
        if (c.present)
            present << QString::fromUtf8(c.name) + "=1";
    }
    present.sort();

    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = QStringLiteral("Vendril5400.mdb");
    BuildConnectionInfo(info);
    TDisplayQueries db(info);
    ASSERT_TRUE(db.SetReaderInOut()) << db.LastError().toStdString();
    const QDate bound = now.date();
    int n = -1;
    ASSERT_TRUE(db.Presence(bound, &n)) << db.LastError().toStdString();
    EXPECT_EQ(n, present.size());
    QVector<TCountRow> rows;
    ASSERT_TRUE(db.PerTitle(bound, &rows)) << db.LastError().toStdString();
    EXPECT_EQ(RowTexts(rows), present);
    ASSERT_TRUE(db.PerDepartment(bound, &rows)) << db.LastError().toStdString();
    EXPECT_EQ(RowTexts(rows), present);
}
