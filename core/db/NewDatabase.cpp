#include "NewDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "Schema.h"

using namespace kvdb;

namespace {

// Lets every failure site set the optional message and return false in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool build(const QString& connection, const QString& file, const QString& adminPasswordHash, QString* error)
{
    // A connection name of its own keeps this build apart from any other connection; the caller
    // removes it afterwards.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    if (!db.open())
        return fail(error, db.lastError().text());
    QSqlQuery q(db);
    if (!db.transaction())
        return fail(error, db.lastError().text());
    for (const QString& s : SqliteCreateStatements())
        if (!q.exec(s))
            return fail(error, q.lastError().text() + QStringLiteral(": ") + s);
    // Each first row becomes a prepared insert with one "?" per value, in the row's order; e.g.
    // two values give "insert into T (a, b) values (?, ?)".
    for (const FirstRow& row : FirstRows(adminPasswordHash)) {
        QStringList names, marks;
        for (const auto& p : row.values) {
            names << p.first;
            marks << QStringLiteral("?");
        }
        q.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(row.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        // A null string is bound as an empty string, so text columns get '' instead of NULL; other
        // values are bound as they are.
        for (const auto& p : row.values)
            q.addBindValue(p.second.typeId() == QMetaType::QString && p.second.toString().isNull() ? QVariant(QStringLiteral(""))
                                                                                                   : p.second);
        if (!q.exec())
            return fail(error, q.lastError().text());
    }
    if (!db.commit())
        return fail(error, db.lastError().text());
    // Releases the query and closes the database so that removeDatabase can drop the connection
    // once it is no longer in use.
    q = QSqlQuery();
    db.close();
    return true;
}

} // namespace

bool CreateEmbeddedDatabase(const QString& file, const QString& adminPasswordHash, QString* error)
{
    // Refuses to overwrite an existing file.
    if (QFileInfo::exists(file))
        return fail(error, QStringLiteral("文件已存在：%1").arg(file));
    const QString temp = file + QStringLiteral(".new");
    // Clears any temporary file left by an earlier attempt, so the build starts on a new file.
    QFile::remove(temp);
    const QString connection = QStringLiteral("kvnewdb-") + file;
    bool ok = build(connection, temp, adminPasswordHash, error);
    // Removed whether or not the build succeeded, and before the rename touches the file.
    QSqlDatabase::removeDatabase(connection);
    if (ok && !QFile::rename(temp, file))
        ok = fail(error, QStringLiteral("无法写入：%1").arg(file));
    if (!ok)
        QFile::remove(temp);
    return ok;
}
