#pragma once
// Excel 97-2003 (.xls) export of any list grid and reading of a workbook's
// first sheet, with the operator's messages.
#include <QList>
#include <QString>
#include <QStringList>

#include "xls/XlsWorkbook.h"

class QAbstractItemModel;
class QWidget;

// "导出Excel": save dialog (filter "*.xls"), then the list as a workbook with
// one sheet named sheetName (given in Chinese; the sheet takes this edition's
// caption of it, EditionCaption); false when cancelled or failed (the failure
// is shown).
bool ExportListToExcel(const QAbstractItemModel& model, const QString& sheetName, QWidget* parent = nullptr);

// Writes the list to fileName; raises KvError with the reason in the
// program's language. Row 0 holds the headings and
// every cell is text. Rows beyond one sheet go on further sheets named
// "<name>(2)", "<name>(3)", ..., each with the headings again.
void WriteListToXls(const QAbstractItemModel& model, const QString& sheetName, const QString& fileName);
QList<XlsSheet> ListSheets(const QAbstractItemModel& model, const QString& sheetName);

// Every row of the first sheet, down to its last used row, each row as far as
// its last cell among the first `columns`, cells as text (xls::ReadFirstSheet).
// Raises KvError naming the file and the reason, in the program's language.
QList<QStringList> ReadXlsFirstSheet(const QString& fileName, int columns = xls::kMaxColumns);
