/*
 * Checks the dictionary reader. Each case writes a GBK file into a temporary program folder and
 * builds a TDictionary from it. The result is compared in two ways: its section records in file
 * order, and lookups that return a value or the default passed in. The tests cover text mode,
 * which trims and drops comments, settings mode, which keeps blanks, and the dicttext string
 * helpers. They also load the shipped English file into CommonStr and check which folder that load
 * prefers.
 */
#include "Dictionary.h"
#include "ResTexts.h"

#include "app/CommonStr.h"
#include "app/ResIni.h"
#include "common/Gbk.h"
#include "common/IniFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Entry {
    const char* section;
    const char* name;
    // With nullptr the lookup must return the "<default>" passed in.
    const char* value; // nullptr: not found (the default comes back)
};

struct ParseCase {
    const char* what;
    const char* file; // lines end in CR LF
    std::vector<const char*> sections;
    std::vector<Entry> lookups;
};

// Section records in file order, with repeated sections kept as separate records.
std::vector<QString> SectionNames(const TDictionary& d)
{
    std::vector<QString> out;
    for (const TDictionaryRecord& r : d.Sections)
        out.push_back(r.Section);
    return out;
}

} // namespace

TEST(Dictionary, TextModeParser)
{
    // In the '[' case, "[mid]" inside a value starts a section, so b=lost falls under mid, not
    // res. When a section repeats, lookups return the value of the first record.
    const ParseCase cases[] = {
        {"comments between entries",
         "[res]\r\n;first comment\r\na=1\r\n; second = comment\r\n;\r\nb = 2 \r\n",
         {"res"},
         {{"res", "a", "1"}, {"res", "b", "2"}, {"res", ";first comment", nullptr}, {"res", "; second", nullptr}}},
        {"case of names and sections",
         "[Res]\r\nStrName=x\r\n",
         {"Res"},
         {{"RES", "strname", "x"}, {"res", "STRNAME", "x"}}},
        {"'[' in a value ends the section there",
         "[res]\r\na=before[mid]after\r\nb=lost\r\n[next]\r\nc=3\r\n",
         {"res", "mid", "next"},
         {{"res", "a", "before"}, {"res", "b", nullptr}, {"next", "c", "3"}}},
        {"a section twice: two records, the first body wins",
         "[res]\r\na=1\r\n[other]\r\nb=2\r\n[res]\r\na=9\r\n",
         {"res", "other", "res"},
         {{"res", "a", "1"}, {"other", "b", "2"}}},
        {"lines without a name or without '='",
         "[res]\r\n=value\r\nplain line\r\nk = v = w\r\n",
         {"res"},
         {{"res", "=value", "value"}, {"res", "plain line", "lain line"}, {"res", "k", "v = w"}}},
        {"empty lines and CR CR are dropped",
         "[res]\r\n\r\n\r\na=1\r\r\n\r\nb=2\r\n",
         {"res"},
         {{"res", "a", "1"}, {"res", "b", "2"}}},
        {"blanks around '=' go",
         "[res]\r\n  name  =  spaced value  \r\n",
         {"res"},
         {{"res", "name", "spaced value"}}},
        {"last line without a line break",
         "[res]\r\na=1\r\nb=2",
         {"res"},
         {{"res", "b", "2"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir dir;
        // The file is written as GBK, the encoding the parser reads.
        dir.writeFile("d.ini", ToGbk(QString::fromUtf8(c.file)));
        // true selects text mode; SettingsModeKeepsBlanks uses false.
        const TDictionary d(dir.file("d.ini"), true);
        std::vector<QString> expected;
        for (const char* s : c.sections)
            expected.push_back(QString::fromUtf8(s));
        EXPECT_EQ(SectionNames(d), expected);
        for (const Entry& e : c.lookups) {
            SCOPED_TRACE(e.name);
            const QString got = d.ReadDictString(QString::fromUtf8(e.section), QString::fromUtf8(e.name), "<default>");
            EXPECT_EQ(got, e.value ? QString::fromUtf8(e.value) : QString("<default>"));
        }
    }
}

// GBK bytes of these characters include '[' and ']', yet the file must still hold one section,
// decode the value intact and keep b.
TEST(Dictionary, GbkTrailBytesAreNeverBrackets)
{
    // The second GBK byte of these characters is "[" and "]".
    const QString value = QString::fromUtf8("乕乚值");
    const QByteArray gbk = ToGbk(value);
    ASSERT_TRUE(gbk.contains('[') && gbk.contains(']'));
    TempProgramDir dir;
    dir.writeFile("d.ini", "[res]\r\na=" + gbk + "\r\nb=after\r\n");
    const TDictionary d(dir.file("d.ini"), true);
    ASSERT_EQ(d.Sections.size(), 1u);
    EXPECT_EQ(d.ReadDictString("res", "a", {}), value);
    EXPECT_EQ(d.ReadDictString("res", "b", {}), "after");
}

TEST(Dictionary, MissingFileAndMissingSection)
{
    TempProgramDir dir;
    // A missing file gives no sections, so every lookup returns the default and IndexOfSection
    // gives -1.
    const TDictionary missing(dir.file("none.ini"), true);
    EXPECT_TRUE(missing.Sections.empty());
    EXPECT_EQ(missing.ReadDictString("res", "a", "def"), "def");
    EXPECT_EQ(missing.IndexOfSection("res"), -1);

    dir.writeFile("d.ini", "[res]\r\na=1\r\n");
    const TDictionary d(dir.file("d.ini"), true);
    EXPECT_EQ(d.ReadDictString("other", "a", "def"), "def");
    // Row indexes outside the sections, 5 or -1, return the default.
    EXPECT_EQ(d.ReadRowValue(5, "a", "def"), "def");
    EXPECT_EQ(d.ReadRowValue(-1, "a", "def"), "def");
}

TEST(Dictionary, SettingsModeKeepsBlanks)
{
    TempProgramDir dir;
    dir.writeFile("d.ini", "[res]\r\n name = value \r\n;c=1\r\n");
    // In settings mode names and values keep their surrounding blanks, so only " name " matches.
    // The ";c" line is not found either.
    const TDictionary d(dir.file("d.ini"), false);
    EXPECT_EQ(d.ReadDictString("res", " name ", {}), " value ");
    EXPECT_EQ(d.ReadDictString("res", "name", "none"), "none");
    EXPECT_EQ(d.ReadDictString("res", ";c", "none"), "none");
}

TEST(Dictionary, StringRoutines)
{
    using namespace dicttext;
    // Replacement runs left to right without overlap: "aaaaa" is aa, aa, a, giving "bba".
    EXPECT_EQ(ReplaceAllFast("aa", "b", "aaaaa"), "bba");
    EXPECT_EQ(ReplaceAllFast("x", "yy", "axbx"), "ayybyy");
    EXPECT_EQ(ReplaceSpans("1<a>2<b>3", "<", ">", "_"), "1_2_3");
    // An opener without a closer loses only the opener: "<open" becomes "open".
    EXPECT_EQ(ReplaceSpans("1<a>2<open", "<", ">", "_"), "1_2open");
    // TextBetween returns the text of the first complete pair, or empty when a delimiter is
    // missing.
    EXPECT_EQ(TextBetween("x[a]y[b]", "[", "]"), "a");
    EXPECT_EQ(TextBetween("x[a", "[", "]"), "");
    EXPECT_EQ(TextBetween("xa]", "[", "]"), "");
    QStringList found;
    // Empty "[]" and the unclosed "[c" add nothing.
    CollectBetween("[a][][b]x[c", "[", "]", found);
    EXPECT_EQ(found, QStringList({"a", "b"}));
    // CR CR becomes CR LF, and a run of CR LF collapses to one.
    EXPECT_EQ(NormalizeLineBreaks("a\r\rb\r\r"), "a\r\nb\r\n");
    EXPECT_EQ(NormalizeLineBreaks("a\r\n\r\n\r\n\r\n\r\nb"), "a\r\nb");
}

TEST(Dictionary, ShippedResEnFillsTheDescriptionTexts)
{
    // The current folder wins over the program folder.
    TempProgramDir dir;
    ASSERT_TRUE(QFile::copy(KV_RES_EN_INI, dir.file("ResEn.ini")));
    // Reset so every text checked comes from this load.
    CommonStr = TCommonStr();
    {
        // The returned dictionary is released at the end of the scope, while the texts stay in
        // CommonStr.
        const auto dict = LoadCommonTextsFromDictionary("ResEn.ini");
        ASSERT_FALSE(dict->Sections.empty());
    }
    EXPECT_EQ(CommonStr.strRecordSwipe, "Swipe");
    EXPECT_FALSE(CommonStr.strRecordDeniedAccess.isEmpty());
    // The dictionary reads what the settings-file reader reads, key by key.
    const IniFile ini(KV_RES_EN_INI);
    const TDictionary d(KV_RES_EN_INI, true);
    int compared = 0;
    for (const QString& key : ini.readSection("res")) {
        EXPECT_EQ(d.ReadDictString("res", key, {}), ini.readString("res", key)) << key.toStdString();
        if (++compared == 40)
            break;
    }
    EXPECT_EQ(compared, 40);

    const QString old = QDir::currentPath();
    QTemporaryDir here;
    QFile f(here.filePath("ResEn.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[res]\r\nstrRecordSwipe=From the current folder\r\n");
    f.close();
    // A ResEn.ini in the current folder, holding one key, is loaded in place of the program folder
    // copy.
    QDir::setCurrent(here.path());
    CommonStr = TCommonStr();
    LoadCommonTextsFromDictionary("ResEn.ini");
    // The folder is restored before the checks, so a failed check does not leave the process in
    // the temporary folder.
    QDir::setCurrent(old);
    EXPECT_EQ(CommonStr.strRecordSwipe, "From the current folder");
    // The key missing from the current-folder file stays empty; it is not filled from the program
    // folder copy.
    EXPECT_TRUE(CommonStr.strRecordDeniedAccess.isEmpty());
}
