/*
 * Runs SQL against one database that is either an embedded SQLite file or a SQL Server reached
 * through ODBC, on a Qt connection that each TKVSQL registers under its own name. ensureOpen opens
 * that connection lazily, and every statement path calls it first. Table reads and writes are
 * built from a TableBinding: its column list gives the statement text, and its accessors give a
 * pointer into a record that fieldValue reads and storeValue writes. Bound values pass through
 * bindable to fit the backend. Write failures land in LastError and read failures in
 * LastReadError; only GetFieldText and ExecScriptFile throw. Query2 holds a whole result copied
 * into memory.
 */
#include "KVSQL.h"

#include "common/Utf16Text.h"
#include "SqlServerAdmin.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <array>
#include <cmath>
#include <limits>

#include "common/AppPath.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"

using namespace kvdb;

namespace {

// Qt registers connections by name for the whole process, so each instance takes the next number
// ("kvsql-0", "kvsql-1", …). The atomic add keeps instances created on different threads from
// sharing a name.
QAtomicInt g_connectionCounter;

// A failed call always yields some text, so callers can test whether the error is empty to tell
// success from failure.
QString errorText(const QSqlError& e)
{
    QString t = e.text().trimmed();
    return t.isEmpty() ? EditionText("数据库错误", "Database error") : t;
}

// Only these statements report rows; SQLite keeps the count of the last
// change for anything else.
bool changesRows(const QString& text)
{
    // Leading spaces are trimmed and the case is folded first, so "  UPDATE t set…" counts as a
    // change. Text starting with anything else ("select", "create", …) makes ExecSQL report 0.
    const QString t = text.trimmed().left(8).toLower();
    return t.startsWith(QLatin1String("insert")) || t.startsWith(QLatin1String("update"))
           || t.startsWith(QLatin1String("delete")) || t.startsWith(QLatin1String("replace"));
}

// Turns the field an accessor points at into a value to bind. The empty alternative gives null.
// Text is trimmed when the column has ColTrim, and an invalid date becomes ZeroDateTime. The
// remaining alternative is rounded to two decimals, e.g. 3.14159 → round(314.159) = 314 → 3.14.
QVariant fieldValue(const FieldPtr& f, const ColumnDef& c)
{
    return std::visit(
        [&](auto p) -> QVariant {
            using P = decltype(p);
            if constexpr (std::is_same_v<P, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<P, int*>)
                return QVariant(*p);
            else if constexpr (std::is_same_v<P, qint64*>)
                return QVariant(static_cast<qlonglong>(*p));
            else if constexpr (std::is_same_v<P, QString*>)
                return QVariant((c.flags & ColTrim) ? p->trimmed() : *p);
            else if constexpr (std::is_same_v<P, QDateTime*>)
                return QVariant(p->isValid() ? *p : ZeroDateTime());
            else
                return QVariant(std::round(double(*p) * 100.0) / 100.0);
        },
        f);
}

// Null gives 0. Integer types are read directly, and anything else goes through its trimmed text.
// So " 123 " gives 123, while a fractional double such as 12.5 (text "12.5") or a non-numeric text
// gives 0.
qint64 cardFromVariant(const QVariant& v)
{
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return v.toLongLong();
    default:
        break;
    }
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Date-times of one read. Stored texts "yyyy-MM-dd HH:mm:ss" are parsed by
// hand and kept in a few slots by their value: lists repeat the same dates
// often, and a local date-time costs a time-zone conversion to build. Other
// values go through DateTimeFromSQL.
class DateCache {
public:
    // Values that are not text, or text not in the exact pattern, go to DateTimeFromSQL and are
    // not cached. A packed key yyyyMMddHHmmss is split back by division: key / 10^10 is the year,
    // and key / 10^8 % 100 is the month. A day or time that does not exist (month 13, say) falls
    // back without filling a slot. Two keys that share a slot (key % 61) overwrite each other,
    // which costs only a rebuild.
    QDateTime get(const QVariant& v)
    {
        if (v.typeId() != QMetaType::QString)
            return DateTimeFromSQL(v);
        const QString t = v.toString();
        qint64 key = 0;
        if (!packed(t, key))
            return DateTimeFromSQL(v);
        Slot& slot = m_slots[size_t(key % qint64(m_slots.size()))];
        if (slot.key != key) {
            const QDate day(int(key / 10000000000LL), int(key / 100000000 % 100), int(key / 1000000 % 100));
            const QTime time(int(key / 10000 % 100), int(key / 100 % 100), int(key % 100));
            if (!day.isValid() || !time.isValid())
                return DateTimeFromSQL(v);
            slot.key = key;
            slot.value = QDateTime(day, time);
        }
        return slot.value;
    }

private:
    // The digits of "yyyy-MM-dd HH:mm:ss" as one number yyyyMMddHHmmss.
    static bool packed(const QString& t, qint64& key)
    {
        // The separators sit at fixed positions and every other position must be an ASCII digit.
        // The 14 digits always fit in a qint64.
        if (t.size() != 19 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') || t[10] != QLatin1Char(' ')
            || t[13] != QLatin1Char(':') || t[16] != QLatin1Char(':'))
            return false;
        key = 0;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            key = key * 10 + (c - u'0');
        }
        return true;
    }

