// The workbook reader on sound, damaged and crafted workbooks, checked
// against xlrd where the file is sound.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/XlsBuilder.h"
#include "xls/XlsReader.h"
#include "xls/XlsWorkbook.h"

using namespace xlstest;
using Rows = QList<QStringList>;

// PrintTo sits in Qt's namespace so that gtest finds it beside QString and prints failing values
// as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The first sheet as xlrd reads it, cells as the reader gives them.
std::optional<Rows> ReadWithXlrd(const QString& file)
{
    // The script turns xlrd's cells into the reader's text: whole numbers below 9e15 without a
    // decimal part, other numbers with 15 significant digits, booleans through str, anything else
    // as empty; ragged_rows keeps each row only as long as its last cell.
    const QString script = QStringLiteral(R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
sh = book.sheet_by_index(0)
def text(c):
    if c.ctype == xlrd.XL_CELL_TEXT:
        return c.value
    if c.ctype == xlrd.XL_CELL_NUMBER:
        v = c.value
        if v == int(v) and abs(v) < 9e15:
            return str(int(v))
        return '%.15g' % v
    if c.ctype == xlrd.XL_CELL_BOOLEAN:
        return str(c.value)
    return ''
rows = [[text(sh.cell(r, c)) for c in range(sh.row_len(r))] for r in range(sh.nrows)]
sys.stdout.write(json.dumps(rows))
)");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // A failed script records a test failure and returns nothing, which then compares unequal to
    // any expected rows.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd: " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    Rows rows;
    for (const QJsonValue& r : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& c : r.toArray())
            cells << c.toString();
        rows.append(cells);
    }
    return rows;
}

// Peak resident size of the process, which getrusage gives in kilobytes on Linux; being a peak, it
// only grows once use passes the highest point so far.
long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false; // the sanitizer keeps freed memory in quarantine
#else
constexpr bool kMeasuresMemory = true;
#endif

// What a read gave: rows, or the reason it refused.
struct Outcome {
    // rows is set when the read returns, fault when it throws ReadError; ms is the time either
    // took.
    std::optional<Rows> rows;
    std::optional<xls::ReadFault> fault;
    qint64 ms = 0;
};

// Exceptions other than ReadError are not caught, so they fail the test.
template <typename F>
Outcome Attempt(F&& read)
{
    Outcome o;
    QElapsedTimer t;
    t.start();
    try {
        o.rows = read();
    } catch (const xls::ReadError& e) {
        o.fault = e.fault();
    }
    o.ms = t.elapsed();
    return o;
}

// Rows that hold a value only as deep and wide as a sheet can be.
void ExpectWithinASheet(const Rows& rows)
{
    // 65536 rows and 256 columns are the limits of an .xls sheet.
    EXPECT_LE(rows.size(), 65536);
    for (const QStringList& r : rows)
        ASSERT_LE(r.size(), 256);
}

class XlsReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
    QByteArray bytesOf(const QString& path) const
    {
        // A file that cannot be opened fails the check and yields an empty array.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void writeBytes(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

// Cells of every kind, a shared string over CONTINUE records, a chart sheet
// before the worksheet.
Book SoundBook()
{
    Book b;
    // A chart sheet comes before the worksheet, so the reader must pass over it to reach the first
    // worksheet.
    b.chartFirst = true;
    const QString long1 = QString(20, QLatin1Char('a'));
    // The third string declares 26 characters: 10 narrow "a"s, then "中文" wide, then 10 more "a"s
    // and "tail" narrow, spread over two continuations (10 + 2 + 14 = 26); each continuation
    // starts with a byte matching the width of its characters, and an empty string closes the
    // table as index 3.
    b.globals = Sst(9, 4,
                    {UnicodeString(QStringLiteral("工号"), true) + UnicodeString(QStringLiteral("name"), false)
                         + Le16(quint16(long1.size() + 6)) + QByteArray(1, 0) + Chars(long1.left(10), false),
                     QByteArray(1, 1) + Chars(QStringLiteral("中文"), true),
                     QByteArray(1, 0) + Chars(long1.mid(10) + QStringLiteral("tail"), false)
                         + UnicodeString(QString(), false)});
    // Row 4 holds cells only at columns 0, 1 and 5, so it reads six wide, with empty text between
    // them and for the empty shared string.
    b.cells = {Dimensions(5, 6),
               LabelSst(0, 0, 0),
               LabelSst(0, 1, 1),
               LabelSst(0, 2, 2),
               Label(1, 0, QStringLiteral("Zoë"), false),
               Label(1, 1, QStringLiteral("张三"), true),
               Number(1, 2, 4294967295.0),
               Number(1, 3, 1.5),
               RkInt(2, 0, 123456),
               MulRk(2, 1, {7, -3, 0}),
               Formula(3, 0, NumberResult(42)),
               Formula(3, 1, SpecialResult(0)),
               Rec(0x0207, UnicodeString(QStringLiteral("公式文本"), true)),
               Formula(3, 2, SpecialResult(1, 1)),
               Formula(3, 3, SpecialResult(1, 0)),
               BoolErr(4, 0, 1, false),
               BoolErr(4, 1, 0x07, true),
               LabelSst(4, 5, 3)};
    return b;
}

// Whole numbers lose their decimal part (4294967295, 123456, 42) while 1.5 keeps it; row 4's two
// BoolErr cells read "1" and empty.
const Rows kSoundRows = {
    {QStringLiteral("工号"), QStringLiteral("name"),
     QString(10, QLatin1Char('a')) + QStringLiteral("中文") + QString(10, QLatin1Char('a')) + QStringLiteral("tail")},
    {QStringLiteral("Zoë"), QStringLiteral("张三"), QStringLiteral("4294967295"), QStringLiteral("1.5")},
    {QStringLiteral("123456"), QStringLiteral("7"), QStringLiteral("-3"), QStringLiteral("0")},
    {QStringLiteral("42"), QStringLiteral("公式文本"), QStringLiteral("1"), QStringLiteral("0")},
    {QStringLiteral("1"), QString(), QString(), QString(), QString(), QString()},
};

TEST_F(XlsReaderTest, EveryKindOfCellReadsAsXlrdReadsIt)
{
    const QString path = file(QStringLiteral("sound.xls"));
    xls::WriteCompoundFile(path, SoundBook().stream());
    // The same rows are expected from xlrd, so the expectation rests on a second, independent
    // reader.
    EXPECT_EQ(xls::ReadFirstSheetOfFile(path), kSoundRows);
    EXPECT_EQ(ReadWithXlrd(path), kSoundRows);
    // Only the leading columns when asked; the rows stay.
    EXPECT_EQ(xls::ReadFirstSheetOfFile(path, 2),
              Rows({{QStringLiteral("工号"), QStringLiteral("name")},
                    {QStringLiteral("Zoë"), QStringLiteral("张三")},
                    {QStringLiteral("123456"), QStringLiteral("7")},
                    {QStringLiteral("42"), QStringLiteral("公式文本")},
                    {QStringLiteral("1"), QString()}}));
}

TEST_F(XlsReaderTest, FormulaResultsAsSpreadsheetProgramsSaveThem)
{
    // Text results after a shared formula record, and over a CONTINUE; every
    // kind of saved result.
    Book b;
    // -1e15 still reads as an integer since its size is below 9e15; the second text result
    // declares 9 characters, split as "abcd", "文字e" and "fg" over its record and two continuations
    // (4 + 3 + 2).
    b.cells = {Formula(0, 0, NumberResult(3.25)),
               Formula(0, 1, NumberResult(-1e15)),
               Formula(0, 2, NumberResult(1234567890123.0)),
               Formula(1, 0, SpecialResult(0)),
               Rec(0x04BC, QByteArray(10, '\0') + Le16(0)),
               Rec(0x0207, UnicodeString(QStringLiteral("after shared"), false)),
               Formula(1, 1, SpecialResult(0)),
               Rec(0x0207, Le16(9) + QByteArray(1, 0) + Chars(QStringLiteral("abcd"), false)),
               Rec(0x003C, QByteArray(1, 1) + Chars(QStringLiteral("文字e"), true)),
               Rec(0x003C, QByteArray(1, 0) + Chars(QStringLiteral("fg"), false)),
               Formula(2, 0, SpecialResult(1, 1)),
               Formula(2, 1, SpecialResult(2, 0x07)),
               Formula(2, 2, SpecialResult(3)),
               Formula(2, 3, NumberResult(1))};
    // Row 2 reads "1" for the first special result, empty for the next two, and "1" for the plain
    // number.
    const Rows expected = {
        {QStringLiteral("3.25"), QStringLiteral("-1000000000000000"), QStringLiteral("1234567890123")},
        {QStringLiteral("after shared"), QStringLiteral("abcd文字efg")},
        {QStringLiteral("1"), QString(), QString(), QStringLiteral("1")},
    };
    const QString path = file(QStringLiteral("formulas.xls"));
    xls::WriteCompoundFile(path, b.stream());
    EXPECT_EQ(xls::ReadFirstSheetOfFile(path), expected);
    EXPECT_EQ(ReadWithXlrd(path), expected);
}

TEST_F(XlsReaderTest, ExcelFiveWorkbookInItsBookStream)
{
    // Excel 5/95: text in the workbook's code page, no shared strings.
    Book b;
    // With this version and code page, text cells carry a length and the code-page bytes with no
    // width byte, and the formula's text result has none either.
    b.version = 0x0500;
    b.codePage = 936;
    const QByteArray gbk = QByteArray("\xD5\xC5\xC8\xFD", 4); // 张三
    b.cells = {Rec(0x0204, Cell(0, 0) + Le16(4) + gbk), Rec(0x0204, Cell(0, 1) + Le16(3) + "abc"), Number(1, 0, 88),
               Formula(1, 1, SpecialResult(0)), Rec(0x0207, Le16(2) + "ok")};
    const Rows expected = {{QStringLiteral("张三"), QStringLiteral("abc")}, {QStringLiteral("88"), QStringLiteral("ok")}};
    const QString path = file(QStringLiteral("excel5.xls"));
    xls::WriteCompoundFile(path, b.stream());
    EXPECT_EQ(xls::ReadFirstSheetOfFile(path), expected);
    EXPECT_EQ(ReadWithXlrd(path), expected);
}

// The stream renamed "Book" in the compound file's directory.
QByteArray RenamedToBook(QByteArray file)
{
    const QByteArray name = Chars(QStringLiteral("Workbook"), true);
    const qsizetype at = file.indexOf(name);
    if (at < 0)
        return {};
    file.replace(at, name.size(), Chars(QStringLiteral("Book"), true) + QByteArray(8, '\0'));
    const QByteArray length = Le16(10); // characters and the terminating zero, in bytes
    file[at + 64] = length[0];
    file[at + 65] = length[1];
    return file;
}

TEST_F(XlsReaderTest, DamagedAndCraftedWorkbooksAreReadOrRefused)
{
    struct Case {
        const char* name;
        QByteArray stream;
        std::optional<Rows> rows; // read like this, else refused
        std::optional<xls::ReadFault> fault = std::nullopt;
        bool xlrdToo = false; // a sound file that xlrd reads the same
    };
    // Builds a stream from exactly the given globals and cells, with no header row added.
    auto book = [](QList<QByteArray> globals, QList<QByteArray> cells) {
        Book b;
        b.globals = std::move(globals);
        b.cells = std::move(cells);
        return b.stream();
    };
    const QByteArray ab = UnicodeString(QStringLiteral("ab"), false);
    const QByteArray cd = UnicodeString(QStringLiteral("cd"), false);
    const QList<QByteArray> twoCells = {LabelSst(0, 0, 0), LabelSst(0, 1, 1)};
    const Rows abcd = {{QStringLiteral("ab"), QStringLiteral("cd")}};
    // A string with phonetic data whose size runs far past the record.
    const QByteArray farExt = Le16(2) + QByteArray(1, 0x04) + Le32(0x7FFFFFF0) + "ab" + "xyz";
    const QString ten = QStringLiteral("0123456789");
    // 65535 empty rows and then a row 256 wide whose last cell is "9": the expected read of one RK
    // cell at the last row and column a sheet allows.
    Rows lastRow(65535);
    lastRow.append(QStringList(256));
    lastRow.last()[255] = QStringLiteral("9");

    // A workbook whose globals hold the record the "password protected" case expects to be refused
    // as encrypted.
    Book filePass;
    filePass.globals = {Rec(0x002F, Le16(0) + Le16(0x1234) + Le16(0x5678))};
    // A stream of just two records that the "Excel 4 workbook" case expects to be refused as
    // unsupported.
    const QByteArray excel4Stream = Rec(0x0409, Le16(0) + Le16(0x0010) + Le16(0)) + Rec(0x000A, {});

    // The first two cases differ only in which string the cells use: reading only string 0 gives
    // "ab", but reaching string 1 behind the runaway phonetic size is refused as damaged; declared
    // counts of 10^6 and 2^32-1 with two real strings still read, within the time and memory
    // limits checked below.
    QList<Case> cases = {
        {"phonetic data past the record, its string used", book(Sst(1, 2, {farExt}), {LabelSst(0, 0, 0)}),
         Rows{{QStringLiteral("ab")}}},
        {"phonetic data past the record, the next string used", book(Sst(2, 2, {farExt + cd}), twoCells), std::nullopt,
         xls::ReadFault::Damaged},
        {"negative phonetic size", book(Sst(1, 1, {Le16(2) + QByteArray(1, 0x04) + Le32(0x80000000) + "ab"}), {}),
         std::nullopt, xls::ReadFault::Damaged},
        {"formatting runs past the table", book(Sst(1, 1, {Le16(2) + QByteArray(1, 0x08) + Le16(0xFFFF) + "ab"}),
                                                {LabelSst(0, 0, 0)}),
         Rows{{QStringLiteral("ab")}}},
        {"string count 10^6", book(Sst(1000000, 1000000, {ab + cd}), twoCells), abcd},
        {"string count 2^32-1", book(Sst(0xFFFFFFFF, 0xFFFFFFFF, {ab + cd}), twoCells), abcd},
        {"string header cut at the record's end", book(Sst(2, 2, {ab + Le16(2), QByteArray(1, 0) + "cd"}), twoCells),
         std::nullopt, xls::ReadFault::Damaged},
        {"string header cut at the end of the table", book(Sst(2, 2, {ab + Le16(2)}), twoCells), std::nullopt,
         xls::ReadFault::Damaged},
        {"string over three CONTINUE records",
         book(Sst(2, 2,
                  {ab + Le16(10) + QByteArray(1, 0) + Chars(ten.left(3), false),
                   QByteArray(1, 1) + Chars(ten.mid(3, 3), true), QByteArray(1, 0) + Chars(ten.mid(6, 2), false),
                   QByteArray(1, 1) + Chars(ten.mid(8), true)}),
              twoCells),
         Rows{{QStringLiteral("ab"), ten}}, std::nullopt, true},
        {"string text beyond the last CONTINUE",
         book(Sst(2, 2, {ab + Le16(10) + QByteArray(1, 0) + "012", QByteArray(1, 0) + "345"}), twoCells), std::nullopt,
         xls::ReadFault::Damaged},
        {"an empty CONTINUE where text goes on",
         book(Sst(2, 2, {ab + Le16(4) + QByteArray(1, 0) + "01", QByteArray()}), twoCells), std::nullopt,
         xls::ReadFault::Damaged},
        {"wide text with an odd byte left in the record",
         book(Sst(1, 1, {Le16(3) + QByteArray(1, 1) + Chars(QStringLiteral("中"), true) + "\x01",
                         QByteArray(1, 1) + Chars(QStringLiteral("文字"), true)}),
              {LabelSst(0, 0, 0)}),
         Rows{{QStringLiteral("中文字")}}, std::nullopt, true},
        {"dimensions claiming 10^6 rows", book({}, {Dimensions(1000000, 256), Number(0, 0, 1), Number(2, 1, 2)}),
         Rows{{QStringLiteral("1")}, {}, {QString(), QStringLiteral("2")}}, std::nullopt, true},
        {"shared string past the table", book(Sst(1, 1, {ab}), {LabelSst(0, 0, 0), LabelSst(0, 1, 1)}), std::nullopt,
         xls::ReadFault::Damaged},
        {"shared string without a table", book({}, {LabelSst(0, 0, 0)}), std::nullopt, xls::ReadFault::Damaged},
        {"shared string 2^32-1", book(Sst(1, 1, {ab}), {LabelSst(0, 0, 0xFFFFFFFF)}), std::nullopt,
         xls::ReadFault::Damaged},
        {"column beyond a sheet", book({}, {Number(0, 256, 1)}), std::nullopt, xls::ReadFault::TooLarge},
        {"row run beyond a sheet", book({}, {MulRk(5, 250, {1, 2, 3, 4, 5, 6, 7})}), std::nullopt,
         xls::ReadFault::TooLarge},
        {"last row of a sheet", book({}, {RkInt(65535, 255, 9)}), lastRow},
        {"cell record cut short", book({}, {Rec(0x0203, Cell(0, 0) + "\x01\x02")}), std::nullopt,
         xls::ReadFault::Damaged},
        {"text longer than its record", book({}, {Rec(0x0204, Cell(0, 0) + Le16(500) + QByteArray(1, 0) + "abc")}),
         std::nullopt, xls::ReadFault::Damaged},
        {"MULRK without cells", book({}, {Rec(0x00BD, Le16(0) + Le16(0) + Le16(0))}), std::nullopt,
         xls::ReadFault::Damaged},
        {"unknown formula result", book({}, {Formula(0, 0, SpecialResult(9))}), std::nullopt, xls::ReadFault::Damaged},
        {"text formula without its STRING record", book({}, {Formula(0, 0, SpecialResult(0)), Number(1, 0, 5)}),
         Rows{{}, {QStringLiteral("5")}}},
        {"record longer than the stream", QByteArray(Book().stream()).left(40) + Le16(0x0203) + Le16(0xFFFF),
         std::nullopt, xls::ReadFault::Damaged},
        {"password protected", filePass.stream(), std::nullopt, xls::ReadFault::Encrypted},
        {"Excel 4 workbook", excel4Stream, std::nullopt, xls::ReadFault::Unsupported},
        {"empty stream", QByteArray(), std::nullopt, xls::ReadFault::NotWorkbook},
        {"zeros", QByteArray(4096, '\0'), std::nullopt, xls::ReadFault::NotWorkbook},
        {"globals without end", Book::bof(0x0600, 5) + Rec(0x0042, Le16(1200)), std::nullopt, xls::ReadFault::Damaged},
        {"no worksheet", Book::bof(0x0600, 5) + Rec(0x000A, {}), std::nullopt, xls::ReadFault::NoSheet},
    };
    {
        // A sheet whose position points past the stream or at the globals.
        QByteArray past = book({}, {Number(0, 0, 1)});
        // The search finds the record marked by those two bytes, and 4 more skips its type and
        // length, so at points at the four bytes the two cases overwrite.
        const qsizetype at = past.indexOf(QByteArray("\x85\x00", 2)) + 4;
        QByteArray atGlobals = past;
        // 0x7FFFFFFF points far past the stream's end, while 0 points back at the globals.
        past.replace(at, 4, Le32(0x7FFFFFFF));
        atGlobals.replace(at, 4, Le32(0));
        cases.append({"sheet position past the stream", past, std::nullopt, xls::ReadFault::Damaged});
        cases.append({"sheet position at the globals", atGlobals, std::nullopt, xls::ReadFault::Damaged});
    }

    const long rssBefore = PeakRssKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Attempt([&] { return xls::ReadFirstSheet(c.stream); });
        // Each case must finish within a second, whether read or refused.
        EXPECT_LT(o.ms, 1000);
        if (c.rows) {
            ASSERT_TRUE(o.rows) << "refused: " << xls::ReadFaultText(*o.fault, true).toStdString();
            EXPECT_EQ(*o.rows, *c.rows);
        } else {
            // When a refusal was expected but the read succeeded, the row count is shown.
            ASSERT_TRUE(o.fault) << "read " << o.rows->size() << " rows";
            if (c.fault) {
                EXPECT_EQ(*o.fault, *c.fault) << xls::ReadFaultText(*o.fault, true).toStdString();
            }
        }
    }
    if (kMeasuresMemory) {
        // Across all cases peak memory may grow by at most 64 MB, so counts and sizes declared far
        // beyond the data must not be allocated up front.
        EXPECT_LT(PeakRssKb() - rssBefore, 64 * 1024) << "peak memory grew by " << (PeakRssKb() - rssBefore) << " KB";
    }

    // Only the sound cases marked xlrdToo are also read by xlrd, each written in turn to the same
    // path.
    for (const Case& c : cases) {
        if (!c.xlrdToo)
            continue;
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("case.xls"));
        xls::WriteCompoundFile(path, c.stream);
        EXPECT_EQ(ReadWithXlrd(path), *c.rows);
    }
}

