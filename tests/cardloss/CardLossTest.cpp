// Card loss: the dialog from the users page, the controllers it reaches and
// the rows it writes.
#include "CardFixture.h"

#include "app/ProgramBlock.h"
#include "cards/CardLostForm.h"
#include "cards/CardsArea.h"
#include "users/UsersArea.h"
#include "users/CardText.h"
#include "users/UsersPage.h"

#include "bll/CardLoss.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "controller/KVBind6100.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using kvproto::Command;

namespace {

// Looks only at the main window's direct children and gives null when the startup dialogs did not
// create the form.
TfmCardLostForm* LostForm(TMainForm& main)
{
    return main.findChild<TfmCardLostForm*>(QString(), Qt::FindDirectChildrenOnly);
}

void WritePhoto(qint64 card)
{
    // Puts a file at the old card's photo path so a test can check that it is renamed to the new
    // card's path.
    QDir().mkpath(PhotoFolder());
    QFile f(PhotoFilePath(card));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg of the cardholder");
}

} // namespace

// Every test here starts with two emulated controllers, numbered 1 (near) and 2 (far), and far
// offline; controllers added later are numbered 3 and 4.
class CardLossTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        near = addController(kNear, QStringLiteral("Near"));
        far = addController(kFar, QStringLiteral("Far"));
        sim->setOffline(kFar, true);
    }

    // Opens the dialog from the users page for the number, types the new card and confirms.
    void loseCard(const QString& no, const QString& newCard)
    {
        selectUser(no);
        bool shown = false;
        // The handler is registered before the command that opens the dialog. If OK leaves the
        // dialog open after a validation error, Cancel closes it so trigger can return.
        WhenModal([&](QWidget* w) {
            auto* form = qobject_cast<TfmCardLostForm*>(w);
            ASSERT_TRUE(form);
            shown = true;
            form->edt3()->setText(newCard);
            form->btnOK()->click();
            if (form->isVisible())
                form->btnCancel()->click();
        });
        trigger("actBaseSet_Users_Loss");
        EXPECT_TRUE(shown);
    }

    int near = 0;
    int far = 0;
};

