/*
 * Adds a per-test recording bind to the console fixture, so each card upload or clear appends its
 * controller serial to `uploads` in call order. Tests seed departments, cardholders, segments and
 * privilege rows directly through `BLL->SQL`. They read results back as a sorted text list of
 * privilege rows, or as cell texts of any model. The base fixture is set up before the bind is
 * made. It is torn down only after the bind is released, so the bind never outlives it.
 */
#pragma once
// The started program with its main window (console fixture) plus seeding of
// departments, cardholders, segments and privileges, and reading back.
#include "console/ConsoleUiFixture.h"

#include "UploadFixture.h"
#include "controller/KVBindSettings.h"
#include "support/Seeding.h"

#include <QAbstractItemModel>
#include <QTableView>

class AccessTest : public ConsoleUiTest {
protected:
    void SetUp() override
    {
        ConsoleUiTest::SetUp();
        // The program's wrapper over a component that records what it sends.
        bind = std::make_unique<RecordedProgramBind>();
        rec = bind->rec;
        // The serial of every card list sent, in order.
        rec->before = [this](const QString& call, int serial) {
            // Only these two calls count; any other call is ignored, and a clear is recorded just
            // like an upload, one serial per card list.
            if (call == QLatin1String("UploadCards") || call == QLatin1String("ClearCards"))
                uploads << static_cast<int>(serial);
        };
    }
    void TearDown() override
    {
        bind.reset();
        ConsoleUiTest::TearDown();
    }
    // An emulated controller with doors 1..4 named <letter><n>; the door IDs.
    QList<int> controller(quint32 serial, const QString& letter, const QString& host = QStringLiteral("127.0.0.2"), int zone = 0)
    {
        const int id = addController(serial, true, zone, true, host);
        QList<int> doors;
        // With letter "a" the doors are a1..a4, returned in door-number order, so `doors[0]` is
        // door 1.
        for (int n = 1; n <= 4; ++n)
            doors << addDoor(id, n, letter + QString::number(n));
        return doors;
    }
    // The number is pre-incremented, so the first group of a test gets 1 and each later group the
    // next number.
    int addGroup(const QString& fullName) { return SeedGroup(*BLL, fullName, ++groupNo); }
    int addUser(const QString& no, const QString& name, qint64 card, int groupID = 0)
    {
        // Every seeded cardholder has `DoorEnabled` set to 1.
        return SeedConsumer(*BLL, no, name, card, groupID, [](t_b_ConsumerRecord& c) { c.DoorEnabled = 1; });
    }
    void addSegment(int id, const QString& name)
    {
        t_b_ControlSegRecord s;
        // The record is cleared first, so every field not set below keeps its cleared value.
        BLL->SQL.ClearControlSeg(s);
        s.RowState = 1;
        s.ControlSegID = id;
        s.ControlSegName = name;
        // `EXPECT`, not `ASSERT`: a failed save is reported and the test goes on.
        EXPECT_EQ(BLL->SQL.SaveControlSeg(s), 1) << BLL->SQL.LastError.toStdString();
    }
    void addPrivilegeRow(int consumerID, int doorID, int seg)
    {
        t_b_DoorRecord d;
        // A missing door ends only this helper, leaving no row behind.
        ASSERT_TRUE(BLL->SQL.GetDoorByID(doorID, d));
        t_d_PrivilegeRecord p;
        BLL->SQL.ClearPrivilege(p);
        p.RowState = 1;
        p.DoorID = doorID;
        p.ControlSegID = seg;
        p.ConsumerID = consumerID;
        // The controller and door number are copied from the door row, so the privilege row agrees
        // with its door.
        p.ControllerID = d.ControllerID;
        p.DoorNO = d.DoorNO;
        EXPECT_EQ(BLL->SQL.SavePrivilege(p), 1) << BLL->SQL.LastError.toStdString();
    }
    // "consumer:door:segment" of every privilege row, ordered.
    QStringList privileges()
    {
        QStringList out;
        QSqlQuery q(BLL->SQL.Database());
        // Rows are ordered by all three IDs, so expected lists must follow ID order, not the order
        // of seeding. For example, consumer 3 on door 7 with segment 5 reads "3:7:5".
        EXPECT_TRUE(q.exec(QStringLiteral(
            "SELECT f_ConsumerID, f_DoorID, f_ControlSegID FROM t_d_Privilege ORDER BY f_ConsumerID, f_DoorID, f_ControlSegID")));
        while (q.next())
            out << QStringLiteral("%1:%2:%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
        return out;
    }
    static QStringList column(const QAbstractItemModel* m, int col)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    static QStringList rowText(const QAbstractItemModel* m, int row)
    {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->index(row, c).data().toString();
        return out;
    }
    static void selectRows(QTableView* view, const QList<int>& rows)
    {
        // Clearing first leaves only the listed rows selected. Each row is selected whole through
        // its column-0 index.
        view->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList shownTexts() const { return prompt.texts(); }

    int groupNo = 0;
    RecordingBind* rec = nullptr;
    std::unique_ptr<RecordedProgramBind> bind;
    QList<int> uploads;
};
