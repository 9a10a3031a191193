#include "SwipeTable.h"

#include "common/Secrets.h"
#include "db/NewDatabase.h"

#include <QFileInfo>
#include <stdexcept>

// Opens a database file as an embedded database by its absolute path and checks the connection
// before returning, throwing with the last error if it fails.
std::unique_ptr<TKVSQL> OpenTestDatabase(const QString& file)
{
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = QFileInfo(file).absoluteFilePath();
    auto sql = std::make_unique<TKVSQL>(info);
    if (!sql->TestConnection())
        throw std::runtime_error(("cannot open " + file + ": " + sql->LastError).toStdString());
    return sql;
}

std::unique_ptr<TKVSQL> NewTestDatabase(const QString& file)
{
    QString error;
    // An existing file is opened as it is, so only a missing file is created.
    if (!QFileInfo::exists(file) && !CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error))
        throw std::runtime_error(error.toStdString());
    return OpenTestDatabase(file);
}
