// Excel export and import on real files, read back by our reader and by xlrd.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ListExcel.h"
#include "xls/BiffRecords.h"
#include "xls/CompoundFile.h"
#include "xls/XlsWorkbook.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "support/XlsBuilder.h"

namespace {

// Reads a little-endian 16-bit value at byte offset at; the caller must keep at + 1 inside b.
quint16 get16(const QByteArray& b, qsizetype at)
{
    return static_cast<quint16>(static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8));
}

// Little-endian 32-bit value built from two 16-bit halves, low half first.
quint32 get32(const QByteArray& b, qsizetype at)
{
    return get16(b, at) | (static_cast<quint32>(get16(b, at + 2)) << 16);
}

// The most records one shared string of the stream's SST reaches (its text
// and formatting runs), 0 without an SST.
int LongestSharedStringSpan(const QByteArray& s)
{
    // The SST record and the CONTINUE records right after it.
    QList<QByteArray> records;
    // Walks the record headers from the stream start, each a 16-bit type and then a 16-bit body
    // size. A header whose body would run past the end of the stream stops the walk.
    for (qsizetype at = 0; at + 4 <= s.size();) {
        const quint16 type = get16(s, at);
        const quint16 size = get16(s, at + 2);
        if (at + 4 + size > s.size())
            break;
        // A later SST starts the list over. Once collecting, the first record that is neither SST
        // nor CONTINUE ends the list, so only the CONTINUE records directly behind the SST count.
        if (type == xls::biff::recSST)
            records = {s.mid(at + 4, size)};
        else if (!records.isEmpty() && type == xls::biff::recContinue)
            records.append(s.mid(at + 4, size));
        else if (!records.isEmpty())
            break;
        at += 4 + size;
    }
    // The SST body opens with two 32-bit counts. The second, at offset 4, is the number of unique
    // strings, and string data starts at offset 8.
    if (records.isEmpty() || records[0].size() < 8)
        return 0;
    const quint32 unique = get32(records[0], 4);
    int rec = 0;
    qsizetype pos = 8;
    int longest = 0;
    // Skips n bytes that may run into the next records; false past the end.
    auto skip = [&](qint64 n, int& spans) {
        while (n > 0) {
            const qint64 here = std::min<qint64>(n, records[rec].size() - pos);
            pos += here;
            n -= here;
            if (n > 0) {
                if (++rec >= records.size())
                    return false;
                pos = 0;
                ++spans;
            }
        }
        return true;
    };
    for (quint32 i = 0; i < unique; ++i) {
        // A string header that would start exactly at a record's end starts at byte 0 of the next
        // record instead, without adding a span.
        if (pos >= records[rec].size()) {
            if (++rec >= records.size())
                break;
            pos = 0;
        }
        // When fewer than 3 header bytes are left, the scan ends and returns what has been
        // measured so far.
        if (pos + 3 > records[rec].size())
            break;
        const quint16 chars = get16(records[rec], pos);
        const quint8 flags = static_cast<quint8>(records[rec][pos + 2]);
        pos += 3;
        quint32 runs = 0;
        quint32 extra = 0;
        // Flag bit 0x08 brings a 16-bit count of 4-byte formatting runs, and bit 0x04 brings a
        // 32-bit byte count of further data. Both are skipped after the text. A field that does
        // not fit in the current record stays unread and counts as zero.
        if ((flags & 0x08) && pos + 2 <= records[rec].size()) {
            runs = get16(records[rec], pos);
            pos += 2;
        }
        if ((flags & 0x04) && pos + 4 <= records[rec].size()) {
            extra = get32(records[rec], pos);
            pos += 4;
        }
        // spans counts the records this string touches, starting with the one that holds its
        // header.
        int spans = 1;
        // Bit 0x01 means each character takes two bytes. The width is read again at every record
        // boundary inside the text.
        bool wide = flags & 0x01;
        qint64 left = chars;
        while (left > 0) {
            // room is how many whole characters fit in what is left of the record. For example, 5
            // bytes left with wide text gives 2 characters.
            const qint64 room = std::max<qint64>(0, (records[rec].size() - pos) / (wide ? 2 : 1));
            const qint64 n = std::min(left, room);
            pos += n * (wide ? 2 : 1);
            left -= n;
            if (left > 0) {
                // The rest starts in the next record behind its own option byte.
                if (++rec >= records.size())
                    return std::max(longest, spans + 1);
                ++spans;
                // Each continuation of text opens with an option byte whose bit 0x01 sets the
                // width from here on; pos = 1 steps past that byte.
                wide = !records[rec].isEmpty() && (static_cast<quint8>(records[rec][0]) & 0x01);
                pos = 1;
            }
        }
        // Runs and extra data follow the text and can also cross records. Any crossing adds to
        // this same string's span count.
        const bool more = skip(qint64(runs) * 4 + extra, spans);
        longest = std::max(longest, spans);
        // Running out of records during the skip ends the scan, but this string's spans are still
        // counted in longest.
        if (!more)
            break;
    }
    return longest;
}

