/*
 * Tests how numbered messages choose their text in the English management edition: a number within
 * en.ini's Count shows the file's text (empty if its key is missing), any other number shows the
 * given fallback, and a text whose printf conversions differ from the fallback's is rejected. It
 * also checks the captions of the Show* prompts, that the Chinese program ignores en.ini, and that
 * the shipped en.ini and the MessageNumbers table agree with the numbered calls in the source
 * tree. EnglishRun sets the program kind and the global RunValues and resets both when destroyed,
 * so a test holds one for its whole body.
 */
#include "MessageNumbers.h"
#include "NumberedMessage.h"

#include "common/IniFile.h"
#include "common/ProgramKind.h"
#include "settings/RunValues.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The English edition with en.ini of the given lines loaded.
struct EnglishRun {
    TempProgramDir dir;
    // Collects every prompt shown while the run lives, in run.prompt.shown.
    RecordingPrompt prompt;
    explicit EnglishRun(const char* enIni, bool englishFlag = true)
    {
        SetProgramKind(ProgramKind::ManagementEnglish);
        RunValues = TRunValues();
        // nullptr leaves en.ini out entirely, as WithoutEnIni needs.
        if (enIni)
            dir.writeFile("en.ini", GbkLines(QString::fromUtf8(enIni)));
        LoadRunValues(RunValues);
        // Set after loading, so it overrides whatever the file gave.
        RunValues.English = englishFlag;
    }
    ~EnglishRun()
    {
        // Restores the defaults and the Chinese program kind so later tests start as if no run had
        // happened.
        RunValues = TRunValues();
        SetProgramKind(ProgramKind::Management);
    }
};

} // namespace

