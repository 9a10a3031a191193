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

// A record as collected: the reader, the day (0 today, -1 yesterday), the
// time of day, the pass flag and the status.
struct Collected {
    Door door;
    int day;
    QTime time;
    int character = 1;
    int status = 0;
};

// A person's records in the order they were stored, which need not be the
// order of their times.
struct StoredOrderCase {
    const char* name;
    QVector<Collected> stored;
    bool present;
};

const StoredOrderCase kStoredOrderCases[] = {
    // The exit's controller was collected first.
    {"出门先存入", {{Door::Out, 0, QTime(7, 36, 30)}, {Door::In, 0, QTime(7, 36, 27)}}, false},
    {"进门先存入", {{Door::In, 0, QTime(8, 10, 5)}, {Door::Out, 0, QTime(8, 10, 0)}}, true},
    // Equal times: the record stored last decides.
    {"同一秒先进后出", {{Door::In, 0, QTime(9, 0, 0)}, {Door::Out, 0, QTime(9, 0, 0)}}, false},
    {"同一秒先出后进", {{Door::Out, 0, QTime(9, 0, 0)}, {Door::In, 0, QTime(9, 0, 0)}}, true},
    // Yesterday's entry collected only after today's exit.
    {"昨天进门后存入", {{Door::Out, 0, QTime(7, 0, 0)}, {Door::In, -1, QTime(18, 0, 0)}}, false},
    {"昨天出门后存入", {{Door::In, 0, QTime(7, 0, 0)}, {Door::Out, -1, QTime(18, 0, 0)}}, true},
    // A later refusal stored first moves nobody; the passing swipes decide by time.
    {"被拒先存入", {{Door::Out, 0, QTime(10, 5, 0), 0, 144}, {Door::In, 0, QTime(10, 0, 0)}}, true},
    {"出门先存入其后被拒",
     {{Door::Out, 0, QTime(10, 5, 0)}, {Door::In, 0, QTime(10, 0, 0)}, {Door::In, 0, QTime(10, 10, 0), 0, 144}},
     false},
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

// The total and the title and department rows since bound, through the big
// screen's queries on the database of the test: present are "name=1" rows.
static TSqalorInfo TestDatabase()
{
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = QStringLiteral("Vendril5400.mdb");
    BuildConnectionInfo(info);
    return info;
}

static void ExpectPresent(const QDate& bound, const QStringList& present)
{
    TDisplayQueries db(TestDatabase());
    ASSERT_TRUE(db.SetReaderInOut()) << db.LastError().toStdString();
    int n = -1;
    ASSERT_TRUE(db.Presence(bound, &n)) << db.LastError().toStdString();
    EXPECT_EQ(n, present.size());
    QVector<TCountRow> rows;
    ASSERT_TRUE(db.PerTitle(bound, &rows)) << db.LastError().toStdString();
    EXPECT_EQ(RowTexts(rows), present);
    ASSERT_TRUE(db.PerDepartment(bound, &rows)) << db.LastError().toStdString();
    EXPECT_EQ(RowTexts(rows), present);
}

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

    ExpectPresent(now.date(), present);
}

// Controllers are collected one after another, so a record number does not
// follow the swipe times: a person's newest passing swipe is the one of the
// latest time, and of the highest record number among equal times, in the
// total and in the title and department rows alike.
TEST_F(DisplayTest, PresenceFollowsSwipeTimesNotTheOrderStored)
{
    const int readers[] = {addReader("大门进门"), addReader("大门出门"), addReader("侧门")};
    QStringList present;
    int card = 3000;
    for (const StoredOrderCase& c : kStoredOrderCases) {
        ++card;
        const int id = addConsumer(c.name, card, addGroup(c.name), c.name);
        for (const Collected& r : c.stored)
            swipe(id, card, readers[static_cast<int>(r.door)], QDateTime(now.date().addDays(r.day), r.time), r.status,
                  r.character);
        if (c.present)
            present << QString::fromUtf8(c.name) + "=1";
    }
    present.sort();

    ExpectPresent(now.date().addDays(-1), present);
}

