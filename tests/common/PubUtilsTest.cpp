/*
 * Unit tests for the shared string, address, date, GBK and file-copy helpers. Each test drives one
 * helper through a table of cases or single asserts and prints the failing input. The copy tests
 * work in a temporary program folder and check that a failed copy leaves an existing destination
 * unchanged. The last test lowers the process file-size limit with setrlimit so that writes fail
 * partway through a copy, then restores the limit and the SIGXFSZ handler right after the copy.
 */
#include "common/Errors.h"
#include "common/Gbk.h"
#include "common/PubUtils.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <gtest/gtest.h>

// Fields are split on the comma. An index past the last field, a negative index, and an empty
// field before, between or after commas all yield an empty string.
TEST(PubUtils, GetSubStr)
{
    struct Case {
        const char* text;
        int index;
        const char* expected;
    } cases[] = {
        {"10,20,30", 0, "10"}, {"10,20,30", 2, "30"}, {"10,20,30", 3, ""}, {"10,20,30", -1, ""},
        {",a,b", 0, ""},       {",a,b", 1, "a"},      {"a,,b", 1, ""},     {"a,b,", 2, ""},
        {"", 0, ""},           {"solo", 0, "solo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSubStr(c.text, c.index, ','), QString(c.expected)) << c.text << " @" << c.index;
}

// One trailing separator ends the last field rather than opening a new one. So "a;" and ";" both
// count 1, "a;;b" counts 3, and the empty string counts 0.
TEST(PubUtils, GetSubStrCount)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0}, {"a", 1}, {"a;", 1}, {"a;;b", 3}, {"10.0.0.1;10.0.0.2", 2}, {"10.0.0.1;10.0.0.2;", 2}, {";", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSubStrCount(c.text, ';'), c.expected) << c.text;
}

TEST(PubUtils, Padding)
{
    // A text longer than the width keeps its left end, so "12345" becomes "123". An empty pad
    // means spaces. A two-character pad is repeated whole, so "7" at width 4 becomes "abab7", one
    // character over the width.
    EXPECT_EQ(PadLeftStr("12345", "0", 3), "123");
    EXPECT_EQ(PadLeftStr("7", "0", 3), "007");
    EXPECT_EQ(PadLeftStr("7", "", 3), "  7");
    EXPECT_EQ(PadLeftStr("7", "ab", 4), "abab7");
    // These QString variants count characters, not bytes. "门" at width 3 gets two spaces and
    // "中文ab" has length 4. Unlike PadLeftStr, a text longer than the width is returned whole.
    EXPECT_EQ(PadLeftWide(QString("门"), 3), QString("  门"));
    EXPECT_EQ(PadLeftWide("abcd", 2), "abcd");
    EXPECT_EQ(WideLength(QString("中文ab")), 4);
}

TEST(PubUtils, ReplaceAllStrTerminates)
{
    // Trace: "aaab" becomes "aab", then "ab", then "b", because each replacement makes a new match
    // across the join.
    EXPECT_EQ(ReplaceAllStr("aaab", "ab", "b"), "b"); // restarts after each replacement
    // The input holds three backslashes and the search is for a pair. The first pair becomes one,
    // leaving a new pair, which collapses as well.
    EXPECT_EQ(ReplaceAllStr("a\\\\\\b", "\\\\", "\\"), "a\\b");
    // An empty search text returns the input unchanged and ends.
    EXPECT_EQ(ReplaceAllStr("abc", "", "x"), "abc");
    // Inserted text that contains the search text is not searched again, so the call ends.
    EXPECT_EQ(ReplaceAllStr("a-b-c", "-", "--"), "a--b--c"); // one pass
    EXPECT_EQ(ReplaceAllStr("none", "x", "y"), "none");
}

// An empty text counts as valid. Otherwise there must be four dot-separated decimal parts from 0
// to 255, with leading zeros allowed. Empty parts, a trailing dot, letters, spaces, signs and a
// number too long for any integer are refused.
TEST(PubUtils, IsValidIP)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},           {"0.0.0.0", true},          {"192.168.1.10", true}, {"010.1.1.1", true},
        {"255.255.255.255", true}, {"1.2.3", false},       {"1.2.3.256", false},   {"1..3.4", false},
        {"1.2.3.4.", false},  {"a.b.c.d", false},         {"1.2.3.4 ", false},    {"-1.2.3.4", false},
        {"99999999999999999999.1.1.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidIP(c.text), c.ok) << c.text;
}

// By these cases a name needs a dot that is not first and a last label of at least two characters.
// A leading dot, a one-character last label or no dot is refused.
TEST(PubUtils, IsDomainName)
{
    EXPECT_TRUE(IsDomainName("a.bc"));
    EXPECT_TRUE(IsDomainName("door.example.com"));
    EXPECT_FALSE(IsDomainName(".abc"));
    EXPECT_FALSE(IsDomainName("ab.c"));
    EXPECT_FALSE(IsDomainName("abc"));
}

