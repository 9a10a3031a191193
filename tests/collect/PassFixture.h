#pragma once
// Real-time collection and monitoring against controllers that answer with
// the component's own time-outs, and input queued during their passes.
#include "CollectFixture.h"
#include "support/QueuedClicks.h"
#include "support/QueuedKeys.h"
#include "support/TickGaps.h"

#include "app/ProgramBlock.h"
#include "common/PickLists.h"
#include "login/LoginDialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTimer>
#include <QWindow>

// The component's own time-outs and attempts: a controller that does not
// answer keeps a call waiting for 800 ms twice.
class DefaultTimeoutTest : public CollectUiTest {
protected:
    static constexpr quint32 kSn4 = 423000004;

    QString controllerSettings() const override { return {}; }
    void SetUp() override
    {
        CollectUiTest::SetUp();
        if (HasFatalFailure())
            return;
        c4 = addController(kSn4, true, 0, true, "127.0.0.4");
        addDoor(c4, 1, "四号门1");
    }
    void showWindow()
    {
        main->show();
        ASSERT_TRUE(waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }, kLongWaitMs));
    }
    void silence(bool off)
    {
        for (quint32 sn : {kSn1, kSn2, kSn4})
            sim->setOffline(sn, off);
    }
    int countTitled(const QString& title) const
    {
        int n = 0;
        for (const Row& r : rows())
            n += r.title == title;
        return n;
    }
    int countRows(const QString& content, int level = -1) const
    {
        int n = 0;
        for (const Row& r : rows())
            n += r.content == content && (level < 0 || r.level == level);
        return n;
    }

    struct Stopped {
        bool clicked = false;
        double stopMs = 0;    // from the click on "停止" to the end of the work
        double longestGapMs = 0; // the longest the window's events stood still
    };
    // Runs start (a click that starts work on the controllers) and queues a
    // click on "停止" once the work has held the guard for 300 ms.
    Stopped stopAfter300ms(const std::function<void()>& start)
    {
        Stopped out;
        TickGaps gaps;
        ResponsiveClock running, sinceStop;
        gaps.onTick = [&] {
            if (out.clicked || !ConsoleBusy::IsBusy() || running.elapsedMs() < 300)
                return;
            out.clicked = true;
            QueueClick(console->button("btBaseOP_Stop"));
            sinceStop.start();
        };
        running.start();
        gaps.start();
        start();
        out.stopMs = sinceStop.elapsedMs();
        gaps.stop();
        out.longestGapMs = gaps.longestMs();
        return out;
    }

    int c4 = 0;
    const QStringList threeDoors{"一号门1", "二号门1", "四号门1"};
};

