#include "ListExcel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <freexl.h>

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "WaitCursor.h"

namespace {

QString cellText(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

// The sheet name with a suffix, cut so that the whole stays a valid name.
QString numberedSheetName(const QString& base, int number)
{
    const QString name = xls::SheetName(base);
    if (number == 1)
        return name;
    const QString suffix = QStringLiteral("(%1)").arg(number);
    return name.left(31 - suffix.size()) + suffix;
}

QString numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v)) {
        if (std::fabs(v) < 9.0e15)
            return QString::number(static_cast<qlonglong>(v));
        return QString::number(v, 'f', 0);
    }
    return QString::number(v, 'g', 15);
}

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在或无法读取");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有Excel工作簿");
    default:
        return QStringLiteral("不是有效的Excel(.xls)文件（代码 %1）").arg(code);
    }
}

class FreeXlHandle {
public:
    ~FreeXlHandle()
    {
        if (h)
            freexl_close(h);
    }
    const void* h = nullptr;
};

} // namespace

QList<XlsSheet> ListSheets(const QAbstractItemModel& model, const QString& sheetName)
{
    const int columns = model.columnCount();
    if (columns > xls::kMaxColumns)
        throw KvError(QStringLiteral("列数超过 %1，无法导出到Excel").arg(xls::kMaxColumns));
    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();

    const int rows = model.rowCount();
    const int perSheet = xls::kMaxRows - 1;
    QList<XlsSheet> sheets;
    int row = 0;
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
                cells << cellText(model, row, c);
            sheet.rows.append(cells);
        }
        sheets.append(std::move(sheet));
    } while (row < rows);
    return sheets;
}

void WriteListToXls(const QAbstractItemModel& model, const QString& sheetName, const QString& fileName)
{
    xls::WriteWorkbook(fileName, ListSheets(model, sheetName));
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
        WriteListToXls(model, sheetName, fileName);
    });
}

QList<QStringList> ReadXlsFirstSheet(const QString& fileName)
{
    const QString shown = QFileInfo(fileName).fileName();
    // FreeXL follows a shared string into one more record only and reads
    // past its buffer beyond that: such a workbook is refused before.
    if (xls::LongestSharedStringSpan(xls::ReadWorkbookStream(fileName)) > 2)
        throw KvError(QStringLiteral("无法读取Excel文件 %1：文件中有过长的单元格文本").arg(shown));
    FreeXlHandle xl;
    const int rc = freexl_open(QFile::encodeName(fileName).constData(), &xl.h);
    if (rc != FREEXL_OK)
        throw KvError(QStringLiteral("无法读取Excel文件 %1：%2").arg(shown, freexlError(rc)));
    unsigned int value = 0;
    if (freexl_get_info(xl.h, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED)
        throw KvError(QStringLiteral("无法读取Excel文件 %1：文件有密码保护").arg(shown));
    if (freexl_get_info(xl.h, FREEXL_BIFF_SHEET_COUNT, &value) != FREEXL_OK || value == 0)
        throw KvError(QStringLiteral("无法读取Excel文件 %1：没有工作表").arg(shown));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xl.h, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(xl.h, &rows, &columns) != FREEXL_OK)
        throw KvError(QStringLiteral("无法读取Excel文件 %1：第一个工作表无法读取").arg(shown));

    QList<QStringList> out;
    out.reserve(static_cast<qsizetype>(rows));
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xl.h, r, c, &v) != FREEXL_OK) {
                cells << QString();
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells << QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cells << numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells << QString::fromUtf8(v.value.text_value);
                break;
            default:
                cells << QString();
            }
        }
        out.append(cells);
    }
    return out;
}
