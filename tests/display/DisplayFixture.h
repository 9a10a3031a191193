/*
 * Builds each display test's world: SetUp creates an embedded database in a temporary program
 * folder, writes the settings file and opens a TKVSQL connection to it. The add and swipe helpers
 * insert rows through that connection and return new row IDs, which later helpers take as group,
 * consumer and reader arguments. open() builds the window from the settings file on disk at that
 * moment, so writeSettings must come first, and the window reads the time through now, which tests
 * set before driving its timer.
 */
#pragma once
// A program folder with a new database, seeded with departments, readers,
// cardholders and swipes, and a big-screen window on a clock the test sets.
#include "MainFrm.h"

#include "common/Secrets.h"
#include "db/KVSQL.h"
#include "db/NewDatabase.h"
#include "settings/BigScreenSettings.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

// Each TEST_F gets a fresh instance, so the folder, database, number counters and clock start over
// for every test.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // An ASSERT in SetUp ends the test before its body runs if the database cannot be made,
        // and the error text comes with the failure.
        ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error)) << error.toStdString();
        // An empty extra part still writes the DB section, so every test starts with a settings
        // file naming the embedded database.
        writeSettings("");
        TSqalorInfo info;
        info.DBType = 1;
        info.DBFile = QStringLiteral("Vendril5400.mdb");
        BuildConnectionInfo(info);
        sql = std::make_unique<TKVSQL>(info);
    }
    void TearDown() override
    {
        // The window goes first, then the connection.
        frm.reset();
        sql.reset();
    }

    // Section DB of KVR6100.ini: the database plus the given lines.
    void writeSettings(const QString& lines) { dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=Vendril5400.mdb\n" + lines)); }

    // The return is the database row ID, not the group number; EXPECT lets the test go on, so a
    // failed save returns whatever LastInsertID then holds.
    int addGroup(const QString& name)
    {
        t_b_GroupRecord g;
        sql->ClearGroup(g);
        g.RowState = 1;
        g.GroupName = name;
        g.GroupNO = ++m_groupNo;
        EXPECT_EQ(sql->SaveGroup(g), 1) << sql->LastError.toStdString();
        return sql->LastInsertID;
    }
    int addReader(const QString& name)
    {
        t_b_ReaderRecord r;
        sql->ClearReader(r);
        r.RowState = 1;
        r.ControllerID = 1;
        r.ReaderNO = ++m_readerNo;
        r.ReaderName = name;
        EXPECT_EQ(sql->SaveReader(r), 1) << sql->LastError.toStdString();
        return sql->LastInsertID;
    }
    // Saves the cardholder, then its second record linked by the new row ID; the card number
    // doubles as the cardholder number, and sex and company are the same for every cardholder.
    int addConsumer(const QString& name, qint64 card, int group, const QString& title)
    {
        t_b_ConsumerRecord c;
        sql->ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = QString::number(card);
        c.ConsumerName = name;
        c.CardNO = card;
        c.GroupID = group;
        EXPECT_EQ(sql->SaveConsumer(c), 1) << sql->LastError.toStdString();
        const int id = sql->LastInsertID;
        t_b_Consumer_OtherRecord o;
        sql->ClearConsumerOther(o);
        o.RowState = 1;
        o.ConsumerID = id;
        o.Title = title;
        o.Sex = QStringLiteral("男");
        o.CorporationName = QStringLiteral("星河公司");
        EXPECT_EQ(sql->SaveConsumerOther(o), 1) << sql->LastError.toStdString();
        return id;
    }
    void swipe(int consumer, qint64 card, int reader, const QDateTime& when, int status = 0, int character = 1)
    {
        t_d_SwipeRecordRecord s;
        sql->ClearSwipeRecord(s);
        s.RowState = 1;
        s.ReadDate = when;
        s.CardNO = card;
        s.ConsumerID = consumer;
        s.Character = character;
        s.Status = status;
        s.ReaderID = reader;
        EXPECT_EQ(sql->SaveSwipeRecord(s), 1) << sql->LastError.toStdString();
    }

    // Creates and shows the window with the settings of the file.
    TMainFrm& open()
    {
        // make_unique builds the new window before the assignment destroys any earlier one, and
        // the lambda reads now on each call, so a later change to now is seen by the next tick.
        frm = std::make_unique<TMainFrm>(LoadBigScreenSettings(), [this] { return now; });
        frm->show();
        return *frm;
    }
    QLabel* label(const char* name) const { return frm->findChild<QLabel*>(QString::fromLatin1(name)); }
    QString text(const char* name) const
    {
        QLabel* l = label(name);
        // An absent control yields a marker text instead of a null dereference, so the comparison
        // fails and names the control.
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }

    TempProgramDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<TKVSQL> sql;
    QDateTime now{QDate(2017, 3, 7), QTime(9, 5, 3)};
    std::unique_ptr<TMainFrm> frm;

private:
    // The first group is numbered 101 and the first reader 1.
    int m_groupNo = 100;
    int m_readerNo = 0;
};
