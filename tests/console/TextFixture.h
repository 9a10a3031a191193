#pragma once
// A database with one controller (two named doors, named readers), the
// business layer over it, and a fixture Res.ini whose texts show their key.
#include <QStringList>
#include <memory>

#include "app/CommonStr.h"
#include "app/ResIni.h"
#include "bll/KVBLL.h"
#include "db/DbFixture.h"
#include "settings/RunValues.h"

class TextTest : public DbTest {
protected:
    static constexpr int kSN = 223000001; // a two-door controller

    void SetUp() override
    {
        DbTest::SetUp();
        RunValues.English = false;
        controllerID = addController(1, kSN);
        addDoor(controllerID, 1, QStringLiteral("Front"));
        addDoor(controllerID, 2, QStringLiteral("Back"));
        readerIn = addReader(controllerID, 1, QStringLiteral("R1"));
        readerOut = addReader(controllerID, 2, QStringLiteral("R2"));
        readerBoth = addReader(controllerID, 3, QStringLiteral("R3"));
        readerOther = addReader(controllerID, 4, QStringLiteral("R4"));
        useFixtureTexts();
        bll = std::make_unique<TKVBLL>(info);
    }
    void TearDown() override
    {
        bll.reset();
        CloseResIni();
        CommonStr = TCommonStr();
        RunValues.English = false;
        DbTest::TearDown();
    }

    // Each text the descriptions read is "<" + its key without "strRecord" + ">".
    void useFixtureTexts()
    {
        QString ini = QStringLiteral("[res]\n");
        for (const QString& key : TKVBLL::SwipeDescriptionKeys())
            ini += key + QStringLiteral("=<") + key.mid(9) + QStringLiteral(">\n");
        dir.writeFile(QStringLiteral("Res.ini"), GbkLines(ini));
        OpenResIni(dir.file(QStringLiteral("Res.ini")));
        LoadCommonTexts();
    }

    int addController(int no, int sn)
    {
        t_b_ControllerRecord c;
        sql->ClearController(c);
        c.RowState = 1;
        c.ControllerNO = no;
        c.ControllerSN = sn;
        EXPECT_EQ(sql->SaveController(c), 1);
        return sql->LastInsertID;
    }
    void addDoor(int controller, int no, const QString& name)
    {
        t_b_DoorRecord d;
        sql->ClearDoor(d);
        d.RowState = 1;
        d.ControllerID = controller;
        d.DoorNO = no;
        d.DoorName = name;
        EXPECT_EQ(sql->SaveDoor(d), 1);
    }
    int addReader(int controller, int no, const QString& name)
    {
        t_b_ReaderRecord r;
        sql->ClearReader(r);
        r.RowState = 1;
        r.ControllerID = controller;
        r.ReaderNO = no;
        r.ReaderName = name;
        EXPECT_EQ(sql->SaveReader(r), 1);
        return sql->LastInsertID;
    }
    int addGroup(const QString& name)
    {
        t_b_GroupRecord g;
        sql->ClearGroup(g);
        g.RowState = 1;
        g.GroupName = name;
        EXPECT_EQ(sql->SaveGroup(g), 1);
        return sql->LastInsertID;
    }
    int addConsumer(const QString& name, qint64 card, int group)
    {
        t_b_ConsumerRecord c;
        sql->ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = QString::number(card);
        c.ConsumerName = name;
        c.CardNO = card;
        c.GroupID = group;
        EXPECT_EQ(sql->SaveConsumer(c), 1);
        return sql->LastInsertID;
    }

    // A record as the controller binding fills it.
    static t_d_SwipeRecordRecord record(int type, int code, qint64 cardOrEvent, int door = 0, int reader = 0,
                                        int sn = kSN)
    {
        t_d_SwipeRecordRecord r;
        r.RecField4 = type;
        r.RecField9 = code;
        r.CardNO = cardOrEvent;
        r.RecField3 = door;
        r.ReaderID = reader;
        r.ControllerSN = sn;
        r.ReadDate = QDateTime(QDate(2026, 12, 14), QTime(9, 8, 7));
        return r;
    }

    int controllerID = 0;
    int readerIn = 0, readerOut = 0, readerBoth = 0, readerOther = 0;
    std::unique_ptr<TKVBLL> bll;
};