TEST_F(CardLossTest, NewCardReachesTheAnsweringControllerAndTheOthersAreNamed)
{
    const int id = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 1001);
    addPrivilege(id, near, 1, 1);
    addPrivilege(id, near, 3, 1);
    addPrivilege(id, far, 2, 1);
    ASSERT_TRUE(KVBind6100->UploadConsumerPrivilege(id, near));
    ASSERT_TRUE(sim->hasCard(kNear, 1001));
    WritePhoto(1001);
    // Baselines taken after the test's own upload, so the checks below count only requests made by
    // the loss.
    const int deletes = sim->requestCount(kNear, Command::DeleteCard);
    const int adds = sim->requestCount(kNear, Command::AddCard);

    loseCard(QStringLiteral("7"), QStringLiteral("2002"));

    EXPECT_FALSE(LostForm(main())->isVisible());
    // The old card left, the new one came with the cardholder's doors.
    EXPECT_FALSE(sim->hasCard(kNear, 1001));
    KvSim::Card card;
    ASSERT_TRUE(sim->hasCard(kNear, 2002, &card));
    // One entry per door: privileges on doors 1 and 3 with segment 1 give positions 0 and 2.
    EXPECT_EQ(card.segments, (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(card.pin, 1357);
    EXPECT_EQ(card.begin, QStringLiteral("2026-03-01"));
    EXPECT_EQ(card.end, QStringLiteral("2028-02-29"));
    // One delete of the old card, then the upload's delete and add of the new one.
    EXPECT_EQ(sim->requestCount(kNear, Command::DeleteCard) - deletes, 2);
    EXPECT_EQ(sim->requestCount(kNear, Command::AddCard) - adds, 1);
    EXPECT_EQ(sim->requestCount(kFar, Command::DeleteCard), 0);
    EXPECT_FALSE(sim->hasCard(kFar, 2002));

    EXPECT_EQ(value(QStringLiteral("select f_CardNO from t_b_Consumer where f_ConsumerID = %1").arg(id)),
              QStringLiteral("2002"));
    EXPECT_EQ(column(QStringLiteral("select f_CardNO || ',' || f_ConsumerID from t_b_IDCard_Lost")),
              QStringList{QStringLiteral("1001,%1").arg(id)});
    // The loss is the most recent log entry, and its text ends with the operator name and both
    // card numbers.
    EXPECT_TRUE(logTexts().value(logTexts().size() - 1).endsWith(QStringLiteral(".admin.卡挂失：原卡号 1001, 新卡号 2002 ")))
        << logTexts().join(QStringLiteral("|")).toStdString();
    // The photo follows the card.
    EXPECT_TRUE(QFile::exists(PhotoFilePath(2002)));
    EXPECT_FALSE(QFile::exists(PhotoFilePath(1001)));

    // The closing note names the controller that keeps the old card.
    ASSERT_EQ(prompt.shown.size(), 1) << messages().join(QStringLiteral(" | ")).toStdString();
    const QString note = lastMessage();
    const QString farCaption = ControllerCaption(2, static_cast<int>(kFar));
    EXPECT_TRUE(note.contains(QStringLiteral("以下控制器仍保存原卡 1001"))) << note.toStdString();
    // Far is offline, so the note names it by caption with controller number 2 and the unreachable
    // reason; near answered and is not named.
    EXPECT_TRUE(note.contains(farCaption + QStringLiteral("：无法连接"))) << note.toStdString();
    EXPECT_FALSE(note.contains(ControllerCaption(1, static_cast<int>(kNear)))) << note.toStdString();
    // The users page shows the new card.
    EXPECT_EQ(users()->Rows.Items.at(0).CardNO, 2002);
}

// Far answers here, and controller 3 is added disabled with a privilege. It receives no request at
// all, not even a status check, and the note consists of the saved message plus that controller's
// caption.
TEST_F(CardLossTest, AllAnsweringNamesOnlyTheDisabledControllerWhichIsNeverVisited)
{
    const int id = addConsumer(QStringLiteral("8"), QStringLiteral("赵六"), 1001);
    addPrivilege(id, near, 2, 1);
    sim->setOffline(kFar, false);
    addPrivilege(id, far, 4, 1);
    const int disabled = addController(423000099, QStringLiteral("Off"), true, false);
    addPrivilege(id, disabled, 1, 1);

    loseCard(QStringLiteral("8"), QStringLiteral("2002"));

    EXPECT_TRUE(sim->hasCard(kNear, 2002));
    EXPECT_TRUE(sim->hasCard(kFar, 2002));
    // A controller that is not enabled is passed over and named.
    EXPECT_EQ(sim->requestCount(423000099, Command::Status), 0);
    EXPECT_FALSE(sim->hasCard(423000099, 2002));
    ASSERT_EQ(prompt.shown.size(), 1) << messages().join(QStringLiteral(" | ")).toStdString();
    const QString note = lastMessage();
    EXPECT_EQ(note, QStringLiteral("新卡已保存。\r\n\r\n以下控制器未启用，没有删除原卡 1001，可能仍保存该卡：\r\n")
                        + ControllerCaption(3, 423000099));
}

// With the component's own time-outs and attempts.
class CardLossDefaultsTest : public CardLossTest {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which writes the time-out lines into the config only
        // when this flag is false.
        realTimeouts = true;
        CardLossTest::SetUp();
    }
};