// The panel shows the person of the day's latest passing swipe by time,
// whichever controller was collected last.
TEST_F(DisplayTest, LatestSwipeIsTheLatestInTime)
{
    struct Swipe {
        const char* name;
        Door door;
        QTime time;
        int character = 1;
        int status = 0;
    };
    // Each case on a day of its own, its swipes in the order stored.
    struct Case {
        QVector<Swipe> stored;
        const char* shown;
        const char* inOut;
    };
    const Case cases[] = {
        {{{"甲", Door::Out, QTime(7, 36, 30)}, {"乙", Door::In, QTime(7, 36, 27)}}, "甲", "出门"},
        {{{"丙", Door::In, QTime(9, 0, 0)}, {"丁", Door::Out, QTime(9, 0, 0)}}, "丁", "出门"},
        {{{"戊", Door::In, QTime(10, 0, 0)}, {"己", Door::Out, QTime(10, 5, 0), 0, 144}}, "戊", "进门"},
    };
    const int readers[] = {addReader("大门进门"), addReader("大门出门"), addReader("侧门")};
    const int group = addGroup("保安部");
    QHash<QString, std::pair<int, int>> people; // name: consumer and card
    int card = 4000;
    TDisplayQueries db(TestDatabase());
    ASSERT_TRUE(db.SetReaderInOut()) << db.LastError().toStdString();
    QDate day = now.date();
    for (const Case& c : cases) {
        day = day.addDays(1);
        for (const Swipe& s : c.stored) {
            const QString name = QString::fromUtf8(s.name);
            if (!people.contains(name))
                people.insert(name, {addConsumer(name, ++card, group, "保安"), card});
            const auto [id, cardNo] = people.value(name);
            swipe(id, cardNo, readers[static_cast<int>(s.door)], QDateTime(day, s.time), s.status, s.character);
        }
        bool found = false;
        TLatestSwipe row;
        ASSERT_TRUE(db.LatestSwipe(day, &found, &row)) << db.LastError().toStdString();
        ASSERT_TRUE(found) << c.shown;
        EXPECT_EQ(row.ConsumerName, QString::fromUtf8(c.shown));
        EXPECT_EQ(row.CardNO.toLongLong(), people.value(QString::fromUtf8(c.shown)).second);
        EXPECT_EQ(row.InOut, QString::fromUtf8(c.inOut));
    }
}

namespace {

// The plan SQLite makes for a statement, one step a line.
QString QueryPlan(TKVSQL& sql, const SqlText& statement)
{
    if (!sql.OpenAuxQuery(SqlText("explain query plan").add(statement)))
        return QStringLiteral("<no plan: %1>").arg(sql.LastReadError);
    QString plan;
    for (sql.Query2.first(); !sql.Query2.eof(); sql.Query2.next())
        plan += sql.Query2.text(QStringLiteral("detail")) + QLatin1Char('\n');
    sql.Query2.close();
    return plan;
}

} // namespace

// Each cardholder's newest passing swipe is read from the (cardholder, date)
// index in the order it keeps, without sorting; SQL Server gets the same
// statements with "top 1".
TEST_F(DisplayTest, NewestSwipesComeFromTheIndexInItsOrder)
{
    const QDate from = now.date();
    const std::pair<const char*, SqlText> statements[] = {
        {"presence", PresenceSql(true, from)},
        {"titles", PerTitleSql(true, from)},
        {"departments", PerDepartmentSql(true, from)},
    };
    for (const auto& [name, statement] : statements) {
        const QString plan = QueryPlan(*sql, statement);
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH x USING INDEX IX_SwipeRecord_Consumer_Date (f_ConsumerID=? AND f_ReadDate>?)")))
            << name << ":\n" << plan.toStdString();
        EXPECT_TRUE(plan.contains(QStringLiteral("SCAN b"))) << name << ":\n" << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY"))) << name << ":\n" << plan.toStdString();
    }
    const QString latest = QueryPlan(*sql, LatestSwipeSql(true, from));
    EXPECT_TRUE(latest.contains(QStringLiteral("IX_SwipeRecord_ReadDate"))) << latest.toStdString();
    EXPECT_FALSE(latest.contains(QStringLiteral("TEMP B-TREE"))) << latest.toStdString();

    for (const SqlText& statement : {PresenceSql(false, from), PerTitleSql(false, from), PerDepartmentSql(false, from)}) {
        EXPECT_TRUE(statement.text().contains(QStringLiteral("(select top 1 x.f_RecID from t_d_SwipeRecord x"))) << statement.text().toStdString();
        EXPECT_TRUE(statement.text().contains(QStringLiteral("order by x.f_ReadDate desc, x.f_RecID desc )"))) << statement.text().toStdString();
        EXPECT_FALSE(statement.text().contains(QStringLiteral("limit"))) << statement.text().toStdString();
    }
    const QString server = LatestSwipeSql(false, from).text();
    EXPECT_TRUE(server.startsWith(QStringLiteral("select top 1 a.f_RecID,"))) << server.toStdString();
    EXPECT_TRUE(server.endsWith(QStringLiteral("order by a.f_ReadDate desc, a.f_RecID desc"))) << server.toStdString();
}
