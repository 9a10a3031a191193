// The import of users from the first sheet of an .xls workbook, and text that
// is not valid UTF-16 on its way into the database.
#include "UsersFixture.h"

#include "bll/KVBLL.h"
#include "common/ListExcel.h"
#include "common/ProgramKind.h"
#include "common/Utf16Text.h"
#include "xls/XlsWorkbook.h"
#include "support/XlsBuilder.h"
#include "users/UsersPage.h"

#include <QFile>
#include <QProcess>

namespace {

// The first box every import shows, before any file is chosen; the tests find it as the first
// prompt, and a cancelled file choice leaves it as the only one.
const QString kNotice = QStringLiteral(
    "请注意：此功能只会导入有效的工号，姓名，卡号，部门共四项信息，文件中其他用户信息不会被导入。");

// The same five records in both fixtures; the independent writer stores cards as numbers.
const char* const kXlwtScript = R"(
import sys, xlwt
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Users')
rows = [['工号', '姓名', '卡号', '部门'],
        ['1001', '张三', 123456, 'A'],
        ['1002', '', 3450, 'A'],
        ['1003', '王五', 3450, 'Nowhere'],
        [' 1004 ', ' 李四 ', ' 777 ', ' A\\B '],
        ['1005', '赵六', 'abc', '']]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        sheet.write(r, c, value)
other = book.add_sheet('Other')
other.write(1, 0, 'never read')
book.save(sys.argv[1])
)";

} // namespace

// Each test starts with departments "A" and "A\B" in the database and the users page opened
// through the main window's consumer action, so imported rows can be checked both in the table and
// in the grid.
class ImportTest : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // The two department IDs are kept because imported rows store their department as an ID in
        // f_GroupID, and the expected rows are built from them.
        a = addGroup("A");
        ab = addGroup("A\\B");
        main().action("actConsumer")->trigger();
    }
    // Runs the import of file; the summary (the last box).
    QString import(const QString& file)
    {
        // Cleared first so that first() is this import's notice and lastMessage() its summary, not
        // a box left from an earlier call.
        prompt.shown.clear();
        // The file the recording prompt hands back when the import asks for one.
        prompt.fileNames = {file};
        trigger("Excel1");
        return lastMessage();
    }
    QStringList stored()
    {
        // Each stored cardholder as number|name|card|department ID, ordered by f_ConsumerID, which
        // is the order of insertion.
        return column("select f_ConsumerNO || '|' || f_ConsumerName || '|' || f_CardNO || '|' || f_GroupID "
                      "from t_b_Consumer order by f_ConsumerID");
    }
    void checkFiveRecords(const QString& file)
    {
        // Five data rows below the header: L2 (1002) has an empty name and L5 (1005) has the card
        // "abc", so both are refused; the L-numbers count data rows from 1, leaving out the
        // header.
        EXPECT_EQ(import(file), "共有5条记录，导入3个用户，未导入记录：2 条\r\n\r\nL2,L5,");
        EXPECT_EQ(prompt.shown.first().text, kNotice);
        // 1003 keeps card 3450 because 1002, which asked for the same card, was refused; its
        // unknown department "Nowhere" stores 0, and the spaces around " 1004 ", " 李四 ", " 777 "
        // and " A\B " are trimmed before matching and storing.
        EXPECT_EQ(stored(), QStringList({QStringLiteral("1001|张三|123456|%1").arg(a), "1003|王五|3450|0",
                                         QStringLiteral("1004|李四|777|%1").arg(ab)}));
        // Each new cardholder has its detail row.
        EXPECT_EQ(count("select * from t_b_Consumer c join t_b_Consumer_Other o on o.f_ConsumerID = c.f_ConsumerID"), 3);
        // The grid is reloaded after the import and lists the newest first.
        EXPECT_EQ(gridNumbers(), QStringList({"1004", "1003", "1001"}));
    }
    int a = 0, ab = 0;
};

// Every cell is written as text here, cards included; the independent writer below stores the same
// cards as numbers, and both must import alike.
TEST_F(ImportTest, ImportsFromAWorkbookOfTheProjectsOwnExport)
{
    const QString file = dir.file("own.xls");
    XlsSheet sheet{"Users",
                   {{"工号", "姓名", "卡号", "部门"},
                    {"1001", "张三", "123456", "A"},
                    {"1002", "", "3450", "A"},
                    {"1003", "王五", "3450", "Nowhere"},
                    {" 1004 ", " 李四 ", " 777 ", " A\\B "},
                    {"1005", "赵六", "abc", ""}}};
    // The second sheet holds a row that must never appear, since only the first sheet is read.
    xls::WriteWorkbook(file, {sheet, XlsSheet{"Other", {{"x"}, {"never read"}}}});
    checkFiveRecords(file);
}

