// Writes the ready-made empty database and the SQL Server schema scripts:
//   kvdbgen <scripts folder> <database file> <initial admin password>
// An existing database file is replaced: give it a staging path, not a used one.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "common/LocalTimeZone.h"

#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "db/Schema.h"

static bool writeText(const QString& path, const QString& text)
{
    QFile f(path + QStringLiteral(".tmp"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size())
        return false;
    f.close();
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".tmp"), path);
}

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: kvdbgen <scripts folder> <database file> <initial admin password>\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    const QString db = QString::fromLocal8Bit(argv[2]);
    const QString hash = HashSecret(QString::fromUtf8(argv[3]));
    if (!writeText(dir + QStringLiteral("T1.Dat"), kvdb::TSqlCreateScript())
        || !writeText(dir + QStringLiteral("T2.Dat"), kvdb::TSqlFirstRowsScript(hash))) {
        std::fprintf(stderr, "kvdbgen: cannot write the scripts into %s\n", qPrintable(dir));
        return 1;
    }
    QFile::remove(db);
    QString error;
    if (!CreateEmbeddedDatabase(db, hash, &error)) {
        std::fprintf(stderr, "kvdbgen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