TEST_F(XlsReaderTest, FilesThatAreNotWorkbooks)
{
    const QString sound = file(QStringLiteral("sound.xls"));
    xls::WriteCompoundFile(sound, SoundBook().stream());
    // The sound workbook as a whole file, from which the cases below are cut and patched.
    const QByteArray whole = bytesOf(sound);

    struct Case {
        QString name;
        QByteArray bytes;
        std::optional<xls::ReadFault> fault; // refused for this reason; none: read whole
    };
    // "magic-only.xls" is the first eight bytes of a real file, the compound file's signature with
    // nothing after it.
    QList<Case> cases = {
        {QStringLiteral("empty.xls"), QByteArray(), xls::ReadFault::NotWorkbook},
        {QStringLiteral("text.xls"), QByteArray("工号,姓名,卡号\r\n1,张三,123\r\n"), xls::ReadFault::NotWorkbook},
        {QStringLiteral("magic-only.xls"), whole.left(8), xls::ReadFault::NotWorkbook},
        {QStringLiteral("book.xls"), RenamedToBook(whole), std::nullopt},
    };
    // Cut at several offsets: inside the header, the stream, the tables.
    for (qsizetype cut : {qsizetype(1), qsizetype(511), qsizetype(512), qsizetype(1024), whole.size() / 2,
                          whole.size() - 512, whole.size() - 1})
        cases.append({QStringLiteral("cut-%1.xls").arg(cut), whole.left(cut), std::nullopt});
    // Random bytes, some behind the compound file's signature.
    std::mt19937 rng(30);
    // The fixed seed gives the same random files on every run, each under 9000 bytes.
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(int(rng() % 9000), '\0');
        for (char& ch : bytes)
            ch = char(rng());
        // Odd rounds start with the real signature, so the reader gets past its first check and
        // into the rest of the file.
        if (i % 2)
            bytes.replace(0, std::min<qsizetype>(8, bytes.size()), whole.left(8));
        cases.append({QStringLiteral("random-%1.xls").arg(i), bytes, std::nullopt});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = file(c.name);
        writeBytes(path, c.bytes);
        const Outcome o = Attempt([&] { return xls::ReadFirstSheetOfFile(path); });
        EXPECT_LT(o.ms, 1000);
        // Whatever is read must be the whole sheet; a read never returns part of it.
        if (o.rows) {
            EXPECT_EQ(*o.rows, kSoundRows); // a read is always the whole sheet
        }
        if (c.fault) {
            EXPECT_EQ(o.fault, c.fault);
        }
        if (c.name == QStringLiteral("book.xls")) {
            EXPECT_TRUE(o.rows);
        }
        // Random bytes and files shorter than half the sound one must always be refused; longer
        // cuts may either read or be refused.
        if (c.name.startsWith(QStringLiteral("random")) || c.bytes.size() < whole.size() / 2) {
            EXPECT_TRUE(o.fault);
        }
    }
    // cases[3] is "book.xls"; an empty array there would mean RenamedToBook did not find the name.
    ASSERT_FALSE(cases[3].bytes.isEmpty());
    EXPECT_EQ(ReadWithXlrd(file(QStringLiteral("book.xls"))), kSoundRows);

    // No file, a folder, a pipe nobody writes to: refused at once.
    EXPECT_EQ(Attempt([&] { return xls::ReadFirstSheetOfFile(file(QStringLiteral("none.xls"))); }).fault,
              xls::ReadFault::Unreadable);
    EXPECT_EQ(Attempt([&] { return xls::ReadFirstSheetOfFile(dir.path()); }).fault, xls::ReadFault::Unreadable);
    const QString fifo = file(QStringLiteral("pipe.xls"));
    // A reader that opened the pipe and waited for data would block forever, since nothing writes
    // to it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(Attempt([&] { return xls::ReadFirstSheetOfFile(fifo); }).fault, xls::ReadFault::Unreadable);
}

