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

// The most bytes of a workbook stream that are read.
constexpr qint64 kMaxStreamBytes = qint64(256) << 20;

// Writes the stream as "Workbook" into a new compound file at path (replacing
// it only when the whole file was written); raises KvError with the reason.
void WriteCompoundFile(const QString& path, const QByteArray& workbookStream);

// The workbook stream of a compound file: "Workbook", else "Book" (names in
// any case). Raises ReadError.
QByteArray LoadWorkbookStream(const QString& path);

} // namespace xls
