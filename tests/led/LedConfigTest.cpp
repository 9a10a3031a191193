/*
 * Tests loading and saving of the LED screen settings held in the global LedConfig through Led.ini
 * in a temporary program directory: defaults when the file is missing, clamping of counts,
 * rejection of bad values, a round trip of every field, and that saving keeps bytes and lines it
 * does not own. The fixture resets LedConfig before and after each test so no load leaks into the
 * next. HasLine strips a trailing CR before comparing, so checks hold for LF and CRLF files alike.
 */
#include "common/Gbk.h"
#include "common/IniFile.h"
#include "led/LedDefine.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class LedConfigTest : public ::testing::Test {
protected:
    void SetUp() override { LedConfig = TLedConfig(); }
    void TearDown() override { LedConfig = TLedConfig(); }
    // The directory that LoadLedConfig and SaveLedConfig read and write Led.ini in.
    TempProgramDir dir;
};

QList<QByteArray> FileLines(const QByteArray& bytes)
{
    return bytes.split('\n');
}

bool HasLine(const QByteArray& file, const QByteArray& line)
{
    // Taken by value so chopping the CR leaves the split list alone.
    for (QByteArray l : FileLines(file)) {
        if (l.endsWith('\r'))
            l.chop(1);
        if (l == line)
            return true;
    }
    return false;
}

} // namespace

TEST_F(LedConfigTest, MissingFileGivesDefaults)
{
    // The times around the load bound NextSyncTime: it must lie between before + 5 s and after + 5
    // s.
    const QDateTime before = QDateTime::currentDateTime();
    LoadLedConfig();
    const QDateTime after = QDateTime::currentDateTime();
    const TLedConfig& c = LedConfig;
    EXPECT_FALSE(c.Enabled);
    EXPECT_TRUE(c.SynTime);
    EXPECT_TRUE(c.DailyClear);
    EXPECT_EQ(c.LedIps, "192.168.1.77");
    EXPECT_EQ(c.TotalLedIps, "192.168.1.77");
    EXPECT_EQ(c.Area, 0);
    EXPECT_EQ(c.LedAction, 0);
    EXPECT_EQ(c.LedSpeed, 3);
    EXPECT_EQ(c.LedDelayTime1, 20);
    EXPECT_EQ(c.TotalLedAction, 0);
    EXPECT_EQ(c.TotalLedSpeed, 3);
    EXPECT_EQ(c.TotalLedDelayTime1, 20);
    EXPECT_EQ(c.TotalConfigList.Count, 0);
    EXPECT_EQ(c.In_DoorIds.Count, 0);
    EXPECT_EQ(c.Out_DoorIds.Count, 0);
    EXPECT_EQ(c.In_ok, QStringLiteral("欢迎光临，姓名：%E%（%G%），入口：%D% 类型：%T% 本部门在区域人数: %GC%"));
    EXPECT_EQ(c.In_error, QStringLiteral("禁止入门，姓名：%E%（%G%），入口: %D%"));
    EXPECT_EQ(c.Out_ok, QStringLiteral("再见，姓名：%E%（%G%），入口：%D% 类型：%T% 本部门在区域人数: %GC%"));
    EXPECT_EQ(c.Out_error, QStringLiteral("禁止出门，姓名：%E%（%G%），入口: %D%"));
    // The first clock datagram is due 5 s after loading.
    EXPECT_GE(c.NextSyncTime, before.addSecs(5));
    EXPECT_LE(c.NextSyncTime, after.addSecs(5));
    // Loading defaults does not create the file.
    EXPECT_FALSE(QFile::exists(dir.file("Led.ini")));
}