TEST_F(CardLossDefaultsTest, TheOldCardLeavesEveryEnabledControllerAndTheOthersAreNamed)
{
    sim->setOffline(kFar, false);
    const int id = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 123);
    addPrivilege(id, near, 1, 1);
    addPrivilege(id, far, 2, 1);
    // A disabled controller that still holds the card, and one that never answers.
    const int off = addController(423000099, QStringLiteral("Off"), true, false);
    addPrivilege(id, off, 3, 1);
    addController(423000055, QStringLiteral("Gone"), false, true); // controller 4: nobody answers
    for (int controller : {near, far, off})
        ASSERT_TRUE(KVBind6100->UploadConsumerPrivilege(id, controller));
    ASSERT_TRUE(sim->hasCard(kNear, 123) && sim->hasCard(kFar, 123) && sim->hasCard(423000099, 123));
    // The privilege on the near controller removed without an upload: the card stays there.
    exec(QStringLiteral("delete from t_d_Privilege where f_ConsumerID = %1 and f_ControllerID in (%2, %3)")
             .arg(id)
             .arg(near)
             .arg(off));
    ASSERT_TRUE(sim->hasCard(kNear, 123));

    loseCard(QStringLiteral("7"), QStringLiteral("124"));

    // Read back from the controllers: the lost card opens nothing it can reach.
    EXPECT_FALSE(sim->hasCard(kNear, 123));
    EXPECT_FALSE(sim->hasCard(kFar, 123));
    // The new card only where the cardholder has privileges.
    EXPECT_FALSE(sim->hasCard(kNear, 124));
    KvSim::Card card;
    ASSERT_TRUE(sim->hasCard(kFar, 124, &card));
    // The only remaining privilege is far's door 2, which gives position 1.
    EXPECT_EQ(card.segments, (std::array<int, 4>{0, 1, 0, 0}));
    // The disabled one is not visited and may still hold the card.
    EXPECT_TRUE(sim->hasCard(423000099, 123));
    EXPECT_FALSE(sim->hasCard(423000099, 124));

    ASSERT_EQ(prompt.shown.size(), 1) << messages().join(QStringLiteral(" | ")).toStdString();
    const QString note = lastMessage();
    const QString goneLine = ControllerCaption(4, 423000055) + QStringLiteral("：无法连接");
    EXPECT_TRUE(note.contains(QStringLiteral("以下控制器仍保存原卡 123，请稍后上传权限：\r\n") + goneLine)) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("以下控制器未启用，没有删除原卡 123，可能仍保存该卡：\r\n")
                              + ControllerCaption(3, 423000099)))
        << note.toStdString();
    // The unreachable one has no privileges: no new card was due there.
    EXPECT_FALSE(note.contains(QStringLiteral("未收到新卡"))) << note.toStdString();
    for (quint32 serial : {kNear, kFar})
        EXPECT_FALSE(note.contains(QString::number(serial))) << note.toStdString();
}

