/*
 * Each test builds a temporary program folder, writes raw bytes there, opens an IniFile on the
 * path, then reads or edits and commits it and compares the bytes on disk. Lookups ignore the case
 * of section and key names and fall back to the given default. Writes stay pending until commit,
 * which keeps untouched lines byte for byte and merges with what another IniFile committed
 * meanwhile. GbkLines gives the file bytes of test text, and readFile returns a file's bytes for
 * comparison.
 */
#include "common/IniFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

TEST(IniFile, MissingFileGivesDefaults)
{
    TempProgramDir dir;
    IniFile ini(dir.file("none.ini"));
    EXPECT_EQ(ini.readString("a", "b", "dflt"), "dflt");
    EXPECT_EQ(ini.readInteger("a", "b", 7), 7);
    EXPECT_TRUE(ini.readBool("a", "b", true));
    EXPECT_FALSE(ini.sectionExists("a"));
}

TEST(IniFile, ValueParsingRules)
{
    TempProgramDir dir;
    dir.writeFile("v.ini", GbkLines("[S]\nnum =  42  \nneg=-3\nbad=12abc\nbig=99999999999\nflag=2\nzero=0\n"
                                     "word=yes\nempty=\n  spaced  =  a b  \n"));
    IniFile ini(dir.file("v.ini"));
    // The lookup ignores case, so "s" and "NUM" find [S] num, and the spaces around 42 are
    // dropped.
    EXPECT_EQ(ini.readInteger("s", "NUM", 0), 42);
    EXPECT_EQ(ini.readInteger("S", "neg", 0), -3);
    // A value with trailing non-digits is not read in part: 12abc gives the default 5, not 12.
    EXPECT_EQ(ini.readInteger("S", "bad", 5), 5);
    EXPECT_EQ(ini.readInteger("S", "big", 5), 5); // overflow gives the default
    // The text that overflows readInteger fits readInt64.
    EXPECT_EQ(ini.readInt64("S", "big", 5), 99999999999LL);
    // Any nonzero number reads as true and 0 as false; a word such as yes gives the default,
    // whichever it is, as the two reads of word show.
    EXPECT_TRUE(ini.readBool("S", "flag", false));
    EXPECT_FALSE(ini.readBool("S", "zero", true));
    EXPECT_TRUE(ini.readBool("S", "word", true));
    EXPECT_FALSE(ini.readBool("S", "word", false));
    // An empty value still exists, so the empty string is returned, not the default.
    EXPECT_EQ(ini.readString("S", "empty", "d"), "");
    // Spaces around the key and around the value are trimmed; the inner space stays.
    EXPECT_EQ(ini.readString("S", "spaced"), "a b");
}

TEST(IniFile, CaseInsensitiveSectionsAndKeysFirstWins)
{
    TempProgramDir dir;
    dir.writeFile("c.ini", GbkLines("[Config]\nShowWelcome=0\n[config]\nEnglish=1\nshowwelcome=1\n"));
    IniFile ini(dir.file("c.ini"));
    // Of the duplicate sections and keys only the first counts, so ShowWelcome=0 is read and the
    // later showwelcome=1 is not.
    EXPECT_FALSE(ini.readBool("CONFIG", "showWELCOME", true));
    // The first section of a name is the one that counts.
    EXPECT_FALSE(ini.valueExists("config", "English"));
    // The write lands on the first section's line and keeps its spelling of the header and key;
    // only the value changes.
    ini.writeString("CONFIG", "showwelcome", "1");
    ASSERT_TRUE(ini.commit());
    const QByteArray bytes = dir.readFile("c.ini");
    EXPECT_TRUE(bytes.startsWith("[Config]\r\nShowWelcome=1\r\n")) << bytes.constData();
}

TEST(IniFile, WriteKeepsForeignKeysCommentsAndOrder)
{
    TempProgramDir dir;
    dir.writeFile("k.ini", GbkLines("; top comment\n[A]\nx=1\n; note\ny=2\n\n[B]\nz=3\n"));
    IniFile ini(dir.file("k.ini"));
    // An existing key keeps its place; a new key follows the section's last key, before the blank
    // line that ends it, and a new section goes at the end after a blank line.
    ini.writeString("A", "y", "20");
    ini.writeString("A", "new", "n");
    ini.writeString("C", "c", "c");
    ASSERT_TRUE(ini.commit());
    EXPECT_EQ(dir.readFile("k.ini"),
              QByteArray("; top comment\r\n[A]\r\nx=1\r\n; note\r\ny=20\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nc=c\r\n"));
}

TEST(IniFile, CommitMergesWithChangesMadeMeanwhile)
{
    TempProgramDir dir;
    dir.writeFile("m.ini", GbkLines("[DB]\nDBType=1\n"));
    // mine is opened before other commits, and its own commit must not lose the Server written
    // meanwhile.
    IniFile mine(dir.file("m.ini"));
    {
        IniFile other(dir.file("m.ini"));
        other.writeString("DB", "Server", "db.example");
        ASSERT_TRUE(other.commit());
    }
    mine.writeString("Setting", "1", "0");
    ASSERT_TRUE(mine.commit());
    IniFile check(dir.file("m.ini"));
    EXPECT_EQ(check.readString("DB", "Server"), "db.example");
    EXPECT_EQ(check.readString("Setting", "1"), "0");
}