TEST(NumberedMessage, WithinAndBeyondCount)
{
    // Key 4 exists but lies beyond Count=3, so it must not be used.
    EnglishRun run("[config]\nCount=3\n1=One\n3=Three %d\n4=Four\n");
    EXPECT_EQ(RunValues.LanguageTexts.Count, 3);
    struct {
        int number;
        const char* fallback;
        const char* shown;
    } const cases[] = {
        {1, "一", "One"},
        {2, "二", ""},             // within Count, key missing: empty
        {3, "三%d", "Three %d"},
        {4, "四", "四"},           // beyond Count
        {0, "零", "零"},           // 0 shows the text given
        {-1, "负", "负"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(NumberedMessage(c.number, QString::fromUtf8(c.fallback)), QString::fromUtf8(c.shown));
    }
}

// Count=5000 is stored as 1000: number 1000 is looked up, while 1001 falls back although its key
// exists.
TEST(NumberedMessage, CountIsCappedAt1000)
{
    EnglishRun run("[config]\nCount=5000\n1000=Last\n1001=Beyond\n");
    EXPECT_EQ(RunValues.LanguageTexts.Count, 1000);
    EXPECT_EQ(NumberedMessage(1000, "末"), "Last");
    EXPECT_EQ(NumberedMessage(1001, "外"), QString("外"));
}

TEST(NumberedMessage, MismatchedConversionsFallBack)
{
    // Each numbered text pairs with a fallback whose conversions differ in one way, listed case by
    // case below.
    EnglishRun run("[config]\nCount=6\n1=%s read\n2=%d and %d\n3=%d%%\n4=%n\n5=plain\n6=%-5d|\n");
    struct {
        int number;
        const char* fallback;
        const char* shown;
    } const cases[] = {
        {1, "读%d", "读%d"},           // %s where %d is expected
        {2, "%d个", "%d个"},            // one conversion more
        {3, "%d%%", "%d%%"},            // "%%" is no conversion
        {4, "%d", "%d"},                // a conversion the fallback lacks
        {5, "共%d", "共%d"},            // a conversion missing
        {6, "%d|", "%-5d|"},            // width and alignment may differ
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(NumberedMessage(c.number, QString::fromUtf8(c.fallback)), QString::fromUtf8(c.shown));
    }
    // Text 2 has two %d while this fallback has one, so the fallback is formatted: 7 gives "共7个";
    // with a two-%d fallback, the translated text gives "2 and 7".
    EXPECT_EQ(NumberedFormat(2, "共%d个", 7), QString("共7个"));
    EXPECT_EQ(NumberedFormat(2, "共%d台%d个", 2, 7), "2 and 7");
    EXPECT_EQ(NumberedFormat(3, "%d%%", 40), "40%");
    // Width and alignment come from the translated text: "%-5d|" with 12 pads to "12   |".
    EXPECT_EQ(NumberedFormat(6, "%d|", 12), "12   |");
}

TEST(NumberedMessage, FormatTemplate)
{
    // Only the conversion letters are kept, in order; width, precision and "%%" are dropped, and a
    // '%' that starts no conversion gives "?".
    EXPECT_EQ(FormatConversions("a %d b %s c %u %% %5.2f %x"), "dsufx");
    EXPECT_EQ(FormatConversions("100% sure"), "?");
    EXPECT_EQ(FormatConversions("tail %"), "?");
    // Values are filled in order; the largest 32-bit unsigned value prints in full.
    EXPECT_EQ(FormatTemplate("%d-%s-%u", {-3, QString("x"), 4294967295u}), "-3-x-4294967295");
    EXPECT_EQ(FormatTemplate("[%5d][%-4s][%.3d]", {42, QString("ab"), 7}), "[   42][ab  ][007]");
    EXPECT_EQ(FormatTemplate("%.2f%%", {12.345}), "12.35%");
    // More conversions than values: the rest stays as written.
    EXPECT_EQ(FormatTemplate("%d and %d", {1}), "1 and %d");
    // With no values, a stray '%' is left as written.
    EXPECT_EQ(FormatTemplate("100% sure", {}), "100% sure");
}

TEST(NumberedMessage, CaptionsFollowTheFlag)
{
    struct {
        bool english;
        const char* info;
        const char* input;
        const char* error;
        const char* text;
    } const cases[] = {
        {true, "Information", "Input Error", "Error", "Saved"},
        {false, "系统提示", "输入错误", "系统错误", "保存成功"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // With the flag off, key 8 is in en.ini yet the fallback text is shown, and captions are
        // Chinese; ShowInfoNumbered uses the information icon and the other two the error icon.
        EnglishRun run("[config]\nCount=8\n8=Saved\n", c.english);
        ShowInfoNumbered(8, "保存成功");
        ShowInputErrorNumbered(8, "保存成功");
        ShowErrorMessage(8, "保存成功");
        ASSERT_EQ(run.prompt.shown.size(), 3);
        EXPECT_EQ(run.prompt.shown[0].caption, QString::fromUtf8(c.info));
        EXPECT_EQ(run.prompt.shown[0].icon, PromptService::Icon::Information);
        EXPECT_EQ(run.prompt.shown[1].caption, QString::fromUtf8(c.input));
        EXPECT_EQ(run.prompt.shown[1].icon, PromptService::Icon::Error);
        EXPECT_EQ(run.prompt.shown[2].caption, QString::fromUtf8(c.error));
        EXPECT_EQ(run.prompt.shown[2].icon, PromptService::Icon::Error);
        for (const auto& shown : run.prompt.shown)
            EXPECT_EQ(shown.text, QString::fromUtf8(c.text));
    }
}

TEST(NumberedMessage, WithoutEnIni)
{
    // Without en.ini, Count is 0, so every number shows its fallback while the captions still
    // follow the English flag.
    EnglishRun run(nullptr);
    EXPECT_EQ(RunValues.LanguageTexts.Count, 0);
    ShowInfoNumbered(83, "Controller SN Error");
    ShowInfoNumbered(31, "用户名密码修改成功！");
    ASSERT_EQ(run.prompt.shown.size(), 2);
    EXPECT_EQ(run.prompt.shown[0].text, "Controller SN Error");
    EXPECT_EQ(run.prompt.shown[1].text, QString("用户名密码修改成功！"));
    EXPECT_EQ(run.prompt.shown[1].caption, "Information");
}

TEST(NumberedMessage, TemplatesAreEnglishWhileTheFlagIsOff)
{
    // With the flag off, NumberedFormat still takes en.ini's template, but the prompt caption is
    // Chinese; number 0 passes the text through unchanged.
    EnglishRun run("[config]\nCount=73\n73=Read %d controllers, %d records\n", false);
    const QString text = NumberedFormat(73, "共从%d个控制器读取%d记录！", 3, 10);
    EXPECT_EQ(text, "Read 3 controllers, 10 records");
    ShowInfoNumbered(0, text);
    ASSERT_EQ(run.prompt.shown.size(), 1);
    EXPECT_EQ(run.prompt.shown[0].caption, QString("系统提示"));
}

TEST(NumberedMessage, ChineseProgramsShowTheirOwnTexts)
{
    TempProgramDir dir;
    RecordingPrompt prompt;
    // No EnglishRun here, so the kind and RunValues are set by hand and reset at the end.
    SetProgramKind(ProgramKind::Management);
    RunValues = TRunValues();
    dir.writeFile("en.ini", GbkLines("[config]\nCount=31\n31=Modified\n"));
    LoadRunValues(RunValues);
    RunValues.English = true; // even with the flag set in the file
    EXPECT_EQ(NumberedMessage(31, "用户名密码修改成功！"), QString("用户名密码修改成功！"));
    ShowInfoNumbered(31, "用户名密码修改成功！");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QString("用户名密码修改成功！"));
    EXPECT_EQ(prompt.shown[0].caption, QString("系统提示"));
    RunValues = TRunValues();
}

TEST(EnIni, EveryNumberHasItsText)
{
    // Each table entry must be within Count, present and non-blank in the shipped file, and have
    // the same valid conversions as its fallback.
    const IniFile ini(KV_EN_INI);
    ASSERT_TRUE(ini.fileExists());
    const int count = ini.readInteger("config", "Count", 0);
    QSet<int> numbers;
    for (const TMessageNumber& m : MessageNumbers()) {
        SCOPED_TRACE(m.number);
        numbers.insert(m.number);
        EXPECT_LE(m.number, count);
        EXPECT_TRUE(ini.valueExists("config", QString::number(m.number)));
        const QString text = ini.readString("config", QString::number(m.number));
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_EQ(FormatConversions(text), FormatConversions(QString::fromUtf8(m.fallback))) << text.toStdString();
        EXPECT_NE(FormatConversions(text), "?");
    }
    // These five numbers are left out, and the table holds 79 distinct numbers, written as 84 less
    // the five.
    for (int unused : {2, 11, 13, 25, 36})
        EXPECT_FALSE(numbers.contains(unused)) << unused;
    EXPECT_EQ(numbers.size(), 84 - 5);
}

TEST(EnIni, EveryCallSiteIsInTheTable)
{
    // number, fallback -> the files that pass them, as the table says
    QHash<QPair<int, QString>, QStringList> table;
    // Null callSites give an empty list; otherwise the paths are split on single spaces.
    for (const TMessageNumber& m : MessageNumbers())
        table.insert({m.number, QString::fromUtf8(m.fallback)},
                     m.callSites ? QString::fromUtf8(m.callSites).split(' ') : QStringList());
    // Matches a call whose first argument is a positive decimal literal and whose second is a
    // string literal, optionally inside QStringLiteral(; calls passing 0 or a variable are not
    // matched. The literal is captured with its escapes.
    static const QRegularExpression call(
        R"((?:ShowInfoNumbered|ShowInputErrorNumbered|ShowErrorMessage|NumberedMessage|NumberedFormat)\(\s*([1-9][0-9]*)\s*,\s*(?:QStringLiteral\()?\"((?:[^\"\\]|\\.)*)\")");
    const QString root = QStringLiteral(KV_SOURCE_DIR) + '/';
    QSet<QString> listed;
    for (const auto& sites : table)
        for (const QString& s : sites)
            listed.insert(s);
    QSet<QString> seen;
    int calls = 0;
    for (const char* area : {"ui", "core", "dbsetup", "display"}) {
        QDirIterator it(root + area, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Paths relative to the source root, the form callSites uses.
            const QString rel = path.mid(root.size());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const int number = match.captured(1).toInt();
                QString fallback = match.captured(2);
                // Only \r, \n and \" are unescaped, enough to compare the literal with the table's
                // fallback.
                fallback.replace("\\r", "\r").replace("\\n", "\n").replace("\\\"", "\"");
                SCOPED_TRACE(rel.toStdString() + ": " + match.captured(0).toStdString());
                ++calls;
                const auto found = table.constFind({number, fallback});
                ASSERT_NE(found, table.constEnd()) << "number and fallback are not in the table";
                EXPECT_TRUE(found->contains(rel)) << "the table does not name this file";
                seen.insert(rel);
            }
        }
    }
    // More than 8 matches shows the scan found the sources at all.
    EXPECT_GT(calls, 8);
    // A file the table names passes a number.
    for (const QString& s : listed)
        EXPECT_TRUE(seen.contains(s)) << s.toStdString();
}