TEST_F(CardLossTest, ARefusingControllerIsNamedWithItsReason)
{
    const int id = addConsumer(QStringLiteral("9"), QStringLiteral("钱七"), 1001);
    addPrivilege(id, near, 1, 1);
    // The emulator answers near's card deletions with a failure. Near is then named both for
    // keeping the old card and for missing the new one, yet the new number is still saved.
    sim->setFailure(kNear, Command::DeleteCard, QStringLiteral("7"));

    loseCard(QStringLiteral("9"), QStringLiteral("2002"));

    const QString note = lastMessage();
    EXPECT_TRUE(note.contains(QStringLiteral("以下控制器仍保存原卡 1001"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("以下控制器未收到新卡 2002"))) << note.toStdString();
    EXPECT_TRUE(note.contains(ControllerCaption(1, static_cast<int>(kNear)))) << note.toStdString();
    // Stored all the same.
    EXPECT_EQ(value(QStringLiteral("select f_CardNO from t_b_Consumer where f_ConsumerID = %1").arg(id)),
              QStringLiteral("2002"));
}

TEST_F(CardLossTest, WrongNewCardsLeaveTheDialogOpenAndChangeNothing)
{
    const int id = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 1001);
    addConsumer(QStringLiteral("8"), QStringLiteral("赵六"), 3003);
    addPrivilege(id, near, 1, 1);
    // Each case is typed in turn into the same open dialog. The rejected inputs are an empty
    // value, letters, zero, 4294967296 (one past the largest 32-bit unsigned value), the holder's
    // own current card and another holder's card.
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        {"", QStringLiteral("请输入正确的新卡卡号！")},
        {"abc", QStringLiteral("请输入正确的新卡卡号！")},
        {"0", QStringLiteral("请输入正确的新卡卡号！")},
        {"4294967296", QStringLiteral("请输入正确的新卡卡号！")},
        {"1001", QStringLiteral("新卡卡号已被[王五]使用,请输入其他卡号！")},
        {"3003", QStringLiteral("新卡卡号已被[赵六]使用,请输入其他卡号！")},
    };
    selectUser(QStringLiteral("7"));
    WhenModal([&](QWidget* w) {
        auto* form = qobject_cast<TfmCardLostForm*>(w);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->edt1()->text(), QStringLiteral("王五"));
        EXPECT_EQ(form->edt2()->text(), QStringLiteral("1001"));
        EXPECT_TRUE(form->edt1()->isReadOnly() && form->edt2()->isReadOnly());
        for (const auto& c : cases) {
            // Cleared per case so that value(0) and lastMessage belong to this input alone.
            prompt.shown.clear();
            form->edt3()->setText(QString::fromUtf8(c.typed));
            form->btnOK()->click();
            EXPECT_EQ(lastMessage(), c.message) << c.typed;
            EXPECT_EQ(prompt.shown.value(0).caption, QStringLiteral("输入错误")) << c.typed;
            EXPECT_TRUE(form->isVisible()) << c.typed;
        }
        form->btnCancel()->click();
    });
    trigger("actBaseSet_Users_Loss");
    // After all six rejections and Cancel, there is no lost-card row, the consumer keeps 1001, and
    // near has received no delete.
    EXPECT_EQ(count(QStringLiteral("select * from t_b_IDCard_Lost")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from t_b_Consumer where f_CardNO = 1001")), 1);
    EXPECT_EQ(sim->requestCount(kNear, Command::DeleteCard), 0);
}

TEST_F(CardLossTest, CardZeroMeansNoCardAndNeverReachesAController)
{
    const int id = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 0);
    addPrivilege(id, near, 1, 1);
    selectUser(QStringLiteral("7"));
    {
        // The watch closes any dialog that opens, so the command cannot block if the loss form
        // does appear; seen records whether it did.
        ModalWatch watch; // closes a dialog that should not open
        trigger("actBaseSet_Users_Loss");
        EXPECT_FALSE(watch.seen);
    }
    EXPECT_EQ(lastMessage(), QStringLiteral("该用户没有卡号，不能挂失！"));

    // The routine reads the card from the database: a cache that still
    // shows a card does not make it act.
    for (auto& c : BLL->ConsumerList.Items)
        if (c.ConsumerID == id)
            c.CardNO = 1001;
    // The cache now says 1001 but the database row holds 0, and the routine still reports NoCard.
    EXPECT_EQ(ReplaceLostCard(*BLL, KVBind6100, id, 2002).Status, TCardLossStatus::NoCard);

    // The wrapper refuses card 0 without a component call.
    for (auto& c : BLL->ConsumerList.Items)
        if (c.ConsumerID == id)
            c.CardNO = 0;
    t_b_ControllerRecord controller;
    ASSERT_TRUE(BLL->GetController(near, controller));
    EXPECT_FALSE(KVBind6100->DeleteCardNumber(controller, 0));
    EXPECT_FALSE(KVBind6100->DeleteCardFromController(id, near));
    // With card 0 all three wrapper calls fail before contacting near, as the request counts below
    // show.
    EXPECT_FALSE(KVBind6100->UploadConsumerPrivilege(id, near));
    EXPECT_EQ(sim->requestCount(kNear, Command::Status), 0);
    EXPECT_EQ(sim->requestCount(kNear, Command::DeleteCard), 0);
    EXPECT_EQ(sim->requestCount(kNear, Command::AddCard), 0);
    EXPECT_EQ(value(QStringLiteral("select f_CardNO from t_b_Consumer where f_ConsumerID = %1").arg(id)),
              QStringLiteral("0"));
}

