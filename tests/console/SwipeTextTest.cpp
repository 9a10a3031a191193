// Reason texts, event descriptions, detail and summary texts, and the shipped Res.ini files.
#include "TextFixture.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include "common/IniFile.h"

namespace {

// ---- reason texts ----------------------------------------------------------------------

TEST(ReasonText, CodesFromText)
{
    // Codes are parsed as integers, with a non-number counting as 0, and only the low 7 bits pick
    // the text. So 130 gives 2 and 173 gives 45. Codes 46 to 127 have no text, and -1 falls on
    // 127.
    RunValues.English = false;
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {
        {"130", "刷卡关"},                    // low 7 bits: 2
        {"abc", "禁止通过: 原因不明"},        // not a number: 0
        {"", "禁止通过: 原因不明"},
        {"0", "禁止通过: 原因不明"},
        {"1", "刷卡开门"},
        {"18", "刷卡禁止通过: 原因不明"},
        {"23", "门打开[门磁信号]"},
        {"28", "控制器上电"},
        {"37", "门长时间未关报警[合法开门后]"},
        {"45", "发卡器确定发出的远程开门"},
        {"173", "发卡器确定发出的远程开门"}, // 128 + 45
        {"128", "禁止通过: 原因不明"},
        {"46", ""},
        {"127", ""},
        {"-1", ""},                           // low 7 bits of -1: 127
        {"12x", "禁止通过: 原因不明"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKVBLL::GetRecordReasonText(QString::fromUtf8(c.code)), QString::fromUtf8(c.text)) << c.code;
}

TEST(ReasonText, EnglishSwitchKeepsTrailingBlanks)
{
    // English texts are compared exactly, so the trailing blanks in entries 20, 24 and 30 are part
    // of the expected result.
    RunValues.English = true;
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "None"},
        {5, "Denied Access PC Control"},
        {11, "Denied Access:DOOR NC"},
        {20, "Push Button "},
        {24, "Door Closed "},
        {30, "Push Button Invalid_Disable "},
        {45, "Remote Open Door:By USB Reader"},
        {46, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKVBLL::GetRecordReasonText(QString::number(c.code)), QString::fromUtf8(c.text)) << c.code;
    // RunValues is global, so the flag is put back for the tests that follow.
    RunValues.English = false;
}

// For each language, codes 0 to 45 have a text and codes 46 to 127 have none.
TEST(ReasonText, EveryCodeOfTheTableHasTwoTexts)
{
    for (bool english : {false, true}) {
        RunValues.English = english;
        QSet<QString> seen;
        for (int code = 0; code < 128; ++code) {
            const QString t = TKVBLL::GetRecordReasonText(QString::number(code));
            EXPECT_EQ(t.isEmpty(), code >= 46) << code;
            if (!t.isEmpty())
                seen.insert(t);
        }
        EXPECT_EQ(seen.size(), 46) << english; // no two codes share a text
    }
    RunValues.English = false;
}

// ---- descriptions ----------------------------------------------------------------------

class DescriptionTest : public TextTest {};

TEST_F(DescriptionTest, EveryRecordTypeWithFixtureTexts)
{
    // Each expected <...> part is the key of the fixture text read. Doors with no name row print
    // their number: code 0x82 is 130, so 131 comes before the text, then the serial unless sn is
    // 0. Fire and forced-lock lists follow the serial's door count: two for kSN, four for
    // 423000001, one for 100000000 and none for 0.
    struct Case {
        int type, code;
        qint64 number;
        int door;
        int sn;
        const char* text;
    } cases[] = {
        // swipes: by code range; anything outside the ranges is a refusal
        {0, 2, 123456, 1, kSN, "<Swipe>"},
        {1, 17, 123456, 1, kSN, "<SwipeOpen>"},
        {0, 35, 123456, 1, kSN, "<SwipeClose>"},
        {0, 40, 123456, 1, kSN, "<DeniedAccess>"},
        {0, 4, 123456, 1, kSN, "<DeniedAccess>"},
        {0, -1, 123456, 1, kSN, "<DeniedAccess>"},
        {0, 132, 1, 1, kSN, "<DeniedAccessPCControl>"},
        {0, 147, 1, 1, kSN, "<DeniedAccessNOPRIVILEGE>"},
        {0, 160, 1, 1, kSN, "<DeniedAccessERRPASSWORD>"},
        {0, 196, 1, 1, kSN, "<DeniedAccessSPECIAL_ANTIBACK>"},
        {0, 203, 1, 1, kSN, "<DeniedAccessSPECIAL_MORECARD>"},
        {0, 204, 1, 1, kSN, "<DeniedAccessSPECIAL_FIRSTCARD>"},
        {0, 208, 1, 1, kSN, "<DeniedAccessDOORNC>"},
        {0, 215, 1, 1, kSN, "<DeniedAccessSPECIAL_INTERLOCK>"},
        {0, 216, 1, 1, kSN, "<DeniedAccessSPECIAL_LIMITEDTIMES>"},
        {0, 223, 1, 1, kSN, "<DeniedAccessSPECIAL_LIMITEDPERSONSINDOOR>"},
        {0, 224, 1, 1, kSN, "<DeniedAccessINVALIDTIMEZONE>"},
        {0, 228, 1, 1, kSN, "<DeniedAccessSPECIAL_INORDER>"},
        {0, 235, 1, 1, kSN, "<DeniedAccessSPECIAL_SWIPEGAPLIMIT>"},
        {0, 236, 1, 1, kSN, "<DeniedAccess>"},
        // power-on and reset: the door is number code + 1, the serial number follows directly
        {4, 0, 0, 0, kSN, "Front<PowerOn>223000001"},
        {4, 0, 0, 0, 0, "Front<PowerOn>"},
        {4, 0x82, 0, 0, kSN, "131<PowerOn>223000001"},
        {5, 0xA2, 0, 0, kSN, "163<PowerOn>223000001"}, // 0x82 set: power-on despite the reset bits
        {4, 0xA0, 0, 0, kSN, "161<Reset>-LDO223000001"},
        {4, 0xB0, 0, 0, kSN, "177<Reset>-LDO223000001"},
        {4, 0x90, 0, 0, kSN, "145<Reset>-SW223000001"},
        {4, 0x88, 0, 0, kSN, "137<Reset>-WDT223000001"},
        {4, 0x84, 0, 0, kSN, "133<Reset>-BOR223000001"},
        {4, 0x81, 0, 0, kSN, "130<Reset>-EXT223000001"},
        {4, 0x81, 0, 0, 0, "130<Reset>-EXT"},
        {4, 0x80, 0, 0, kSN, ""},
        {4, 0x01, 0, 0, kSN, ""},
        // push buttons: door code + 1; refused ones: door (code and 3) + 1
        {4, 0, 1, 0, kSN, "Front<PushButton>"},
        {4, 1, 2, 0, kSN, "Back<PushButtonOpen>"},
        {5, 2, 3, 0, kSN, "3<PushButtonClose>"},
        {4, 4, 1, 0, kSN, ""},
        {4, 128, 4, 0, kSN, "Front<PushButtonInvalid_Disable>"},
        {4, 129, 5, 0, kSN, "Back<PushButtonInvalid_ForcedLock>"},
        {4, 130, 6, 0, kSN, "3<PushButtonInvalid_NotOnLine>"},
        {4, 131, 7, 0, kSN, "4<PushButtonInvalid_INTERLOCK>"},
        {4, 3, 7, 0, kSN, ""},
        // door sensor and door alarms name the record's door
        {4, 0, 8, 2, kSN, "Back<DoorOpen>"},
        {4, 3, 9, 1, kSN, "Front<DoorClosed>"},
        {4, 0, 10, 1, kSN, "<SuperPasswordDoorOpen>"},
        {4, 1, 11, 1, kSN, "<SuperPasswordOpen>"},
        {4, 2, 12, 1, kSN, "<SuperPasswordClose>"},
        {4, 4, 12, 1, kSN, ""},
        {4, 128, 81, 1, kSN, "Front<Threat>"},
        {4, 129, 82, 2, kSN, "Back<ThreatOpen>"},
        {4, 130, 83, 3, kSN, "3<ThreatClose>"},
        {4, 131, 84, 1, kSN, "Front<WarnLeftOpen>"},
        {4, 128, 85, 2, kSN, "Back<WarnOpenByForce>"},
        {4, 0, 85, 2, kSN, ""},
        // fire and forced lock list the doors by the serial number's door count
        {4, 128, 86, 0, kSN, "Front,Back<WarnFire>"},
        {4, 128, 87, 0, kSN, "Front,Back<WarnCloseByForce>"},
        {4, 128, 86, 0, 423000001, "Front,Back,3,4<WarnFire>"},
        {4, 128, 86, 0, 100000000, "Front<WarnFire>"},
        {4, 128, 86, 0, 0, "<WarnFire>"},
        {4, 129, 86, 0, kSN, ""},
        {4, 128, 88, 0, kSN, "Front<WarnGuardAgainstTheft>"},
        {4, 128, 89, 0, kSN, "Front<Warn24Hour>"},
        {4, 128, 90, 0, kSN, "Front<WarnEmergencyCall>"},
        {4, 128, 91, 0, kSN, ""},
        {4, 0, 13, 1, kSN, ""},
        // the event number is the low 32 bits of the card number field
        {4, 0, 0x100000001LL, 0, kSN, "Front<PushButton>"},
        // remote openings
        {6, 0, 12345, 2, kSN, "Back<RemoteOpenDoor_ByUSBReader>12345"},
        {6, 3, 0xFFFFFFFFLL, 1, kSN, "Front<RemoteOpenDoor_ByUSBReader>4294967295"},
        {6, -1, 1, 1, kSN, ""},
        {6, 16, 1, 1, kSN, "Front<RemoteOpenDoor>"},
        {6, 19, 1, 2, kSN, "Back<RemoteOpenDoor>"},
        {6, 20, 1, 2, kSN, ""},
        // other types
        {2, 0, 1, 1, kSN, ""},
        {3, 0, 1, 1, kSN, ""},
        {7, 16, 1, 1, kSN, ""},
    };
    QSet<QString> textsSeen;
    // A failing row prints its type, code and number so it can be found in the table.
    for (const Case& c : cases) {
        const auto r = record(c.type, c.code, c.number, c.door, readerIn, c.sn);
        const QString got = bll->BuildSwipeDescription(false, r);
        EXPECT_EQ(got, QString::fromUtf8(c.text)) << c.type << "/" << c.code << "/" << c.number;
        // Collects the key between the first < and the next >, so the loop below can check that
        // every key was reached.
        const qsizetype open = got.indexOf(QLatin1Char('<'));
        if (open >= 0)
            textsSeen.insert(got.mid(open + 1, got.indexOf(QLatin1Char('>')) - open - 1));
    }
    // The table reaches every text the descriptions read.
    const QStringList keys = TKVBLL::SwipeDescriptionKeys();
    EXPECT_EQ(keys.size(), 43);
    for (const QString& key : keys)
        EXPECT_TRUE(textsSeen.contains(key.mid(9))) << key.toStdString();
}

// With the first argument true, swipes and super-password events start with the reader name.
// Door-sensor and power-on texts keep their door names.
TEST_F(DescriptionTest, ReaderNamePrefixesSwipesAndSuperPasswordsOnly)
{
    EXPECT_EQ(bll->BuildSwipeDescription(true, record(0, 2, 1, 1, readerOut)), QStringLiteral("R2<Swipe>"));
    EXPECT_EQ(bll->BuildSwipeDescription(true, record(0, 150, 1, 1, readerOut)), QStringLiteral("R2<DeniedAccess>"));
    EXPECT_EQ(bll->BuildSwipeDescription(true, record(4, 0, 11, 1, readerOut)), QStringLiteral("R2<SuperPasswordOpen>"));
    EXPECT_EQ(bll->BuildSwipeDescription(true, record(4, 0, 8, 2, readerOut)), QStringLiteral("Back<DoorOpen>"));
    EXPECT_EQ(bll->BuildSwipeDescription(true, record(4, 0, 0, 0, readerOut)),
              QStringLiteral("Front<PowerOn>223000001"));
}

// Reader 9999 has no row. Swipes get no name, while power-on and fire fall back to door numbers
// and still list two doors, taken from the serial.
TEST_F(DescriptionTest, UnknownReaderGivesDoorNumbersAndNoName)
{
    EXPECT_EQ(bll->BuildSwipeDescription(true, record(0, 2, 1, 1, 9999)), QStringLiteral("<Swipe>"));
    EXPECT_EQ(bll->BuildSwipeDescription(false, record(4, 0, 0, 0, 9999)), QStringLiteral("1<PowerOn>223000001"));
    EXPECT_EQ(bll->BuildSwipeDescription(false, record(4, 128, 86, 0, 9999)), QStringLiteral("1,2<WarnFire>"));
}

// Rows are searched in list order, so the first row numbered 2 wins over the later B2. A number
// with no row comes back as text, negatives included.
TEST_F(DescriptionTest, DoorNameIsTheFirstRowOfThatNumber)
{
    t_b_DoorRecordList doors;
    for (auto [no, name] : {std::pair{2, "B1"}, std::pair{1, "A"}, std::pair{2, "B2"}}) {
        t_b_DoorRecord d;
        d.DoorNO = no;
        d.DoorName = QString::fromUtf8(name);
        doors.add(d);
    }
    EXPECT_EQ(TKVBLL::FindDoorNameByNo(2, doors), QStringLiteral("B1"));
    EXPECT_EQ(TKVBLL::FindDoorNameByNo(1, doors), QStringLiteral("A"));
    EXPECT_EQ(TKVBLL::FindDoorNameByNo(3, doors), QStringLiteral("3"));
    EXPECT_EQ(TKVBLL::FindDoorNameByNo(-7, doors), QStringLiteral("-7"));
}

// ---- detail and summary ------------------------------------------------------------------

TEST_F(DescriptionTest, DetailAndSummary)
{
    // The summary joins card number, name, time with weekday, and description. The detail gives
    // one labelled line per field, each ending in CR LF. The department shows its full path,
    // unlike %G% on the LED.
    const int group = addGroup(QStringLiteral("总部\\研发"));
    const int consumer = addConsumer(QStringLiteral("张三"), 3456789012LL, group);
    bll->LoadGroupCache();
    auto r = record(0, 1, 3456789012LL, 1, readerIn);
    r.ConsumerID = consumer;
    QString detail, summary;
    ASSERT_TRUE(bll->FormatSwipeInfo(r, detail, summary));
    EXPECT_EQ(summary, QStringLiteral("3456789012--张三--2026-12-14 09:08:07 星期一-<Swipe>"));
    EXPECT_EQ(detail, QStringLiteral("卡号：3456789012\r\n姓名：张三\r\n部门：总部\\研发\r\n时间：2026-12-14 09:08:07 星期一\r\n"
                                     "控制：223000001\r\n地点：R1\r\n状态：<Swipe>\r\n"));

    // English changes only the labels and the weekday form; the name, department and description
    // are unchanged.
    RunValues.English = true;
    ASSERT_TRUE(bll->FormatSwipeInfo(r, detail, summary));
    EXPECT_EQ(summary, QStringLiteral("3456789012--张三--2026-12-14 09:08:07 Mon.-<Swipe>"));
    EXPECT_EQ(detail, QStringLiteral("Card NO：3456789012\r\nUser Name：张三\r\nDepartment：总部\\研发\r\n"
                                     "Time：2026-12-14 09:08:07 Mon.\r\nController：223000001\r\nPosition：R1\r\n"
                                     "Status：<Swipe>\r\n"));
}

// An unknown cardholder and reader still succeed. Name, department and position are left empty,
// and the old out-values are replaced.
TEST_F(DescriptionTest, DetailOfAnUnknownCardholderAndReader)
{
    auto r = record(0, 144, 77, 1, 9999);
    r.ConsumerID = 4242;
    QString detail = QStringLiteral("old"), summary = QStringLiteral("old");
    ASSERT_TRUE(bll->FormatSwipeInfo(r, detail, summary));
    EXPECT_EQ(summary, QStringLiteral("77----2026-12-14 09:08:07 星期一-<DeniedAccessNOPRIVILEGE>"));
    EXPECT_EQ(detail, QStringLiteral("卡号：77\r\n姓名：\r\n部门：\r\n时间：2026-12-14 09:08:07 星期一\r\n"
                                     "控制：223000001\r\n地点：\r\n状态：<DeniedAccessNOPRIVILEGE>\r\n"));
}

// ---- the shipped files ----------------------------------------------------------------------

class ShippedTextsTest : public TextTest {};

// The raw bytes are checked first: CR LF on every line and at the end, GBK decoding without error,
// and a single [res] heading as the first line. Then every description key must read a non-empty
// text.
TEST_F(ShippedTextsTest, EveryKeyPresentInBothFilesAsWritten)
{
    for (const char* name : {"Res.ini", "ResEn.ini"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(KV_BIN_DIR "/") + QLatin1String(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Equal counts mean there is no bare LF anywhere.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends in CR LF";
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(bytes);
        EXPECT_FALSE(gbk.hasError());
        // Skipping empty parts also drops the piece after the final CR LF.
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front(), QStringLiteral("[res]"));
        for (const QString& line : lines.mid(1))
            EXPECT_FALSE(line.contains(QLatin1Char('['))) << line.toStdString();

        const IniFile ini(path);
        for (const QString& key : TKVBLL::SwipeDescriptionKeys())
            EXPECT_FALSE(ini.readString(QStringLiteral("res"), key).isEmpty()) << key.toStdString();
    }
}

// Loads each shipped file through OpenResIni and LoadCommonTexts, replacing the fixture texts
// until TearDown closes the file.
TEST_F(ShippedTextsTest, LoadedThroughTheStartUpLoader)
{
    struct Case {
        const char* file;
        const char* powerOn;
        const char* doorOpen;
    } cases[] = {
        {"Res.ini", "Front控制器上电223000001", "Back门打开(门磁信号)"},
        {"ResEn.ini", "FrontPower On223000001", "BackDoor Open"},
    };
    for (const Case& c : cases) {
        OpenResIni(QStringLiteral(KV_BIN_DIR "/") + QLatin1String(c.file));
        LoadCommonTexts();
        // Power-on keeps the door name before the shipped text and the serial after it; the
        // door-open text names the record's door 2.
        EXPECT_EQ(bll->BuildSwipeDescription(false, record(4, 0, 0, 0, readerIn)), QString::fromUtf8(c.powerOn));
        EXPECT_EQ(bll->BuildSwipeDescription(false, record(4, 0, 8, 2, readerIn)), QString::fromUtf8(c.doorOpen));
    }
}

} // namespace
