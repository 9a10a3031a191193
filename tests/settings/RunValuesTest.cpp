/*
 * These tests load and save run values through KVR6100.ini in a temporary program folder.
 * LoadRunValues fills a TRunValues, with defaults for whatever the file lacks, and SaveRunValues
 * writes it back. At shutdown, SaveChangedRunValues writes only the keys that differ from an
 * earlier SnapshotRunValues. The tests also cover the database kinds and their connection strings,
 * the password kept protected on disk, the keys each program kind reads, the capped language texts
 * and the weekday names.
 */
#include "common/IniFile.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"
#include "settings/KQDefine.h"
#include "settings/RunValues.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {
// Each call reads the file afresh into a new TRunValues, so a test sees what was last committed.
TRunValues loaded()
{
    TRunValues rv;
    LoadRunValues(rv);
    return rv;
}
} // namespace

TEST(RunValues, DefaultsOfMissingFile)
{
    TempProgramDir dir;
    const TRunValues rv = loaded();
    EXPECT_TRUE(rv.ShowWelcome);
    EXPECT_FALSE(rv.English);
    EXPECT_FALSE(rv.RestartRequested);
    EXPECT_EQ(rv.OperatorName, "abc");
    const TSqalorInfo& db = rv.DBSettings;
    EXPECT_EQ(db.DBType, 1);
    EXPECT_EQ(db.DBFile, ".\\Vendril5400.mdb");
    EXPECT_EQ(db.resolvedDBFile(), dir.path() + "Vendril5400.mdb");
    EXPECT_FALSE(db.IsWindowsLogin);
    EXPECT_EQ(db.Server, "127.0.0.1");
    EXPECT_EQ(db.DataBase, "AccessData");
    EXPECT_EQ(db.UserName, "sa");
    EXPECT_EQ(db.Password, "");
    EXPECT_EQ(db.DateQuote, "'");
    // Every switch defaults to on except indexes 10 and 11, which are keys 11 and 12 of [Setting],
    // since the message counts keys from 1.
    for (int i = 0; i < kFunctionSwitchCount; ++i)
        EXPECT_EQ(rv.FunctionSwitches[i], i != 10 && i != 11) << "key " << i + 1;
    EXPECT_EQ(rv.PhotoSettings.Count, 3);
    EXPECT_EQ(rv.PhotoSettings.FontSize, 11);
    EXPECT_EQ(rv.PhotoSettings.MessageHeight, 175);
    EXPECT_EQ(rv.PhotoSettings.FormHeight, 400);
    EXPECT_EQ(rv.PhotoSettings.FormWidth, 1000);
    EXPECT_EQ(rv.LanguageTexts.Count, 0);
    EXPECT_EQ(rv.Security.DBFilePassword, "730952");
    EXPECT_EQ(rv.Security.DefaultPin, "902716");
    EXPECT_EQ(rv.Security.DuressPassword, "417305");
    EXPECT_TRUE(CheckExtFunctionsPassword(rv.Security, "4830"));
    EXPECT_FALSE(CheckExtFunctionsPassword(rv.Security, "4831"));
}

TEST(RunValues, DatabaseKinds)
{
    // DBType 0, 2 and 3 give SQL Server, with SSPI when IsWindowsLogin is set and user sa
    // otherwise. Type 1 and an unreadable type give the embedded SQLite, and lower-case section
    // and key names still count.
    struct Case {
        const char* db;
        bool embedded;
        const char* connectionStart;
    } cases[] = {
        {"[DB]\nDBType=2\nIsWindowsLogin=1\n", false,
         "SQL Server;data source=127.0.0.1;initial catalog=AccessData;Integrated Security=SSPI;"},
        {"[DB]\nDBType=0\n", false, "SQL Server;data source=127.0.0.1;initial catalog=AccessData;User ID=sa"},
        {"[DB]\nDBType=3\n", false, "SQL Server;"},
        {"[DB]\nDBType=x\n", true, "SQLite;"},
        {"[db]\ndbtype=1\nDBFile=data\\site.db\n", true, "SQLite;Data Source="},
    };
    for (const Case& c : cases) {
        TempProgramDir dir;
        dir.writeFile("KVR6100.ini", GbkLines(c.db));
        const TRunValues rv = loaded();
        EXPECT_EQ(rv.DBSettings.isEmbedded(), c.embedded) << c.db;
        EXPECT_EQ(rv.DBSettings.DateQuote, "'");
        EXPECT_TRUE(rv.DBSettings.ConnectionString.startsWith(c.connectionStart))
            << c.db << " -> " << rv.DBSettings.ConnectionString.toStdString();
    }
    TempProgramDir dir;
    // With no DBType the database is embedded and DBFile is still read: data\\site.db resolves to
    // data/site.db under the program folder.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBFile=data\\site.db\n"));
    EXPECT_EQ(loaded().DBSettings.resolvedDBFile(), dir.path() + "data/site.db");
}