TEST_F(XlsReaderTest, StreamCutAtEveryOffsetIsReadWholeOrRefused)
{
    const QByteArray stream = SoundBook().stream();
    int read = 0;
    // Every prefix of the sound stream, from empty to whole, is tried.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        const Outcome o = Attempt([&] { return xls::ReadFirstSheet(stream.left(cut)); });
        if (o.rows) {
            ++read;
            ASSERT_EQ(*o.rows, kSoundRows) << "cut at " << cut;
        }
    }
    // Everything from the sheet's EOF on.
    EXPECT_EQ(read, stream.size() - SoundBook().records().size() + 1);
}

// Changes a few bytes of bytes[from, to): random values, or the extremes a
// crafted count or length would take.
void Mutate(QByteArray& bytes, qsizetype from, qsizetype to, std::mt19937& rng)
{
    // One to four changes per call; the range [from, to) must not be empty, since its width is
    // used as a modulus.
    const int changes = 1 + int(rng() % 4);
    for (int i = 0; i < changes; ++i) {
        const qsizetype at = from + qsizetype(rng() % quint32(to - from));
        // Random bytes take two of the six branches; the others flip one bit, write a
        // little-endian 32-bit extreme, copy a byte from elsewhere in the range, or now and then
        // cut the array at that point.
        switch (rng() % 6) {
        case 0:
        case 1:
            bytes[at] = char(rng());
            break;
        case 2:
            bytes[at] = char(bytes[at] ^ (1 << (rng() % 8)));
            break;
        case 3: {
            static const quint32 extremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
            const QByteArray v = Le32(extremes[rng() % std::size(extremes)]);
            // The extreme is cut short where it would run past the end.
            for (int k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = v[k];
            break;
        }
        case 4:
            bytes[at] = bytes[from + qsizetype(rng() % quint32(to - from))];
            break;
        default:
            if (rng() % 4 == 0)
                bytes.truncate(at);
            break;
        }
        // After a cut the range shrinks to what is left of the array, and the changes stop once
        // none of it remains.
        to = std::min(to, bytes.size());
        if (to <= from)
            return;
    }
}

TEST_F(XlsReaderTest, ThousandsOfMutationsNeverCrashOrRunAway)
{
    // The workbook stream, changed inside its records.
    const QByteArray stream = SoundBook().stream();
    // The changes stay within the records; bytes after them are left alone.
    const qsizetype recordsEnd = SoundBook().records().size();
    // A fixed seed makes the 4000 changed streams the same on every run.
    std::mt19937 rng(20261214);
    // How many were read and refused, and the slowest.
    struct Tally {
        int read = 0, refused = 0;
        qint64 slowest = 0;
        void add(const Outcome& o)
        {
            slowest = std::max(slowest, o.ms);
            if (o.rows) {
                ++read;
                // Every read must stay within the size a sheet can have.
                ExpectWithinASheet(*o.rows);
            } else {
                ++refused;
            }
        }
    };
    const long rssBefore = PeakRssKb();
    Tally streams;
    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes = stream;
        Mutate(bytes, 0, recordsEnd, rng);
        streams.add(Attempt([&] { return xls::ReadFirstSheet(bytes); }));
    }
    EXPECT_LT(streams.slowest, 1000);
    // More than 100 of each shows the changes neither all break the stream nor all leave it
    // readable.
    EXPECT_GT(streams.read, 100);
    EXPECT_GT(streams.refused, 100);

    // Whole files of the project's own writer, changed anywhere, more often
    // in the compound file's header and tables than in the stream.
    const QString path = file(QStringLiteral("own.xls"));
    QList<QStringList> rows;
    // Forty rows whose third cell grows by 30 characters a row, from empty in row 0 to 1170
    // characters in row 39.
    for (int r = 0; r < 40; ++r)
        rows.append({QString::number(r), QStringLiteral("用户%1").arg(r), QString(r * 30, QChar(0x4E00 + r))});
    xls::WriteWorkbook(path, {XlsSheet{QStringLiteral("S"), rows}});
    const QByteArray whole = bytesOf(path);
    const QString mutated = file(QStringLiteral("mutated.xls"));
    Tally files;
    for (int i = 0; i < 1500; ++i) {
        QByteArray bytes = whole;
        // A third of the files are changed in the first 512 bytes, the compound file's header, a
        // third in the last 1536 bytes but never before byte 512, and the rest anywhere.
        switch (i % 3) {
        case 0:
            Mutate(bytes, 0, 512, rng);
            break;
        case 1:
            Mutate(bytes, std::max<qsizetype>(512, whole.size() - 1536), whole.size(), rng);
            break;
        default:
            Mutate(bytes, 0, whole.size(), rng);
        }
        writeBytes(mutated, bytes);
        files.add(Attempt([&] { return xls::ReadFirstSheetOfFile(mutated); }));
    }
    EXPECT_LT(files.slowest, 1000);
    EXPECT_GT(files.read, 50);
    EXPECT_GT(files.refused, 50);
    if (kMeasuresMemory) {
        // Stream and file changes together may raise the peak by at most 128 MB.
        EXPECT_LT(PeakRssKb() - rssBefore, 128 * 1024) << "peak memory grew by " << (PeakRssKb() - rssBefore) << " KB";
    }
}

