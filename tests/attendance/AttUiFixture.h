/*
 * Starts the program core in a temporary directory, sets LED settings and run values, then builds
 * the main form and installs the feature areas so tests can trigger its actions. Tests seed groups
 * and attendance-enabled users through the business layer, run raw SQL and read rows back as
 * joined text. They also flatten item models into header and row strings. Modal dialogs are
 * handled by polling for the active modal widget, because the dialog's exec() blocks the test
 * until something closes it. TearDown destroys the form before shutting the core down.
 */
#pragma once
// The started program on a new database with its real main window and the
// feature areas installed, plus seeding and reading back of attendance rows.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/ApplicationCore.h"
#include "app/Features.h"
#include "bll/KVBLL.h"
#include "support/Seeding.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "led/LedDefine.h"
#include "main/MainForm.h"
#include "settings/RunValues.h"
#include "support/ProgramStart.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

class AttUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before the core starts, since RunValues is shared state and a previous test's
        // settings would otherwise carry over.
        RunValues = TRunValues();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(StartProgramCore(dir, core));
        LedConfig.LedIps = QStringLiteral("127.0.0.1");
        LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
        LedConfig.Enabled = false;
        RunValues.OperatorName = QStringLiteral("admin");
        // Every function switch starts off; tests turn on only what they check.
        RunValues.FunctionSwitches.fill(false);
        main = std::make_unique<TMainForm>([] { return nullptr; });
        InstallFeatures(main.get());
    }
    void TearDown() override
    {
        // The form goes first, while the core it was built on is still running.
        main.reset();
        core.DoneApplicationCore(false);
    }

    // Runs the left-page action.
    void run(const char* action) { main->action(QString::fromLatin1(action))->trigger(); }

    // Runs work on the next modal dialog named name once it is up; the
    // dialog is closed afterwards if work left it open.
    void onModal(const QString& name, std::function<void(QDialog*)> work)
    {
        // The timer has no parent and deletes itself once the named dialog appears; until then it
        // keeps firing every 5 ms.
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, name, work = std::move(work)] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Any other modal dialog is ignored, so polling continues through it.
            if (!d || d->objectName() != name)
                return;
            // Stopped before work runs, because work may open nested event loops in which further
            // ticks would call work again.
            poll->stop();
            poll->deleteLater();
            work(d);
            // Rejecting a dialog that work left open lets the blocking exec() in the test return.
            if (d->isVisible())
                d->reject();
        });
        poll->start();
    }
    template <class W>
    static W* child(QObject* parent, const QString& name)
    {
        W* w = parent->findChild<W*>(name);
        // EXPECT rather than ASSERT, since fatal assertions only work in void functions; a miss
        // returns nullptr to the caller.
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    static void click(QObject* parent, const QString& name) { child<QPushButton>(parent, name)->click(); }

    // Group numbers count up per test, starting at 1.
    int addGroup(const QString& name) { return SeedGroup(*BLL, name, ++groupNo); }
    int addUser(const QString& no, const QString& name, qint64 card, int groupID = 0, int shift = 0)
    {
        // Every seeded user has attendance on; shift goes into ShiftEnabled and is 0 unless given.
        return SeedConsumer(*BLL, no, name, card, groupID, [shift](t_b_ConsumerRecord& c) {
            c.AttendEnabled = 1;
            c.ShiftEnabled = shift;
        });
    }
    void exec(const QString& statement)
    {
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << q.lastError().text().toStdString();
    }
    // The rows of a statement, cells joined by "|".
    QStringList rows(const QString& statement) { return QueryRows(BLL->SQL.Database(), statement); }
    // Display text of each column header, so model contents can be compared as plain string lists.
    static QStringList headers(const QAbstractItemModel* m)
    {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    static QStringList rowText(const QAbstractItemModel* m, int row)
    {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->index(row, c).data().toString();
        return out;
    }
    QStringList messages() const { return prompt.texts(); }

    TempProgramDir dir;
    RecordingPrompt prompt;
    ApplicationCore core;
    std::unique_ptr<TMainForm> main;
    int groupNo = 0;
};
