#pragma once
// The OLE2 compound file that holds a workbook stream.
#include <QByteArray>
#include <QString>

#include "common/Errors.h"

namespace xls {

// Why a workbook could not be read.
enum class ReadFault {
    Unreadable,  // missing, not a plain file, or cannot be opened
    NotWorkbook, // not a compound file, or no workbook stream in it
    Encrypted,   // protected by a password
    Unsupported, // a BIFF version other than Excel 5's and Excel 97's
    NoSheet,     // no worksheet
    Damaged,     // records cut short, out of place or pointing outside
    TooLarge,    // more than an .xls sheet holds, or a file too large to read
};

// The reason as a sentence, in English or Chinese.
QString ReadFaultText(ReadFault fault, bool english);

// Raised by the readers; the message is the Chinese sentence.
class ReadError : public KvError {
public:
    explicit ReadError(ReadFault fault)
        : KvError(ReadFaultText(fault, false))
        , m_fault(fault)
    {
    }
    ReadFault fault() const { return m_fault; }

private:
    ReadFault m_fault;
};

// Why a workbook could not be written.
enum class WriteFault {
    NoSheet,        // no sheet to write
    TooManyRows,    // a sheet with more rows than a sheet holds
    TooManyColumns, // a row with more columns than a sheet holds
    CellTooLong,    // a cell longer than a cell holds
    DuplicateSheet, // two sheets of one name (in any case)
    CannotWrite,    // the file could not be written
};

// What a write fault names: the sheet and the limit passed, or the file and
// why it could not be written (the system's error number, 0 when there is
// none, and the lower layer's own words).
struct WriteFaultDetails {
    QString sheet;
    int limit = 0;
    QString file;
    int systemError = 0;
    QString detail;
};

// The fault as a sentence, in English or Chinese.
QString WriteFaultText(WriteFault fault, const WriteFaultDetails& details, bool english);

// Raised by the writer; the message is the Chinese sentence.
class WriteError : public KvError {
public:
    WriteError(WriteFault fault, WriteFaultDetails details)
        : KvError(WriteFaultText(fault, details, false))
        , m_fault(fault)
        , m_details(std::move(details))
    {
    }
    WriteFault fault() const { return m_fault; }
    const WriteFaultDetails& details() const { return m_details; }
    QString text(bool english) const { return WriteFaultText(m_fault, m_details, english); }

private:
    WriteFault m_fault;
    WriteFaultDetails m_details;
};

// The most bytes of a workbook stream that are read.
constexpr qint64 kMaxStreamBytes = qint64(256) << 20;

// Writes the stream as "Workbook" into a new compound file at path (replacing
// it only when the whole file was written); raises WriteError (CannotWrite).
void WriteCompoundFile(const QString& path, const QByteArray& workbookStream);

// The workbook stream of a compound file: "Workbook", else "Book" (names in
// any case). Raises ReadError.
QByteArray LoadWorkbookStream(const QString& path);

} // namespace xls