TEST(RunValues, SaveKeepsForeignKeysAndProtectsPassword)
{
    TempProgramDir dir;
    dir.writeFile("KVR6100.ini",
                  GbkLines("[DB]\nDBType=2\nTitle1=欢迎光临\nPassword=legacy\n[Display]\nWidth=1920\n[Other]\nk=v\n"));
    TRunValues rv = loaded();
    EXPECT_EQ(rv.DBSettings.Password, "legacy");
    // The quote and closing brace make the ODBC text below escape the password.
    rv.DBSettings.Password = "s3cret'}";
    rv.FunctionSwitches[2] = false;
    rv.PhotoSettings.Count = 5;
    ASSERT_TRUE(SaveRunValues(rv));

    const QByteArray raw = dir.readFile("KVR6100.ini");
    // The clear password is never in the raw bytes; the stored value is protected text, and
    // loading gives the clear text back.
    EXPECT_FALSE(raw.contains("s3cret"));
    IniFile ini(dir.file("KVR6100.ini"));
    // Keys the run values do not own, in DB and in other sections, survive the save.
    EXPECT_EQ(ini.readString("DB", "Title1"), QString("欢迎光临"));
    EXPECT_EQ(ini.readString("Display", "Width"), "1920");
    EXPECT_EQ(ini.readString("Other", "k"), "v");
    EXPECT_TRUE(IsProtectedText(ini.readString("DB", "Password")));
    // Switch index 2 is stored under key 3, and the untouched switch at key 26 is written with its
    // default 1.
    EXPECT_EQ(ini.readString("Setting", "3"), "0");
    EXPECT_EQ(ini.readString("Setting", "26"), "1");

    const TRunValues again = loaded();
    EXPECT_EQ(again.DBSettings.Password, "s3cret'}");
    EXPECT_FALSE(again.FunctionSwitches[2]);
    EXPECT_EQ(again.PhotoSettings.Count, 5);
    // The connection string leaves the password out, while the ODBC text wraps it in braces and
    // doubles its closing brace, so s3cret'} becomes {s3cret'}}}.
    EXPECT_FALSE(again.DBSettings.ConnectionString.contains("s3cret"));
    EXPECT_TRUE(OdbcConnectionText(again.DBSettings).contains("PWD={s3cret'}}}"));
}

TEST(RunValues, ShutdownWritesOnlyChangedKeys)
{
    TempProgramDir dir;
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nServer=old\n"));
    TRunValues rv = loaded();
    // The snapshot holds the values as loaded; the save compares against it, not against the file.
    TStoredRunValues last = SnapshotRunValues(rv);
    {
        // Another program changes DB meanwhile.
        IniFile other(dir.file("KVR6100.ini"));
        other.writeString("DB", "Server", "new-server");
        other.writeString("DB", "DBType", "2");
        ASSERT_TRUE(other.commit());
    }
    const QByteArray before = dir.readFile("KVR6100.ini");
    ASSERT_TRUE(SaveChangedRunValues(rv, last));
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before); // nothing changed here, nothing written

    rv.FunctionSwitches[0] = false;
    ASSERT_TRUE(SaveChangedRunValues(rv, last));
    IniFile ini(dir.file("KVR6100.ini"));
    EXPECT_EQ(ini.readString("DB", "Server"), "new-server");
    EXPECT_EQ(ini.readString("DB", "DBType"), "2");
    EXPECT_EQ(ini.readString("Setting", "1"), "0");
    // Only switch key 1 differs from the snapshot, so key 2 is never written, and the DB keys the
    // other program wrote stay.
    EXPECT_FALSE(ini.valueExists("Setting", "2"));
}

