#include "XSession.h"

#include "console/WindowManagerCheck.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int kStartLimitMs = 60000; // a loaded machine starts a server slowly
constexpr int kFirstDisplay = 300; // below the displays of the run script's test (:720 on)
constexpr int kDisplayTries = 40;

XSession* g_current = nullptr;

// A file for a child's messages, already removed: nothing is left behind
// however the test ends. -1 when none could be made.
int NewLog()
{
    char path[] = "/tmp/kv-xsession-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        unlink(path);
    return fd;
}

// What a child wrote to its log (the start of it), on one line.
std::string Said(int log)
{
    char buf[1024];
    const ssize_t n = log >= 0 ? pread(log, buf, sizeof buf, 0) : -1;
    std::string said(buf, n > 0 ? size_t(n) : 0);
    for (char& c : said)
        if (c == '\n' || c == '\t')
            c = ' ';
    while (!said.empty() && said.back() == ' ')
        said.pop_back();
    return said.empty() ? "it printed nothing" : "it printed: " + said;
}

// Runs argv as a child that ends with this process, in a process group of
// its own (a signal to this process's group does not reach it, so it gets
// the parent-death signal and cleans up); its messages go to log.
pid_t Spawn(const std::vector<std::string>& argv, int log)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(log >= 0 ? log : null, STDOUT_FILENO);
    dup2(log >= 0 ? log : null, STDERR_FILENO);
    for (int fd = STDERR_FILENO + 1; fd < 256; ++fd)
        close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void End(pid_t& pid, int signal = SIGTERM)
{
    if (pid <= 0)
        return;
    kill(pid, signal);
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

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// Whether the X server of display takes connections.
bool Answers(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const bool up = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return up;
}

// The process that holds the lock file of display number n; 0 when none.
pid_t LockOwner(int n)
{
    FILE* f = std::fopen(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), "r");
    if (!f)
        return 0;
    long pid = 0;
    const int read = std::fscanf(f, "%ld", &pid);
    std::fclose(f);
    return read == 1 ? pid_t(pid) : 0;
}

bool Alive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Whether another live process holds the lock of display number n.
bool TakenByOther(int n, pid_t ours)
{
    const pid_t owner = LockOwner(n);
    return owner != 0 && owner != ours && Alive(owner);
}


bool Before(std::chrono::steady_clock::time_point until)
{
    return std::chrono::steady_clock::now() < until;
}

// Whether a window has been taken over by the window manager: it has set
// the window's WM_STATE.
bool Managed(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmState)
{
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
    const bool set = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return set;
}

// Waits until the window manager takes the windows mapped from now on. It
// announces itself before it does: a window mapped in between was seen to
// stay unmapped for good on a busy machine. A window of our own is mapped,
// again every second, until the manager has taken it; then it goes.
bool TakesWindows(xcb_connection_t* c, std::chrono::steady_clock::time_point until)
{
    static const char kWmState[] = "WM_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kWmState - 1, kWmState), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t wmState = atom->atom;
    std::free(atom);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    bool managed = false;
    auto mapAgain = std::chrono::steady_clock::now();
    while (!(managed = Managed(c, probe, wmState)) && !xcb_connection_has_error(c) && Before(until)) {
        if (std::chrono::steady_clock::now() >= mapAgain) {
            xcb_unmap_window(c, probe);
            xcb_map_window(c, probe);
            xcb_flush(c);
            mapAgain = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return managed;
}

} // namespace

XSession::~XSession()
{
    End(m_manager);
    End(m_server);
    if (g_current == this)
        g_current = nullptr;
}

XSession* XSession::current()
{
    return g_current;
}

void XSession::stopManager(int signal)
{
    End(m_manager, signal);
}

bool XSession::start(std::string* error)
{
    // Checked once, up front: no display number helps a missing program.
    const struct {
        const char* program;
        const char* package;
    } needed[] = {{"Xvfb", "xvfb"}, {"openbox", "openbox"}};
    for (const auto& n : needed)
        if (!OnPath(n.program)) {
            *error = std::string(n.program) + " is not on PATH (the Debian package " + n.package + " brings it)";
            return false;
        }
    // The server has no cookie: local clients connect as they are.
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");
    // Tests run side by side start servers at the same moment: each takes the
    // display whose lock it got (a taken one makes Xvfb end at once), from a
    // number of its own on.
    const int first = kFirstDisplay + int(getpid() % 360);
    for (int n = first; n < first + kDisplayTries; ++n) {
        const Outcome outcome = startOn(n, error);
        if (outcome == Outcome::Started) {
            g_current = this;
            return true;
        }
        End(m_manager);
        End(m_server);
        if (outcome == Outcome::Failed)
            return false;
    }
    *error = "every display from :" + std::to_string(first) + " to :" + std::to_string(first + kDisplayTries - 1)
             + " is taken (another running X server holds its lock /tmp/.X<n>-lock)";
    return false;
}

XSession::Outcome XSession::startOn(int number, std::string* error)
{
    const std::string display = ":" + std::to_string(number);
    if (TakenByOther(number, 0))
        return Outcome::DisplayTaken;
    const int serverLog = NewLog();
    // -noreset: a client that checks and leaves does not make the server
    // start over under the window manager that is connecting.
    m_server = Spawn({"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"}, serverLog);
    const pid_t server = m_server;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    bool up = false;
    while (!(up = LockOwner(number) == server && Answers(display)) && !Exited(m_server) && Before(until))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!up) {
        const std::string said = Said(serverLog);
        close(serverLog);
        // Xvfb ends at once on a number in use: a lock held by a live server,
        // or a socket another server listens on.
        if (m_server == 0
            && (TakenByOther(number, server) || said.find("already active") != std::string::npos
                || said.find("already running") != std::string::npos))
            return Outcome::DisplayTaken;
        *error = "Xvfb " + std::string(m_server == 0 ? "ended" : "did not answer within 60 s") + " on " + display
                 + "; " + said;
        return Outcome::Failed;
    }
    close(serverLog);
    setenv("DISPLAY", display.c_str(), 1);
    m_display = display;
    return startManager(error) ? Outcome::Started : Outcome::Failed;
}

bool XSession::startManager(std::string* error)
{
    if (m_server <= 0) {
        *error = "no X server of this session runs";
        return false;
    }
    if (m_manager > 0 && !Exited(m_manager))
        return true;
    const int log = NewLog();
    m_manager = Spawn({"openbox", "--sm-disable"}, log);
    xcb_connection_t* c = nullptr;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    bool runs = false;
    while (!Exited(m_manager) && Before(until)) {
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            c = xcb_connect(m_display.c_str(), nullptr);
        }
        if ((runs = wsinput::WindowManagerAnnounced(c) && TakesWindows(c, until)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (c)
        xcb_disconnect(c);
    if (!runs)
        *error = "openbox " + std::string(m_manager == 0 ? "ended" : "did not take windows within 60 s") + " on "
                 + m_display + "; " + Said(log);
    close(log);
    return runs;
}
