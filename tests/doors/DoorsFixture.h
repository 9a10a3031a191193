#pragma once
// The started program with its main window and the door dialogs, plus
// helpers to seed controllers, doors and readers and to read rows back.
#include "access/AccessFixture.h"

#include "doors/CheckRowsModel.h"
#include "doors/DoorsArea.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSqlRecord>
#include <QTimer>

class DoorsTest : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        // The switches that show the door functions.
        for (int key : {6, 7, 21, 22, 23, 24})
            RunValues.FunctionSwitches[key - 1] = true;
        main->ApplyFunctionSwitches();
    }
    // A controller row with its doors "<name>-1".. (by the serial's door count).
    int addDoorController(int serial, const QString& name = QStringLiteral("C"))
    {
        const int id = addController(static_cast<quint32>(serial), false);
        const int doors = serial / 100000000;
        for (int n = 1; n <= doors && n <= 4; ++n)
            doorIDs[id].append(addDoor(id, n, QStringLiteral("%1-%2").arg(name).arg(n)));
        return id;
    }
    int addReader(int controllerID, int readerNo, const QString& name)
    {
        t_b_ReaderRecord r;
        BLL->SQL.ClearReader(r);
        r.RowState = 1;
        r.ControllerID = controllerID;
        r.ReaderNO = readerNo;
        r.ReaderName = name;
        EXPECT_EQ(BLL->SQL.SaveReader(r), 1) << BLL->SQL.LastError.toStdString();
        return BLL->SQL.LastInsertID;
    }
    t_b_ControllerRecord controllerRow(int id)
    {
        t_b_ControllerRecord c;
        EXPECT_TRUE(BLL->SQL.GetControllerByID(id, c));
        return c;
    }
    t_b_DoorRecord doorRow(int id)
    {
        t_b_DoorRecord d;
        EXPECT_TRUE(BLL->SQL.GetDoorByID(id, d));
        return d;
    }
    void updateController(int id, const std::function<void(t_b_ControllerRecord&)>& change)
    {
        t_b_ControllerRecord c = controllerRow(id);
        change(c);
        c.RowState = 3;
        ASSERT_EQ(BLL->SQL.SaveController(c), 1) << BLL->SQL.LastError.toStdString();
    }
    void updateDoor(int id, const std::function<void(t_b_DoorRecord&)>& change)
    {
        t_b_DoorRecord d = doorRow(id);
        change(d);
        d.RowState = 3;
        ASSERT_EQ(BLL->SQL.SaveDoor(d), 1) << BLL->SQL.LastError.toStdString();
    }
    // Rows of a query as "a:b:c" texts.
    QStringList rowsOf(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(BLL->SQL.Database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char(':'));
        }
        return out;
    }
    QStringList errors() const
    {
        QStringList out;
        for (const auto& s : prompt.shown)
            if (s.icon == PromptService::Icon::Error)
                out << s.text;
        return out;
    }
    void TearDown() override
    {
        // A dialog a test waited for that never came fails that test.
        for (const QPointer<QTimer>& poll : polls)
            if (poll) {
                if (poll->objectName() != QLatin1String("done"))
                    ADD_FAILURE() << "an expected dialog was not shown";
                delete poll.data();
            }
        AccessTest::TearDown();
    }
    // Runs act on the next modal dialog once it is shown and closes it
    // afterwards when it is still open; gives up after about 2 s.
    void onNextModal(std::function<void(QDialog*)> act)
    {
        auto* poll = new QTimer;
        polls << poll;
        poll->setInterval(5);
        auto ticks = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, act, ticks] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (++*ticks > 400) { // no dialog came: never act on a later one
                poll->stop();
                return;
            }
            if (!d || !d->isVisible())
                return;
            poll->stop();
            poll->setObjectName(QStringLiteral("done"));
            act(d);
            if (d->isVisible())
                d->reject();
        });
        poll->start();
    }
    static void click(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }

    QHash<int, QList<int>> doorIDs;
    QList<QPointer<QTimer>> polls;
};