    struct Slot {
        // -1 never equals a packed key, since packed keys are made of digits and are never
        // negative; an unused slot therefore never hits.
        qint64 key = -1;
        QDateTime value;
    };
    // Slot index is key % 61.
    std::array<Slot, 61> m_slots;
};

// An integer column: SQLite gives 64-bit integers, read without a conversion
// when they fit.
int intValue(const QVariant& v)
{
    // A 64-bit value inside the int range is returned as is. Any other type, including a 64-bit
    // value outside that range, goes through toInt. Null or a failed conversion gives 0.
    if (v.typeId() == QMetaType::LongLong) {
        const qlonglong n = v.toLongLong();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    }
    bool ok = false;
    const int n = v.isNull() ? 0 : v.toInt(&ok);
    return ok ? n : 0;
}

// Writes a read value into the record field. A null text becomes a null QString and a null float
// becomes 0. The empty alternative stores nothing, and dates go through the read's cache.
void storeValue(const FieldPtr& f, const ColumnDef& c, const QVariant& v, DateCache& dates)
{
    std::visit(
        [&](auto p) {
            using P = decltype(p);
            if constexpr (std::is_same_v<P, int*>) {
                *p = intValue(v);
            } else if constexpr (std::is_same_v<P, qint64*>) {
                *p = cardFromVariant(v);
            } else if constexpr (std::is_same_v<P, QString*>) {
                *p = v.isNull() ? QString() : ((c.flags & ColTrim) ? v.toString().trimmed() : v.toString());
            } else if constexpr (std::is_same_v<P, QDateTime*>) {
                *p = dates.get(v);
            } else if constexpr (std::is_same_v<P, float*>) {
                *p = v.isNull() ? 0.0f : v.toFloat();
            }
        },
        f);
}

