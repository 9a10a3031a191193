// Columns and indexes that older databases may lack, and the reader direction column.
#include "KVSQL.h"
#include "common/ProgramKind.h"

#include <QSqlRecord>

using namespace kvdb;

// Looks for the column among the schema's non-key columns, ignoring case; if several match, the
// last one is used. An unknown table or column returns -1 before any connection is opened.
int TKVSQL::AddMissingColumn(const QString& table, const QString& column)
{
    LastError.clear();
    const TableBinding* t = FindTable(table);
    const ColumnDef* def = nullptr;
    if (t) {
        for (const ColumnDef& c : t->def.columns)
            if (c.name.compare(column, Qt::CaseInsensitive) == 0 && !(c.flags & ColKey))
                def = &c;
    }
    if (!def) {
        LastError = EditionText("表%1没有列%2", "The table %1 has no column %2").arg(table, column);
        return -1;
    }
    QSqlDatabase db = Database();
    if (!db.isValid()) {
        LastError = LastReadError;
        return -1;
    }
    // The table's live columns, not the schema's. An empty record means they could not be read, so
    // the call fails rather than risk adding a column that is already there.
    const QSqlRecord present = db.record(t->def.name);
    if (present.isEmpty()) {
        LastError = EditionText("无法读取表%1的列", "Cannot read the columns of the table %1").arg(t->def.name);
        return -1;
    }
    if (present.indexOf(def->name) >= 0)
        return 0;
    // execText reports failure only through LastError, which was cleared at entry, so an empty
    // LastError means the column was added.
    execText(AddColumnStatement(t->def, *def, IsSqlite()));
    return LastError.isEmpty() ? 1 : -1;
}

bool TKVSQL::AddMissingIndexes()
{
    LastError.clear();
    // Stops at the first index that fails; the indexes made before it stay in place.
    for (const IndexDef& i : AllIndexes()) {
        execText(AddMissingIndexStatement(i, IsSqlite()));
        if (!LastError.isEmpty())
            return false;
    }
    return true;
}

int TKVSQL::SetReaderInOutFromNames()
{
    // SQLite's substr with -2 and the other server's right with 2 both take the last two
    // characters. A failing ExecSQL also gives 0, so LastError, not the count, tells failure from
    // an empty table.
    const int n = ExecSQL(IsSqlite() ? SqlText("update t_b_Reader set f_InOut = substr(f_ReaderName, -2)")
                                     : SqlText("update t_b_Reader set f_InOut = right(f_ReaderName, 2)"));
    return LastError.isEmpty() ? n : -1;
}
