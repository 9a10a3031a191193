// LED swipe texts and head counts: the queue, LedInOut.ini and datagrams on loopback.
#include "TextFixture.h"

#include "common/Gbk.h"
#include "common/IniFile.h"
#include "common/PubUtils.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"
#include "led/UdpListener.h"
#include "settings/LedInOut.h"

#include <vector>

namespace {

// One queued LED packet, reduced to its program number, text and total-line flag, so a whole
// drained queue can be compared with an expected vector through the defaulted ==.
struct Queued {
    int program;
    QString text;
    bool total;
    bool operator==(const Queued&) const = default;
};

// GoogleTest finds this overload by argument lookup and uses it to print Queued values in failure
// messages.
void PrintTo(const Queued& q, std::ostream* os)
{
    *os << "{" << q.program << ", \"" << q.text.toStdString() << "\", " << q.total << "}";
}

// Adds LED settings and cardholders to the shared database fixture. Ann is in A\B and Bob in A.
// Nia has group 0 and Lu has group 999, which is never inserted, so both of them miss the
// department cache.
class LedTextTest : public TextTest {
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        // Screens on loopback before anything can be sent.
        LedConfig = TLedConfig();
        LedConfig.LedIps = QStringLiteral("127.0.0.1");
        LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
        LedPacketList.clear();
        // Swipe texts are queued under program number Area, so every expected swipe packet below
        // carries 3.
        LedConfig.Area = 3;
        // As the tests expand them, %E% is the cardholder name, %G% the last part of the
        // department path, %D% the reader name, %T% the description and %GC% the department's
        // count after the swipe. For Ann at R1 this gives IN Ann|B|R1|<Swipe>|1.
        LedConfig.In_ok = QStringLiteral("IN %E%|%G%|%D%|%T%|%GC%");
        LedConfig.In_error = QStringLiteral("INNO %E%|%T%|%GC%.");
        LedConfig.Out_ok = QStringLiteral("OUT %E% %GC%");
        LedConfig.Out_error = QStringLiteral("OUTNO %E%");
        LedConfig.In_DoorIds.append(readerIn);
        LedConfig.In_DoorIds.append(readerBoth);
        LedConfig.Out_DoorIds.append(readerOut);
        LedConfig.Out_DoorIds.append(readerBoth);

        groupA = addGroup(QStringLiteral("A"));
        groupAB = addGroup(QStringLiteral("A\\B"));
        ann = addConsumer(QStringLiteral("Ann"), 1001, groupAB);
        bob = addConsumer(QStringLiteral("Bob"), 1002, groupA);
        nobody = addConsumer(QStringLiteral("Nia"), 1003, 0);
        lost = addConsumer(QStringLiteral("Lu"), 1004, 999);
    }
    void TearDown() override
    {
        StopLedSendThread();
        LedPacketList.clear();
        LedConfig = TLedConfig();
        TextTest::TearDown();
    }

    // Passing swipes use code 1 and refused ones code 144, which the fixture texts describe as
    // <Swipe> and <DeniedAccessNOPRIVILEGE>. The card number is 1000 plus the consumer ID, and
    // Character follows the outcome.
    t_d_SwipeRecordRecord swipe(int consumer, int reader, bool passing)
    {
        auto r = record(0, passing ? 1 : 144, 1000 + consumer, 1, reader);
        r.ConsumerID = consumer;
        r.Character = passing ? 1 : 0;
        return r;
    }
    // The text starts as stale so callers can tell that BuildLedSwipeText replaced it; the boolean
    // result is dropped.
    QString build(int consumer, int reader, bool passing = true)
    {
        QString text = QStringLiteral("stale");
        bll->BuildLedSwipeText(swipe(consumer, reader, passing), text);
        return text;
    }
    // Drains the queue completely, so each step starts from an empty queue.
    static std::vector<Queued> takeAll()
    {
        std::vector<Queued> out;
        TLedPacked p;
        while (LedPacketList.take(p))
            out.push_back({p.programNumber(), p.Text, p.TotalLine});
        return out;
    }
    // Count of one department as read back from LedInOut.ini.
    static int fileCount(int group) { return GetGroupInOutCount(group, true); }
    // Right-aligns the count to width three before the unit character: 7 becomes two spaces then
    // 7, and 12 becomes one space then 12.
    QString countText(int count) const { return QString::asprintf("%3d", count) + QStringLiteral("人"); }