// Splits a batch into statements at ";" outside quotes (SQLite runs one per exec).
QStringList splitStatements(const QString& batch)
{
    // Inside a quote every character is kept until the same quote character appears again. A
    // doubled quote such as 'it''s' therefore closes and reopens the quote and stays whole. Pieces
    // are trimmed, and empty ones (a trailing ";") are dropped, so "insert into t values('a;b');
    // select 1;" gives two statements.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar ch : batch) {
        if (!quote.isNull()) {
            cur += ch;
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
            cur += ch;
        } else if (ch == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

} // namespace

// ---- TAuxQuery ----------------------------------------------------------------

QVariant TAuxQuery::value(const QString& field) const
{
    if (eof())
        return QVariant();
    // Names were stored lower-case by OpenAuxQuery, so the look-up ignores case. With repeated
    // names the first column wins. An unknown name or eof gives null.
    const int i = m_names.indexOf(field.toLower());
    return i < 0 ? QVariant() : m_rows[m_pos][i];
}

void TAuxQuery::close()
{
    m_open = false;
    m_pos = 0;
    m_names.clear();
    m_rows.clear();
}

// ---- connection ---------------------------------------------------------------

TKVSQL::TKVSQL(const TSqalorInfo& info)
    : m_info(info)
    , m_connectionName(QStringLiteral("kvsql-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

// Closes the connection and removes its name from Qt's registry.
TKVSQL::~TKVSQL()
{
    CloseConnection();
}

// An open registered connection is reused as is. Otherwise the connection is opened for the
// backend m_info names, and any failure leaves text in error when one is given.
bool TKVSQL::ensureOpen(QString* error)
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return true;
    }
    if (m_info.isEmbedded()) {
        const QString file = m_info.resolvedDBFile();
        // Checked before opening so a missing or folder path gives a clear message; the open
        // itself could not create the file anyway.
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            if (error)
                *error = EditionText("数据库文件不存在：%1", "The database file does not exist: %1").arg(file);
            return false;
        }
        // A name left registered by an earlier failed open or close is reused rather than added
        // again, because Qt refuses two connections with one name.
        QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                              ? QSqlDatabase::database(m_connectionName, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // An existing file only: mode=rw never creates one.
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=rw"));
        // The URI option makes SQLite honour "?mode=rw". The busy timeout waits up to 5000 ms for
        // locks held by other connections before failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            if (error)
                *error = errorText(db.lastError());
            return false;
        }
        QSqlQuery q(db);
        // An empty or foreign file is never turned into a database. The check
        // reads through this connection: any other open of the file would
        // drop the locks SQLite holds on it in this process.
        if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next() || q.value(0).toLongLong() <= 0) {
            const QSqlError e = q.lastError();
            // A query with no error that still gives no pages means an empty file. SQLite's code
            // 26 means a file that is not a database. Both get the "not a database" text; any
            // other error keeps its own text.
            const bool foreign = e.type() == QSqlError::NoError || e.nativeErrorCode() == QLatin1String("26");
            if (error)
                *error = foreign ? EditionText("数据库文件不是数据库：%1", "The database file is not a database: %1").arg(file)
                                 : errorText(e);
            // The statement is dropped before close so no active query still holds the connection.
            q = QSqlQuery();
            db.close();
            return false;
        }
        q.finish();
        // Write-ahead logging and NORMAL sync are set on every open; if either fails the
        // connection is closed and reported as not opened.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
            if (error)
                *error = errorText(q.lastError());
            q = QSqlQuery();
            db.close();
            return false;
        }
        m_opened = true;
        return true;
    }
    if (m_info.IsWindowsLogin) {
        if (error)
            *error = EditionText("本系统不支持SQL Server的Windows身份验证，请改用SQL Server身份验证",
                                 "Windows authentication to SQL Server is not supported; please use SQL Server authentication");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
    // Invalid when the QODBC driver cannot be loaded.
    if (!db.isValid()) {
        if (error)
            *error = EditionText("ODBC数据库驱动不可用", "The ODBC database driver is not available");
        return false;
    }
    db.setDatabaseName(OdbcConnectionText(m_info));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=5"));
    const bool ok = db.open();
    db.setDatabaseName(QString()); // the text holds the password
    if (!ok) {
        if (error)
            *error = SqlServerConnectError(db.lastError().driverText(), db.lastError().databaseText(), m_info);
        return false;
    }
    m_opened = true;
    return true;
}

// On failure returns an invalid QSqlDatabase and leaves the reason in LastReadError.
QSqlDatabase TKVSQL::Database()
{
    QString err;
    if (!ensureOpen(&err)) {
        LastReadError = err;
        return QSqlDatabase();
    }
    return QSqlDatabase::database(m_connectionName, false);
}

QVariant TKVSQL::bindable(const QVariant& v) const
{
    // SQLite receives dates as text from DateTimeToSQLText, while SQL Server receives a QDateTime.
    // An invalid date becomes ZeroDateTime, and a bare date is bound as its midnight.
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime().isValid() ? v.toDateTime() : ZeroDateTime();
        return IsSqlite() ? QVariant(DateTimeToSQLText(d)) : QVariant(d);
    }
    case QMetaType::QDate: {
        const QDateTime d(v.toDate(), QTime(0, 0, 0));
        return IsSqlite() ? QVariant(DateTimeToSQLText(d)) : QVariant(d);
    }
    case QMetaType::QString:
        // A null string is bound as "" so the column gets an empty text rather than NULL.
        if (v.toString().isNull())
            return QVariant(QStringLiteral(""));
        // A lone surrogate would be stored as changed bytes: store what reads back.
        return HasLoneSurrogate(v.toString()) ? QVariant(ReplaceLoneSurrogates(v.toString())) : v;
    default:
        return v;
    }
}

