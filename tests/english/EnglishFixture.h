/*
 * Sets up the English edition of the management program over a new embedded database in a
 * temporary program directory, for cases that check the texts the program makes while it runs.
 * SetUp copies the two English ini files, writes KVR6100.ini with its setting switches on, creates
 * the database, then starts ApplicationCore and checks that it turned RunValues.English on before
 * marking the login done. TearDown closes the core and puts the run values and program kind back
 * to the Chinese management default. UseEdition lets a case switch editions partway through, and
 * Headings and logTexts read a model's column titles and the operation log rows of the open
 * database.
 */
#pragma once
// The English edition started on a new database, with en.ini and the
// operation log on.
#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"
#include "support/OperationLog.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// The headings of a list's model.
inline QStringList Headings(const QAbstractItemModel* m)
{
    QStringList out;
    // Reads each horizontal header from column 0 up to columnCount, so a model without columns
    // gives an empty list.
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->headerData(c, Qt::Horizontal).toString();
    return out;
}

enum class Edition { Chinese, English };

// Runs the rest of a case as the program of that edition.
inline void UseEdition(Edition e)
{
    const bool english = e == Edition::English;
    SetProgramKind(english ? ProgramKind::ManagementEnglish : ProgramKind::Management);
    // Changes the program kind and the English flag together, so the two always agree.
    RunValues.English = english;
}

inline const char* EditionName(Edition e)
{
    return e == Edition::English ? "English edition" : "Chinese edition";
}

class EnglishTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramKind(ProgramKind::ManagementEnglish);
        // Clears run values that an earlier case left behind, before the core reads its settings.
        RunValues = TRunValues();
        ASSERT_TRUE(QFile::copy(KV_EN_INI, dir.file("en.ini")));
        ASSERT_TRUE(QFile::copy(KV_RES_EN_INI, dir.file("ResEn.ini")));
        dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\n[Setting]\n3=1\n7=1\n26=1\n"));
        QString error;
        // If creation fails, the error text goes into the failure message.
        ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error)) << error.toStdString();
        ApplicationCore::Options options;
        options.ledUnits = false;
        core = std::make_unique<ApplicationCore>(options);
        ASSERT_TRUE(core->InitApplicationCore());
        // Fails here, not in the later text checks, if the core did not take up the English
        // edition from the program kind.
        ASSERT_TRUE(RunValues.English);
        // Set directly, because these cases never go through the login dialog.
        RunValues.LoginOK = true;
    }
    void TearDown() override
    {
        // The core is shut down before it is destroyed, and the run values are reset only after
        // that.
        core->DoneApplicationCore(false);
        core.reset();
        RunValues = TRunValues();
        // Leaves the Chinese management kind in place for tests that run outside this fixture.
        SetProgramKind(ProgramKind::Management);
    }
    // Reads through the global BLL, so it only works while the core set up in SetUp is open.
    static QStringList logTexts() { return OperationLogTexts(OperationLogRows(BLL->SQL.Database())); }

    TempProgramDir dir;
    // Collects the boxes the program would show, so cases can check prompt.shown without a modal
    // dialog blocking them.
    RecordingPrompt prompt;
    std::unique_ptr<ApplicationCore> core;
};
