// Work that waits for the guard and the input given around it, on plain
// windows during real-time collection: what is given after the answer to a
// work's question acts after the work, in the order given, also when the
// work ends with a box of its own; an Esc that only ends a cell edit calls
// no work off; a click on the stop button of long work acts in the pass
// that began inside the work's own event processing.
#include "PassFixture.h"

#include "common/WidgetPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// A window with a button that writes its name into a log when clicked.
QPushButton* LoggingButton(const QString& name, QWidget* parent, QStringList* log)
{
    auto* b = new QPushButton(name, parent);
    b->setObjectName(name);
    parent->layout()->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, parent, [log, name] { *log << name; });
    return b;
}

} // namespace

class WorkTurnTest : public DialogsDuringCollectionTest {
protected:
    void SetUp() override
    {
        DialogsDuringCollectionTest::SetUp();
        SetPromptService(&boxes); // real message boxes
    }
    void TearDown() override
    {
        SetPromptService(&prompt);
        DialogsDuringCollectionTest::TearDown();
    }
    QMessageBox* shownBox() const
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed() ? box : nullptr;
    }

    WidgetPrompt boxes;
};

// A work asks, then works under the guard (where B is clicked), and may end
// with a box of its own. Yes and the click after it are given during one
// pass while the question shows: what follows Yes acts after the work, in
// the order given, as it does when Yes is given between passes.
TEST_F(WorkTurnTest, InputGivenAfterYesActsAfterTheWorkInOrder)
{
    startSilentCollection();
    struct Case {
        const char* name;
        bool endsWithBox;
        bool afterYesOnAWorkButton; // the click after Yes is on the dialog's other work button
        QStringList expected;
    };
    const Case cases[] = {
        {"plain button", false, false, {"step", "work ended", "A", "B"}},
        {"work ends with its box", true, false, {"step", "work ended", "A", "B"}},
        {"another work button", false, true, {"step", "work ended", "C", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        QDialog dialog(main.get());
        dialog.setLayout(new QVBoxLayout);
        QWidget other;
        other.setLayout(new QVBoxLayout);
        QPushButton* a = LoggingButton(QStringLiteral("A"), &other, &log);
        QPushButton* b = LoggingButton(QStringLiteral("B"), &other, &log);
        bool stepping = false, stepDone = false;
        auto* work = new QPushButton(QStringLiteral("开始"), &dialog);
        dialog.layout()->addWidget(work);
        ConnectWhenFree(work, [&] {
            if (!AskYesNo(QStringLiteral("开始吗？"), QStringLiteral("系统提示")))
                return;
            log << QStringLiteral("step");
            {
                ConsoleBusy busy(&dialog);
                stepping = true;
                while (!stepDone)
                    ConsoleBusy::ProcessEvents();
                stepping = false;
            }
            log << QStringLiteral("work ended");
            if (c.endsWithBox)
                ShowInfo(QStringLiteral("完成"));
        });
        auto* otherWork = new QPushButton(QStringLiteral("其他"), &dialog);
        dialog.layout()->addWidget(otherWork);
        ConnectWhenFree(otherWork, [&] { log << QStringLiteral("C"); });
        other.move(0, 0);
        other.show();
        dialog.move(400, 0);
        dialog.show();
        QPointer<QMessageBox> question;
        int waitingBeforeB = 0;
        ASSERT_TRUE(runSteps(
            {[&] {
                 if (!dialog.windowHandle() || !dialog.windowHandle()->isExposed() || !other.windowHandle()
                     || !other.windowHandle()->isExposed() || inPass() || untilPass() < 300)
                     return false;
                 QueueClick(work);
                 return true;
             },
             [&] { return (question = shownBox()) != nullptr; },
             [&] {
                 if (!waitingInPass())
                     return false;
                 QueueClick(question->button(QMessageBox::Yes));
                 QueueClick(c.afterYesOnAWorkButton ? otherWork : a);
                 return true;
             },
             [&] {
                 if (!stepping)
                     return false;
                 waitingBeforeB = ConsoleBusy::Waiting();
                 QueueClick(b);
                 return true;
             },
             [&] {
                 if (ConsoleBusy::Waiting() < waitingBeforeB + 2) // B's press and release kept
                     return false;
                 stepDone = true;
                 return true;
             },
             [&] {
                 if (!c.endsWithBox)
                     return true;
                 QMessageBox* done = shownBox();
                 if (!done || done == question)
                     return false;
                 QueueClick(done->button(QMessageBox::Ok));
                 return true;
             },
             [&] { return log.size() >= c.expected.size() && ConsoleBusy::Waiting() == 0 && !ConsoleBusy::IsBusy(); }}));
        // Two more passes for anything left over.
        const auto passes = countPasses();
        ASSERT_TRUE(waitFor([&] { return *passes >= 2 && ConsoleBusy::Waiting() == 0; }, kLongWaitMs));
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(work->isEnabled());
    }
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// 确定, F2 (a cell editor opens) and Esc (it closes again) during one pass:
// the Esc only ends the edit, so 确定's work runs as it does between passes.
TEST_F(WorkTurnTest, EscThatEndsACellEditCallsNoWorkOff)
{
    startSilentCollection();
    QDialog dialog(main.get());
    dialog.setLayout(new QVBoxLayout);
    auto* table = new QTableWidget(2, 2, &dialog);
    dialog.layout()->addWidget(table);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1%2").arg(r).arg(c)));
    table->setEditTriggers(QAbstractItemView::EditKeyPressed);
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setAutoDefault(false);
    ok->setFocusPolicy(Qt::TabFocus); // a click leaves the focus in the table
    dialog.layout()->addWidget(ok);
    int ran = 0;
    bool edited = false;
    ConnectWhenFree(ok, [&] { ++ran; });
    QObject::connect(table->itemDelegate(), &QAbstractItemDelegate::closeEditor, &dialog, [&] { edited = true; });
    ASSERT_TRUE(runSteps({[&] {
                              if (!dialog.isVisible() || !dialog.windowHandle()->isExposed())
                                  return false;
                              table->setCurrentCell(0, 0);
                              return FocusForKeys(table);
                          },
                          [&] {
                              if (!waitingInPass())
                                  return false;
                              QueueClick(ok);
                              QueueTap(dialog.windowHandle(), Qt::Key_F2);
                              QueueTap(dialog.windowHandle(), Qt::Key_Escape);
                              return true;
                          },
                          [&] { return !inPass() && ConsoleBusy::Waiting() == 0 && !ConsoleBusy::IsBusy() && edited; }},
                         [&] { dialog.show(); }));
    EXPECT_EQ(ran, 1) << "the work was called off";
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// Long work started from a dialog lets events run between its steps (as the
// attendance build does), and a pass starts inside that. A click on the
// dialog's 停止 during such a pass stops the work once the pass is over, as
// a click between passes does, long before it would end by itself.
TEST_F(WorkTurnTest, StopOfLongWorkActsAfterThePassThatBeganInsideIt)
{
    startSilentCollection();
    QDialog dialog(main.get());
    dialog.setLayout(new QVBoxLayout);
    auto* stop = new QPushButton(QStringLiteral("停止"), &dialog);
    dialog.layout()->addWidget(stop);
    bool stopped = false, working = false, clicked = false;
    int passesAfterClick = 0;
    const auto passes = countPasses();
    QObject::connect(stop, &QPushButton::clicked, &dialog, [&] { stopped = true; });
    QTimer start;
    start.setSingleShot(true);
    start.setInterval(0);
    QObject::connect(&start, &QTimer::timeout, &dialog, [&] {
        ConsoleBusy::RunWhenFree(&dialog, [&] {
            working = true;
            int seen = *passes;
            // Ends by itself five passes after the click.
            while (!stopped && passesAfterClick < 5) {
                QThread::msleep(2);
                QApplication::processEvents();
                if (clicked && *passes != seen)
                    ++passesAfterClick;
                seen = *passes;
            }
            working = false;
            dialog.accept();
        });
    });
    ASSERT_TRUE(runSteps({[&] {
                              if (!dialog.isVisible())
                                  return false;
                              start.start();
                              return true;
                          },
                          [&] {
                              if (!working || !waitingInPass())
                                  return false;
                              QueueClick(stop);
                              clicked = true;
                              return true;
                          },
                          [&] { return !dialog.isVisible(); }},
                         [&] { dialog.exec(); }));
    EXPECT_TRUE(stopped) << "停止 waited for the work to end";
    EXPECT_LE(passesAfterClick, 1);
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}