TEST_F(CardLossTest, TheOldCardComesFromTheDatabaseNotFromTheCache)
{
    const int id = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 1001);
    addPrivilege(id, near, 1, 1);
    // Another program changed the card to 1500; both cards are on the controller.
    ASSERT_TRUE(KVBind6100->UploadConsumerPrivilege(id, near));
    // The database now holds 1500 while this process's cache is set back to 1001, and near holds
    // both cards.
    exec(QStringLiteral("update t_b_Consumer set f_CardNO = 1500 where f_ConsumerID = %1").arg(id));
    BLL->LoadConsumerCache();
    ASSERT_TRUE(KVBind6100->UploadConsumerPrivilege(id, near));
    for (auto& c : BLL->ConsumerList.Items)
        if (c.ConsumerID == id)
            c.CardNO = 1001; // this process has not seen the change
    ASSERT_TRUE(sim->hasCard(kNear, 1001) && sim->hasCard(kNear, 1500));

    const TCardLossResult r = ReplaceLostCard(*BLL, KVBind6100, id, 2002);

    ASSERT_EQ(r.Status, TCardLossStatus::Done);
    // The old card is taken from the database, so 1500 is deleted and recorded. 1001 stays on the
    // controller because it no longer belongs to this cardholder.
    EXPECT_EQ(r.OldCard, 1500);
    EXPECT_FALSE(sim->hasCard(kNear, 1500));
    EXPECT_TRUE(sim->hasCard(kNear, 1001)); // not this cardholder's card any more
    EXPECT_TRUE(sim->hasCard(kNear, 2002));
    EXPECT_EQ(column(QStringLiteral("select f_CardNO from t_b_IDCard_Lost")), QStringList{QStringLiteral("1500")});
}

// Card 1001 is lost by consumer 7, then given to consumer 8 and lost again. The lost-card table
// keeps one row for 1001, now pointing at the second consumer, with its modification time moved
// past the old timestamp written in between.
TEST_F(CardLossTest, TheSameCardLostTwiceUpdatesItsRow)
{
    sim->setOffline(kFar, false);
    const int first = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 1001);
    const int second = addConsumer(QStringLiteral("8"), QStringLiteral("赵六"), 4004);
    loseCard(QStringLiteral("7"), QStringLiteral("2002"));
    // The found card went to somebody else, who lost it again.
    exec(QStringLiteral("update t_b_Consumer set f_CardNO = 1001 where f_ConsumerID = %1").arg(second));
    exec(QStringLiteral("update t_b_IDCard_Lost set f_Modified = '2020-01-01 00:00:00'"));
    loseCard(QStringLiteral("8"), QStringLiteral("3003"));

    // Neither consumer has privileges and every controller answers, so no closing note is shown.
    EXPECT_TRUE(prompt.shown.isEmpty()) << messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(column(QStringLiteral("select f_CardNO || ',' || f_ConsumerID from t_b_IDCard_Lost")),
              QStringList{QStringLiteral("1001,%1").arg(second)});
    EXPECT_GT(value(QStringLiteral("select f_Modified from t_b_IDCard_Lost")), QStringLiteral("2020-01-01 00:00:00"));
    EXPECT_EQ(value(QStringLiteral("select f_CardNO from t_b_Consumer where f_ConsumerID = %1").arg(first)),
              QStringLiteral("2002"));
    EXPECT_EQ(value(QStringLiteral("select f_CardNO from t_b_Consumer where f_ConsumerID = %1").arg(second)),
              QStringLiteral("3003"));
}