    int groupA = 0, groupAB = 0;
    int ann = 0, bob = 0, nobody = 0, lost = 0;
};

// ---- swipe texts -------------------------------------------------------------------------

TEST_F(LedTextTest, NothingWhileLedOutputIsOff)
{
    // A total slot is set, but Enabled stays false from the fresh TLedConfig. So nothing may be
    // built, queued, written to the file or stored back into the slot, and the stale text is still
    // cleared.
    LedConfig.TotalConfigList.Count = 1;
    LedConfig.TotalConfigList.Items[0] = {1, QStringLiteral("T%@Total%"), {}};
    QString text = QStringLiteral("stale");
    EXPECT_FALSE(bll->BuildLedSwipeText(swipe(ann, readerIn, true), text));
    EXPECT_TRUE(text.isEmpty());
    bll->RefreshInOutCountScreens();
    EXPECT_EQ(LedPacketList.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(LedInOutFilePath()));
    EXPECT_TRUE(LedConfig.TotalConfigList.Items[0].Text.isEmpty());
}

TEST_F(LedTextTest, SwipeTextsByDirectionAndOutcome)
{
    LedConfig.Enabled = true;
    // Each row is one swipe, with the text and the two department counts expected after it. The
    // counts carry over from row to row.
    struct Step {
        int consumer;
        int reader;
        bool passing;
        const char* text; // empty: nothing built
        int countAB, countA;
    } steps[] = {
        {ann, readerIn, true, "IN Ann|B|R1|<Swipe>|1", 1, 0},
        {ann, readerIn, true, "IN Ann|B|R1|<Swipe>|1", 1, 0},       // inside already: counted once
        {bob, readerBoth, true, "IN Bob|A|R3|<Swipe>|1", 1, 1},     // in both lists: an entrance
        {ann, readerIn, false, "INNO Ann|<DeniedAccessNOPRIVILEGE>|.", 1, 1},
        {bob, readerOut, false, "OUTNO Bob", 1, 1},
        {ann, readerOut, true, "OUT Ann 0", 0, 1},
        {ann, readerOut, true, "OUT Ann 0", 0, 1},
        {bob, readerOther, true, "", 0, 1},                        // neither entrance nor exit
        {0, readerIn, true, "", 0, 1},                             // card of no cardholder
        {-5, readerIn, true, "", 0, 1},
    };
    // Ann enters (A\B becomes 1) and enters again without a second count. Bob enters at R3 (A
    // becomes 1). The two refusals leave the counts alone. Ann leaves (A\B becomes 0) and leaves
    // again without going below 0. The last three rows build nothing.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        QString text = QStringLiteral("stale");
        const bool built = bll->BuildLedSwipeText(swipe(s.consumer, s.reader, s.passing), text);
        EXPECT_EQ(text, QString::fromUtf8(s.text));
        EXPECT_EQ(built, *s.text != '\0');
        const auto queued = takeAll();
        // Each built text is queued once, under program 3 and not as a total line.
        if (built)
            EXPECT_EQ(queued, (std::vector<Queued>{{3, text, false}}));
        else
            EXPECT_TRUE(queued.empty());
        EXPECT_EQ(fileCount(groupAB), s.countAB);
        EXPECT_EQ(fileCount(groupA), s.countA);
    }
    // With DailyClear left at its default, counts sit in a Today section under G_ plus the
    // department ID. Each department also has a section named by its ID, with one value per
    // consumer ID.
    const IniFile ini(LedInOutFilePath());
    EXPECT_EQ(ini.readString(QStringLiteral("Today"), QStringLiteral("G_%1").arg(groupAB)), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QString::number(groupAB), QString::number(ann)), QStringLiteral("2"));
    EXPECT_EQ(ini.readString(QString::number(groupA), QString::number(bob)), QStringLiteral("1"));
}

