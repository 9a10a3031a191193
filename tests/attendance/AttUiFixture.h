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
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "led/LedDefine.h"
#include "main/MainForm.h"
#include "settings/RunValues.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

class AttUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunValues = TRunValues();
        QString error;
        ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error))
            << error.toStdString();
        ASSERT_TRUE(core.InitApplicationCore());
        LedConfig.LedIps = QStringLiteral("127.0.0.1");
        LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
        LedConfig.Enabled = false;
        RunValues.OperatorName = QStringLiteral("admin");
        RunValues.FunctionSwitches.fill(false);
        main = std::make_unique<TMainForm>([] { return nullptr; });
        InstallFeatures(main.get());
    }
    void TearDown() override
    {
        main.reset();
        core.DoneApplicationCore(false);
    }

    // Runs the left-page action.
    void run(const char* action) { main->action(QString::fromLatin1(action))->trigger(); }

    // Runs work on the next modal dialog named name once it is up; the
    // dialog is closed afterwards if work left it open.
    void onModal(const QString& name, std::function<void(QDialog*)> work)
    {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, name, work = std::move(work)] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != name)
                return;
            poll->stop();
            poll->deleteLater();
            work(d);
            if (d->isVisible())
                d->reject();
        });
        poll->start();
    }
    template <class W>
    static W* child(QObject* parent, const QString& name)
    {
        W* w = parent->findChild<W*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    static void click(QObject* parent, const QString& name) { child<QPushButton>(parent, name)->click(); }

    int addGroup(const QString& name)
    {
        t_b_GroupRecord g;
        BLL->SQL.ClearGroup(g);
        g.RowState = 1;
        g.GroupName = name;
        g.GroupNO = ++groupNo;
        EXPECT_EQ(BLL->SQL.SaveGroup(g), 1) << BLL->SQL.LastError.toStdString();
        return BLL->SQL.LastInsertID;
    }
    int addUser(const QString& no, const QString& name, qint64 card, int groupID = 0, int shift = 0)
    {
        t_b_ConsumerRecord c;
        BLL->SQL.ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = no;
        c.ConsumerName = name;
        c.CardNO = card;
        c.GroupID = groupID;
        c.AttendEnabled = 1;
        c.ShiftEnabled = shift;
        EXPECT_EQ(BLL->SQL.SaveConsumer(c), 1) << BLL->SQL.LastError.toStdString();
        return BLL->SQL.LastInsertID;
    }
    void exec(const QString& statement)
    {
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << q.lastError().text().toStdString();
    }
    // The rows of a statement, cells joined by "|".
    QStringList rows(const QString& statement)
    {
        QStringList out;
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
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
    QStringList messages() const
    {
        QStringList out;
        for (const auto& s : prompt.shown)
            out << s.text;
        return out;
    }

    TempProgramDir dir;
    RecordingPrompt prompt;
    ApplicationCore core;
    std::unique_ptr<TMainForm> main;
    int groupNo = 0;
};