namespace pass_fixture {

// A key without modifiers, pressed and released, queued for the window.
inline void QueueTap(QWindow* w, int key, const QString& text = {})
{
    QueueKey(w, QEvent::KeyPress, key, Qt::NoModifier, text);
    QueueKey(w, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// One notch of the wheel turned towards the operator over target, queued
// for its window.
inline void QueueWheelDown(QWidget* target)
{
    QWidget* top = target->window();
    QWindow* w = top->windowHandle();
    const QPointF local = target->mapTo(top, target->rect().center());
    // Queued: the window system's events are not delivered synchronously here.
    QWindowSystemInterface::handleWheelEvent(w, local, w->mapToGlobal(local.toPoint()), QPoint(), QPoint(0, -120));
}

// Runs step every 10 ms until it says it is done (or the object dies).
inline void Every10ms(QObject* owner, std::function<bool()> step)
{
    auto* t = new QTimer(owner);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, t, [t, step = std::move(step)] {
        if (step()) {
            t->stop(); // a nested event loop may hold the deletion back
            t->deleteLater();
        }
    });
    t->start();
}

// The row of id moved to the chosen list of a pair of pick lists.
inline void PickRow(TPickLists* lists, int id)
{
    const int row = lists->availableModel()->ids().indexOf(id);
    ASSERT_GE(row, 0) << id;
    lists->available()->clearSelection();
    lists->available()->selectionModel()->select(lists->available()->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lists->oneButton()->click();
}

// Time segment 2, "白班", beside the built-in ones.
inline void AddDaySegment()
{
    t_b_ControlSegRecord seg;
    BLL->SQL.ClearControlSeg(seg);
    seg.ControlSegID = 2;
    seg.ControlSegName = QStringLiteral("白班");
    seg.RowState = 1;
    ASSERT_EQ(BLL->SQL.SaveControlSeg(seg), 1) << BLL->SQL.LastError.toStdString();
}

} // namespace pass_fixture
using pass_fixture::AddDaySegment;
using pass_fixture::Every10ms;
using pass_fixture::PickRow;
using pass_fixture::QueueTap;
using pass_fixture::QueueWheelDown;

// Real-time collection from a controller that answered at the start and then
// went silent: every pass waits on it with the component's own time-outs.
class DialogsDuringCollectionTest : public DefaultTimeoutTest {
protected:
    QString controllerSettings() const override
    {
        return QStringLiteral("[Controller]\nSearchTargets=127.0.0.2:9\n"); // defaults, the search on loopback
    }
    TfmLogin* makeLockDialog() override
    {
        lock.reset(CreateLoginDialog());
        return lock.get();
    }
    void startSilentCollection()
    {
        showWindow();
        openConsole();
        select({"一号门1"});
        console->button("btBaseOP_RealSwip")->click();
        ASSERT_TRUE(main->CollectRunning);
        sim->setOffline(kSn1, true);
    }
    bool inPass() const { return main->CollectRunning && !console->collectTimer()->isActive(); }
    // Milliseconds until the next pass starts; -1 in a pass.
    int untilPass() const { return inPass() ? -1 : console->collectTimer()->timer()->remainingTime(); }
    void stopCollection()
    {
        console->button("btBaseOP_Stop")->click();
        ASSERT_TRUE(waitFor([&] { return !main->CollectRunning && !ConsoleBusy::IsBusy(); }, kLongWaitMs));
    }
    // Inside the wait of a pass.
    bool waitingInPass() const { return inPass() && ConsoleBusy::IsBusy(); }
    // Runs steps in order, each from a 10 ms timer until it says it is done:
    // they go on in whatever event loop runs, the loops of the dialogs they
    // open included, and a step is never entered again while it runs. start
    // runs first and may open a dialog and wait for it. Whether every step
    // ran; past kLongWaitMs the dialogs still open are closed so that the
    // test ends.
    bool runSteps(std::vector<std::function<bool()>> steps, const std::function<void()>& start = {})
    {
        size_t at = 0;
        bool inStep = false, gaveUp = false;
        QElapsedTimer since;
        since.start();
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (inStep || gaveUp || at >= steps.size())
                return;
            if (since.elapsed() > kLongWaitMs) {
                gaveUp = true;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                        d->done(QDialog::Rejected);
                return;
            }
            inStep = true;
            if (steps[at]())
                ++at;
            inStep = false;
        });
        timer.start();
        if (start)
            start();
        waitFor([&] { return at >= steps.size() || gaveUp; }, kLongWaitMs + 10000);
        EXPECT_FALSE(gaveUp) << "stopped at step " << at;
        return at >= steps.size() && !gaveUp;
    }
    // Counts the passes that start.
    std::shared_ptr<int> countPasses()
    {
        auto n = std::make_shared<int>(0);
        QObject::connect(console->collectTimer()->timer(), &QTimer::timeout, main.get(), [n] { ++*n; });
        return n;
    }

    // Counts the passes that really run (not the ticks that skip): each
    // waits on the silent controller, so a 10 ms look never misses one.
    std::shared_ptr<int> countRunningPasses()
    {
        auto n = std::make_shared<int>(0);
        auto was = std::make_shared<bool>(waitingInPass());
        Every10ms(main.get(), [this, n, was] {
            const bool now = waitingInPass();
            *n += now && !*was;
            *was = now;
            return false;
        });
        return n;
    }

    std::unique_ptr<TfmLogin> lock;
};
