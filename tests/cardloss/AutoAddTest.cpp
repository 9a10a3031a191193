// Automatic user adding: the number rules, the three sources and the run.
#include "CardFixture.h"

#include "cards/AutoAddConsumerForm.h"
#include "users/UsersPage.h"

#include "bll/AutoAddConsumers.h"
#include "bll/KVBLL.h"
#include "console/ConsoleBusy.h"
#include "controller/KVBind6100.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace {

QStringList ListTexts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A key as the dialog gets it: sent to whatever has the focus.
void Key(TfmAutoAddConsumerForm* form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target = form->focusWidget() ? form->focusWidget() : form;
    QTest::keyClick(target, key, mods);
}

} // namespace

// Table test of CardConsumerNO with FromCard set. The prefix is trimmed: " B " gives "B12". With
// FixedLength, a short result is padded with leading spaces, so "A" and 98765 at length 8 give "
// A98765". A long result keeps its first Length characters, so 9876543210 gives "A9876543" and
// 12345 at length 3 gives "123". Without FixedLength nothing is padded or cut, so 4294967295 keeps
// all ten digits.
TEST(ConsumerNumberRule, PrefixFixedLengthAndCuts)
{
    const struct {
        const char* prefix;
        bool fixed;
        int length;
        qint64 card;
        const char* number;
    } cases[] = {
        {"A", true, 8, 98765, "  A98765"},
        {"A", true, 8, 9876543210, "A9876543"},
        {"A", true, 6, 98765, "A98765"},
        {" B ", false, 8, 12, "B12"},
        {"", false, 8, 4294967295, "4294967295"},
        {"", true, 3, 12345, "123"},
    };
    // Each case builds a fresh rule, so no setting carries over from one case to the next.
    for (const auto& c : cases) {
        TConsumerNumberRule rule;
        rule.FromCard = true;
        rule.Prefix = QString::fromUtf8(c.prefix);
        rule.FixedLength = c.fixed;
        rule.Length = c.length;
        // The streamed prefix and card name the case that fails.
        EXPECT_EQ(CardConsumerNO(rule, c.card), QString::fromUtf8(c.number)) << c.prefix << " " << c.card;
    }
}

// The helpers drive the dialog as a user would. consumers() reads each cardholder back as
// "number|name|card|group" in ID order, which is the order of adding.
class AutoAddTest : public CardTest {
protected:
    // Opens the dialog from the users page, runs act on it and leaves.
    void run(const std::function<void(TfmAutoAddConsumerForm*)>& act)
    {
        // shown proves the modal handler ran; without it a dialog that never opened would let the
        // test pass with no checks made.
        bool shown = false;
        WhenModal([&](QWidget* w) {
            auto* form = qobject_cast<TfmAutoAddConsumerForm*>(w);
            ASSERT_TRUE(form);
            shown = true;
            act(form);
            // Exit is clicked only when act left the dialog open, so the modal loop ends and
            // trigger can return; a dialog closed by OK or reject is left alone.
            if (form->isVisible())
                form->btnExit()->click();
        });
        // trigger blocks in the dialog's modal loop, which is why the handler is registered first.
        trigger("actBaseSet_Users_AutoAdd");
        EXPECT_TRUE(shown);
    }
    // Page 2 of a source.
    static void next(TfmAutoAddConsumerForm* form, TfmAutoAddConsumerForm::Source s)
    {
        // Choosing a source and pressing next must reach page index 1; the ASSERT returns from the
        // calling lambda when the wizard stays put.
        form->setSource(s);
        form->btnNext()->click();
        ASSERT_EQ(form->pgc()->currentIndex(), 1);
    }
    // The edits take raw text, so a case can pass input such as "x" and test the dialog's own
    // parsing before OK.
    static void range(TfmAutoAddConsumerForm* form, const QString& from, const QString& to)
    {
        form->edt1()->setText(from);
        form->edt2()->setText(to);
        form->btnOK()->click();
    }
    QStringList consumers()
    {
        // Joining with '|' puts each row in one column, so a whole table compares as one
        // QStringList.
        return column(QStringLiteral("select f_ConsumerNO || '|' || f_ConsumerName || '|' || f_CardNO || '|' || f_GroupID "
                                     "from t_b_Consumer order by f_ConsumerID"));
    }
};

