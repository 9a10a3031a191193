/*
 * Shared fixture for the text tests, built on the database fixture. SetUp clears the English flag
 * and inserts one controller with serial kSN, doors 1 and 2, and readers 1 to 4. It then writes
 * and loads the key-echo texts, and only after that creates the TKVBLL over the database info.
 * TearDown destroys the business layer first, then closes the text file and resets CommonStr and
 * the English flag, which are the global state these tests change.
 */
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
        // The texts are loaded before the business layer is created.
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
        // For the key strRecordSwipe this writes the line strRecordSwipe=<Swipe>, the form the
        // description tests expect.
        QString ini = QStringLiteral("[res]\n");
        for (const QString& key : TKVBLL::SwipeDescriptionKeys())
            ini += key + QStringLiteral("=<") + key.mid(9) + QStringLiteral(">\n");
        dir.writeFile(QStringLiteral("Res.ini"), GbkLines(ini));
        OpenResIni(dir.file(QStringLiteral("Res.ini")));
        LoadCommonTexts();
    }

    // Each helper inserts one row; those that return a value return the new row's ID, which later
    // rows and records refer to.
    int addController(int no, int sn)
    {
        return insertRow<t_b_ControllerRecord>([&](auto& c) {
            c.ControllerNO = no;
            c.ControllerSN = sn;
        });
    }
    void addDoor(int controller, int no, const QString& name)
    {
        insertRow<t_b_DoorRecord>([&](auto& d) {
            d.ControllerID = controller;
            d.DoorNO = no;
            d.DoorName = name;
        });
    }
    int addReader(int controller, int no, const QString& name)
    {
        return insertRow<t_b_ReaderRecord>([&](auto& r) {
            r.ControllerID = controller;
            r.ReaderNO = no;
            r.ReaderName = name;
        });
    }
    int addGroup(const QString& name)
    {
        return insertRow<t_b_GroupRecord>([&](auto& g) { g.GroupName = name; });
    }
    int addConsumer(const QString& name, qint64 card, int group)
    {
        return insertRow<t_b_ConsumerRecord>([&](auto& c) {
            c.ConsumerNO = QString::number(card);
            c.ConsumerName = name;
            c.CardNO = card;
            c.GroupID = group;
        });
    }

    // A record as the controller binding fills it.
    static t_d_SwipeRecordRecord record(int type, int code, qint64 cardOrEvent, int door = 0, int reader = 0,
                                        int sn = kSN)
    {
        t_d_SwipeRecordRecord r;
        // Type, code and door go into the numbered fields the descriptions read. CardNO carries
        // either the card number or the event number.
        r.RecField4 = type;
        r.RecField9 = code;
        r.CardNO = cardOrEvent;
        r.RecField3 = door;
        r.ReaderID = reader;
        r.ControllerSN = sn;
        // A fixed read time keeps the summary and detail texts comparable from run to run.
        r.ReadDate = QDateTime(QDate(2026, 12, 14), QTime(9, 8, 7));
        return r;
    }

    int controllerID = 0;
    int readerIn = 0, readerOut = 0, readerBoth = 0, readerOther = 0;
    std::unique_ptr<TKVBLL> bll;
};
