#pragma once
#include <QObject>
#include <functional>

class QAbstractButton;
class QTimer;
class QWidget;

// One guard for everything that works on the controllers or the business
// layer in steps: the console's passes and commands and the database
// maintenance steps. While it is held, events run inside the work through
// ProcessEvents, which controller calls also run while they wait for an
// answer (every few tens of milliseconds): repaints and timers go on.
//
// User input that comes while such a wait runs events acts as if the
// operator had waited for the wait to end: none of it is lost, and none can
// start a second operation or open a box inside the wait.
// - It waits, and once the guard is free it is handed on in the order given
//   as if it came then: a key to the window that has the focus then (after a
//   window that kept input opened has got it, or one that it closed has
//   given it back, as a keyboard sends each key to the window focused when
//   it is read), a click on a window that has closed meanwhile, or on a
//   control that is off then, goes nowhere. A press of the pointer and its
//   release always go the same way.
// - With nothing given before it waiting, what the wait cannot change goes
//   on at once: moving the pointer, typing into a text field of a window the
//   work does not block; a press on a control that is off goes nowhere; a
//   press on a button of ConnectWhenFree greys it out and puts its work in
//   the queue.
// - A press on "停止" (AcceptInputWhileBusy) acts at once.
// Work that a window starts on controllers, or that runs long, waits for the
// guard too (RunWhenFree) and takes its turn among the input where it was
// asked: what was given before it goes first, what is given after it waits
// until it has ended, its boxes included (which take their own input). One
// work runs at a time. Closing its dialog, also by input given after it,
// calls it off.
class ConsoleBusy {
public:
    // Who holds it: work (a command, a dialog's work, a maintenance step) or
    // a polling pass. Input given under work's own step waits until the
    // work has ended; under a pass it is for what shows.
    enum class Holder { Work, Pass };
    // Takes the guard when it is free; held() says whether it was taken.
    // window is the window the work blocks: by default the active modal
    // window, else the active window.
    explicit ConsoleBusy(QWidget* window = nullptr, Holder holder = Holder::Work);
    ~ConsoleBusy();
    ConsoleBusy(const ConsoleBusy&) = delete;
    ConsoleBusy& operator=(const ConsoleBusy&) = delete;

    bool held() const { return m_held; }
    explicit operator bool() const { return m_held; }

    static bool IsBusy();
    // Runs pending events (timers, sockets, painting, the input above).
    static void ProcessEvents();
    // The work holding the guard may be stopped: after RequestStop its
    // controller calls give up (KVBindStopped) and StopRequested holds
    // until the guard is released.
    static void SetStoppable();
    static void RequestStop();
    static bool StopRequested();
    // A widget (with its children) whose presses act at once while work
    // holds the guard ("停止").
    static void AcceptInputWhileBusy(QWidget* widget);
    // Runs work now when the guard is free and nothing given before waits;
    // otherwise in its turn after what waits, and only while context lives.
    // While it runs, what waited after it waits until it has ended. Work
    // asked for by a widget of a shown window belongs to that showing: hiding
    // the window (its dialog closed in any way) calls it off and runs
    // calledOff instead.
    static void RunWhenFree(QObject* context, std::function<void()> work, std::function<void()> calledOff = {});
    // Input events and work waiting for the guard.
    static int Waiting();

private:
    bool m_held = false;
};

// Connects a button whose work talks to controllers or runs long: the work
// waits for the guard (RunWhenFree), and the button is off while it waits;
// on again when the work runs or is called off.
void ConnectWhenFree(QAbstractButton* button, std::function<void()> work);

// A polling timer of the console. Each tick stops it for one pass; the pass
// runs under the guard (blocking the window of the timer's parent widget) and
// may be stopped; afterwards it is armed again while running() holds,
// otherwise stopped() runs once and it stays off. A tick that finds the
// guard held skips its pass and re-arms. Nothing the pass raises leaves the
// tick: KvError and std::exception go to failed().
class ConsolePollTimer : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> running;
        std::function<void()> pass;
        std::function<void()> stopped;
        std::function<void(const QString&)> failed;
    };
    ConsolePollTimer(int intervalMs, Hooks hooks, QObject* parent = nullptr);

    void start();
    bool isActive() const;
    QTimer* timer() const { return m_timer; }
    // One tick now (what the timer runs).
    void tick();

private:
    QTimer* m_timer;
    Hooks m_hooks;
};