// One worksheet as the xlrd script reports it: its name, and each row's cell values as text.
struct ReadSheet {
    QString name;
    QList<QStringList> rows;
};

// The workbook as xlrd sees it: every sheet, every cell as text.
QList<ReadSheet> ReadWithXlrd(const QString& file)
{
    // The script exits nonzero on any cell that is neither text nor empty, so a value stored as a
    // number fails the test. It prints every sheet as a JSON array of objects with name and rows.
    const QString script = QStringLiteral(R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = []
for sh in book.sheets():
    rows = []
    for r in range(sh.nrows):
        row = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY):
                raise SystemExit('cell %d,%d is not text' % (r, c))
            row.append(cell.value)
        rows.append(row)
    out.append({'name': sh.name, 'rows': rows})
sys.stdout.write(json.dumps(out))
)");
    QProcess p;
    // Runs the interpreter at a fixed path with the script, passing the workbook path as argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // Waits up to a minute. The failures are EXPECTs, so parsing still runs; unparsable output
    // gives an empty list, which the callers' size assertions then catch.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<ReadSheet> sheets;
    // xlrd gives every row ncols cells, so short rows come padded with empty strings, which
    // Trimmed removes before comparing.
    for (const QJsonValue& s : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        ReadSheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        for (const QJsonValue& r : s[QStringLiteral("rows")].toArray()) {
            QStringList cells;
            for (const QJsonValue& c : r.toArray())
                cells << c.toString();
            sheet.rows.append(cells);
        }
        sheets.append(sheet);
    }
    return sheets;
}

// One model row per entry in rows and one column per heading, with parent as owner. Cells past the
// end of a shorter row get no item.
QStandardItemModel* MakeModel(const QStringList& headings, const QList<QStringList>& rows, QObject* parent)
{
    auto* m = new QStandardItemModel(static_cast<int>(rows.size()), static_cast<int>(headings.size()), parent);
    m->setHorizontalHeaderLabels(headings);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            m->setItem(r, c, new QStandardItem(rows[r][c]));
    return m;
}

// Rows as the model gives them, with the headings first, trailing empty cells
// dropped (readers give a sheet's width, the writer writes no empty cell).
QList<QStringList> Trimmed(QList<QStringList> rows)
{
    // For example, {"3", "x", "", ""} becomes {"3", "x"}, and a row holding only empty cells
    // becomes an empty list.
    for (QStringList& r : rows)
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
    return rows;
}