TEST_F(AutoAddTest, ARangeOfOneCardAddsN100WithItsDetailRow)
{
    // The existing cardholder holds number "1", so the card added here gets the next number, "2",
    // and the name N followed by its card number.
    addConsumer(QStringLiteral("1"), QStringLiteral("甲"), 5);
    const int group = addGroup(QStringLiteral("工程部"));
    run([&](TfmAutoAddConsumerForm* form) {
        // The dialog opens on page 0 with the door source chosen.
        EXPECT_EQ(form->pgc()->currentIndex(), 0);
        EXPECT_TRUE(form->sourceButton(TfmAutoAddConsumerForm::Door)->isChecked());
        next(form, TfmAutoAddConsumerForm::Range);
        // The range source does not start controller polling.
        EXPECT_FALSE(form->polling());
        // The group is found by its ID stored as item data; the new row carries that ID while the
        // older row keeps 0.
        form->cbbGroups()->setCurrentIndex(form->cbbGroups()->findData(group));
        range(form, QStringLiteral("100"), QStringLiteral("100"));
        // A successful OK closes the dialog by itself, so run's Exit click is skipped.
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(consumers(), (QStringList{QStringLiteral("1|甲|5|0"), QStringLiteral("2|N100|100|%1").arg(group)}));
    // Each added cardholder also gets exactly one row in t_b_Consumer_Other, matched by consumer
    // ID.
    EXPECT_EQ(count(QStringLiteral("select * from t_b_Consumer_Other o join t_b_Consumer c on c.f_ConsumerID = o.f_ConsumerID "
                                   "where c.f_CardNO = 100")),
              1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("共有1个用户添加成功！")});
    // The users page shows the new cardholder.
    EXPECT_EQ(users()->Rows.Count, 2);
}

// The cases are a zero start, a start above the end, a non-number, an end one past 4294967295, and
// 1..20001, which is one card over the limit of 20000.
TEST_F(AutoAddTest, WrongRangesAreRefusedAndNothingIsAdded)
{
    const struct {
        const char* from;
        const char* to;
        QString message;
    } cases[] = {
        {"0", "5", QStringLiteral("请输入正确的起始结束卡号！")},
        {"9", "8", QStringLiteral("请输入正确的起始结束卡号！")},
        {"x", "8", QStringLiteral("请输入正确的起始结束卡号！")},
        {"4294967290", "4294967296", QStringLiteral("卡号只能是1到4294967295之间的数字！")},
        {"1", "20001", QStringLiteral("一次最多添加20000个卡号！")},
    };
    run([&](TfmAutoAddConsumerForm* form) {
        next(form, TfmAutoAddConsumerForm::Range);
        for (const auto& c : cases) {
            // The prompt log is cleared per case so messages() holds only that case's box.
            prompt.shown.clear();
            range(form, QString::fromUtf8(c.from), QString::fromUtf8(c.to));
            EXPECT_EQ(messages(), QStringList{c.message}) << c.from << ".." << c.to;
            // A refused range leaves the dialog open on the same page for another try.
            EXPECT_TRUE(form->isVisible());
        }
    });
    EXPECT_EQ(count(QStringLiteral("select * from t_b_Consumer")), 0);
}

TEST_F(AutoAddTest, NumbersNeverRepeatOnesInTheDatabase)
{
    // More cardholders than the cache holds, numbered by their IDs.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20001) "
                        "insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO) "
                        "select i, 'x' || i, 1000000 + i from n"));
    // The next numbers are held already.
    exec(QStringLiteral("update t_b_Consumer set f_ConsumerNO = '20003' where f_ConsumerID = 7"));
    // The added cards should get 20002, then 20005, then 20006. Seeding 20001 rows makes 20002 the
    // first free number. The next Add then skips 20003 and also the space-padded "     20004", so
    // a held number blocks its value even with leading spaces.
    exec(QStringLiteral("update t_b_Consumer set f_ConsumerNO = '     20004' where f_ConsumerID = 8"));
    // The adder works on the BLL directly, with a default rule and no dialog.
    TConsumerAutoAdder adder(*BLL, TConsumerNumberRule{}, 0);
    EXPECT_EQ(adder.Add(51), TAutoAddOutcome::Added);
    EXPECT_EQ(adder.LastNumber(), QStringLiteral("20002"));
    EXPECT_EQ(adder.Add(52), TAutoAddOutcome::Added);
    EXPECT_EQ(adder.LastNumber(), QStringLiteral("20005"));
    // Card 52 was added a moment ago and 1000001 belongs to a seeded row; both are refused as
    // taken.
    EXPECT_EQ(adder.Add(52), TAutoAddOutcome::CardTaken);
    EXPECT_EQ(adder.Add(1000001), TAutoAddOutcome::CardTaken);
    // 4294967296 is one past the largest card number accepted, and it uses up no number: the next
    // Add still gets 20006.
    EXPECT_EQ(adder.Add(4294967296), TAutoAddOutcome::BadCard);
    EXPECT_EQ(adder.Add(53), TAutoAddOutcome::Added);
    EXPECT_EQ(adder.LastNumber(), QStringLiteral("20006"));
    // Added counts only the Added outcomes, here 3 of 6 calls.
    EXPECT_EQ(adder.Added(), 3);
    // Grouping by number finds no number held twice.
    EXPECT_EQ(count(QStringLiteral("select f_ConsumerNO from t_b_Consumer group by f_ConsumerNO having count(*) > 1")), 0);
}