TEST_F(XlsReaderTest, WorkbooksOfTheWriterReadBackIdentical)
{
    // 20001 wide and 30003 narrow characters, more than one record can hold, so the writer must
    // split them and the reader join them again.
    const QString longWide = QString(20000, QChar(0x4E2D)) + QStringLiteral("尾");
    const QString longNarrow = QString(30000, QLatin1Char('x')) + QStringLiteral("end");
    QStringList wideRow;
    // 256 cells, the widest row a sheet allows.
    for (int c = 0; c < 256; ++c)
        wideRow << QStringLiteral("c%1").arg(c);
    // The second sheet holds an emoji stored as a surrogate pair and an empty cell within a row;
    // the third has an empty row between two others.
    const QList<QList<QStringList>> sheets = {
        {{QStringLiteral("工号"), QStringLiteral("姓名")}, {QStringLiteral("0001"), QStringLiteral("张三")}},
        {{QStringLiteral("a")}, {longWide}, {longNarrow}, {QStringLiteral("Ünïcödé 😀"), QString(), QStringLiteral("z")}},
        {wideRow, {}, {QString(), QStringLiteral("b")}},
    };
    for (const QList<QStringList>& rows : sheets) {
        const QString path = file(QStringLiteral("own.xls"));
        xls::WriteWorkbook(path, {XlsSheet{QStringLiteral("First"), rows},
                                  XlsSheet{QStringLiteral("Second"), {{QStringLiteral("never read")}}}});
        // Each round trip must give back exactly the rows written, and the second sheet is never
        // read.
        EXPECT_EQ(xls::ReadFirstSheetOfFile(path), rows);
    }
}

} // namespace
