#pragma once
// An X server of the test's own (Xvfb) with a window manager (openbox) on
// it, for tests of input and focus as a desktop gives them: a closing window
// hands the focus back a little later, a new one gets it from the window
// manager. Started before the QApplication, ended with the process (also
// when the process dies: both are told to end with their parent).
#include <string>
#include <sys/types.h>

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts both and sets DISPLAY; whether the window manager runs. error
    // says why not.
    bool start(std::string* error);

private:
    bool startOn(int number, std::string* error);

    pid_t m_server = 0;
    pid_t m_manager = 0;
};