// Each call builds a fresh forward-only query on this connection. Without values the text runs
// unprepared; with values it is prepared and each value is bound by position through bindable. The
// error text is filled only when error is given.
bool TKVSQL::run(QSqlQuery& q, const QString& text, const QVariantList& values, QString* error)
{
    QString err;
    if (!ensureOpen(&err)) {
        if (error)
            *error = err;
        return false;
    }
    q = QSqlQuery(QSqlDatabase::database(m_connectionName, false));
    q.setForwardOnly(true);
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(text);
    } else {
        ok = q.prepare(text);
        if (ok) {
            for (const QVariant& v : values)
                q.addBindValue(bindable(v));
            ok = q.exec();
        }
    }
    if (!ok && error)
        *error = errorText(q.lastError());
    return ok;
}

bool TKVSQL::run(QSqlQuery& q, const SqlText& sql, QString* error)
{
    return run(q, sql.text(), sql.values(), error);
}

// Opens the connection when needed; failure text goes to LastError.
bool TKVSQL::BeginTransaction()
{
    QString err;
    if (!ensureOpen(&err)) {
        LastError = err;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        LastError = errorText(db.lastError());
        return false;
    }
    return true;
}

// Assumes BeginTransaction opened the connection. A failed commit is rolled back so the connection
// is not left inside the transaction.
bool TKVSQL::CommitTransaction()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.commit()) {
        LastError = errorText(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

void TKVSQL::RollbackTransaction()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.rollback();
}

// ---- generic operations ---------------------------------------------------------

int TKVSQL::ExecSQL(const SqlText& sql)
{
    // LastError is cleared first, so it stays empty on success. The result is the count of changed
    // rows, and 0 for selects, other statements and failures. A count the driver cannot give (-1)
    // also becomes 0.
    LastError.clear();
    QSqlQuery q;
    if (!run(q, sql, &LastError))
        return 0;
    if (q.isSelect() || !changesRows(sql.text()))
        return 0;
    return std::max(0, q.numRowsAffected());
}

// Runs the text as is, with no bound values.
int TKVSQL::execText(const QString& text)
{
    return ExecSQL(SqlText::fromSchema(text));
}

bool TKVSQL::TestConnection(QString* error)
{
    QSqlQuery q;
    QString err;
    // 1+1 must come back as 2. An error from run is preferred over the query's own error.
    if (!run(q, SqlText("select 1+1 as V"), &err) || !q.next()) {
        if (error)
            *error = err.isEmpty() ? errorText(q.lastError()) : err;
        return false;
    }
    if (q.value(0).toInt() != 2) {
        if (error)
            *error = EditionText("数据库测试语句的结果不对", "The database test statement gave a wrong result");
        return false;
    }
    return true;
}

void TKVSQL::CloseConnection()
{
    // Clearing Query2 and closing the database is needed before removal.
    Query2.close();
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // This copy of the handle is scoped so it is destroyed before removeDatabase, which
            // expects no copy of the connection to be alive.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// Unlike GetFieldInt, a failed statement throws KvError. No row, or no such field, gives an empty
// string.
QString TKVSQL::GetFieldText(const SqlText& sql, const QString& field)
{
    QSqlQuery q;
    QString err;
    if (!run(q, sql, &err))
        throw KvError(err);
    if (!q.next())
        return QString();
    const int i = q.record().indexOf(field);
    return i < 0 ? QString() : q.value(i).toString();
}

// Every failure gives 0 and cannot be told from a stored 0. The value is parsed from trimmed text,
// so "12" reads as 12 and "12.0" as 0.
int TKVSQL::GetFieldInt(const SqlText& sql, const QString& field)
{
    QSqlQuery q;
    QString err;
    if (!run(q, sql, &err) || !q.next())
        return 0;
    const int i = q.record().indexOf(field);
    if (i < 0)
        return 0;
    bool ok = false;
    const int n = q.value(i).toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Copies every row into Query2 so it can be read after the query is gone. Query2 is cleared first,
// so after a failure it is empty and closed.
bool TKVSQL::OpenAuxQuery(const SqlText& sql)
{
    Query2.close();
    QSqlQuery q;
    QString err;
    if (!run(q, sql, &err)) {
        LastReadError = err;
        return false;
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        Query2.m_names << rec.fieldName(i).toLower();
    // Each row is a vector of values in the column order of m_names.
    while (q.next()) {
        QVector<QVariant> row(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row[i] = q.value(i);
        Query2.m_rows.append(row);
    }
    if (q.lastError().isValid()) {
        LastReadError = errorText(q.lastError());
        Query2.close();
        return false;
    }
    Query2.m_open = true;
    return true;
}

// The caller keeps q across calls. It is prepared again only when the text changes or the
// connection's driver differs, as after the connection was closed and reopened. Values are bound
// by index, so the same statement runs again with new values without a new prepare.
bool TKVSQL::RunPreparedRead(QSqlQuery& q, const SqlText& sql)
{
    LastReadError.clear();
    if (!ensureOpen(&LastReadError))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (q.lastQuery() != sql.text() || q.driver() != db.driver()) {
        q = QSqlQuery(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql.text())) {
            LastReadError = errorText(q.lastError());
            q = QSqlQuery();
            return false;
        }
    }
    q.finish(); // the last run's rows, if any are left
    const QVariantList values = sql.values();
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, bindable(values[i]));
    if (!q.exec()) {
        LastReadError = errorText(q.lastError());
        return false;
    }
    return true;
}

// Only the listed script names are accepted, in any letter case, and a listed file that does not
// exist gives 0. Lines form batches that end at a line that is exactly "go" in any case. Each line
// is joined with a leading space, and empty lines are dropped. On SQLite a batch is split into
// single statements. The result is the number of batches run; on failure failedBatch gets the
// 1-based batch number and KvError is thrown.
int TKVSQL::ExecScriptFile(const QString& name, int* failedBatch)
{
    static const QStringList shipped = {QStringLiteral("T1.Dat"), QStringLiteral("T2.Dat")};
    QString fileName;
    for (const QString& s : shipped)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            fileName = s;
    if (fileName.isEmpty())
        throw KvError(QStringLiteral("不是系统的脚本文件：%1").arg(name));
    QFile f(GetAppPath() + fileName);
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly))
        throw KvError(QStringLiteral("无法读取脚本文件：%1").arg(f.errorString()));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    Query2.close();
    int count = 0;
    QString batch;
    // count is also the index of the batch now running, so count + 1 numbers the failing batch.
    auto runBatch = [&] {
        const QStringList statements = IsSqlite() ? splitStatements(batch) : QStringList{batch};
        for (const QString& s : statements) {
            QSqlQuery q;
            QString err;
            if (!run(q, s, {}, &err)) {
                if (failedBatch)
                    *failedBatch = count + 1;
                throw KvError(err);
            }
        }
        batch.clear();
        ++count;
    };
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.toLower() == QLatin1String("go")) {
            if (!batch.trimmed().isEmpty())
                runBatch();
            batch.clear();
        } else if (!line.isEmpty()) {
            batch += QLatin1Char(' ') + line;
        }
    }
    if (!batch.trimmed().isEmpty())
        runBatch();
    return count;
}

