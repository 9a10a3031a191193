/*
 * Builds the SQL Server statements that create, back up and restore a database, runs them, and
 * turns driver errors into short Chinese messages. Names pass CheckDatabaseName first, and then
 * SqlServerIdentifier and SqlServerLiteral quote them into the statement texts. RunServerStatement
 * and SqlServerDatabaseExists need the TKVSQL connection to be open already; otherwise they report
 * its LastReadError. Each failure sets *error only when the pointer is not null.
 */
#include "SqlServerAdmin.h"

#include "KVSQL.h"
#include "common/AppPath.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString queryError(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    // The server's own text is preferred over Qt's combined driver text. If the message is blank
    // once every bracketed prefix is removed, the generic Chinese database error is returned.
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    // Vendor prefixes such as "[FreeTDS][SQL Server]" say nothing to an operator.
    static const QRegularExpression prefix(QStringLiteral("\\[[^\\]]*\\]"));
    t.remove(prefix);
    return t.trimmed().isEmpty() ? QStringLiteral("数据库错误") : t.trimmed();
}

} // namespace

bool CheckDatabaseName(const QString& name, QString* error)
{
    // The checks run in this order and the first failure sets the message, so " a" reports the
    // blank-ends error rather than a character error.
    if (name.trimmed().isEmpty()) {
        setError(error, QStringLiteral("请输入数据库名"));
        return false;
    }
    if (name != name.trimmed()) {
        setError(error, QStringLiteral("数据库名的首尾不能有空格"));
        return false;
    }
    if (name.size() > 100) {
        setError(error, QStringLiteral("数据库名不能超过100个字符"));
        return false;
    }
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c)) {
            setError(error, QStringLiteral("数据库名不能含有字符 \\ / : * ? \" < > | 和控制字符"));
            return false;
        }
    }
    // These names are checked after the character loop because "." and ".." pass it, since a dot
    // is allowed anywhere in a name.
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        setError(error, QStringLiteral("数据库名不能是 . 或 .."));
        return false;
    }
    return true;
}

QString SqlServerIdentifier(const QString& name)
{
    QString n = name;
    // Doubling the closing bracket keeps the name a single identifier: "a]b" becomes "[a]]b]".
    n.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + n + QLatin1Char(']');
}

QString SqlServerLiteral(const QString& text)
{
    QString t = text;
    // "O'Neil" becomes N'O''Neil'; the N prefix makes the literal Unicode, so Chinese names and
    // paths keep their characters.
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("N'") + t + QLatin1Char('\'');
}

QString CreateDatabaseStatement(const QString& name, const QString& folder)
{
    // The paths are plain concatenation. Name "kv" and folder "D:/data/" give the data file
    // D:/data/kv_data.mdf with logical name kv, and the log file D:/data/kv_log.ldf with logical
    // name kv_log.
    return QStringLiteral("CREATE DATABASE %1 ON PRIMARY (NAME = %2, FILENAME = %3, SIZE = 8MB, FILEGROWTH = 10MB) "
                          "LOG ON (NAME = %4, FILENAME = %5, SIZE = 8MB, FILEGROWTH = 2MB)")
        .arg(SqlServerIdentifier(name), SqlServerLiteral(name), SqlServerLiteral(folder + name + QStringLiteral("_data.mdf")),
             SqlServerLiteral(name + QStringLiteral("_log")),
             SqlServerLiteral(folder + name + QStringLiteral("_log.ldf")));
}

QString BackupDatabaseStatement(const QString& name, const QString& file, const QString& setName)
{
    return QStringLiteral("BACKUP DATABASE %1 TO DISK = %2 WITH NOINIT, NAME = %3")
        .arg(SqlServerIdentifier(name), SqlServerLiteral(file), SqlServerLiteral(setName));
}

QString RestoreDatabaseStatement(const QString& name, const QString& file)
{
    return QStringLiteral("RESTORE DATABASE %1 FROM DISK = %2 WITH REPLACE")
        .arg(SqlServerIdentifier(name), SqlServerLiteral(file));
}

bool IsLocalSqlServer(const QString& server)
{
    // " LocalHost" matches, but a host name or any other spelling of the same machine does not.
    const QString s = server.trimmed().toLower();
    return s == QLatin1String("localhost") || s == QLatin1String("127.0.0.1");
}

