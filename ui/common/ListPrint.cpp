/*
 * Prints a list model as a table with a centred title, a record count, bold headings repeated on
 * every page and a page-number footer. PrintList translates the title, lets a replaceable setup
 * step or else Qt's print dialog set up the printer, and runs PrintModel with any error shown.
 * PrintModel measures every cell first to size the columns, then lays the rows out page by page.
 */
#include "ListPrint.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "EditionTexts.h"
#include "ListCells.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "WaitCursor.h"
#include "common/ProgramKind.h"

namespace {

// Kept in a function-local static; SetPrinterSetup replaces it, and while it is empty PrintList
// falls back to the print dialog.
PrinterSetup& setupStep()
{
    static PrinterSetup step;
    return step;
}

bool dialogSetup(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

void SetPrinterSetup(PrinterSetup setup)
{
    setupStep() = std::move(setup);
}

int PrintModel(QPrinter& printer, const QAbstractItemModel& model, const QString& title)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw KvError(EditionText("打印机无法开始打印", "The printer cannot start printing"));

    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QFont body(QStringLiteral("宋体"));
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(14);
    heading.setBold(true);
    painter.setFont(body);
    const QFontMetricsF fm(body, &printer);
    const QFontMetricsF fmBold(bold, &printer);
    const QFontMetricsF fmHeading(heading, &printer);

    const int columns = model.columnCount();
    const int rows = model.rowCount();
    // The average character width is each cell's inner margin on either side; a row is the text
    // height plus half that margin and two pixels.
    const int pad = static_cast<int>(fm.averageCharWidth());
    const int rowHeight = static_cast<int>(std::ceil(fm.height())) + pad / 2 + 2;
    const int headingHeight = static_cast<int>(std::ceil(fmHeading.height()));

    // Column widths from the longest text of each column, fitted to the page.
    std::vector<int> widths(static_cast<size_t>(columns), 0);
    QStringList headings;
    for (int c = 0; c < columns; ++c) {
        headings << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        qreal widest = fmBold.horizontalAdvance(headings[c]);
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, fm.horizontalAdvance(ListCellText(model, r, c)));
        // A column takes its widest text plus one, capped at half the page width, then both
        // margins, so one long text cannot push the others off the page.
        widths[c] = std::min(static_cast<int>(std::ceil(widest)) + 1, page.width() / 2) + 2 * pad;
    }
    qint64 total = 0;
    for (int w : widths)
        total += w;
    // When the table is wider than the page, every column shrinks in proportion, rounded down, so
    // the sum stays within the page: 3000 and 2000 on a 4000-wide page become 2400 and 1600.
    if (total > page.width())
        for (int& w : widths)
            w = static_cast<int>(static_cast<qint64>(w) * page.width() / total);

    const int titleHeight = headingHeight + rowHeight;
    const int footerHeight = rowHeight;
    // The rows left after title, count line and footer, less one for the headings, at least one.
    // Example: height 6000, row 100, heading 150 gives (6000 − 350) / 100 − 1 = 55, so 120 rows
    // need 3 pages; no rows still print one page.
    const int perPage = std::max(1, (page.height() - titleHeight - footerHeight) / rowHeight - 1);
    const int pages = std::max(1, (rows + perPage - 1) / perPage);

    auto drawRow = [&](int y, const QStringList& texts, const QFont& font, const QFontMetricsF& metrics) {
        painter.setFont(font);
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            const QRect cell(x, y, widths[c], rowHeight);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(texts.value(c), Qt::ElideRight, widths[c] - 2 * pad));
            x += widths[c];
        }
    };

    for (int p = 0; p < pages; ++p) {
        // Every page after the first needs a new page; the painter already stands on the first.
        if (p > 0 && !printer.newPage())
            throw KvError(EditionText("打印机无法换页", "The printer cannot start a new page"));
        painter.setFont(heading);
        painter.drawText(QRect(0, 0, page.width(), headingHeight), Qt::AlignHCenter | Qt::AlignVCenter, title);
        painter.setFont(body);
        painter.drawText(QRect(0, headingHeight, page.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         EditionText("共%1条记录", "%1 records").arg(rows));
        int y = titleHeight;
        drawRow(y, headings, bold, fmBold);
        y += rowHeight;
        const int end = std::min(rows, (p + 1) * perPage);
        QStringList texts;
        for (int r = p * perPage; r < end; ++r) {
            texts.clear();
            for (int c = 0; c < columns; ++c)
                texts << ListCellText(model, r, c);
            drawRow(y, texts, body, fm);
            y += rowHeight;
        }
        painter.setFont(body);
        painter.drawText(QRect(0, page.height() - footerHeight, page.width(), footerHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter, EditionText("第%1页/共%2页", "Page %1 of %2").arg(p + 1).arg(pages));
    }
    if (!painter.end())
        throw KvError(EditionText("打印未能完成", "Printing did not finish"));
    return pages;
}

bool PrintList(const QAbstractItemModel& model, const QString& chineseTitle, QWidget* parent)
{
    const QString title = EditionCaption(chineseTitle);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    const PrinterSetup& step = setupStep();
    // A set step takes the dialog's place; either one returning false ends printing with false and
    // no message.
    if (!(step ? step(printer, parent) : dialogSetup(printer, parent)))
        return false;
    return RunShowingError([&] {
        WaitCursor wait;
        PrintModel(printer, model, title);
    });
}