// ---- the family ---------------------------------------------------------------

SqlText TKVSQL::keyWhere(const TableBinding& b, const QVariant& key)
{
    // The key value is bound, not put into the text.
    return SqlText::fromSchema(QStringLiteral("where %1 = ?").arg(b.def.key().name), {key});
}

// Skips ColNoRead columns. For each selected column, columns receives its table index in select
// order, so readColumns can map result position i to column columns[i]; columns must not be null.
// For A, B (ColNoRead) and C this gives "select A, C from T … limit 1" with columns {0, 2}. SQL
// Server places "top N" before the names instead of "limit N" at the end.
QString TKVSQL::selectText(const TableBinding& b, const SqlText& where, const SqlText& order, int limit,
                           QVector<int>* columns) const
{
    QStringList names;
    for (int i = 0; i < b.def.columns.size(); ++i) {
        const ColumnDef& c = b.def.columns[i];
        if (c.flags & ColNoRead)
            continue;
        names << c.name;
        columns->append(i);
    }
    QString s = IsSqlite() ? QStringLiteral("select ") : QStringLiteral("select top %1 ").arg(limit);
    s += names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + b.def.name;
    if (!where.isEmpty())
        s += QLatin1Char(' ') + where.text();
    if (!order.isEmpty())
        s += QLatin1Char(' ') + order.text();
    if (IsSqlite())
        s += QStringLiteral(" limit %1").arg(limit);
    return s;
}