TEST_F(AutoAddTest, ACardWhoseNumberIsTakenIsSkippedAndListed)
{
    // A100 is the number card 100 would get under prefix A, so that card must be skipped.
    addConsumer(QStringLiteral("A100"), QStringLiteral("甲"), 5);
    run([&](TfmAutoAddConsumerForm* form) {
        next(form, TfmAutoAddConsumerForm::Range);
        // The number rule group stays hidden until ckb2 is checked.
        EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("grpNumber"))->isVisibleTo(form));
        form->ckb2()->setChecked(true);
        EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("grpNumber"))->isVisibleTo(form));
        form->edtStartChar()->setText(QStringLiteral("A"));
        range(form, QStringLiteral("99"), QStringLiteral("101"));
    });
    // Numbers come from the card plus the prefix, not from a counter, so 99 and 101 get A99 and
    // A101 around the skipped card.
    EXPECT_EQ(consumers(), (QStringList{QStringLiteral("A100|甲|5|0"), QStringLiteral("A99|N99|99|0"),
                                        QStringLiteral("A101|N101|101|0")}));
    // The skipped cards are listed in the same summary box, not in a box of their own.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("共有2个用户添加成功！\r\n\r\n以下卡号的工号已被使用，未添加：\r\n100"));
}

TEST_F(AutoAddTest, AFailingDatabaseStopsTheRunWithOneBox)
{
    // The trigger aborts every insert into t_b_Consumer with this message, so each add in the
    // range fails in the database.
    exec(QStringLiteral("create trigger refuse_consumer before insert on t_b_Consumer "
                        "begin select raise(abort, 'disk is full'); end"));
    run([&](TfmAutoAddConsumerForm* form) {
        next(form, TfmAutoAddConsumerForm::Range);
        range(form, QStringLiteral("1"), QStringLiteral("50"));
    });
    // Fifty failing cards must give only two boxes, an error box and then the summary; the joined
    // messages show what appeared if the count differs.
    ASSERT_EQ(prompt.shown.size(), 2) << messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("错误：[")));
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral("disk is full")));
    EXPECT_TRUE(prompt.shown[0].text.endsWith(QStringLiteral("]，\r\n\r\n请重启程序后再试！注意只能开一个程序哦!")));
    EXPECT_EQ(prompt.shown[1].text, QStringLiteral("共有0个用户添加成功！"));
    // No detail rows are left behind by the failed inserts.
    EXPECT_EQ(count(QStringLiteral("select * from t_b_Consumer_Other")), 0);
}