TEST_F(CardLossTest, AFailingDatabaseChangesNothingAnywhere)
{
    const int id = addConsumer(QStringLiteral("7"), QStringLiteral("王五"), 1001);
    addPrivilege(id, near, 1, 1);
    ASSERT_TRUE(KVBind6100->UploadConsumerPrivilege(id, near));
    const int deletes = sim->requestCount(kNear, Command::DeleteCard);
    // The trigger makes the insert into the lost-card table fail with the given message text.
    exec(QStringLiteral("create trigger refuse_lost before insert on t_b_IDCard_Lost "
                        "begin select raise(abort, 'disk is full'); end"));

    selectUser(QStringLiteral("7"));
    WhenModal([&](QWidget* w) {
        auto* form = qobject_cast<TfmCardLostForm*>(w);
        ASSERT_TRUE(form);
        form->edt3()->setText(QStringLiteral("2002"));
        form->btnOK()->click();
        // A failed save leaves the dialog open, so Cancel is needed to end it.
        EXPECT_TRUE(form->isVisible());
        form->btnCancel()->click();
    });
    trigger("actBaseSet_Users_Loss");

    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("挂失未能保存："))) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("disk is full"))) << lastMessage().toStdString();
    EXPECT_EQ(value(QStringLiteral("select f_CardNO from t_b_Consumer where f_ConsumerID = %1").arg(id)),
              QStringLiteral("1001"));
    // No delete beyond the baseline and the card still on near: the failed save stops the loss
    // before any controller request, and nothing is logged.
    EXPECT_EQ(sim->requestCount(kNear, Command::DeleteCard), deletes);
    EXPECT_TRUE(sim->hasCard(kNear, 1001));
    EXPECT_FALSE(logTexts().join(QString()).contains(QStringLiteral("卡挂失")));
}

TEST_F(CardLossTest, TheEnglishEditionHasNoCardLoss)
{
    EXPECT_TRUE(LostForm(main()));
    EXPECT_TRUE(users()->command(QStringLiteral("actBaseSet_Users_Loss"))->isEnabled());

    // The English program kind applies only while the second window is built and is restored
    // before the checks, so the rest of the test and teardown run as Management.
    SetProgramKind(ProgramKind::ManagementEnglish);
    TMainForm english([] { return nullptr; });
    InstallUsersArea(&english);
    InstallCardsArea(&english);
    CreateStartupDialogs(&english);
    SetProgramKind(ProgramKind::Management);
    EXPECT_FALSE(english.findChild<TfmCardLostForm*>());
    auto* page = english.findChild<TUsersPage*>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->command(QStringLiteral("actBaseSet_Users_Loss"))->isEnabled());
    // Another users-page command stays enabled, so only the loss command is turned off in this
    // edition.
    EXPECT_TRUE(page->command(QStringLiteral("actBaseSet_Users_AutoAdd"))->isEnabled());
}

TEST_F(CardLossTest, ACardholderBeyondTheCacheStillGetsTheNewCard)
{
    // Inserts 20001 consumers with card 100000 + i into the new database; the last has ID 20001
    // and card 120001.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20001) "
                        "insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_PIN, f_DoorEnabled, "
                        "f_BeginYMD, f_EndYMD) "
                        "select i, 'x' || i, 100000 + i, 1357, 1, '2026-03-01 00:00:00', '2028-02-29 00:00:00' from n"));
    sim->setOffline(kFar, false);
    const int last = 20001;
    addPrivilege(last, near, 4, 1);
    BLL->LoadConsumerCache();
    t_b_ConsumerRecord cached;
    // The cache holds the first 20000 consumers, so this one is missing from it.
    ASSERT_FALSE(BLL->GetConsumer(last, cached)); // the cache holds the first 20,000

    const TCardLossResult r = ReplaceLostCard(*BLL, KVBind6100, last, 2002);

    ASSERT_EQ(r.Status, TCardLossStatus::Done);
    EXPECT_EQ(r.OldCard, 120001);
    // Both lists are empty: every enabled controller answered, and the one holding the privilege
    // received the new card.
    EXPECT_TRUE(r.OldCardKept.isEmpty()) << r.OldCardKept.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(r.NewCardMissing.isEmpty()) << r.NewCardMissing.join(QStringLiteral(" | ")).toStdString();
    KvSim::Card card;
    ASSERT_TRUE(sim->hasCard(kNear, 2002, &card));
    // The privilege on door 4 gives position 3.
    EXPECT_EQ(card.segments, (std::array<int, 4>{0, 0, 0, 1}));
    // Nothing was uploaded before, so both deletes come from the loss: one for old card 120001 and
    // one from the new card's upload before its add.
    EXPECT_EQ(sim->requestCount(kNear, Command::DeleteCard), 2);
}