TEST(IniFile, EraseSectionAndGbkRoundTrip)
{
    TempProgramDir dir;
    IniFile ini(dir.file("g.ini"));
    ini.writeString("中文", "名称", "进门 出门");
    ini.writeString("gone", "a", "1");
    // Erasing the section under another case also drops its pending key, so gone never reaches the
    // file.
    ini.eraseSection("GONE");
    ASSERT_TRUE(ini.commit());
    const QByteArray raw = dir.readFile("g.ini");
    EXPECT_TRUE(raw.contains(QByteArray::fromHex("bdf8c3c5"))); // 进门 in GBK
    EXPECT_FALSE(raw.contains("gone"));
    IniFile back(dir.file("g.ini"));
    EXPECT_EQ(back.readString("中文", "名称"), QString("进门 出门"));
}

TEST(IniFile, FailedWriteIsReportedAndKeepsPendingChanges)
{
    TempProgramDir dir;
    dir.writeFile("plain", "not a folder");
    IniFile ini(dir.file("plain/x.ini")); // its folder is a file: nothing can be written
    ini.writeString("a", "b", "c");
    QString error;
    // The failed commit fills the error text, and the pending write is kept, so reads still see
    // it.
    EXPECT_FALSE(ini.commit(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(ini.hasPendingWrites());
    EXPECT_EQ(ini.readString("a", "b"), "c");
}

TEST(IniFile, LinesNotWrittenKeepTheirBytes)
{
    TempProgramDir dir;
    // UTF-8 with a byte-order mark, LF line ends and no final line end:
    // nothing of it is GBK, and none of it may change unless written.
    const QByteArray text = "\xEF\xBB\xBF[DB]\nDBType=1\n" + QString("Title1=欢迎光临\nTitle2=门禁管理系统\n").toUtf8()
                            + "[Config]\r\nEnglish=0";
    dir.writeFile("u.ini", text);
    IniFile ini(dir.file("u.ini"));
    EXPECT_EQ(ini.readInteger("DB", "DBType", 0), 1);
    ini.writeInteger("DB", "DBType", 2);
    // Writing the value a line already holds leaves that line's bytes as they are.
    ini.writeString("Config", "English", "0"); // the same value: the line stays
    ASSERT_TRUE(ini.commit());
    QByteArray expected = text;
    expected.replace("DBType=1", "DBType=2");
    EXPECT_EQ(dir.readFile("u.ini"), expected);

    // A new key takes the file's first line end; new text is GBK.
    ini.writeString("DB", "Server", "服务器");
    ini.writeString("Other", "x", "1");
    ASSERT_TRUE(ini.commit());
    // The new key follows DBType with the LF the file's first line ends with, and its value is
    // written as GBK bytes.
    expected.replace("\n[Config]", "\nServer=" + QByteArray::fromHex("b7fecef1c6f7") + "\n[Config]");
    // The last line, which had no line end, gets one; then come a blank line and the new section,
    // all with LF.
    expected += "\n\n[Other]\nx=1\n";
    EXPECT_EQ(dir.readFile("u.ini"), expected);
}

TEST(IniFile, ByteOrderMarkStaysWhateverIsEdited)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray second = "[Second]\r\nC=" + QString("门禁").toUtf8() + "\r\n";
    const QByteArray text = bom + "[First]\r\nA=1\r\nB=2\r\n\r\n" + second;
    struct Case {
        const char* name;
        std::function<void(IniFile&)> edit;
        QByteArray after; // without the mark
    };
    // Each case edits a fresh copy of text and expects the mark still in front, also when the
    // first section, whose header follows the mark, is erased or rewritten.
    const Case cases[] = {
        {"erase the first section", [](IniFile& i) { i.eraseSection("first"); }, second},
        {"change the first line's value", [](IniFile& i) { i.writeString("First", "A", "5"); },
         "[First]\r\nA=5\r\nB=2\r\n\r\n" + second},
        {"remove the first key", [](IniFile& i) { i.deleteKey("First", "A"); }, "[First]\r\nB=2\r\n\r\n" + second},
        {"erase the first section and write it anew",
         [](IniFile& i) {
             // A section erased and written again goes to the end, after Second, not back to its
             // old place.
             i.eraseSection("First");
             i.writeString("First", "A", "1");
         },
         second + "\r\n[First]\r\nA=1\r\n"},
        {"erase every section",
         [](IniFile& i) {
             // Erasing every section leaves nothing but the mark.
             i.eraseSection("First");
             i.eraseSection("Second");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir dir;
        dir.writeFile("b.ini", text);
        IniFile ini(dir.file("b.ini"));
        EXPECT_TRUE(ini.sectionExists("First")); // the mark is no part of the first header
        c.edit(ini);
        ASSERT_TRUE(ini.commit());
        EXPECT_EQ(dir.readFile("b.ini"), bom + c.after);
        // Written again, the mark is still written once.
        IniFile again(dir.file("b.ini"));
        again.writeString("Second", "D", "1");
        ASSERT_TRUE(again.commit());
        EXPECT_TRUE(dir.readFile("b.ini").startsWith(bom));
        EXPECT_EQ(dir.readFile("b.ini").count(bom), 1);
    }
    // A file of the mark alone keeps it before its first written section.
    TempProgramDir dir;
    dir.writeFile("m.ini", bom);
    IniFile ini(dir.file("m.ini"));
    ini.writeString("S", "k", "v");
    ASSERT_TRUE(ini.commit());
    // A file of the mark alone counts as empty: the new section follows the mark with no blank
    // line before it.
    EXPECT_EQ(dir.readFile("m.ini"), bom + "[S]\r\nk=v\r\n");
}
