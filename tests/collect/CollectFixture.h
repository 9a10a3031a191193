#pragma once
#include "ConsoleUiFixture.h"
#include "support/Seeding.h"

#include "console/ConsoleBusy.h"
#include "controller/KVBind6100.h"
#include "settings/PubData.h"

#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableView>

// Rows of the running log and of t_d_SwipeRecord as the tests compare them.
struct Row {
    QString title, content, detail;
    int level;
};

struct Stored {
    int index, readerID, consumerID, sn;
    qint64 card;
};

// Controllers on the emulator with readers and cardholders, collected through
// the real console buttons.
class CollectUiTest : public ConsoleUiTest {
protected:
    static constexpr quint32 kSn1 = 423000001, kSn2 = 423000002, kSn3 = 423000003;

    void SetUp() override
    {
        ConsoleUiTest::SetUp();
        if (HasFatalFailure())
            return;
        c1 = addController(kSn1, true);
        c2 = addController(kSn2, true, 0, true, "127.0.0.5"); // made unreachable by the tests
        c3 = addController(kSn3, true, 0, /*enabled*/ false, "127.0.0.3");
        for (int n = 1; n <= 4; ++n) {
            addDoor(c1, n, QStringLiteral("一号门%1").arg(n));
            readers[n] = addReader(c1, n, QStringLiteral("读头%1").arg(n));
        }
        addDoor(c2, 1, "二号门1");
        addDoor(c3, 1, "停用门");
        for (int i = 0; i < 3; ++i)
            consumers.append(addConsumer(QStringLiteral("用户%1").arg(i), 5000 + i));
        // The cardholders may pass every door of controller 1.
        ASSERT_TRUE(KVBind6100->SelectController(controllerRow(c1)));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(KVBind6100->BindIntf()->AddCard(5000 + i, 0, "2000-01-01", "2099-12-31", {1, 1, 1, 1}, {0, 0, 0, 0},
                                                      {0, 0, 0, 0}),
                      "0");
        RunValues.FunctionSwitches.fill(false);
    }

    t_b_ControllerRecord controllerRow(int id)
    {
        t_b_ControllerRecord c;
        BLL->SQL.GetControllerByID(id, c);
        return c;
    }
    int addReader(int controllerID, int no, const QString& name) { return SeedReader(*BLL, controllerID, no, name); }
    int addConsumer(const QString& name, qint64 card) { return SeedConsumer(*BLL, name, name, card); }
    QList<Row> rows() const
    {
        QList<Row> out;
        const TConsoleLogModel* m = console->logModel();
        for (int i = 0; i < m->rowCount(); ++i) {
            const TControlLogRecord& r = m->record(i);
            out.append({r.Title, r.Content, r.Detail, r.Level});
        }
        return out;
    }
    QStringList rowLines() const
    {
        QStringList out;
        for (const Row& r : rows())
            out << r.title + "|" + r.content + "|" + r.detail;
        return out;
    }
    QList<Stored> stored() const
    {
        QList<Stored> out;
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec("SELECT f_RecordFlashLoc, f_ReaderID, f_ConsumerID, f_ControllerSN, f_CardNO "
                           "FROM t_d_SwipeRecord ORDER BY f_RecID"));
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                        q.value(4).toLongLong()});
        return out;
    }
    void exec(const char* sql)
    {
        QSqlQuery q(BLL->SQL.Database());
        ASSERT_TRUE(q.exec(QLatin1String(sql))) << sql;
    }
    // Opens the console and marks the controllers of the given doors online
    // the way the upload's connection step does.
    void connectDoors(const QStringList& doors)
    {
        openConsole();
        select(doors);
        console->ConnectSelectedControllers();
        console->ClearLog();
    }
    void clickCollect() { console->button("btBaseOP_SwipRecords")->click(); }
    // A granted swipe of cardholder i at reader n of controller 1.
    quint32 swipe(int i, int reader) { return sim->swipe(kSn1, 5000 + i, reader); }

    int c1 = 0, c2 = 0, c3 = 0;
    int readers[5] = {};
    QList<int> consumers;
};
