#include "common/IniFile.h"
#include "settings/LedInOut.h"
#include "settings/RunValues.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(LedInOut, StateTable)
{
    TempProgramDir dir;
    const QDate day(2026, 12, 14);
    struct Step {
        int consumer, direction, expected;
    } steps[] = {
        {7, 2, 0}, // exit with no entry recorded: never -1
        {7, 1, 1}, // entry
        {7, 1, 1}, // second entry of a person inside: unchanged
        {8, 1, 2},
        {7, 2, 1}, // exit
        {7, 2, 1}, // second exit: unchanged
        {8, 3, 0}, // any other direction is an exit
    };
    for (const Step& s : steps)
        EXPECT_EQ(UpdateGroupInOutCount(5, s.consumer, s.direction, true, day), s.expected);
    EXPECT_EQ(GetGroupInOutCount(5, true, day), 0);
    IniFile ini(LedInOutFilePath());
    EXPECT_EQ(ini.readString("Today", "G_5"), "0");
    EXPECT_EQ(ini.readString("5", "7"), "2");
    ResetGroupInOutCount(5, true, day);
    EXPECT_FALSE(IniFile(LedInOutFilePath()).sectionExists("5"));
}

TEST(LedInOut, DailySectionsStartEachDayEmpty)
{
    TempProgramDir dir;
    const QDate d1(2026, 12, 14), d2(2026, 12, 15);
    EXPECT_EQ(UpdateGroupInOutCount(3, 1, 1, false, d1), 1);
    EXPECT_EQ(UpdateGroupInOutCount(3, 2, 1, false, d1), 2);
    EXPECT_EQ(GetGroupInOutCount(3, false, d2), 0);
    // Still inside from yesterday: today's first exit leaves the count at 0 ...
    EXPECT_EQ(UpdateGroupInOutCount(3, 1, 2, false, d2), 0);
    // ... and an entry today counts, whatever yesterday's state was.
    EXPECT_EQ(UpdateGroupInOutCount(3, 2, 1, false, d2), 1);
    IniFile ini(LedInOutFilePath());
    EXPECT_EQ(ini.readString("20261214", "G_3"), "2");
    EXPECT_EQ(ini.readString("20261215", "G_3"), "1");
}