class ExcelTest : public ::testing::Test {
protected:
    // The files stay on disk for inspection when KV_KEEP_TEST_FILES is set to a non-empty value.
    void SetUp() override { dir.setAutoRemove(qEnvironmentVariableIsEmpty("KV_KEEP_TEST_FILES")); }
    // gtest makes a new fixture object for each test, so each test gets a fresh temporary folder.
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ExcelTest, ExportReadsBackHereAndInXlrd)
{
    // 5001 CJK characters, with a distinct last character so that a lost or mangled tail shows.
    const QString longChinese = QString(5000, QChar(0x4E2D)) + QStringLiteral("尾");  // two bytes a character
    // 12003 single-byte characters ending in a marker, so that the end of the string must read
    // back too.
    const QString longLatin = QString(12000, QLatin1Char('x')) + QStringLiteral("end"); // one byte a character
    const QStringList headings = {QStringLiteral("序号"), QStringLiteral("卡号"), QStringLiteral("工号"),
                                  QStringLiteral("姓名"), QStringLiteral("描述")};
    // Card and staff numbers with leading zeros, 4294967295, and 1e5 must come back as the same
    // text. The xlrd script rejects any cell stored as a number, and the empty description cell
    // must stay empty.
    QList<QStringList> rows = {
        {QStringLiteral("1"), QStringLiteral("4294967295"), QStringLiteral("000123"), QStringLiteral("张三"), longChinese},
        {QStringLiteral("2"), QStringLiteral("0012345678"), QStringLiteral("00"), QStringLiteral("李四"), longLatin},
        {QStringLiteral("3"), QStringLiteral("1234567890"), QStringLiteral("1e5"), QStringLiteral("Ünïcödé 😀"), QString()},
    };
    // Many short strings so that later strings start at every kind of record boundary.
    for (int i = 0; i < 3000; ++i)
        rows.append({QString::number(i + 4), QString::number(4000000000LL + i), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                     QStringLiteral("用户%1").arg(i), QString(i % 37, QChar(i % 2 ? 0x6587 : 0x61))});
    // owner deletes the model when the test ends.
    QObject owner;
    QStandardItemModel* model = MakeModel(headings, rows, &owner);
    const QString path = file(QStringLiteral("out.xls"));
    // The model's headings become the sheet's first row, followed by the data rows.
    WriteListToXls(*model, QStringLiteral("原始刷卡记录"), path);

    QList<QStringList> expected = rows;
    expected.prepend(headings);
    // Our own reader is checked against the same expected rows as xlrd, headings first.
    EXPECT_EQ(Trimmed(ReadXlsFirstSheet(path)), Trimmed(expected));

    const QList<ReadSheet> sheets = ReadWithXlrd(path);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].name, QStringLiteral("原始刷卡记录"));
    EXPECT_EQ(Trimmed(sheets[0].rows), Trimmed(expected));
}

TEST_F(ExcelTest, StringsEndingAtEveryPointOfARecord)
{
    // A first string whose length puts the second one's header, or the cut of
    // a long string, at each position around the end of the SST record.
    for (bool wide : {false, true}) {
        const QChar ch = wide ? QChar(0x5B57) : QLatin1Char('a');
        const int unit = wide ? 2 : 1;
        // fill is the number of characters that, after the 8-byte SST header and a 3-byte string
        // header, fill the first record exactly. delta moves the end of that string from 4 units
        // short of the boundary to 2 units past it.
        const int fill = (xls::kMaxRecordData - 8 - 3) / unit;
        for (int delta = -4; delta <= 2; ++delta) {
            SCOPED_TRACE(QStringLiteral("wide %1 delta %2").arg(wide).arg(delta).toStdString());
            // The 50-character row uses the other width, so the width switches near the cut. The
            // last row, about one and a half records long, must cross a boundary as well.
            const QList<QStringList> rows = {{QStringLiteral("h")},
                                             {QString(fill + delta, ch)},
                                             {QString(50, wide ? QLatin1Char('b') : QChar(0x7B2C))},
                                             {QString(fill + fill / 2, ch) + QStringLiteral("end")}};
            const QString path = file(QStringLiteral("edge.xls"));
            // WriteWorkbook writes the rows as given, adding no heading row.
            xls::WriteWorkbook(path, {XlsSheet{QStringLiteral("S"), rows}});
            EXPECT_EQ(ReadXlsFirstSheet(path), rows);
            // The longest single string spans exactly two records, whatever delta is.
            EXPECT_EQ(LongestSharedStringSpan(xls::LoadWorkbookStream(path)), 2);
            const QList<ReadSheet> read = ReadWithXlrd(path);
            ASSERT_EQ(read.size(), 1);
            EXPECT_EQ(read[0].rows, rows);
        }
    }
}