TEST_F(ImportTest, ImportsFromAWorkbookOfAnIndependentWriter)
{
    const QString file = dir.file("xlwt.xls");
    QProcess p;
    // Needs python3 with the xlwt module at /usr/bin/python3; the script takes the output path as
    // its one argument.
    p.start("/usr/bin/python3", {"-c", QString::fromUtf8(kXlwtScript), file});
    ASSERT_TRUE(p.waitForFinished(20000));
    // A failed script stops the test and shows the script's error output.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    checkFiveRecords(file);
}

TEST_F(ImportTest, RefusedRowsAreListedAndNothingElseIsLost)
{
    // A cardholder with number "held" and card 500 already exists, so rows that reuse either are
    // refused.
    addConsumer("held", "Held", 500);
    const QString file = dir.file("refused.xls");
    xls::WriteWorkbook(file, {XlsSheet{"S",
                                       {{"工号", "姓名", "卡号", "部门"},
                                        {"n1", "Zero", "0", ""},
                                        {"n2", "Big", "4294967296", ""},
                                        {"n3", "Max", "4294967295", ""},
                                        {"n4", "Card held", "500", ""},
                                        {"held", "Number held", "501", ""},
                                        {" ", "Blank number", "502", ""},
                                        {"n7", "Neg", "-3", ""},
                                        {"n8", "Ok", "503", "Nowhere"}}}});
    // The eight data rows traced: L1 has card 0, L2 card 4294967296 (one past the largest 32-bit
    // value), L4 the taken card 500, L5 the taken number "held", L6 a number that is only a space,
    // L7 a negative card; L3 with 4294967295 and L8 with an unknown department are imported.
    EXPECT_EQ(import(file), "共有8条记录，导入2个用户，未导入记录：6 条\r\n\r\nL1,L2,L4,L5,L6,L7,");
    // The existing cardholder stays first and unchanged, followed by the two imported rows.
    EXPECT_EQ(column("select f_ConsumerNO from t_b_Consumer order by f_ConsumerID"), QStringList({"held", "n3", "n8"}));
}

TEST_F(ImportTest, AnUnreadableWorkbookIsAnErrorAndHeaderOnlyHasNoRecords)
{
    const QString bad = dir.file("bad.xls");
    dir.writeFile("bad.xls", "not a workbook at all");
    const QString message = import(bad);
    // The message begins with the fixed prefix and goes on with the file name and the reason, as
    // the damaged-workbook test below spells out.
    EXPECT_TRUE(message.startsWith("无法读取Excel文件")) << message.toStdString();
    EXPECT_EQ(prompt.shown.last().icon, PromptService::Icon::Error);
    // A workbook that cannot be read stores nothing.
    EXPECT_EQ(count("select * from t_b_Consumer"), 0);

    const QString header = dir.file("header.xls");
    xls::WriteWorkbook(header, {XlsSheet{"S", {{"工号", "姓名", "卡号", "部门"}}}});
    // With no data rows the summary has no blank lines and no list of refused rows.
    EXPECT_EQ(import(header), "共有0条记录，导入0个用户，未导入记录：0 条");

    // Cancelled file choice: only the notice.
    prompt.shown.clear();
    trigger("Excel1");
    EXPECT_EQ(messages(), QStringList({kNotice}));
}

TEST_F(ImportTest, TextWithALoneSurrogateIsStoredAsItReadsBack)
{
    // A lone high and a lone low surrogate, each between "a" and "b"; neither is valid UTF-16.
    const QString high = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QString low = QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b");
    EXPECT_TRUE(HasLoneSurrogate(high));
    // A surrogate pair that forms one character is not lone.
    EXPECT_FALSE(HasLoneSurrogate(QStringLiteral("a\U0001F600b")));
    // Each lone unit, including the lone low one at the very end, becomes U+FFFD, while the pair
    // in the middle is kept.
    EXPECT_EQ(ReplaceLoneSurrogates(high + QStringLiteral("\U0001F600") + QChar(0xDC00)),
              QStringLiteral("a\uFFFDb\U0001F600\uFFFD"));

    // Stored with U+FFFD: the two values read back as one, and the second is
    // then found taken.
    EXPECT_TRUE(BLL->AutoAddConsumer(high, "High", 901, {}));
    EXPECT_FALSE(BLL->AutoAddConsumer(low, "Low", 902, {}));
    EXPECT_EQ(column("select f_ConsumerNO from t_b_Consumer"), QStringList({QStringLiteral("a\uFFFDb")}));
    // Looking up by the unreplaced low variant finds the same record as looking up by the stored
    // text.
    EXPECT_EQ(BLL->GetConsumerIDByNO(QStringLiteral("a\uFFFDb")), BLL->GetConsumerIDByNO(low));
}