TEST_F(AutoAddTest, ButtonsAreOffWhileAddingAndExitStopsTheRun)
{
    run([&](TfmAutoAddConsumerForm* form) {
        next(form, TfmAutoAddConsumerForm::Range);
        // The hook gets the running count after each added card; at 2 it checks the dialog's state
        // in the middle of the run.
        form->addedHook = [form](int added) {
            if (added != 2)
                return;
            EXPECT_TRUE(form->adding());
            EXPECT_FALSE(form->btnOK()->isEnabled());
            EXPECT_FALSE(form->btnBack()->isEnabled());
            EXPECT_TRUE(form->btnExit()->isEnabled());
            EXPECT_TRUE(form->rg1()->isVisibleTo(form));
            // The progress maximum equals the number of cards in 1..1000.
            EXPECT_EQ(form->rg1()->maximum(), 1000);
            // The click is queued, so it can only run when the adding loop processes events. The
            // final count of 2 shows the run stopped before a third card.
            QMetaObject::invokeMethod(form->btnExit(), &QPushButton::click, Qt::QueuedConnection);
        };
        range(form, QStringLiteral("1"), QStringLiteral("1000"));
        // The hook captures form, so it is cleared before the dialog closes.
        form->addedHook = nullptr;
        EXPECT_FALSE(form->adding());
        EXPECT_TRUE(form->btnOK()->isEnabled());
        EXPECT_TRUE(form->btnBack()->isEnabled());
        EXPECT_FALSE(form->rg1()->isVisibleTo(form));
        // Exit both ended the run and closed the dialog.
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(count(QStringLiteral("select * from t_b_Consumer")), 2);
    EXPECT_EQ(lastMessage(), QStringLiteral("共有2个用户添加成功！"));
}

TEST_F(AutoAddTest, MainKeyboardDigitsAndEnterAreCollectedNotTheKeypad)
{
    // Card 555 is held already, so at OK it must be skipped.
    addConsumer(QStringLiteral("1"), QStringLiteral("甲"), 555);
    run([&](TfmAutoAddConsumerForm* form) {
        next(form, TfmAutoAddConsumerForm::UsbIssuer);
        EXPECT_EQ(form->lbl8()->text(), QStringLiteral("请刷卡..."));
        // With the list focused, digits go to the issuer's key buffer, not to an edit.
        form->lstStaticText1()->setFocus();
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
            Key(form, k);
        Key(form, Qt::Key_Return);
        // Return ends one card number: 123 is listed and the total reads 1.
        EXPECT_EQ(ListTexts(form->lstStaticText1()), QStringList{QStringLiteral("123")});
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("总共:1"));
        // Keypad digits are not the issuer's.
        for (Qt::Key k : {Qt::Key_4, Qt::Key_5})
            Key(form, k, Qt::KeypadModifier);
        // Keypad digits and keypad Enter are ignored, leaving the list unchanged.
        Key(form, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(ListTexts(form->lstStaticText1()), QStringList{QStringLiteral("123")});
        // The same card again, then one a cardholder holds.
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_Return})
            Key(form, k);
        // The same card read again is not listed a second time; only the label changes.
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("此卡已添加  123"));
        for (Qt::Key k : {Qt::Key_5, Qt::Key_5, Qt::Key_5, Qt::Key_Return})
            Key(form, k);
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("此卡已添加  555"));
        // The small edit: its text once, not again from the buffer.
        form->edt3()->setFocus();
        for (Qt::Key k : {Qt::Key_7, Qt::Key_7, Qt::Key_7, Qt::Key_Return})
            Key(form, k);
        // The edit is emptied once its text is taken as a card.
        EXPECT_TRUE(form->edt3()->text().isEmpty());
        EXPECT_EQ(ListTexts(form->lstStaticText1()),
                  (QStringList{QStringLiteral("123"), QStringLiteral("555"), QStringLiteral("777")}));
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("总共:3"));
        // Enter never pressed a button.
        EXPECT_TRUE(form->isVisible());
        // OK adds the listed cards. 555 is still listed but is skipped as held, so two are added,
        // getting numbers 2 and 3.
        form->btnOK()->click();
    });
    EXPECT_EQ(consumers(), (QStringList{QStringLiteral("1|甲|555|0"), QStringLiteral("2|N123|123|0"),
                                        QStringLiteral("3|N777|777|0")}));
    EXPECT_EQ(lastMessage(), QStringLiteral("共有2个用户添加成功！"));
}

