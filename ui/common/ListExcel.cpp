/*
 * Turns any list model into .xls sheets and reads a workbook's first sheet, turning the xls
 * layer's errors into KvError in this edition's language. ListSheets splits the rows into sheets
 * that each begin with the heading row and carry numbered names. WriteListToXls writes them, and
 * ExportListToExcel asks for the file name first and shows any failure. ReadXlsFirstSheet names
 * the file, without its folder, in its message.
 */
#include "ListExcel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>

#include "EditionTexts.h"
#include "ListCells.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "xls/XlsReader.h"
#include "WaitCursor.h"

namespace {

// The sheet name with a suffix, cut so that the whole stays a valid name.
QString numberedSheetName(const QString& base, int number)
{
    // Example: for number 12 the suffix "(12)" has 4 characters, so the name keeps at most 27 and
    // the whole stays within 31; the first sheet keeps the plain name.
    const QString name = xls::SheetName(base);
    if (number == 1)
        return name;
    const QString suffix = QStringLiteral("(%1)").arg(number);
    return name.left(31 - suffix.size()) + suffix;
}

} // namespace

QList<XlsSheet> ListSheets(const QAbstractItemModel& model, const QString& sheetName)
{
    const int columns = model.columnCount();
    if (columns > xls::kMaxColumns)
        throw KvError(EditionText("列数超过 %1，无法导出到Excel", "More than %1 columns cannot be exported to Excel")
                          .arg(xls::kMaxColumns));
    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();

    const int rows = model.rowCount();
    // One row of each sheet goes to the headings, so a sheet holds at most kMaxRows rows in all.
    const int perSheet = xls::kMaxRows - 1;
    QList<XlsSheet> sheets;
    int row = 0;
    // The do-while makes an empty model give one sheet holding the headings alone; rows = 2 ×
    // perSheet + 1 gives three sheets, the last with one data row.
    do {
        XlsSheet sheet;
        sheet.name = numberedSheetName(sheetName, static_cast<int>(sheets.size()) + 1);
        const int end = std::min(rows, row + perSheet);
        sheet.rows.reserve(end - row + 1);
        sheet.rows.append(headings);
        for (; row < end; ++row) {
            QStringList cells;
            cells.reserve(columns);
            for (int c = 0; c < columns; ++c)
                cells << ListCellText(model, row, c);
            sheet.rows.append(cells);
        }
        sheets.append(std::move(sheet));
    } while (row < rows);
    return sheets;
}

void WriteListToXls(const QAbstractItemModel& model, const QString& sheetName, const QString& fileName)
{
    try {
        xls::WriteWorkbook(fileName, ListSheets(model, sheetName));
    } catch (const xls::WriteError& e) {
        throw KvError(e.text(IsEnglishEdition()));
    }
}

bool ExportListToExcel(const QAbstractItemModel& model, const QString& sheetName, QWidget* /*parent*/)
{
    QString fileName = Prompt().saveFileName(EditionText("导出Excel", "Export to Excel"), QString(), QStringLiteral("*.xls (*.xls)"));
    if (fileName.isEmpty())
        return false;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xls");
    return RunShowingError([&] {
        WaitCursor wait;
        WriteListToXls(model, EditionCaption(sheetName), fileName);
    });
}

QList<QStringList> ReadXlsFirstSheet(const QString& fileName, int columns)
{
    try {
        return xls::ReadFirstSheetOfFile(fileName, columns);
    } catch (const xls::ReadError& e) {
        const QString shown = QFileInfo(fileName).fileName();
        throw KvError(EditionText("无法读取Excel文件 %1：%2", "Cannot read the Excel file %1: %2")
                          .arg(shown, xls::ReadFaultText(e.fault(), IsEnglishEdition())));
    }
}
