#pragma once
// Excel 97-2003 workbooks: the BIFF8 "Workbook" stream of text-only sheets,
// and the OLE2 compound file that holds it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// The "Workbook" stream; raises KvError for no sheets, too many rows or
// columns, or a cell longer than a cell holds.
QByteArray BuildWorkbookStream(const QList<XlsSheet>& sheets);

// Writes the stream into a new compound file at path (replacing it only when
// the whole file was written); raises KvError with the reason.
void WriteCompoundFile(const QString& path, const QByteArray& workbookStream);

// The "Workbook" stream of a compound file; empty when the file is not one or
// holds no such stream.
QByteArray ReadWorkbookStream(const QString& path);

// The most records one shared string of the stream's SST reaches (its text
// and formatting runs), 0 without an SST.
int LongestSharedStringSpan(const QByteArray& workbookStream);

inline void WriteWorkbook(const QString& path, const QList<XlsSheet>& sheets)
{
    WriteCompoundFile(path, BuildWorkbookStream(sheets));
}

} // namespace xls