TEST_F(LedConfigTest, CountsAreClampedAndNeverNegative)
{
    // Expected counts: door lists are clamped to 100, total lines to 16, and a negative,
    // non-numeric, empty or overflowing count gives 0.
    struct Case {
        const char* inCount;
        const char* outCount;
        const char* totalCount;
        int in, out, total;
    } cases[] = {
        {"150", "100", "20", 100, 100, 16},
        {"-3", "-1", "-7", 0, 0, 0},
        {"2", "abc", "16", 2, 0, 16},
        {"", "99999999999", "1", 0, 0, 1},
    };
    // LedConfig is not reset between cases, so each load must clear what the previous one filled.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.inCount);
        QString text = QStringLiteral("[config]\nLedIps=127.0.0.1\nIn_DoorIds=%1\nOut_DoorIds=%2\n[total]\nCount=%3\n")
                           .arg(k.inCount, k.outCount, k.totalCount);
        for (int n = 1; n <= 20; ++n)
            text += QStringLiteral("%1_area=%2\n%1_setting=line %1\n").arg(n).arg(n % 16);
        text += QStringLiteral("[in_doors]\n");
        // Door n has id 1000 + n, so the last id kept is 1000 + count.
        for (int n = 1; n <= 150; ++n)
            text += QStringLiteral("%1=%2\n").arg(n).arg(1000 + n);
        text += QStringLiteral("[out_doors]\n");
        for (int n = 1; n <= 150; ++n)
            text += QStringLiteral("%1=%2\n").arg(n).arg(2000 + n);
        dir.writeFile("Led.ini", GbkLines(text));

        LoadLedConfig();
        const TLedConfig& c = LedConfig;
        EXPECT_EQ(c.In_DoorIds.Count, k.in);
        EXPECT_EQ(c.Out_DoorIds.Count, k.out);
        EXPECT_EQ(c.TotalConfigList.Count, k.total);
        if (k.in > 0) {
            EXPECT_EQ(c.In_DoorIds.Items[0], 1001);
            EXPECT_EQ(c.In_DoorIds.Items[k.in - 1], 1000 + k.in);
            EXPECT_TRUE(c.In_DoorIds.contains(1000 + k.in));
        }
        // The id right after the count is in the file but must not be loaded.
        EXPECT_FALSE(c.In_DoorIds.contains(1000 + k.in + 1));
        if (k.total > 0) {
            EXPECT_EQ(c.TotalConfigList.Items[k.total - 1].Setting, QStringLiteral("line %1").arg(k.total));
            EXPECT_EQ(c.TotalConfigList.Items[k.total - 1].Area, k.total % 16);
        }
        // Slots past the count are cleared, whatever an earlier load left.
        if (k.total < kLedTotalLineCapacity) {
            // After the first case fills 16 slots, the second case (count 0) requires slot 0 to be
            // empty again.
            EXPECT_TRUE(c.TotalConfigList.Items[k.total].Setting.isEmpty());
        }
    }
}

TEST_F(LedConfigTest, BadValuesGiveDefaults)
{
    // Each value is out of range or not a number except SynTime, DailyClear and Area.
    dir.writeFile("Led.ini", GbkLines(QStringLiteral("[Config]\n"
                                                     "LedIps=127.0.0.1\n"
                                                     "LedAction=300\n"
                                                     "LedSpeed=-1\n"
                                                     "LedDelayTime1=ten\n"
                                                     "Enabled=yes\n"
                                                     "SynTime=0\n"
                                                     "DailyClear=5\n"
                                                     "Area=2\n"
                                                     "[TOTAL]\n"
                                                     "LedAction=2\n"
                                                     "LedSpeed=9\n"
                                                     "LedDelayTime1=5\n")));
    LoadLedConfig();
    const TLedConfig& c = LedConfig;
    // An action of 300, a speed of -1 and a delay of "ten" all fall back to the defaults 0, 3 and
    // 20; Enabled=yes reads as false.
    EXPECT_EQ(c.LedAction, 0);
    EXPECT_EQ(c.LedSpeed, 3);
    EXPECT_EQ(c.LedDelayTime1, 20);
    EXPECT_FALSE(c.Enabled);
    EXPECT_FALSE(c.SynTime);
    EXPECT_TRUE(c.DailyClear); // any non-zero integer
    EXPECT_EQ(c.Area, 2);
    // Sections match without regard to case.
    EXPECT_EQ(c.TotalLedAction, 2);
    EXPECT_EQ(c.TotalLedSpeed, 9);
    EXPECT_EQ(c.TotalLedDelayTime1, 5);
}