QString SqlServerConnectError(const QString& driverText, const QString& databaseText, const TSqalorInfo& info)
{
    // Diagnostic records come as "[vendor][component]text"; keep each text once
    // and drop the generic "unable to connect" lines when a reason is there.
    static const QRegularExpression record(QStringLiteral("((?:\\[[^\\]]*\\])+)\\s*([^\\[]*)"));
    QStringList reasons;
    QStringList generic;
    auto take = [&](const QString& text) {
        QString t = text;
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QStringList parts;
        auto it = record.globalMatch(t);
        while (it.hasNext())
            parts << it.next().captured(2);
        if (parts.isEmpty())
            parts << t;
        for (QString p : parts) {
            p = p.trimmed();
            // Trailing periods and semicolons are dropped so that "Login failed." and "Login
            // failed" count as one reason.
            while (p.endsWith(QLatin1Char('.')) || p.endsWith(QLatin1Char(';')))
                p.chop(1);
            p = p.trimmed();
            static const QRegularExpression code(QStringLiteral("\\s*QODBC3?:\\s*"));
            p.remove(code);
            if (p.isEmpty())
                continue;
            const QString low = p.toLower();
            // A line that starts with "unable to connect" and has no colon carries no reason, so
            // it is kept apart; with a colon it counts as a reason, and its prefix is removed
            // later.
            QStringList& into = low.startsWith(QLatin1String("unable to connect")) && !low.contains(QLatin1Char(':'))
                                    ? generic
                                    : reasons;
            if (!into.contains(p, Qt::CaseInsensitive))
                into << p;
        }
    };
    take(databaseText);
    if (reasons.isEmpty() && generic.isEmpty())
        take(driverText); // Qt's own summary only when the driver said nothing
    // Example: "[FreeTDS][SQL Server]Login failed for user 'sa'. [FreeTDS][SQL Server]Unable to
    // connect to data source" yields the reason "Login failed for user 'sa'" and one generic line,
    // so only the reason is shown.
    QStringList shown = reasons.isEmpty() ? generic : reasons;
    // "Unable to connect: reason" says the same as "reason".
    for (QString& s : shown) {
        static const QRegularExpression lead(QStringLiteral("^unable to connect:\\s*"),
                                             QRegularExpression::CaseInsensitiveOption);
        s.remove(lead);
    }
    shown.removeDuplicates();
    QString reason = shown.join(QStringLiteral("；"));
    // Only passwords of three or more characters are masked; each occurrence of the password in
    // the reason becomes ***.
    if (info.Password.size() >= 3)
        reason.replace(info.Password, QStringLiteral("***"));
    if (reason.isEmpty())
        return QStringLiteral("无法连接SQL Server服务器“%1”。").arg(info.Server);
    return QStringLiteral("无法连接SQL Server服务器“%1”：%2。").arg(info.Server, reason);
}

bool CheckSchemaScripts(QString* error)
{
    for (const char* name : {"T1.Dat", "T2.Dat"}) {
        QFile f(GetAppPath() + QLatin1String(name));
        if (!f.exists()) {
            setError(error, QStringLiteral("找不到数据库脚本文件%1").arg(f.fileName()));
            return false;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("无法读取数据库脚本文件%1：%2").arg(f.fileName(), f.errorString()));
            return false;
        }
        const QString text = QString::fromUtf8(f.readAll());
        bool statements = false;
        // A file counts as empty when every line is blank or a GO separator in any case. trimmed()
        // also drops the \r of CRLF lines, so "GO\r" still matches.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (!t.isEmpty() && t.compare(QLatin1String("go"), Qt::CaseInsensitive) != 0)
                statements = true;
        }
        if (!statements) {
            setError(error, QStringLiteral("数据库脚本文件%1中没有语句").arg(f.fileName()));
            return false;
        }
    }
    return true;
}

bool RunServerStatement(TKVSQL& sql, const QString& text, QString* error)
{
    QSqlDatabase db = sql.Database();
    if (!db.isValid() || !db.isOpen()) {
        setError(error, sql.LastReadError);
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(text)) {
        setError(error, queryError(q));
        return false;
    }
    // Backup and restore report in several results; an error may come in any.
    while (q.nextResult()) {
        if (q.lastError().isValid()) {
            setError(error, queryError(q));
            return false;
        }
    }
    if (q.lastError().isValid()) {
        setError(error, queryError(q));
        return false;
    }
    return true;
}

bool SqlServerDatabaseExists(TKVSQL& sql, const QString& name, bool* exists, QString* error)
{
    QSqlDatabase db = sql.Database();
    if (!db.isValid() || !db.isOpen()) {
        setError(error, sql.LastReadError);
        return false;
    }
    QSqlQuery q(db);
    // The comma operator binds the name before exec runs, and only after prepare has succeeded.
    // DB_ID yields NULL for a missing database, and *exists is written only on success.
    if (!q.prepare(QStringLiteral("SELECT DB_ID(?) AS ID")) || (q.addBindValue(name), !q.exec())) {
        setError(error, queryError(q));
        return false;
    }
    *exists = q.next() && !q.value(0).isNull();
    return true;
}
