#pragma once
// The program's core started on a fresh database in a temporary program
// folder (header only).
#include "app/ApplicationCore.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// Creates the database in dir with the "admin" password and starts core on it.
inline ::testing::AssertionResult StartProgramCore(const TempProgramDir& dir, ApplicationCore& core)
{
    QString error;
    if (!CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error))
        return ::testing::AssertionFailure() << "cannot create the database: " << error.toStdString();
    if (!core.InitApplicationCore())
        return ::testing::AssertionFailure() << "the application core did not start";
    return ::testing::AssertionSuccess();
}