TEST(RunValues, EditionsKnowTheirSwitchKeys)
{
    TempProgramDir dir;
    dir.writeFile("KVR6100.ini", GbkLines("[Setting]\n26=0\n[config]\nEnglish=1\n"));
    EXPECT_FALSE(loaded().FunctionSwitches[25]);
    EXPECT_TRUE(loaded().English);
    // As the set-up tool, the program reads neither key 26 nor English and keeps their defaults,
    // and SaveDisplaySettings leaves key 26 as the file has it.
    SetProgramKind(ProgramKind::DatabaseSetup);
    TRunValues rv = loaded();
    EXPECT_TRUE(rv.FunctionSwitches[25]); // not read by the set-up tool
    EXPECT_FALSE(rv.English);
    rv.FunctionSwitches[25] = true;
    ASSERT_TRUE(SaveDisplaySettings(rv.FunctionSwitches));
    EXPECT_EQ(IniFile(dir.file("KVR6100.ini")).readString("Setting", "26"), "0");
    // Puts the program kind back to the management program for the tests that run after this one.
    SetProgramKind(ProgramKind::Management);
}

TEST(RunValues, LanguageTextsCapped)
{
    TempProgramDir dir;
    // A Count above 1000 is cut to 1000; numbers with no key read as empty, and key 1001 lies past
    // the cap.
    QString text = "[config]\nCount=1500\n1=first\n1000=last\n1001=beyond\n";
    dir.writeFile("en.ini", GbkLines(text));
    TLanguageStr texts;
    LoadLanguageTexts(texts);
    EXPECT_EQ(texts.Count, 1000);
    EXPECT_EQ(texts.text(1), "first");
    EXPECT_EQ(texts.text(2), "");
    EXPECT_EQ(texts.text(1000), "last");
    EXPECT_EQ(texts.text(1001), "");
}

TEST(RunValues, Weekdays)
{
    EXPECT_EQ(WeekdayName(QDate(2026, 12, 13)), QString("星期日"));
    EXPECT_EQ(WeekdayName(QDate(2026, 12, 18)), QString("星期五"));
    const QString now = NowWithWeekday();
    // 19 characters of date and time, one space, then the three-character weekday name.
    EXPECT_EQ(now.size(), 19 + 1 + 3);
    EXPECT_TRUE(now.mid(20).startsWith(QString("星期")));
}

TEST(RunValues, ShutdownComparesTheClearPassword)
{
    TempProgramDir dir;
    TRunValues rv = loaded();
    rv.DBSettings.Password = "s3cret";
    ASSERT_TRUE(SaveRunValues(rv));
    const QByteArray stored = dir.readFile("KVR6100.ini");
    ASSERT_FALSE(stored.contains("s3cret"));

    // Protecting the same password again gives other bytes: only a comparison of
    // the clear values leaves the file alone.
    rv = loaded();
    EXPECT_EQ(rv.DBSettings.Password, "s3cret");
    TStoredRunValues last = SnapshotRunValues(rv);
    ASSERT_TRUE(SaveChangedRunValues(rv, last));
    EXPECT_EQ(dir.readFile("KVR6100.ini"), stored);

    // A password that really changed is written again, and it is stored protected.
    rv.DBSettings.Password = "other";
    ASSERT_TRUE(SaveChangedRunValues(rv, last));
    const QByteArray changed = dir.readFile("KVR6100.ini");
    EXPECT_NE(changed, stored);
    EXPECT_FALSE(changed.contains("other"));
    EXPECT_EQ(loaded().DBSettings.Password, "other");
}
