#pragma once
// A new embedded database in a temporary program folder, for the benches.
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

#include "bll/KVBLL.h"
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

// A bench's filled database: the temporary program folder, the database made
// and filled, the business layer open on it. The program folder is put back
// when it goes.
class TBenchDatabase {
public:
    explicit TBenchDatabase(const std::function<bool(QSqlDatabase)>& fill)
    {
        if (!CreateBenchDatabase(m_dir, m_info))
            return;
        m_bll = std::make_unique<TKVBLL>(m_info);
        QSqlDatabase db = m_bll->SQL.Database();
        if (!db.isOpen() || !fill(db)) {
            std::fprintf(stderr, "cannot fill the database\n");
            m_bll.reset();
        }
    }
    ~TBenchDatabase() { SetAppPathOverride(QString()); }
    TBenchDatabase(const TBenchDatabase&) = delete;
    TBenchDatabase& operator=(const TBenchDatabase&) = delete;

    // False, with the reason printed, when the database could not be made or filled.
    bool ok() const { return m_bll != nullptr; }
    TKVBLL& bll() { return *m_bll; }

private:
    QTemporaryDir m_dir;
    TSqalorInfo m_info;
    std::unique_ptr<TKVBLL> m_bll;
};
