#pragma once
// Reading the first worksheet of an Excel workbook (.xls: BIFF8 of Excel 97
// and later, BIFF5 of Excel 5 and 95). Every length, count and position the
// file gives is checked against the bytes that are really there, so memory and
// time follow the file's size, never its claims.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "CompoundFile.h"

namespace xls {

// A number as cell text: an integral one as plain digits, others with up to
// 15 significant digits.
QString NumberText(double value);

// The rows of the first worksheet of a workbook stream, down to the last row
// with a cell; each row as far as its last cell among the first `columns`.
// Cells are text: shared and plain text as stored, numbers as NumberText,
// booleans "1" or "0", errors empty, formulas their saved value. Blank cells
// are not cells. Raises ReadError.
QList<QStringList> ReadFirstSheet(const QByteArray& workbookStream, int columns = 256);

// The same for a compound file at path.
QList<QStringList> ReadFirstSheetOfFile(const QString& path, int columns = 256);

} // namespace xls
