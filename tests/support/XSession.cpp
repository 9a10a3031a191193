#include "XSession.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStartLimitMs = 60000; // a loaded machine starts a server slowly

// Runs argv as a child that ends with this process; its messages go to log
// (else nowhere).
pid_t Spawn(const std::vector<std::string>& argv, const char* log = "/dev/null")
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void End(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// Whether pid has ended; then it is reaped and forgotten.
bool Exited(pid_t& pid)
{
    if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != pid)
        return pid <= 0;
    pid = 0;
    return true;
}

// Whether the X server of display takes connections.
bool Answers(const std::string& display)
{
    return std::system(("xprop -display " + display + " -root >/dev/null 2>&1").c_str()) == 0;
}

// The process that holds the lock file of display (":N"); 0 when none.
pid_t LockOwner(const std::string& display)
{
    FILE* f = std::fopen(("/tmp/.X" + display.substr(1) + "-lock").c_str(), "r");
    if (!f)
        return 0;
    long pid = 0;
    const int read = std::fscanf(f, "%ld", &pid);
    std::fclose(f);
    return read == 1 ? pid_t(pid) : 0;
}

// Whether a window manager has announced itself on the root window.
bool ManagerRuns()
{
    return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0;
}

} // namespace

XSession::~XSession()
{
    End(m_manager);
    End(m_server);
}

bool XSession::start(std::string* error)
{
    // Tests run side by side start servers at the same moment: each takes the
    // display whose lock it got (a taken one makes Xvfb end at once), from a
    // number of its own on.
    const int first = 300 + int(getpid() % 360); // below the displays of the run script's test (:720 on)
    for (int n = first; n < first + 40; ++n) {
        if (startOn(n, error))
            return true;
        End(m_manager);
        End(m_server);
    }
    return false;
}

bool XSession::startOn(int number, std::string* error)
{
    const std::string display = ":" + std::to_string(number);
    m_server = Spawn({"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    bool up = false;
    while (!(up = LockOwner(display) == m_server && Answers(display)) && !Exited(m_server)
           && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!up) {
        *error = "Xvfb did not start on " + display + " (is the package xvfb installed?)";
        return false;
    }
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("XAUTHORITY"); // the server has no cookie: local clients connect as they are
    unsetenv("WAYLAND_DISPLAY");
    char log[] = "/tmp/kv-openbox-XXXXXX";
    close(mkstemp(log));
    m_manager = Spawn({"openbox", "--sm-disable"}, log);
    until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    bool runs = false;
    while (!(runs = ManagerRuns()) && !Exited(m_manager) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!runs) {
        std::string said;
        if (FILE* f = std::fopen(log, "r")) {
            char buf[512];
            said.assign(buf, std::fread(buf, 1, sizeof buf, f));
            std::fclose(f);
        }
        *error = "openbox did not start on " + display + " (is the package openbox installed?): " + said;
    }
    unlink(log);
    return runs;
}