// A department missing from the cache, whether ID 999 or ID 0, shows the fixed unknown-department
// text but is still counted under its own ID.
TEST_F(LedTextTest, UnknownDepartmentStillCountedUnderItsID)
{
    LedConfig.Enabled = true;
    EXPECT_EQ(build(lost, readerIn), QStringLiteral("IN Lu|未知部门|R1|<Swipe>|1"));
    EXPECT_EQ(build(nobody, readerIn), QStringLiteral("IN Nia|未知部门|R1|<Swipe>|1"));
    EXPECT_EQ(fileCount(999), 1);
    EXPECT_EQ(fileCount(0), 1);
}

TEST_F(LedTextTest, DailySectionsWithoutDailyClear)
{
    LedConfig.Enabled = true;
    LedConfig.DailyClear = false;
    EXPECT_EQ(build(ann, readerIn), QStringLiteral("IN Ann|B|R1|<Swipe>|1"));
    const IniFile ini(LedInOutFilePath());
    // Without daily clearing, counts go into a section named by today's date as yyyyMMdd instead
    // of Today, and %@Total% reads that section back.
    EXPECT_EQ(ini.readInteger(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                              QStringLiteral("G_%1").arg(groupAB), -1),
              1);
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("Today")));
    EXPECT_EQ(bll->FormatInOutCountText(QStringLiteral("%@Total%")), countText(1));
}

// Values put in for tokens are never expanded again, so names made of tokens come out literally.
TEST_F(LedTextTest, InsertedTextIsNeverSearchedAgain)
{
    LedConfig.Enabled = true;
    const int odd = addConsumer(QStringLiteral("%E%%T%%GC%%@Total%"), 2001, groupA);
    const int oddGroup = addGroup(QStringLiteral("Z%@Total%%GC%"));
    const int inOdd = addConsumer(QStringLiteral("%G%"), 2002, oddGroup);
    bll->LoadConsumerCache();
    bll->LoadGroupCache();
    EXPECT_EQ(build(odd, readerIn), QStringLiteral("IN %E%%T%%GC%%@Total%|A|R1|<Swipe>|1"));
    EXPECT_EQ(build(inOdd, readerIn), QStringLiteral("IN %G%|Z%@Total%%GC%|R1|<Swipe>|1"));
    // %@<id>% gives the department name followed by its count, 1 for inOdd. %@Total% gives 2,
    // counting odd and inOdd. The %@Total% inside the inserted name stays as written.
    EXPECT_EQ(bll->FormatInOutCountText(QStringLiteral("[%@%1%][%@Total%]").arg(oddGroup)),
              QStringLiteral("[Z%@Total%%GC%") + countText(1) + QStringLiteral("][") + countText(2)
                  + QStringLiteral("]"));
}

// ReplaceTokens scans left to right and, at each position, takes the first listed token that
// matches. It emits that token's value and resumes after the match without rescanning. An empty
// token never matches.
TEST(ReplaceTokens, OnePassFirstListedWins)
{
    const QList<QPair<QString, QString>> tokens = {
        {QStringLiteral("%G%"), QStringLiteral("g")},
        {QStringLiteral("%GC%"), QStringLiteral("%G%")},
        {QStringLiteral("ab"), QStringLiteral("1")},
        {QStringLiteral("abc"), QStringLiteral("2")},
        {QString(), QStringLiteral("never")},
    };
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%G%%GC%%G", "g%G%%G"},
        {"abc", "1c"},
        {"%%G%%", "%g%"},
        {"%GC%GC%", "%G%GC%"},
    };
    // In %GC%GC%, the first four characters match %GC% and give %G%; the remaining GC% matches
    // nothing. In abc, ab is listed before abc and wins, leaving 1c.
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceTokens(QString::fromUtf8(c.in), tokens), QString::fromUtf8(c.out)) << c.in;
}

// ---- statistics ---------------------------------------------------------------------------

