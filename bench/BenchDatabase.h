#pragma once
// A new embedded database in a temporary program folder, for the benches.
#include <QString>
#include <QTemporaryDir>
#include <cstdio>

#include "common/AppPath.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"

// Creates the database file in dir (made the program folder) and fills info
// to open it; false, with the reason printed, when it cannot be created.
inline bool CreateBenchDatabase(const QTemporaryDir& dir, TSqalorInfo& info)
{
    SetAppPathOverride(dir.path());
    const QString file = dir.path() + QStringLiteral("/Vendril5400.mdb");
    QString error;
    if (!CreateEmbeddedDatabase(file, QStringLiteral("x"), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return false;
    }
    info.DBType = 1;
    info.DBFile = file;
    return true;
}