namespace {
// A selected column without an accessor is fetched but not stored.
void readColumns(const TableBinding& b, const QVector<int>& columns, const QSqlQuery& q, void* record, DateCache& dates)
{
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns[i];
        if (b.access[c])
            storeValue(b.access[c](record), b.def.columns[c], q.value(i), dates);
    }
}
} // namespace

// False both when no row matches and on an error; only an error leaves LastReadError non-empty.
bool TKVSQL::readOne(const TableBinding& b, const SqlText& where, void* record)
{
    LastReadError.clear();
    QVector<int> columns;
    const QString text = selectText(b, where, SqlText(), 1, &columns);
    QSqlQuery q;
    if (!run(q, text, where.values(), &LastReadError))
        return false;
    if (!q.next()) {
        if (q.lastError().isValid())
            LastReadError = errorText(q.lastError());
        return false;
    }
    DateCache dates;
    readColumns(b, columns, q, record, dates);
    return true;
}

// The where values come before the order values, matching their order in the text. nextSlot is
// called once per row to get the record to fill. A fetch error is looked for only when fewer than
// limit rows came back, because a full read stops before fetching further.
bool TKVSQL::readRows(const TableBinding& b, const SqlText& where, const SqlText& order, int limit,
                      const std::function<void*()>& nextSlot)
{
    LastReadError.clear();
    QVector<int> columns;
    const QString text = selectText(b, where, order, limit, &columns);
    QVariantList values = where.values();
    values.append(order.values());
    QSqlQuery q;
    if (!run(q, text, values, &LastReadError))
        return false;
    int n = 0;
    DateCache dates;
    while (n < limit && q.next()) {
        readColumns(b, columns, q, nextSlot(), dates);
        ++n;
    }
    if (n < limit && q.lastError().isValid()) {
        LastReadError = errorText(q.lastError());
        return false;
    }
    return true;
}