TEST_F(ExcelTest, TextLongerThanTwoRecords)
{
    // Text over several CONTINUE records reads back whole, here and in xlrd.
    const QList<QStringList> rows = {{QStringLiteral("a")}, {QString(30000, QChar(0x4E2D)) + QStringLiteral("尾")},
                                     {QString(20000, QLatin1Char('x'))}, {QStringLiteral("z")}};
    const QString path = file(QStringLiteral("long.xls"));
    xls::WriteWorkbook(path, {XlsSheet{QStringLiteral("S"), rows}});
    const QList<ReadSheet> read = ReadWithXlrd(path);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].rows, rows);
    // The longest single string here spans eight records, so it is carried over several CONTINUE
    // records.
    EXPECT_EQ(LongestSharedStringSpan(xls::LoadWorkbookStream(path)), 8);
    EXPECT_EQ(ReadXlsFirstSheet(path), rows);
    // Longer than a cell holds: an error, no file.
    EXPECT_THROW(xls::WriteWorkbook(file(QStringLiteral("toolong.xls")),
                                    {XlsSheet{QStringLiteral("S"), {{QString(xls::kMaxCellChars + 1, QLatin1Char('x'))}}}}),
                 KvError);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("toolong.xls"))));
}

TEST_F(ExcelTest, RowsBeyondOneSheetGoOnFurtherSheets)
{
    // 70000 data rows plus the heading row exceed the 65536 rows a sheet takes.
    QStandardItemModel model(70000, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("卡号"), QStringLiteral("姓名")});
    for (int r = 0; r < 70000; ++r) {
        model.setItem(r, 0, new QStandardItem(QString::number(r)));
        model.setItem(r, 1, new QStandardItem(QStringLiteral("n%1").arg(r % 100)));
    }
    const QString path = file(QStringLiteral("big.xls"));
    WriteListToXls(model, QStringLiteral("用户"), path);
    const QList<ReadSheet> sheets = ReadWithXlrd(path);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, QStringLiteral("用户"));
    // Each further sheet gets the base name with a "(2)"-style number appended.
    EXPECT_EQ(sheets[1].name, QStringLiteral("用户(2)"));
    ASSERT_EQ(sheets[0].rows.size(), 65536);
    // The first sheet takes the heading and 65535 data rows. The second repeats the heading and
    // takes the remaining 4465 data rows, giving 4466 rows.
    ASSERT_EQ(sheets[1].rows.size(), 70000 - 65535 + 1);
    for (const ReadSheet& s : sheets)
        EXPECT_EQ(s.rows[0], QStringList({QStringLiteral("卡号"), QStringLiteral("姓名")}));
    // Every row once, in order.
    EXPECT_EQ(sheets[0].rows[1][0], QStringLiteral("0"));
    // Data row n sits at sheet row n + 1 on the first sheet, so the last row there holds record
    // 65534.
    EXPECT_EQ(sheets[0].rows[65535][0], QStringLiteral("65534"));
    EXPECT_EQ(sheets[1].rows[1][0], QStringLiteral("65535"));
    EXPECT_EQ(sheets[1].rows.last()[0], QStringLiteral("69999"));
}

