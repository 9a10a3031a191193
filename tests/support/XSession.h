#pragma once
// An X server of the test's own (Xvfb) with a window manager (openbox) on
// it, for tests of input and focus as a desktop gives them: a closing window
// hands the focus back a little later, a new one gets it from the window
// manager. Started before the QApplication, ended with the process: both
// run in process groups of their own and are told to end when it does, so
// a test process killed with its group (a ctest time-out) still leaves Xvfb
// the time to remove its lock file and socket.
#include <csignal>
#include <string>
#include <sys/types.h>

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts both on the first free display from :300 + pid % 360 (40 tries)
    // and sets DISPLAY; whether the window manager runs. error says why not:
    // a program missing, every display taken, or what the one that failed
    // printed.
    bool start(std::string* error);

    // Ends the window manager (SIGTERM as at a log-out, SIGKILL as a crash);
    // the server goes on without one.
    void stopManager(int signal = SIGTERM);
    // Starts it again (when it does not run) and waits until it has
    // announced itself; whether it runs.
    bool startManager(std::string* error);

    // The session this process started; nullptr when none runs.
    static XSession* current();

private:
    enum class Outcome { Started, DisplayTaken, Failed };
    Outcome startOn(int number, std::string* error);

    std::string m_display;
    pid_t m_server = 0;
    pid_t m_manager = 0;
};
