#pragma once
// A fresh embedded database in a temporary program folder.
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "support/TempDir.h"
#include "common/Secrets.h"
#include "db/KVSQL.h"
#include "db/NewDatabase.h"

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateEmbeddedDatabase(dir.file(QStringLiteral("Vendril5400.mdb")), HashSecret(QStringLiteral("admin")), &error))
            << error.toStdString();
        info.DBType = 1;
        info.DBFile = QStringLiteral(".\\Vendril5400.mdb");
        BuildConnectionInfo(info);
        sql = std::make_unique<TKVSQL>(info);
    }
    void TearDown() override { sql.reset(); }

    // Inserts a cleared row of R after fill has set its fields; the new row's key.
    template <class R, class Fill>
    int insertRow(Fill fill)
    {
        R r;
        sql->Clear(r);
        r.RowState = 1;
        fill(r);
        EXPECT_EQ(sql->Save(r), 1);
        return sql->LastInsertID;
    }

    TempProgramDir dir;
    TSqalorInfo info;
    std::unique_ptr<TKVSQL> sql;
};
