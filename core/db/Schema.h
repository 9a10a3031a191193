#pragma once
// The one schema source: every table with its columns, key, kinds, text
// widths and clear defaults, bound to the fields of its row record. The
// SQLite DDL, the T-SQL scripts T1.Dat and T2.Dat, the clear operations and
// the gateway's statements are all derived from it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <variant>

#include "Records.h"

namespace kvdb {

enum class Kind { Int, Card, Text, DateTime, Single };

enum ColumnFlag {
    ColKey = 1,        // the table's key
    ColNoRead = 2,     // never selected by the gateway
    ColNoUpdate = 4,   // never set by the update
    ColPhotoOnly = 8,  // inserted only when the caller asks for the photo column
    ColTrim = 16,      // trimmed of blanks when saved and read
    ColSchemaOnly = 32 // a column without a record field
};

// A default of the clear operation: none (cleared state), a fixed value, or now.
struct ClearDefault {
    enum Type { None, Value, Now } type = None;
    QVariant value;
};

struct ColumnDef {
    QString name;
    Kind kind = Kind::Int;
    int flags = 0;
    int width = 255;          // text width in the T-SQL scripts; 0: nvarchar(max)
    ClearDefault clear;
    QString sqlDefault;       // literal default in the DDL, empty for none
};

struct TableDef {
    QString name;
    bool keyAuto = true;      // the database numbers new rows
    QVector<ColumnDef> columns;
    int keyIndex() const;
    const ColumnDef& key() const { return columns[keyIndex()]; }
};

struct IndexDef {
    QString name;
    QString table;
    QStringList columns;
};

using FieldPtr = std::variant<std::monostate, int*, qint64*, QString*, QDateTime*, float*>;

// A table bound to its row record; access[i] gives the field of column i of a
// record (type-erased), or monostate for a column without a field.
struct TableBinding {
    TableDef def;
    std::vector<std::function<FieldPtr(void*)>> access;
    // Sets the clear defaults on a record already reset to its zero state.
    void applyDefaults(void* record) const;
};

// Per-record bindings (overloads picked by the record type).
#define KV_ALL_RECORDS(X)                                                                                              \
    X(t_b_ConsumerRecord) X(t_b_Consumer_OtherRecord) X(t_b_ControllerRecord) X(t_b_Controller_ZoneRecord)             \
    X(t_b_GroupRecord) X(t_b_DoorRecord) X(t_b_ReaderRecord) X(t_b_ReaderPasswordRecord) X(t_b_ControlSegRecord)       \
    X(t_b_ControlHolidaysRecord) X(t_b_ControllerTaskListRecord) X(t_b_ShiftSetRecord) X(t_b_IDCard_LostRecord)        \
    X(t_a_AttendenceRecord) X(t_a_SystemParamRecord) X(t_a_Shift_AttendenceRecord) X(t_a_HolidayRecord)                 \
    X(t_a_HolidayTypeRecord) X(t_d_PrivilegeRecord) X(t_d_doorFirstCardUsersRecord) X(t_d_doorMoreCardsUsersRecord)     \
    X(t_d_SwipeRecordRecord) X(t_d_ManualCardRecordRecord) X(t_d_LeaveRecord) X(t_d_ShiftDataRecord)                   \
    X(t_d_shift_AttReportRecord) X(t_d_shift_AttStatisticRecord) X(t_d_AttendenceDataRecord)                           \
    X(t_d_AttStatisticRecord) X(t_s_OperatorRecord) X(t_s_qvlogRecord)

#define KV_DECLARE_BINDING(R) const TableBinding& BindingOf(const R*);
KV_ALL_RECORDS(KV_DECLARE_BINDING)
#undef KV_DECLARE_BINDING

// Every table in creation order, and the indexes.
const QVector<const TableBinding*>& AllTables();
const TableBinding* FindTable(const QString& name); // case-insensitive
const QVector<IndexDef>& AllIndexes();

// One row of a new database: table and column values.
struct FirstRow {
    QString table;
    QVector<QPair<QString, QVariant>> values;
};
// The note of the weekend rows of t_a_Holiday.
QString WeekendRuleNote();
// The first rows; adminPasswordHash is the stored form of operator 1's password.
QVector<FirstRow> FirstRows(const QString& adminPasswordHash);

// SQLite statements creating every table and index.
QStringList SqliteCreateStatements();
// The statement adding one column (not the key) to an existing table.
QString AddColumnStatement(const TableDef& table, const ColumnDef& column, bool sqlite);
// The statement creating an index, and the one creating it only where the
// database lacks it (older files).
QString CreateIndexStatement(const IndexDef& index, bool sqlite);
QString AddMissingIndexStatement(const IndexDef& index, bool sqlite);
// The T-SQL scripts: T1 creates the tables and indexes, T2 inserts the first
// rows; batches end with a line "go"; lines end in CR LF.
QString TSqlCreateScript();
QString TSqlFirstRowsScript(const QString& adminPasswordHash);

// Texts as stored: "yyyy-MM-dd HH:mm:ss"; an invalid date-time is the zero date-time.
QString DateTimeToSQLText(const QDateTime& dt);
// Parses a stored date-time (text of the form above, with or without
// fractions or "T", or a driver's date-time); NULL or unreadable gives the zero date-time.
QDateTime DateTimeFromSQL(const QVariant& v);

} // namespace kvdb