TEST_F(LedTextTest, StatisticsTemplateFromTheFileCounts)
{
    // The lowercase today and g_ names still count, which shows that lookups ignore case. G_999
    // holds a value that is not a number.
    IniFile ini(LedInOutFilePath());
    ini.writeInteger(QStringLiteral("today"), QStringLiteral("g_%1").arg(groupA), 7); // keys ignore case
    ini.writeInteger(QStringLiteral("Today"), QStringLiteral("G_%1").arg(groupAB), 12);
    ini.writeString(QStringLiteral("Today"), QStringLiteral("G_999"), QStringLiteral("x"));
    ASSERT_TRUE(ini.commit());
    bll->LoadGroupCache();
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral("%@%1%").arg(groupA), QStringLiteral("A  7人")},
        {QStringLiteral("<%@%1%>").arg(groupAB), QStringLiteral("<A\\B 12人>")},
        {QStringLiteral("%@Total%"), QStringLiteral(" 19人")},
        {QStringLiteral("%@%1%%@%1%").arg(groupA), QStringLiteral("A  7人A  7人")},
        {QStringLiteral("%@999% %@x% %@0%%@Total"), QStringLiteral("%@999% %@x% %@0%%@Total")},
        {QStringLiteral("%@x") + QStringLiteral("%@%1%").arg(groupA), QStringLiteral("%@xA  7人")},
        {QStringLiteral("no placeholder"), QStringLiteral("no placeholder")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bll->FormatInOutCountText(c.in), c.out) << c.in.toStdString();

    // TGroupInOutCounts reads the same file; a value that is not a number and a missing key both
    // count 0.
    const TGroupInOutCounts counts(true);
    EXPECT_EQ(counts.count(groupA), 7);
    EXPECT_EQ(counts.count(groupAB), 12);
    EXPECT_EQ(counts.count(999), 0); // not a number
    EXPECT_EQ(counts.count(12345), 0);
}

// Each slot with a template is rendered, stored back into its Text, and queued as a total line
// under the slot's program. The slot without a template is skipped and its old Text is cleared.
// Ann gives A\B 1, and Ann plus Bob give a total of 2.
TEST_F(LedTextTest, RefreshRendersAndQueuesTheNonEmptySlots)
{
    LedConfig.TotalConfigList.Count = 4;
    LedConfig.TotalConfigList.Items[0] = {2, QStringLiteral("%@%1%").arg(groupAB), {}};
    LedConfig.TotalConfigList.Items[1] = {4, QString(), QStringLiteral("old")};
    LedConfig.TotalConfigList.Items[2] = {5, QStringLiteral("Welcome"), {}};
    LedConfig.TotalConfigList.Items[3] = {6, QStringLiteral("T%@Total%"), {}};
    LedConfig.Enabled = true;
    build(ann, readerIn);
    build(bob, readerIn);
    takeAll();
    bll->GroupList.clear(); // the refresh loads the department cache when empty
    bll->RefreshInOutCountScreens();
    const std::vector<Queued> expected = {
        {2, QStringLiteral("A\\B  1人"), true},
        {5, QStringLiteral("Welcome"), true},
        {6, QStringLiteral("T  2人"), true},
    };
    EXPECT_EQ(takeAll(), expected);
    EXPECT_EQ(LedConfig.TotalConfigList.Items[0].Text, QStringLiteral("A\\B  1人"));
    EXPECT_TRUE(LedConfig.TotalConfigList.Items[1].Text.isEmpty());
    EXPECT_EQ(LedConfig.TotalConfigList.Items[3].Text, QStringLiteral("T  2人"));

    // A second refresh before sending replaces the waiting lines.
    build(ann, readerOut);
    takeAll();
    // Ann's exit takes A\B to 0 and the total to 1. Two refreshes leave three lines waiting, not
    // six.
    bll->RefreshInOutCountScreens();
    bll->RefreshInOutCountScreens();
    EXPECT_EQ(takeAll(), (std::vector<Queued>{{2, QStringLiteral("A\\B  0人"), true},
                                             {5, QStringLiteral("Welcome"), true},
                                             {6, QStringLiteral("T  1人"), true}}));
}