// rowState 1 builds an insert and 3 builds an update; columns receives the table index for each
// "?" in order. A key that is not automatic goes first in an insert. The key is never in the
// update's set list but is appended last for "where key = ?". Photo-only columns are left out only
// from an insert without photo, and ColNoUpdate columns only from an update. With key K (not
// automatic), A and B, the insert lists K, A, B, and the update is "update T set A = ?, B = ?
// where K = ?" with columns {1, 2, 0}.
QString TKVSQL::saveText(const TableBinding& b, int rowState, bool withPhoto, QVector<int>* columns) const
{
    const TableDef& d = b.def;
    const int key = d.keyIndex();
    QStringList names;
    if (rowState == 1 && !d.keyAuto) {
        names << d.key().name;
        columns->append(key);
    }
    for (int i = 0; i < d.columns.size(); ++i) {
        const ColumnDef& c = d.columns[i];
        if (!b.access[i] || i == key)
            continue;
        if (rowState == 1 && (c.flags & ColPhotoOnly) && !withPhoto)
            continue;
        if (rowState == 3 && (c.flags & ColNoUpdate))
            continue;
        names << c.name;
        columns->append(i);
    }
    if (rowState == 3) {
        columns->append(key);
        return QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(d.name, names.join(QStringLiteral(" = ?, ")), d.key().name);
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // On SQL Server the output clause returns the generated key as a result row, which saveRow
    // reads.
    const QString output = (!IsSqlite() && d.keyAuto) ? QStringLiteral(" output inserted.%1").arg(d.key().name) : QString();
    return QStringLiteral("insert into %1 (%2)%3 values (%4)")
        .arg(d.name, names.join(QStringLiteral(", ")), output, marks.join(QStringLiteral(", ")));
}

// Any state other than 1 or 3 gives an empty string.
QString TKVSQL::SaveStatement(const TableBinding& b, int rowState, bool withPhoto) const
{
    QVector<int> columns;
    return rowState == 1 || rowState == 3 ? saveText(b, rowState, withPhoto, &columns) : QString();
}

QString TKVSQL::SelectStatement(const TableBinding& b, const SqlText& where, const SqlText& order, int limit) const
{
    QVector<int> columns;
    return selectText(b, where, order, limit, &columns);
}

// Values are taken from the record in the order saveText listed its columns. The result is the
// count of rows changed, and LastInsertID is set on inserts. A key that is not automatic comes
// from the record itself. SQLite reports the generated key through lastInsertId. SQL Server
// returns it in the output row, and that row counts as 1 inserted.
int TKVSQL::saveRow(const TableBinding& b, void* record, int rowState, bool withPhoto)
{
    if (rowState != 1 && rowState != 3)
        return 0;
    LastError.clear();
    const TableDef& d = b.def;
    QVector<int> columns;
    const QString text = saveText(b, rowState, withPhoto, &columns);
    QVariantList values;
    for (int i : columns)
        values << fieldValue(b.access[i](record), d.columns[i]);
    QSqlQuery q;
    if (!run(q, text, values, &LastError))
        return 0;
    if (rowState == 3)
        return std::max(0, q.numRowsAffected());
    if (!d.keyAuto) {
        LastInsertID = fieldValue(b.access[d.keyIndex()](record), d.key()).toInt();
        return std::max(0, q.numRowsAffected());
    }
    if (IsSqlite()) {
        LastInsertID = q.lastInsertId().toInt();
        return std::max(0, q.numRowsAffected());
    }
    if (q.next()) {
        LastInsertID = q.value(0).toInt();
        return 1;
    }
    return 0;
}

// The statement is built and prepared once into p and reused on later calls. Its "?" marks are
// replaced by :v0, :v1, … in the order of p.Columns, and photo-only columns are left out. A row
// that fails is skipped: LastError keeps the last failure and the loop goes on. The result is the
// number of rows inserted, 0 when count is 0.
int TKVSQL::insertRows(const TableBinding& b, PreparedInsert& p, size_t count, const std::function<void*(size_t)>& row)
{
    LastError.clear();
    if (count == 0)
        return 0;
    if (!ensureOpen(&LastError))
        return 0;
    if (!p.Prepared) {
        p.Columns.clear();
        p.Marks.clear();
        QString text = saveText(b, 1, false, &p.Columns);
        // named marks: binding by position costs Qt a formatted name per value
        for (int k = 0; k < p.Columns.size(); ++k)
            p.Marks << QStringLiteral(":v%1").arg(k);
        text = text.left(text.lastIndexOf(QStringLiteral(" values ("))) + QStringLiteral(" values (")
            + p.Marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        p.Query = QSqlQuery(QSqlDatabase::database(m_connectionName, false));
        p.Query.setForwardOnly(true);
        if (!p.Query.prepare(text)) {
            LastError = errorText(p.Query.lastError());
            return 0;
        }
        p.Prepared = true;
    }
    QSqlQuery& q = p.Query;
    int inserted = 0;
    for (size_t n = 0; n < count; ++n) {
        void* record = row(n);
        for (int k = 0; k < p.Columns.size(); ++k)
            q.bindValue(p.Marks[k], bindable(fieldValue(b.access[p.Columns[k]](record), b.def.columns[p.Columns[k]])));
        if (!q.exec()) {
            LastError = errorText(q.lastError());
            continue;
        }
        // Frees the row's result before the next bind.
        q.finish();
        ++inserted;
    }
    return inserted;
}

int TKVSQL::deleteRow(const TableBinding& b, int id)
{
    // Returns the number of rows deleted, as ExecSQL reports it.
    return ExecSQL(SqlText::fromSchema(QStringLiteral("delete from %1 where %2 = ?").arg(b.def.name, b.def.key().name), {id}));
}

int TKVSQL::SaveSwipeRecord(const t_d_SwipeRecordRecord& r, bool withPhoto)
{
    // The English edition never stores a photo.
    return saveRow(bindingOf(r), const_cast<t_d_SwipeRecordRecord*>(&r), r.RowState, withPhoto && !IsEnglishEdition());
}

// ---- table-specific reads -------------------------------------------------------

QString TKVSQL::GetReaderPasswords(int controllerID, bool* ok)
{
    // For each reader number 1 to 4, takes up to four passwords by f_Id: those with reader ID 0
    // together with those of that controller's readers bearing that number. Missing entries are
    // padded with "65535", giving 16 values each followed by ",", e.g. "1234,65535,65535,65535,"
    // for a reader with one password. A failing reader sets ok false and LastReadError, gets only
    // padding and does not stop the others. Passwords are read as integers, so a non-numeric one
    // gives "0".
    QString out;
    LastReadError.clear();
    if (ok)
        *ok = true;
    const QString text = IsSqlite()
                             ? QStringLiteral("select f_Password from t_b_ReaderPassword where f_ReaderID = 0 or f_ReaderID in "
                                              "(select f_ReaderID from t_b_Reader where f_ControllerID = ? and f_ReaderNO = ?) "
                                              "order by f_Id limit 4")
                             : QStringLiteral("select top 4 f_Password from t_b_ReaderPassword where f_ReaderID = 0 or f_ReaderID in "
                                              "(select f_ReaderID from t_b_Reader where f_ControllerID = ? and f_ReaderNO = ?) "
                                              "order by f_Id");
    for (int reader = 1; reader <= 4; ++reader) {
        QStringList values;
        QSqlQuery q;
        QString err;
        if (run(q, text, {controllerID, reader}, &err)) {
            while (values.size() < 4 && q.next())
                values << QString::number(q.value(0).toInt());
            if (q.lastError().isValid()) {
                values.clear();
                err = errorText(q.lastError());
            } else {
                err.clear();
            }
        }
        if (!err.isEmpty()) {
            LastReadError = err;
            if (ok)
                *ok = false;
        }
        while (values.size() < 4)
            values << QStringLiteral("65535");
        for (const QString& v : values)
            out += v + QLatin1Char(',');
    }
    return out;
}

int TKVSQL::CountControllers(const SqlText& where)
{
    SqlText sql("select count(*) as iRecCount from t_b_Controller");
    // where is appended after the table name, so it must start with its own "where".
    sql.add(where);
    return GetFieldInt(sql, QStringLiteral("iRecCount"));
}

void TKVSQL::ClearPrivilegeCard(t_d_PrivilegeCardRecord& r) const
{
    // Resets every field, then starts the record from today's midnight with fixed end date and
    // PIN.
    r = t_d_PrivilegeCardRecord{};
    r.BeginYMD = QDateTime(QDate::currentDate(), QTime(0, 0, 0));
    r.EndYMD = QDateTime(QDate(2029, 12, 31), QTime(0, 0, 0));
    r.PIN = 902716;
}

// Lists the cards of enabled consumers with privileges on the controller, in card number order, up
// to the list's capacity. The column positions read below follow the order in cols. A failed query
// leaves the list empty with ReadFailed and ReadError set.
void TKVSQL::GetControllerPrivilegeCards(int controllerID, t_d_PrivilegeCardRecordList& list)
{
    list.clear();
    LastReadError.clear();
    const int cap = t_d_PrivilegeCardRecordList::Capacity;
    const QString cols = QStringLiteral("c.f_CardNO, c.f_PIN, c.f_BeginYMD, c.f_EndYMD, p.f_DoorNO, p.f_ControlSegID, c.f_ConsumerID "
                                        "from t_d_Privilege p inner join t_b_Consumer c on p.f_ConsumerID = c.f_ConsumerID "
                                        "where p.f_ControllerID = ? and c.f_DoorEnabled = 1 order by c.f_CardNO");
    // SQLite: no limit, the loop below stops at the capacity (a sort with a
    // limit keeps its rows in a b-tree, slower for lists this long).
    const QString text = IsSqlite() ? QStringLiteral("select ") + cols : QStringLiteral("select top %1 ").arg(cap) + cols;
    QSqlQuery q;
    if (!run(q, text, {controllerID}, &LastReadError)) {
        list.ReadFailed = true;
        list.ReadError = LastReadError;
        return;
    }
    // Cleared once: the cleared dates cost a time-zone look-up each.
    t_d_PrivilegeCardRecord cleared;
    ClearPrivilegeCard(cleared);
    t_d_PrivilegeCardRecord r;
    DateCache dates;
    list.Items.reserve(4096);
    while (list.Count < cap && q.next()) {
        // Starting each row from the prepared copy keeps every field not read below at its cleared
        // value.
        r = cleared;
        r.CardNO = cardFromVariant(q.value(0));
        r.PIN = intValue(q.value(1));
        r.BeginYMD = dates.get(q.value(2));
        r.EndYMD = dates.get(q.value(3));
        r.DoorNO = intValue(q.value(4));
        r.ControlSegID = intValue(q.value(5));
        r.ConsumerID = intValue(q.value(6));
        list.add(r);
    }
    // A fetch error is looked for only when the loop stopped before the capacity, since a full
    // list stops before fetching further.
    if (list.Count < cap && q.lastError().isValid()) {
        list.ReadFailed = true;
        list.ReadError = LastReadError = errorText(q.lastError());
    }
}