// Either outcome passes: the reader may refuse the whole workbook, or the import may refuse only
// the row with the odd name; in neither case is that name stored altered.
TEST_F(ImportTest, AWorkbookWithALoneSurrogateStoresNothingChanged)
{
    const QString file = dir.file("surrogate.xls");
    const QString odd = QStringLiteral("x") + QChar(0xD800);
    xls::WriteWorkbook(file, {XlsSheet{"S", {{"工号", "姓名", "卡号", "部门"}, {"s1", odd, "601", ""}, {"s2", "Fine", "602", ""}}}});
    const QString message = import(file);
    if (message.startsWith("无法读取Excel文件")) {
        // The reader refuses such a workbook whole: nothing is imported.
        EXPECT_EQ(count("select * from t_b_Consumer"), 0);
    } else {
        // The row is listed and not stored.
        EXPECT_EQ(message, "共有2条记录，导入1个用户，未导入记录：1 条\r\n\r\nL1,");
        // Only the sound row "s2" is stored; "s1" is listed as L1.
        EXPECT_EQ(column("select f_ConsumerNO from t_b_Consumer"), QStringList({"s2"}));
    }
}

namespace {

// A workbook written record by record: header row, then the given cell records.
QByteArray CraftedStream(QList<QByteArray> globals, QList<QByteArray> cells)
{
    using namespace xlstest;
    Book b;
    b.globals = std::move(globals);
    // The header row carries the four column titles the import expects; callers' data cells follow
    // it.
    b.cells = {Label(0, 0, "工号", true), Label(0, 1, "姓名", true), Label(0, 2, "卡号", true), Label(0, 3, "部门", true)};
    b.cells += cells;
    // The result is the bare workbook stream; callers wrap it in a compound file with
    // WriteCompoundFile.
    return b.stream();
}

// The compound file's stream renamed "Book", as Excel 5 and 95 name it.
void RenameStreamToBook(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const QByteArray name = xlstest::Chars("Workbook", true);
    // The name is searched as raw bytes, so the first match in the file is taken as the directory
    // entry.
    const qsizetype at = bytes.indexOf(name);
    ASSERT_GE(at, 0);
    // "Book" plus eight zero bytes takes as many bytes as "Workbook" did, so nothing after the
    // name moves; the name field of a directory entry spans 64 bytes, which puts the length field
    // written next right behind it.
    bytes.replace(at, name.size(), xlstest::Chars("Book", true) + QByteArray(8, '\0'));
    bytes[at + 64] = 10; // the name's length in bytes, with its terminating zero
    bytes[at + 65] = 0;
    f.seek(0);
    // The array keeps its size and is written over from the start, so the file needs no
    // truncation.
    f.write(bytes);
}

} // namespace

// Row 1 takes its number, name and card from formulas, the name from the text record after its
// formula; row 2's card is a saved formula result that reads as 1; row 3 uses an RK number and a
// one-cell MULRK, and all three come through the renamed stream.
TEST_F(ImportTest, FormulaCellsImportTheirSavedValuesFromEitherStreamName)
{
    using namespace xlstest;
    const QString file = dir.file("formulas.xls");
    xls::WriteCompoundFile(file, CraftedStream({}, {Formula(1, 0, NumberResult(2001)),
                                                    Formula(1, 1, SpecialResult(0)),
                                                    Rec(0x0207, UnicodeString("公式", true)),
                                                    Formula(1, 2, NumberResult(880001)),
                                                    Label(1, 3, "A", false),
                                                    Label(2, 0, "2002", false),
                                                    Label(2, 1, "Bool", false),
                                                    Formula(2, 2, SpecialResult(1, 1)),
                                                    RkInt(3, 0, 2003),
                                                    Label(3, 1, "Rk", false),
                                                    MulRk(3, 2, {880003})}));
    RenameStreamToBook(file);
    EXPECT_EQ(import(file), "共有3条记录，导入3个用户，未导入记录：0 条");
    // Only row 1's department "A" matches; the other rows store 0.
    EXPECT_EQ(stored(), QStringList({QStringLiteral("2001|公式|880001|%1").arg(a), "2002|Bool|1|0", "2003|Rk|880003|0"}));
}