TEST_F(ExcelTest, SheetNamesAreMadeValid)
{
    struct Case {
        QString wanted, name;
    } cases[] = {
        {QStringLiteral("权限清单"), QStringLiteral("权限清单")},
        {QStringLiteral("a/b[c]:d*e?f\\g"), QStringLiteral("a_b_c__d_e_f_g")},
        {QString(40, QLatin1Char('n')), QString(31, QLatin1Char('n'))},
        {QString(), QStringLiteral("Sheet1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xls::SheetName(c.wanted), c.name);
    // A numbered further sheet keeps within 31 characters.
    QStandardItemModel model(65536, 1);
    const QList<XlsSheet> sheets = ListSheets(model, QString(31, QLatin1Char('n')));
    ASSERT_EQ(sheets.size(), 2);
    // The base name is cut to 28 characters so that the three characters of "(2)" still fit within
    // 31.
    EXPECT_EQ(sheets[1].name, QString(28, QLatin1Char('n')) + QStringLiteral("(2)"));
}

TEST_F(ExcelTest, ExportThroughTheSaveDialog)
{
    // prompt hands out queued fileNames to the save dialog and records each message box in shown.
    // With no names queued, the dialog is cancelled.
    RecordingPrompt prompt;
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("卡号")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("0000000001")));
    // Cancelled: nothing is written.
    EXPECT_FALSE(ExportListToExcel(model, QStringLiteral("控制器列表")));
    // A name without extension gets ".xls".
    prompt.fileNames << file(QStringLiteral("list"));
    // The file is written as list.xls.
    EXPECT_TRUE(ExportListToExcel(model, QStringLiteral("控制器列表")));
    EXPECT_EQ(ReadXlsFirstSheet(file(QStringLiteral("list.xls"))),
              QList<QStringList>({{QStringLiteral("卡号")}, {QStringLiteral("0000000001")}}));
    // A folder that does not exist: the reason is shown, nothing is left behind.
    prompt.fileNames << file(QStringLiteral("missing/list.xls"));
    EXPECT_FALSE(ExportListToExcel(model, QStringLiteral("控制器列表")));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("输入错误"));
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral("list.xls")));
}

TEST_F(ExcelTest, WriteFailuresInTheProgramsLanguage)
{
    RecordingPrompt prompt;
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("卡号")});
    // One column more than kMaxColumns, so the list is too wide for a sheet.
    QStandardItemModel wide(1, xls::kMaxColumns + 1);
    const QString missing = file(QStringLiteral("missing/list.xls"));
    struct Edition {
        ProgramKind kind;
        QString caption, missingFolder, tooWide;
    } editions[] = {
        {ProgramKind::Management, QStringLiteral("输入错误"), QStringLiteral("无法写入文件 %1：文件夹不存在").arg(missing),
         QStringLiteral("列数超过 256，无法导出到Excel")},
        {ProgramKind::ManagementEnglish, QStringLiteral("Input Error"),
         QStringLiteral("Cannot write the file %1: the folder does not exist").arg(missing),
         QStringLiteral("More than 256 columns cannot be exported to Excel")},
    };
    for (const Edition& e : editions) {
        // The program kind selects the language of captions and messages. Clearing shown lets each
        // edition count its own message box.
        SetProgramKind(e.kind);
        prompt.shown.clear();
        // through the save dialog: the box shows the reason
        prompt.fileNames << missing;
        EXPECT_FALSE(ExportListToExcel(model, QStringLiteral("控制器列表")));
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].caption, e.caption);
        EXPECT_EQ(prompt.shown[0].text, e.missingFolder);
        // a list wider than a sheet, and a refusal of the workbook writer itself
        try {
            // The column limit is checked by WriteListToXls itself and raised as KvError with a
            // message in the edition's language.
            WriteListToXls(wide, QStringLiteral("S"), file(QStringLiteral("wide.xls")));
            ADD_FAILURE() << "no error";
        } catch (const KvError& error) {
            EXPECT_EQ(error.message(), e.tooWide);
        }
        // A model with no rows still writes its heading row, so one over-long heading alone
        // triggers the workbook writer's cell-length error, which names the sheet.
        QStandardItemModel empty(0, 1);
        empty.setHorizontalHeaderLabels({QString(xls::kMaxCellChars + 1, QLatin1Char('h'))});
        try {
            WriteListToXls(empty, QStringLiteral("S"), file(QStringLiteral("long.xls")));
            ADD_FAILURE() << "no error";
        } catch (const KvError& error) {
            EXPECT_EQ(error.message(), e.kind == ProgramKind::Management
                                           ? QStringLiteral("工作表“S”中有单元格超过 32767 个字符")
                                           : QStringLiteral("A cell of the worksheet \"S\" has more than 32767 characters"));
        }
    }
    // Puts the program kind back to Management for the tests that follow.
    SetProgramKind(ProgramKind::Management);
    // Neither refused write left a file behind.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("wide.xls"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("long.xls"))));
}

