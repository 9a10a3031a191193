// Printing a list to a PDF file, checked through its text.
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ListPrint.h"
#include "common/ProgramKind.h"
#include "support/RecordingPrompt.h"

namespace {

// Runs pdftotext with the layout kept, so each printed row stays on one line with columns
// separated by spaces and pages are separated by form feeds. Output goes to stdout ("-"). A run
// over 60 seconds or a nonzero exit fails the test, but whatever text was read is still returned.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintTest : public ::testing::Test {
protected:
    // The printer set-up hook replaces the dialog. It counts each call, sends output to list.pdf
    // in the temporary directory and returns accept, so a test sets accept to false to act like a
    // cancelled dialog.
    void SetUp() override
    {
        pdf = dir.filePath(QStringLiteral("list.pdf"));
        SetPrinterSetup([this](QPrinter& printer, QWidget*) {
            ++setups;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return accept;
        });
    }
    // Clears the hook so later tests get the normal set-up again.
    void TearDown() override { SetPrinterSetup({}); }

    QTemporaryDir dir;
    QString pdf;
    bool accept = true;
    int setups = 0;
};

TEST_F(PrintTest, EveryRowWithTheHeadingsOnEachPage)
{
    const int rows = 150;
    QStandardItemModel model(rows, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("部门")});
    for (int r = 0; r < rows; ++r) {
        // Card numbers are zero padded to five digits (row 0 gives R00001, row 149 gives R00150),
        // so the R(\d{5}) search below finds each row once and in print order.
        model.setItem(r, 0, new QStandardItem(QStringLiteral("R%1").arg(r + 1, 5, 10, QLatin1Char('0'))));
        // One row gets a distinct name so a whole printed line, R00078 欧阳锋 研发部, can be checked
        // across its three columns.
        model.setItem(r, 1, new QStandardItem(r == 77 ? QStringLiteral("欧阳锋") : QStringLiteral("用户%1").arg(r)));
        model.setItem(r, 2, new QStandardItem(QStringLiteral("研发部")));
    }
    ASSERT_TRUE(PrintList(model, QStringLiteral("原始刷卡记录")));
    EXPECT_EQ(setups, 1);
    const QString text = PdfText(pdf);
    // pdftotext ends every page with a form feed; SkipEmptyParts drops the empty piece after the
    // last one.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3) << "150 rows take several pages";
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("原始刷卡记录")));
        EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("卡号\\s+姓名\\s+部门"))));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("共150条记录")));
        // Footer is page p+1 of the total; on the first of three pages it reads 第1页/共3页.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("第%1页/共%2页").arg(p + 1).arg(pages.size())));
    }
    // Every row once, in order.
    const QRegularExpression rowId(QStringLiteral("R(\\d{5})"));
    QList<int> seen;
    // globalMatch scans the whole text in order. Headings, titles and footers hold no R followed
    // by five digits, so seen ends up holding exactly the printed card numbers.
    for (auto it = rowId.globalMatch(text); it.hasNext();)
        seen.append(it.next().captured(1).toInt());
    ASSERT_EQ(seen.size(), rows) << text.left(3000).toStdString();
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(seen[r], r + 1);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("R00078\\s+欧阳锋\\s+研发部"))));
}

TEST_F(PrintTest, CancelledSetUpPrintsNothing)
{
    accept = false;
    QStandardItemModel model(1, 1);
    // The hook runs once and returns false, so PrintList returns false and list.pdf is never
    // written.
    EXPECT_FALSE(PrintList(model, QStringLiteral("用户")));
    EXPECT_EQ(setups, 1);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintTest, EmptyListPrintsHeadingsOnOnePage)
{
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("描述")});
    ASSERT_TRUE(PrintList(model, QStringLiteral("权限清单")));
    const QString text = PdfText(pdf);
    // With zero rows there is still exactly one page, holding the headings and a count of 0.
    EXPECT_EQ(text.split(QLatin1Char('\f'), Qt::SkipEmptyParts).size(), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("共0条记录")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("序号\\s+描述"))));
}

TEST_F(PrintTest, PrinterThatCannotStartIsReported)
{
    RecordingPrompt prompt;
    // The directory "missing" does not exist, so the printer cannot open its output. PrintList
    // must then return false and show one prompt.
    SetPrinterSetup([this](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("missing/list.pdf")));
        return true;
    });
    QStandardItemModel model(1, 1);
    EXPECT_FALSE(PrintList(model, QStringLiteral("用户")));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("输入错误"));
}

} // namespace

// The pages pass their titles in Chinese; the English edition prints them in English.
TEST_F(PrintTest, TitleInTheEditionsLanguage)
{
    const std::pair<const char*, const char*> titles[] = {
        {"控制器列表", "Controllers"},   {"权限清单", "Privileges"},        {"时段设置", "Time Segments"},
        {"倒班排班", "Shift Schedule"}, {"考勤报表", "Attendance Report"},
    };
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("No")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("1")));
    // English edition first, then the Chinese one. For each title, exactly one of its two forms
    // must appear in the printed text.
    for (const ProgramKind kind : {ProgramKind::ManagementEnglish, ProgramKind::Management}) {
        SetProgramKind(kind);
        for (const auto& [chinese, english] : titles) {
            SCOPED_TRACE(chinese);
            ASSERT_TRUE(PrintList(model, QString::fromUtf8(chinese)));
            const QString text = PdfText(pdf);
            const bool inEnglish = kind == ProgramKind::ManagementEnglish;
            EXPECT_EQ(text.contains(QString::fromUtf8(english)), inEnglish) << text.toStdString();
            EXPECT_EQ(text.contains(QString::fromUtf8(chinese)), !inEnglish) << text.toStdString();
        }
    }
    // Puts back the Chinese edition so the kind set in the loop does not carry into later tests.
    SetProgramKind(ProgramKind::Management);
}