TEST_F(LedConfigTest, SaveAndLoadKeepEveryField)
{
    TLedConfig& c = LedConfig;
    c.DailyClear = false;
    c.SynTime = false;
    c.TotalLedIps = QStringLiteral("127.0.0.2;127.0.0.3");
    c.TotalLedAction = 1;
    c.TotalLedSpeed = 8;
    c.TotalLedDelayTime1 = 5;
    c.TotalConfigList.Count = 2;
    // Text is given here, but after a reload it must come back empty, so it is not saved.
    c.TotalConfigList.Items[0] = {4, QStringLiteral("总数 %@Total%"), QStringLiteral("run time only")};
    c.TotalConfigList.Items[1] = {15, QStringLiteral("%@3% %@12%"), {}};
    c.Enabled = true;
    c.LedIps = QStringLiteral("127.0.0.1");
    c.LedAction = 3;
    c.LedSpeed = 9;
    c.LedDelayTime1 = 7;
    c.Area = 6;
    c.In_ok = QStringLiteral("进 %E%");
    c.In_error = QStringLiteral("禁 %E%");
    c.Out_ok = QStringLiteral("出 %E% %GC%");
    c.Out_error = QStringLiteral("止 %D%");
    c.In_DoorIds.append(11);
    c.In_DoorIds.append(12);
    c.Out_DoorIds.append(21);
    QString error;
    ASSERT_TRUE(SaveLedConfig(&error)) << error.toStdString();

    const QByteArray file = dir.readFile("Led.ini");
    // Flags are written as 0 or 1, a total line's area under "n_area", and a door list as its
    // count.
    EXPECT_TRUE(HasLine(file, "DailyClear=0"));
    EXPECT_TRUE(HasLine(file, "Enabled=1"));
    EXPECT_TRUE(HasLine(file, "SynTime=0"));
    EXPECT_TRUE(HasLine(file, "2_area=15"));
    EXPECT_TRUE(HasLine(file, "In_DoorIds=2"));

    // Reset first so every value read back comes from the file.
    LedConfig = TLedConfig();
    LoadLedConfig();
    const TLedConfig& r = LedConfig;
    EXPECT_FALSE(r.DailyClear);
    EXPECT_FALSE(r.SynTime);
    EXPECT_EQ(r.TotalLedIps, "127.0.0.2;127.0.0.3");
    EXPECT_EQ(r.TotalLedAction, 1);
    EXPECT_EQ(r.TotalLedSpeed, 8);
    EXPECT_EQ(r.TotalLedDelayTime1, 5);
    ASSERT_EQ(r.TotalConfigList.Count, 2);
    EXPECT_EQ(r.TotalConfigList.Items[0].Area, 4);
    EXPECT_EQ(r.TotalConfigList.Items[0].Setting, QStringLiteral("总数 %@Total%"));
    EXPECT_TRUE(r.TotalConfigList.Items[0].Text.isEmpty());
    EXPECT_EQ(r.TotalConfigList.Items[1].Area, 15);
    EXPECT_EQ(r.TotalConfigList.Items[1].Setting, "%@3% %@12%");
    EXPECT_TRUE(r.Enabled);
    EXPECT_EQ(r.LedIps, "127.0.0.1");
    EXPECT_EQ(r.LedAction, 3);
    EXPECT_EQ(r.LedSpeed, 9);
    EXPECT_EQ(r.LedDelayTime1, 7);
    EXPECT_EQ(r.Area, 6);
    EXPECT_EQ(r.In_ok, QStringLiteral("进 %E%"));
    EXPECT_EQ(r.In_error, QStringLiteral("禁 %E%"));
    EXPECT_EQ(r.Out_ok, QStringLiteral("出 %E% %GC%"));
    EXPECT_EQ(r.Out_error, QStringLiteral("止 %D%"));
    ASSERT_EQ(r.In_DoorIds.Count, 2);
    EXPECT_EQ(r.In_DoorIds.Items[1], 12);
    ASSERT_EQ(r.Out_DoorIds.Count, 1);
    EXPECT_EQ(r.Out_DoorIds.Items[0], 21);
}

TEST_F(LedConfigTest, SaveKeepsTemplateBytesAndForeignLines)
{
    // A template in GBK with full-width punctuation, a comment, an unknown key
    // and a line beyond the count that an earlier save left.
    const QByteArray templ = ToGbk(QStringLiteral("欢迎光临，姓名：%E%（%G%），本部门在区域人数: %GC%"));
    QByteArray file = "; screens of the hall\r\n[config]\r\nLedIps=127.0.0.1\r\nIn_ok=" + templ
        + "\r\nVendorKey=kept\r\n[total]\r\nCount=1\r\n1_area=2\r\n1_setting=%@Total%\r\n"
          "3_area=9\r\n3_setting=old\r\n";
    dir.writeFile("Led.ini", file);
    LoadLedConfig();
    EXPECT_EQ(LedConfig.TotalConfigList.Count, 1);
    ASSERT_TRUE(SaveLedConfig());

    const QByteArray saved = dir.readFile("Led.ini");
    EXPECT_TRUE(HasLine(saved, "In_ok=" + templ));
    EXPECT_TRUE(HasLine(saved, "; screens of the hall"));
    EXPECT_TRUE(HasLine(saved, "VendorKey=kept"));
    EXPECT_TRUE(HasLine(saved, "3_setting=old"));
    LoadLedConfig();
    EXPECT_EQ(LedConfig.TotalConfigList.Count, 1);
    EXPECT_EQ(ToGbk(LedConfig.In_ok), templ);
}

TEST_F(LedConfigTest, SaveFailureIsReported)
{
    LedConfig.LedIps = QStringLiteral("127.0.0.1");
    // A directory where the file goes makes saving fail, and error must then say why.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Led.ini")); // nothing can replace a folder
    QString error;
    EXPECT_FALSE(SaveLedConfig(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LedDoorIdList, AppendStopsAtCapacity)
{
    TLedDoorIdList list;
    // append returns true for each id up to kLedDoorIdCapacity and false after it, leaving Count
    // at the capacity.
    for (int i = 1; i <= kLedDoorIdCapacity + 5; ++i)
        EXPECT_EQ(list.append(i), i <= kLedDoorIdCapacity) << i;
    EXPECT_EQ(list.Count, kLedDoorIdCapacity);
    EXPECT_TRUE(list.contains(kLedDoorIdCapacity));
    EXPECT_FALSE(list.contains(kLedDoorIdCapacity + 1));
    list.clear();
    EXPECT_FALSE(list.contains(1));
}