// Reset zeroes the counts and drops the per-department sections, so earlier entries are forgotten.
// It re-renders the total slots, skipping slot 1, which has no template. It also queues a single
// space under program 3 to blank the swipe-text screen.
TEST_F(LedTextTest, ResetClearsCountsAndScreens)
{
    LedConfig.Enabled = true;
    build(ann, readerIn);
    build(bob, readerIn);
    takeAll();
    LedConfig.TotalConfigList.Count = 2;
    LedConfig.TotalConfigList.Items[0] = {1, QStringLiteral("T%@Total%"), {}};
    bll->GroupList.clear();
    bll->ResetInOutCounters();
    EXPECT_EQ(takeAll(), (std::vector<Queued>{{1, QStringLiteral("T  0人"), true}, {3, QStringLiteral(" "), false}}));
    EXPECT_EQ(fileCount(groupA), 0);
    EXPECT_EQ(fileCount(groupAB), 0);
    const IniFile ini(LedInOutFilePath());
    EXPECT_FALSE(ini.sectionExists(QString::number(groupA)));
    EXPECT_FALSE(ini.sectionExists(QString::number(groupAB)));
    // Ann was forgotten: her next entry counts again.
    EXPECT_EQ(build(ann, readerIn), QStringLiteral("IN Ann|B|R1|<Swipe>|1"));
}

// Reset clears the counts even with the LED off, but then queues nothing. With the LED on but no
// total template, the only packet is the blank swipe line.
TEST_F(LedTextTest, ResetWithLedOffOrNoTemplateStillClearsCounts)
{
    LedConfig.Enabled = true;
    build(ann, readerIn);
    takeAll();
    LedConfig.Enabled = false;
    bll->ResetInOutCounters();
    EXPECT_EQ(fileCount(groupAB), 0);
    EXPECT_EQ(LedPacketList.count(), 0);

    LedConfig.Enabled = true;
    build(ann, readerIn);
    takeAll();
    bll->ResetInOutCounters();
    EXPECT_EQ(fileCount(groupAB), 0);
    EXPECT_EQ(takeAll(), (std::vector<Queued>{{3, QStringLiteral(" "), false}}));
}

// ---- on the wire -----------------------------------------------------------------------------

TEST_F(LedTextTest, DatagramsCaughtOnLoopback)
{
    // Port 0 lets the system pick a free port, and the listener's real port is handed to the send
    // thread.
    UdpListener screen("127.0.0.1", 0);
    ASSERT_TRUE(screen.ok());
    LedConfig.TotalConfigList.Count = 1;
    LedConfig.TotalConfigList.Items[0] = {7, QStringLiteral("在场%@Total%"), {}};
    LedConfig.Enabled = true;
    TLedSendOptions options;
    options.port = screen.port();
    StartLedSendThread(options);

    const QString text = build(ann, readerIn);
    bll->RefreshInOutCountScreens();
    // Both datagrams are awaited with a timeout of 3000: the swipe text queued first, then the
    // total line.
    const auto got = screen.receiveMany(2, 3000);
    ASSERT_EQ(got.size(), 2u);
    struct Expect {
        int program;
        QString text;
    } expected[] = {{3, QStringLiteral("IN Ann|B|R1|<Swipe>|1")}, {7, QStringLiteral("在场  1人")}};
    for (int i = 0; i < 2; ++i) {
        const QByteArray& d = got[i].data;
        // In the head, byte 4 holds the program number and bytes 12 and 13 the payload length, low
        // byte first. The payload is GBK text, so the 21-character swipe text gives length bytes
        // 21 and 0.
        ASSERT_GE(d.size(), kLedHeadSize);
        EXPECT_EQ(static_cast<quint8>(d[4]), expected[i].program);
        const int length = static_cast<quint8>(d[12]) | (static_cast<quint8>(d[13]) << 8);
        EXPECT_EQ(length, d.size() - kLedHeadSize);
        EXPECT_EQ(FromGbk(d.mid(kLedHeadSize)), expected[i].text);
    }
    EXPECT_EQ(text, expected[0].text);
    EXPECT_EQ(fileCount(groupAB), 1);
}

} // namespace