TEST_F(ExcelTest, ExistingFileIsReplacedWhole)
{
    const QString path = file(QStringLiteral("again.xls"));
    // The first workbook is the larger one, so a rewrite that only overwrote bytes in place would
    // leave its tail behind.
    xls::WriteWorkbook(path, {XlsSheet{QStringLiteral("A"), {{QStringLiteral("first")}, {QString(5000, QLatin1Char('z'))}}}});
    xls::WriteWorkbook(path, {XlsSheet{QStringLiteral("A"), {{QStringLiteral("second")}}}});
    EXPECT_EQ(ReadXlsFirstSheet(path), QList<QStringList>({{QStringLiteral("second")}}));
    // Only the final file remains in the folder, with no temporary or backup file next to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("again.xls")}));
}

// ---- import ----

// A workbook of number cells, as other programs write them: NUMBER records
// (a double) and RK records (an integer in 30 bits).
QByteArray NumberWorkbook(const QList<double>& numbers, const QList<qint32>& rkIntegers)
{
    // Column 0 gets NUMBER records and column 1 gets RK integers, each list starting at row 0.
    xlstest::Book b;
    for (int r = 0; r < numbers.size(); ++r)
        b.cells << xlstest::Number(static_cast<quint16>(r), 0, numbers[r]);
    for (int r = 0; r < rkIntegers.size(); ++r)
        b.cells << xlstest::RkInt(static_cast<quint16>(r), 1, rkIntegers[r]);
    // The result is a raw workbook stream; the caller wraps it in a compound file.
    return b.stream();
}

TEST_F(ExcelTest, ImportGivesNumbersAsPlainDigits)
{
    const QString path = file(QStringLiteral("numbers.xls"));
    // Whole doubles come out with no decimal point or exponent: 1e15 as sixteen digits and -7.0 as
    // -7. 1.5 keeps its fraction.
    xls::WriteCompoundFile(path, NumberWorkbook({4294967295.0, 123.0, 1.5, 1e15, -7.0}, {12345, 0, 99}));
    const QList<QStringList> rows = ReadXlsFirstSheet(path);
    // Rows 3 and 4 have only a NUMBER cell, so they end after column 0.
    const QList<QStringList> expected = {
        {QStringLiteral("4294967295"), QStringLiteral("12345")},
        {QStringLiteral("123"), QStringLiteral("0")},
        {QStringLiteral("1.5"), QStringLiteral("99")},
        {QStringLiteral("1000000000000000")}, // a row goes as far as its last cell
        {QStringLiteral("-7")},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(ExcelTest, FileThatIsNotAWorkbookIsAnErrorAndGivesNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.xls", QByteArray("工号,姓名,卡号\r\n1,张三,123\r\n")},
        {"empty.xls", QByteArray()},
        {"zip.xls", QByteArray("PK\x03\x04") + QByteArray(600, 'x')},
        {"truncated.xls", QByteArray()},
    };
    // A real workbook cut after its first sectors.
    xls::WriteWorkbook(file(QStringLiteral("whole.xls")), {XlsSheet{QStringLiteral("S"), {{QString(9000, QLatin1Char('q'))}}}});
    {
        QFile whole(file(QStringLiteral("whole.xls")));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // Gives the truncated case the first 1024 bytes of the whole workbook.
        cases[3].bytes = whole.read(1024);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(file(QLatin1String(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // rows starts as one marker row. The read must throw before the assignment, so the size
        // stays 1.
        QList<QStringList> rows{{QStringLiteral("untouched")}};
        try {
            rows = ReadXlsFirstSheet(f.fileName());
            ADD_FAILURE() << "no error";
        } catch (const KvError& e) {
            // The error message must name the file.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.name))) << e.what();
        }
        EXPECT_EQ(rows.size(), 1);
    }
    // A path with no file behind it is also a KvError.
    EXPECT_THROW(ReadXlsFirstSheet(file(QStringLiteral("none.xls"))), KvError);
}

} // namespace
