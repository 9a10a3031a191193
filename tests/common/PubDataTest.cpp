/*
 * Tests display texts in Chinese and English, small text and date conversions, serial-number door
 * counts, the photo message ring and message box captions. Language-dependent checks switch the
 * global RunValues.English through EnglishScope. The photo test writes RunValues.PhotoMessages and
 * PhotoSettings directly and resets the settings at its end, so these tests share global state and
 * depend on it being restored.
 */
#include "common/Prompt.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {
// Sets the global language flag for a block; the destructor always writes false, not the earlier
// value, so an English scope must never enclose another scope.
struct EnglishScope {
    explicit EnglishScope(bool on) { RunValues.English = on; }
    ~EnglishScope() { RunValues.English = false; }
};
} // namespace

TEST(PubData, DoorCountBySN)
{
    // The cases read serial numbers in blocks of one hundred million: 1xxxxxxxx gives 1 door,
    // 2xxxxxxxx gives 2 and 4xxxxxxxx gives 4, while 3xxxxxxxx, 5xxxxxxxx, anything below
    // 100000000 and negatives give 0.
    struct Case {
        int sn, doors;
    } cases[] = {
        {100000000, 1}, {99999999, 0}, {199999999, 1}, {200000000, 2}, {299999999, 2},
        {300000000, 0}, {399999999, 0}, {400000000, 4}, {499999999, 4}, {500000000, 0}, {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoorCountBySN(c.sn), c.doors) << c.sn;
}

TEST(PubData, DisplayTextsInBothLanguages)
{
    const QDateTime friday(QDate(2026, 12, 18), QTime(9, 8, 7));
    {
        EnglishScope zh(false);
        EXPECT_EQ(DateTimeWeekText(friday), QString("2026-12-18 09:08:07 星期五"));
        EXPECT_EQ(YesNoText(1), QString("是"));
        EXPECT_EQ(YesNoText(0), QString("否"));
        EXPECT_EQ(OpenedText(1), QString("开通"));
        EXPECT_EQ(ModifiedText(902716), QString("未修改"));
        EXPECT_EQ(ModifiedText(1234), QString("已修改"));
        EXPECT_EQ(HolidayTypeName(2, "x"), QString("病假"));
        EXPECT_EQ(HolidayTypeName(9, "年假"), QString("年假"));
    }
    {
        EnglishScope en(true);
        EXPECT_EQ(DateTimeWeekText(friday), "2026-12-18 09:08:07 Fir.");
        EXPECT_EQ(DateWeekText(QDate(2026, 12, 15)), "2026-12-15 Tues.");
        EXPECT_EQ(YesNoText(1), "Yes");
        EXPECT_EQ(YesNoText(2), "Not");
        EXPECT_EQ(OpenedText(1), "Open");
        EXPECT_EQ(ModifiedText(902716), "Not Modified");
        EXPECT_EQ(ModifiedText(1), "Modified");
        EXPECT_EQ(HolidayTypeName(1, ""), "Business Trip");
        EXPECT_EQ(HolidayTypeName(3, ""), "Private Leave");
    }
}

TEST(PubData, SmallTexts)
{
    EXPECT_EQ(TimeToText(QTime(7, 5, 3)), "07:05:03");
    EXPECT_EQ(TimeToTextOrEmpty(QTime(0, 0)), "");
    EXPECT_EQ(TimeToShortText(QTime(7, 5, 3)), "07:05");
    EXPECT_EQ(TimeToCompactText(QTime(17, 5, 3)), "170503");
    EXPECT_EQ(FloatToText1(0), "");
    EXPECT_EQ(FloatToText1(2.34f), "2.3");
    EXPECT_EQ(Int64ToTextOrEmpty(0), "");
    EXPECT_EQ(Int64ToTextOrEmpty(4294967296LL), "4294967296");
    EXPECT_FALSE(TextToBool("False"));
    EXPECT_TRUE(TextToBool("false"));
    EXPECT_EQ(LastDashItem("(001)-张三-123"), "123");
    EXPECT_EQ(LastDashItem("plain"), "plain");
    // The list is reused, so the second call must replace its contents; a trailing separator adds
    // no empty item, but an empty item between two separators is kept.
    QStringList list;
    SplitToList(list, "a,b,", ',');
    EXPECT_EQ(list, QStringList({"a", "b"}));
    SplitToList(list, "a,,b", ',');
    EXPECT_EQ(list, QStringList({"a", "", "b"}));
    EXPECT_EQ(FirstDayOfYear(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(LastDayOfYear(), QDate(QDate::currentDate().year(), 12, 31));
}

TEST(PubData, PhotoRingKeepsNewest)
{
    // Starts from an empty ring with room for 3, so pushing IDs 1 to 4 drops the oldest and leaves
    // 2, 3, 4, oldest at index 0.
    RunValues.PhotoMessages = TIdMsgPhotoList();
    RunValues.PhotoSettings.Count = 3;
    for (int i = 1; i <= 4; ++i)
        PushPhotoMessage(i, QString("d%1").arg(i), "p", i % 2);
    ASSERT_EQ(RunValues.PhotoMessages.Count, 3);
    EXPECT_EQ(RunValues.PhotoMessages.Items[0].ID, 2);
    EXPECT_EQ(RunValues.PhotoMessages.Items[2].ID, 4);

    // A hand-edited count: clamped to the five places of the ring.
    RunValues.PhotoSettings.Count = 40;
    // Count 40 is taken as 5, so after IDs 5 to 12 the ring holds 8 through 12.
    for (int i = 5; i <= 12; ++i)
        PushPhotoMessage(i, "", "", true);
    EXPECT_EQ(RunValues.PhotoMessages.Count, 5);
    EXPECT_EQ(RunValues.PhotoMessages.Items[0].ID, 8);
    EXPECT_EQ(RunValues.PhotoMessages.Items[4].ID, 12);

    // Shrinking the count keeps the newest.
    RunValues.PhotoSettings.Count = 2;
    PushPhotoMessage(13, "", "", true);
    EXPECT_EQ(RunValues.PhotoMessages.Count, 2);
    EXPECT_EQ(RunValues.PhotoMessages.Items[0].ID, 12);
    EXPECT_EQ(RunValues.PhotoMessages.Items[1].ID, 13);
    // A count of 0 still keeps one entry, the one just pushed.
    RunValues.PhotoSettings.Count = 0;
    PushPhotoMessage(14, "", "", true);
    EXPECT_EQ(RunValues.PhotoMessages.Count, 1);
    EXPECT_EQ(RunValues.PhotoMessages.Items[0].ID, 14);
    // Restores default settings for later tests; PhotoMessages keeps holding ID 14.
    RunValues.PhotoSettings = TPhotoSettings();
}

TEST(PubData, WeekdaysAndSmallTextsOfBothLanguages)
{
    // 2026-12-13 is a Sunday.
    const char* const zh[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const char* const en[] = {"Sun.", "Mon.", "Tues.", "Wed.", "Thur.", "Fir.", "Sat."};
    for (int i = 0; i < 7; ++i) {
        const QDate day = QDate(2026, 12, 13).addDays(i);
        {
            // The Chinese scope closes before the English one opens, because EnglishScope's
            // destructor resets the flag to false.
            EnglishScope chinese(false);
            EXPECT_EQ(DateWeekText(day), day.toString("yyyy-MM-dd ") + QString::fromUtf8(zh[i])) << i;
        }
        EnglishScope english(true);
        EXPECT_EQ(DateWeekText(day), day.toString("yyyy-MM-dd ") + QLatin1String(en[i])) << i;
    }
    {
        EnglishScope chinese(false);
        EXPECT_EQ(OpenedText(0), QString("否"));
        EXPECT_EQ(HolidayTypeName(1, "x"), QString("出差"));
        EXPECT_EQ(HolidayTypeName(3, "x"), QString("事假"));
    }
    EnglishScope english(true);
    EXPECT_EQ(OpenedText(0), "Not");
    EXPECT_EQ(HolidayTypeName(2, ""), "Sick Leave");
    EXPECT_EQ(HolidayTypeName(4, "Annual"), "Annual");
}

// Leave is stored under the name its edition shows: the names of a type
// are the same in both editions.
TEST(PubData, HolidayTypeNamesOfBothEditions)
{
    struct Case {
        int no;
        const char* own;
        QStringList names;
    };
    // Own names are trimmed and added when they are not already a built-in name of the type, as "
    // Leave " is under type 3; types without built-in names give only the own name, or nothing
    // when it is empty.
    const Case cases[] = {
        {1, "出差", {"出差", "Business Trip"}},
        {2, "", {"病假", "Sick Leave"}},
        {3, " Leave ", {"事假", "Private Leave", "Leave"}},
        {4, " 年假 ", {"年假"}},
        {5, "", {}},
    };
    // Each case must give the same list with the flag off and on.
    for (bool english : {false, true}) {
        EnglishScope scope(english);
        for (const Case& c : cases)
            EXPECT_EQ(HolidayTypeNames(c.no, QString::fromUtf8(c.own)), c.names) << c.no << " english " << english;
    }
}

TEST(PubData, MessageBoxCaptions)
{
    // Both calls are expected to reach prompt.shown in call order, each with the caption and icon
    // of its kind of box.
    RecordingPrompt prompt;
    ShowInfo("saved");
    ShowError("bad value");
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, "saved");
    EXPECT_EQ(prompt.shown[0].caption, QString("系统提示"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Information);
    EXPECT_EQ(prompt.shown[1].text, "bad value");
    EXPECT_EQ(prompt.shown[1].caption, QString("输入错误"));
    EXPECT_EQ(prompt.shown[1].icon, PromptService::Icon::Error);
}