TEST_F(ImportTest, DamagedOrOversizedWorkbooksStoreNothing)
{
    using namespace xlstest;
    // A shared string whose phonetic data runs far past its record.
    const QList<QByteArray> farSst = Sst(
        2, 2, {Le16(2) + QByteArray(1, 0x04) + Le32(0x7FFFFFF0) + "ab" + UnicodeString("cd", false)});
    // stream is the workbook stream to write, book renames it to "Book", and reason is the text
    // expected after the file name, empty when the workbook is read as it is.
    struct Case {
        const char* name;
        QByteArray stream;
        bool book;
        QString reason;
    } cases[] = {
        {"far.xls", CraftedStream(farSst, {LabelSst(1, 0, 0), LabelSst(1, 1, 1), Number(1, 2, 5)}), false,
         "工作簿已损坏"},
        {"far-book.xls", CraftedStream(farSst, {LabelSst(1, 0, 0), LabelSst(1, 1, 1), Number(1, 2, 5)}), true,
         "工作簿已损坏"},
        // Good rows first; a cell beyond the sheet's last column at the end.
        {"wide.xls", CraftedStream({}, {Label(1, 0, "w1", false), Label(1, 1, "Wide", false), Number(1, 2, 77),
                                        Number(2, 256, 1)}),
         false, "工作表超出.xls文件的容量"},
        {"huge-dimensions.xls", CraftedStream({}, {Dimensions(1000000, 256), Label(1, 0, "d1", false)}), false, {}},
    };
    // The database is never cleared between cases, so checking for zero rows after each case also
    // shows that no earlier case stored anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name);
        xls::WriteCompoundFile(file, c.stream);
        // "far-book.xls" is the same damaged stream under the name "Book", so both stream names
        // reach the same check.
        if (c.book)
            RenameStreamToBook(file);
        const QString message = import(file);
        if (c.reason.isEmpty()) {
            // Read as it is: the one row without a name is skipped.
            EXPECT_EQ(message, "共有1条记录，导入0个用户，未导入记录：1 条\r\n\r\nL1,");
        } else {
            EXPECT_EQ(message, QStringLiteral("无法读取Excel文件 %1：%2").arg(QLatin1String(c.name), c.reason));
            EXPECT_EQ(prompt.shown.last().icon, PromptService::Icon::Error);
        }
        // Not even the good row of "wide.xls" is stored: a refusal anywhere in the sheet drops the
        // whole workbook.
        EXPECT_EQ(count("select * from t_b_Consumer"), 0);
    }
}

TEST_F(ImportTest, ManySkippedRowsAreListedUpToTwenty)
{
    QList<QStringList> rows = {{"工号", "姓名", "卡号", "部门"}};
    for (int i = 1; i <= 25; ++i)
        rows.append({QStringLiteral("b%1").arg(i), QStringLiteral("Bad %1").arg(i), "not a card", ""});
    rows.append({"g1", "Good", "9001", ""});
    const QString file = dir.file("many.xls");
    xls::WriteWorkbook(file, {XlsSheet{"S", rows}});
    QString listed;
    for (int i = 1; i <= 20; ++i)
        listed += QStringLiteral("L%1,").arg(i);
    // Only L1 to L20 are listed, followed by a tail that counts the 5 left over (25 - 20).
    EXPECT_EQ(import(file), "共有26条记录，导入1个用户，未导入记录：25 条\r\n\r\n" + listed + "……另有5条");
    EXPECT_EQ(column("select f_ConsumerNO from t_b_Consumer"), QStringList({"g1"}));
    // Twenty are listed whole.
    EXPECT_EQ(SkippedRowList(QStringList(20, "L9")), QString("L9,").repeated(20));
    EXPECT_EQ(SkippedRowList({}), QString());
}

TEST_F(ImportTest, TheEnglishEditionSaysItInEnglish)
{
    const QString bad = dir.file("bad.xls");
    dir.writeFile("bad.xls", "not a workbook at all");
    // Switched so that both the reader's message and the skipped-row list come out in English.
    SetProgramKind(ProgramKind::ManagementEnglish);
    QString message;
    try {
        // The reader raises KvError on a file that is not a workbook; its message is kept for the
        // check below.
        ReadXlsFirstSheet(bad);
    } catch (const KvError& e) {
        message = e.message();
    }
    const QString more = SkippedRowList(QStringList(23, "L1"));
    // The kind is restored before any expectation runs, so later tests get the default edition
    // whatever the result here.
    SetProgramKind(ProgramKind::Management);
    EXPECT_EQ(message, "Cannot read the Excel file bad.xls: it is not an Excel 97-2003 (.xls) workbook");
    // With 23 entries, twenty are listed, the last of them "L1,", followed by "... and 3 more".
    EXPECT_TRUE(more.endsWith("L1,... and 3 more")) << more.toStdString();
}
