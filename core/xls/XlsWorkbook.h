#pragma once
// Excel 97-2003 workbooks: the BIFF8 "Workbook" stream of text-only sheets.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "CompoundFile.h"

struct XlsSheet {
    QString name;
    QList<QStringList> rows; // every cell is written as a text cell
};

namespace xls {

constexpr int kMaxRows = 65536;      // rows of one sheet
constexpr int kMaxColumns = 256;     // columns of one sheet
constexpr int kMaxCellChars = 32767; // characters of one cell
constexpr int kMaxRecordData = 8224; // bytes after a record header

// Sheet names: at most 31 characters, none of []:*?/\ and not empty.
QString SheetName(const QString& wanted);

// The "Workbook" stream; raises WriteError for no sheets, too many rows or
// columns, a cell longer than a cell holds or two sheets of one name.
QByteArray BuildWorkbookStream(const QList<XlsSheet>& sheets);

inline void WriteWorkbook(const QString& path, const QList<XlsSheet>& sheets)
{
    WriteCompoundFile(path, BuildWorkbookStream(sheets));
}

} // namespace xls