TEST_F(AutoAddTest, TwoSwipesOfOneCardAtTheDoorGiveOneEntry)
{
    addController(kNear, QStringLiteral("Near"));
    const int far = addController(kFar, QStringLiteral("Far"));
    t_b_ControllerRecord other;
    ASSERT_TRUE(BLL->GetController(far, other));
    sim->swipe(kNear, 999, 2); // before the polling starts: not collected
    run([&](TfmAutoAddConsumerForm* form) {
        // With two controllers added the door box holds 8 entries.
        EXPECT_EQ(form->cbbDoors()->count(), 8);
        form->cbbDoors()->setCurrentIndex(form->cbbDoors()->findText(QStringLiteral("Near-2")));
        // A 20 ms poll keeps the waits short.
        form->pollTimer()->timer()->setInterval(20);
        next(form, TfmAutoAddConsumerForm::Door);
        EXPECT_TRUE(form->polling());
        EXPECT_FALSE(form->ckb2()->isChecked());
        // The test waits for polling to start, so the next swipe is a new record after the start.
        ASSERT_TRUE(WaitFor([form] { return form->started(); }, kLongWaitMs));
        sim->swipe(kNear, 4321, 2);
        ASSERT_TRUE(WaitFor([form] { return form->lstStaticText1()->count() == 1; }, kLongWaitMs));
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("总共:1"));
        // Somebody else talks to another controller between two ticks.
        ASSERT_TRUE(KVBind6100->SelectController(other));
        const int before = sim->requestCount(kNear, kvproto::Command::RecordByIndex);
        sim->swipe(kNear, 4321, 2);
        ASSERT_TRUE(WaitFor([&] { return sim->requestCount(kNear, kvproto::Command::RecordByIndex) > before; }, kLongWaitMs));
        // Delivers the poll's result to the dialog before the list is read.
        QApplication::processEvents();
        EXPECT_EQ(ListTexts(form->lstStaticText1()), QStringList{QStringLiteral("4321")});
        // A second swipe of one card leaves one entry and only changes the label.
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("此卡已添加4321"));
        // "< 上一步" stops the polling; the list stays.
        form->btnBack()->click();
        EXPECT_FALSE(form->polling());
        EXPECT_FALSE(form->pollTimer()->isActive());
        EXPECT_EQ(form->pgc()->currentIndex(), 0);
        // Going forward again keeps the collected list, so OK adds card 4321 as number 1 into the
        // empty table.
        next(form, TfmAutoAddConsumerForm::Door);
        form->btnOK()->click();
    });
    EXPECT_EQ(consumers(), QStringList{QStringLiteral("1|N4321|4321|0")});
}

TEST_F(AutoAddTest, ClosingStopsThePollingAndABusyConsoleIsWaitedFor)
{
    addController(kNear, QStringLiteral("Near"));
    TfmAutoAddConsumerForm* seen = nullptr;
    run([&](TfmAutoAddConsumerForm* form) {
        seen = form;
        form->pollTimer()->timer()->setInterval(20);
        {
            ConsoleBusy busy; // a console pass holds the component
            next(form, TfmAutoAddConsumerForm::Door);
            // While the console holds the component, the dialog neither starts nor sends the
            // controller any Status request.
            QTest::qWait(100);
            EXPECT_FALSE(form->started());
            EXPECT_EQ(sim->requestCount(kNear, kvproto::Command::Status), 0);
        }
        // Polling starts once busy leaves scope.
        ASSERT_TRUE(WaitFor([form] { return form->started(); }, kLongWaitMs));
        // Reject closes the dialog without Exit, and polling must still stop.
        form->reject();
    });
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->polling());
    EXPECT_FALSE(seen->pollTimer()->isActive());
    // A new opening starts empty on page 1.
    run([&](TfmAutoAddConsumerForm* form) {
        // The same dialog object is reused, so each opening must reset the page, the start flag,
        // the total label and the progress bar.
        EXPECT_EQ(form, seen);
        EXPECT_EQ(form->pgc()->currentIndex(), 0);
        EXPECT_FALSE(form->started());
        EXPECT_EQ(form->lbl7()->text(), QStringLiteral("总共"));
        EXPECT_FALSE(form->rg1()->isVisibleTo(form));
        form->btnCancel()->click();
    });
}

TEST_F(AutoAddTest, TheGettingStartedButtonOpensTheDialogToo)
{
    bool shown = false;
    WhenModal([&](QWidget* w) {
        shown = qobject_cast<TfmAutoAddConsumerForm*>(w) != nullptr;
        // The dialog is rejected at once; only its type is checked.
        static_cast<QDialog*>(w)->reject();
    });
    QAction* a = main().action(QStringLiteral("actAutoAddUser"));
    // The action lives on the main window and must be enabled for the dialog to open.
    ASSERT_TRUE(a && a->isEnabled());
    a->trigger();
    EXPECT_TRUE(shown);
}