TEST(PubUtils, DatesAndParsing)
{
    // 2024 is a leap year, so February has 29 days.
    EXPECT_EQ(DaysOfMonth(QDate(2024, 2, 10)), 29);
    EXPECT_EQ(DaysOfMonth(QDate(2026, 12, 1)), 31);
    // Accepted forms are a full date-time, a date with one-digit month and day (time midnight),
    // and a time alone.
    EXPECT_EQ(StrToDateTimeStd("2026-12-14 08:05:09"), QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)));
    EXPECT_EQ(StrToDateTimeStd("2026-2-3"), QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    EXPECT_EQ(StrToDateTimeStd("07:30:00").time(), QTime(7, 30));
    // An impossible month or free text throws KvError. The Def variant instead returns its default
    // for an empty text.
    EXPECT_THROW(StrToDateTimeStd("2026-13-01"), KvError);
    EXPECT_THROW(StrToDateTimeStd("yesterday"), KvError);
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(StrToDateTimeStdDef("", def), def);
}

TEST(PubUtils, GbkRoundTripAndCut)
{
    const QString text = QString("门禁 Door 一号");
    // Mixed CJK and ASCII text survives a round trip through GBK bytes.
    EXPECT_EQ(FromGbk(ToGbk(text)), text);
    // A character GBK cannot hold (here an emoji given as UTF-8 bytes) becomes a single '?'.
    EXPECT_EQ(ToGbk(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), QByteArray("a?b"));
    const QByteArray gbk = ToGbk(QString("a中文"));
    // In "a中文" the letter takes one byte and each CJK character two, so a 4-byte cut would split
    // 文. The result drops back to 3 bytes, and at 5 bytes the whole text fits.
    EXPECT_EQ(TruncateGbk(gbk, 4), ToGbk(QString("a中"))); // never splits a character
    EXPECT_EQ(TruncateGbk(gbk, 5), gbk);
}

TEST(PubUtils, CopyFileWithProgress)
{
    TempProgramDir dir;
    QByteArray data(10000, 'x');
    dir.writeFile("src.bin", data);
    dir.writeFile("dst.bin", "old");
    qint64 last = -1, total = -1;
    // The callback gets bytes done and the total. After success the last call reports 10000 of
    // 10000, and the old "old" destination is overwritten.
    ASSERT_TRUE(CopyFileWithProgress(dir.file("src.bin"), dir.file("dst.bin"), [&](qint64 d, qint64 t) {
        last = d;
        total = t;
    }));
    EXPECT_EQ(dir.readFile("dst.bin"), data);
    EXPECT_EQ(last, 10000);
    EXPECT_EQ(total, 10000);
    // A source that does not exist makes the copy return false.
    EXPECT_FALSE(CopyFileWithProgress(dir.file("missing"), dir.file("dst.bin")));
}

TEST(PubUtils, FailedCopyLeavesDestinationAsItWas)
{
    TempProgramDir dir;
    dir.writeFile("dst.bin", "precious");
    // A source that fails midway: a folder can be opened but not read.
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
    // The folder opens but reading it fails, so the copy returns false and the destination keeps
    // its old bytes.
    EXPECT_FALSE(CopyFileWithProgress(dir.file("folder"), dir.file("dst.bin")));
    EXPECT_EQ(dir.readFile("dst.bin"), QByteArray("precious"));
    // A destination whose folder cannot take the copy.
    dir.writeFile("src.bin", "data");
    dir.writeFile("plain", "file");
    // "plain" is a file, so no path beneath it can be created.
    EXPECT_FALSE(CopyFileWithProgress(dir.file("src.bin"), dir.file("plain/dst.bin")));
}

TEST(PubUtils, CopyThatFailsMidwayLeavesDestinationAsItWas)
{
    TempProgramDir dir;
    dir.writeFile("dst.bin", "precious");
    dir.writeFile("big.bin", QByteArray(256 * 1024, 'x'));
    // Writes beyond 64 KiB fail (EFBIG) while the limit holds: the copy breaks
    // off after some blocks were read and written.
    rlimit saved {};
    // The saved limit is put back right after the copy so that later writes by the test and its
    // folder cleanup are not capped.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, going over the limit makes the write fail instead of the signal ending
    // the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    qint64 progressed = 0;
    const bool copied = CopyFileWithProgress(dir.file("big.bin"), dir.file("dst.bin"),
                                             [&](qint64 done, qint64) { progressed = done; });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    // Progress above zero shows that blocks had been written before the failure, yet the
    // destination still reads as before.
    EXPECT_GT(progressed, 0);
    EXPECT_EQ(dir.readFile("dst.bin"), QByteArray("precious"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"big.bin", "dst.bin"}));
}
