#include "common/Secrets.h"
#include "common/SingleInstance.h"
#include "db/NewDatabase.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

// scripts/run.sh without a display, on a build folder of its own whose bin/
// holds a copy of the management program. Its display numbers start at :720,
// away from the script's usual :99 and from other tests.
namespace {

constexpr int kFirstDisplay = 720;
constexpr int kLastDisplay = kFirstDisplay + 100; // the script's last try

class RunScript : public ::testing::Test {
protected:
    RunScript()
    {
        EXPECT_TRUE(m_build.isValid());
        EXPECT_TRUE(QDir(m_build.path()).mkpath("bin"));
        EXPECT_TRUE(QDir(m_build.path()).mkpath("home"));
        m_program = m_build.filePath("bin/KVR6100");
        EXPECT_TRUE(QFile::copy(KVR6100_PROGRAM, m_program));
        QFile::setPermissions(m_program, QFile::permissions(KVR6100_PROGRAM));
        QFile ini(m_build.filePath("bin/KVR6100.ini"));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(GbkLines("[DB]\nDBType=1\n"));

        m_env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
            m_env.remove(name);
        m_env.insert("HOME", m_build.filePath("home")); // the usual authority file is ~/.Xauthority
        m_env.insert("BUILD_DIR", m_build.path());
        m_env.insert("KV_RUN_NO_BUILD", "1");
        m_env.insert("KV_RUN_FIRST_DISPLAY", QString::number(kFirstDisplay));
    }

    ~RunScript() override
    {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
        }
        // Every server the runs started: those whose cookies are in this test's
        // authority file; their window managers first.
        for (int n = kFirstDisplay; n <= kLastDisplay; ++n) {
            const qint64 pid = xvfbPid(n);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid <= 0 || !cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(authFile().toUtf8()))
                continue;
            for (qint64 manager : managerPids(n))
                ::kill(static_cast<pid_t>(manager), SIGTERM);
            WaitFor([&] { return managerPids(n).isEmpty(); });
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            WaitFor([n] { return xvfbPid(n) == 0; });
        }
    }

    QString authFile() const { return m_build.filePath("home/.Xauthority"); }

    // The Xvfb of display :n, from the lock file it writes; 0 when there is none.
    static qint64 xvfbPid(int n)
    {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        const qint64 pid = lock.readAll().trimmed().toLongLong();
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        return pid > 0 && QFileInfo(exe).fileName() == "Xvfb" ? pid : 0;
    }

    // The openbox processes of this test's runs on display :n: those of this
    // user whose environment names the display and this test's authority file.
    QList<qint64> managerPids(int n) const
    {
        QList<qint64> pids;
        const QByteArray display = "DISPLAY=:" + QByteArray::number(n);
        const QByteArray auth = "XAUTHORITY=" + authFile().toUtf8();
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
            if (!number || !comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "openbox")
                continue;
            QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
            if (!environment.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> vars = environment.readAll().split('\0');
            if (vars.contains(display) && vars.contains(auth))
                pids << pid;
        }
        return pids;
    }

    QProcess* start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess* p = m_processes.back().get();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_build.path());
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(kLongWaitMs));
        return p;
    }

    QProcess* runScript(const QStringList& args = {}) { return start("bash", QStringList{RUN_SCRIPT} + args, m_env); }

    // The display a run of the script says it starts the program on; -1 if it never says.
    int announcedDisplay(QProcess* run)
    {
        static const QRegularExpression attach("DISPLAY=:(\\d+)");
        QByteArray said;
        int n = -1;
        WaitFor([&] {
            said += run->readAllStandardError();
            const auto m = attach.match(QString::fromUtf8(said));
            if (m.hasMatch())
                n = m.captured(1).toInt();
            return n >= 0 || run->state() == QProcess::NotRunning;
        });
        if (n < 0)
            ADD_FAILURE() << "the script never named its display: " << said.toStdString();
        return n;
    }

    // An X client of this user reaches display :n with the cookie of the usual authority file.
    bool answers(int n) const
    {
        return x11Tool("xdpyinfo", {"-display", QStringLiteral(":%1").arg(n)}).has_value();
    }

    // Whether display :n shows a window of the program.
    bool showsProgram(int n) const
    {
        const auto tree = x11Tool("xwininfo", {"-display", QStringLiteral(":%1").arg(n), "-root", "-tree"});
        return tree && tree->contains("(\"KVR6100\" \"KVR6100\")"); // a window of its class
    }

    // Whether a window manager runs on display :n, as clients learn it: the
    // window that the root window names as the manager's own names itself too
    // (a manager that ended leaves the first name behind, not the window).
    bool managerRuns(int n) const
    {
        static const QRegularExpression named("window id # (0x[0-9a-fA-F]+)");
        const QString display = QStringLiteral(":%1").arg(n);
        const auto root = x11Tool("xprop", {"-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"});
        const auto m = named.match(QString::fromUtf8(root.value_or("")));
        if (!m.hasMatch())
            return false;
        const auto own = x11Tool("xprop", {"-display", display, "-id", m.captured(1), "_NET_SUPPORTING_WM_CHECK"});
        const auto self = named.match(QString::fromUtf8(own.value_or("")));
        return self.hasMatch() && self.captured(1).toULongLong(nullptr, 16) == m.captured(1).toULongLong(nullptr, 16);
    }

    // The window of the program that has the X input focus of display :n (the
    // one the keyboard types into); 0 when the focus is elsewhere, for
    // instance on the root window. What it is goes to where.
    quint64 programFocus(int n, QString* where = nullptr) const
    {
        static const QRegularExpression focusLine("focus:\\s+(.*)");
        static const QRegularExpression focusWindow("^window (0x[0-9a-fA-F]+)");
        static const QRegularExpression programWindow("^\\s*(0x[0-9a-fA-F]+) .*\\(\"KVR6100\" \"KVR6100\"\\)");
        const QString display = QStringLiteral(":%1").arg(n);
        const QString info = QString::fromUtf8(x11Tool("xdpyinfo", {"-display", display}).value_or(""));
        const QString focus = focusLine.match(info).captured(1).trimmed();
        if (where)
            *where = focus.isEmpty() ? QStringLiteral("unknown") : focus;
        const auto m = focusWindow.match(focus);
        if (!m.hasMatch())
            return 0;
        const quint64 window = m.captured(1).toULongLong(nullptr, 16);
        const QString tree = QString::fromUtf8(x11Tool("xwininfo", {"-display", display, "-root", "-tree"}).value_or(""));
        for (const QString& line : tree.split('\n')) {
            const auto w = programWindow.match(line);
            if (w.hasMatch() && w.captured(1).toULongLong(nullptr, 16) == window)
                return window;
        }
        return 0;
    }

    // Keys typed on display :n as its keyboard types them, into the window
    // that has the focus there.
    bool keyboard(int n, const QStringList& args) const { return x11Tool("xdotool", args, n).has_value(); }

    std::optional<QByteArray> x11Tool(const QString& tool, const QStringList& args, int display = -1) const
    {
        QProcess p;
        QProcessEnvironment env = m_env;
        if (display >= 0)
            env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
        p.setProcessEnvironment(env);
        p.start(tool, args);
        if (!p.waitForFinished(kLongWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return p.readAllStandardOutput();
    }

    // Whether a copy of the program reached its login: it answers newer copies.
    bool listening() const
    {
        QLocalSocket s;
        s.connectToServer(SingleInstance::serverNameFor(m_program));
        return s.waitForConnected(100);
    }

    QTemporaryDir m_build;
    QString m_program;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(RunScript, VirtualDisplayOutlivesTheCopiesOfTheProgram)
{
    QProcess* first = runScript();
    const int n = announcedDisplay(first);
    ASSERT_GE(n, kFirstDisplay);
    ASSERT_TRUE(WaitFor([&] { return listening() && showsProgram(n); })) << "the first copy never showed on :" << n;

    // Starting again ends the first copy; the display stays, and the new copy runs on it.
    QProcess* second = runScript();
    EXPECT_EQ(announcedDisplay(second), n);
    ASSERT_TRUE(first->waitForFinished(kLongWaitMs));
    ASSERT_TRUE(answers(n)) << "ending the first copy took its display down";
    EXPECT_TRUE(WaitFor([&] { return second->state() != QProcess::Running || (listening() && showsProgram(n)); }));
    EXPECT_EQ(second->state(), QProcess::Running);

    // A copy started by hand with DISPLAY alone runs there as well and ends the second.
    QProcessEnvironment byHand = m_env;
    byHand.insert("DISPLAY", QStringLiteral(":%1").arg(n));
    QProcess* third = start(m_program, {}, byHand);
    ASSERT_TRUE(second->waitForFinished(kLongWaitMs));
    EXPECT_TRUE(WaitFor([&] { return third->state() != QProcess::Running || (listening() && showsProgram(n)); }));
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_TRUE(answers(n));

    // The way the README gives to stop the display: the program on it ends too.
    QProcess* stop = runScript({"--stop-display"});
    ASSERT_TRUE(stop->waitForFinished(kLongWaitMs));
    EXPECT_EQ(stop->exitCode(), 0) << stop->readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return xvfbPid(n) == 0; }));
    EXPECT_FALSE(answers(n));
    EXPECT_TRUE(third->waitForFinished(kLongWaitMs));
    const auto cookies = x11Tool("xauth", {"-f", authFile(), "list"});
    ASSERT_TRUE(cookies.has_value());
    EXPECT_FALSE(cookies->contains(QStringLiteral(":%1 ").arg(n).toUtf8())) << cookies->toStdString();

    // The next run starts a display again.
    QProcess* again = runScript();
    const int next = announcedDisplay(again);
    EXPECT_TRUE(WaitFor([&] { return again->state() != QProcess::Running || (listening() && showsProgram(next)); }));
    EXPECT_EQ(again->state(), QProcess::Running);
}

// Whenever a window of the program closes (the login, the lock), the window
// manager the script runs on its display hands the keyboard on: the operator
// never has to click first. A manager that ended is started again by the next
// run, none on a display given with DISPLAY, and stopping the display ends it.
TEST_F(RunScript, KeyboardReachesTheProgramWithoutAClick)
{
    QString error;
    ASSERT_TRUE(CreateEmbeddedDatabase(m_build.filePath("bin/Vendril5400.mdb"), HashSecret("admin"), &error))
        << error.toStdString();
    QProcess* first = runScript();
    const int n = announcedDisplay(first);
    ASSERT_GE(n, kFirstDisplay);
    EXPECT_TRUE(managerRuns(n)) << "no window manager on :" << n;
    EXPECT_TRUE(QFileInfo(m_build.filePath("openbox.log")).isFile());

    QString focus;
    quint64 login = 0;
    ASSERT_TRUE(WaitFor([&] { return (login = programFocus(n, &focus)) != 0; }))
        << "the login never had the keyboard; the focus: " << focus.toStdString();
    ASSERT_TRUE(keyboard(n, {"type", "admin"}) && keyboard(n, {"key", "Tab"}) && keyboard(n, {"type", "admin"})
                && keyboard(n, {"key", "Return"}));
    quint64 mainWindow = 0;
    ASSERT_TRUE(WaitFor([&] {
        mainWindow = programFocus(n, &focus);
        return mainWindow != 0 && mainWindow != login;
    })) << "after the login the keyboard is not on the program; the focus: "
        << focus.toStdString();

    // F10 locks; the password unlocks, and the keyboard is back on the main window.
    const auto locked = [&] {
        const quint64 f = programFocus(n, &focus);
        return f != 0 && f != mainWindow;
    };
    ASSERT_TRUE(keyboard(n, {"key", "F10"}));
    ASSERT_TRUE(WaitFor(locked)) << "F10 after the login did not lock; the focus: " << focus.toStdString();
    ASSERT_TRUE(keyboard(n, {"type", "admin"}) && keyboard(n, {"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return programFocus(n, &focus) == mainWindow; }))
        << "after unlocking the keyboard is not on the main window; the focus: " << focus.toStdString();
    ASSERT_TRUE(keyboard(n, {"key", "F10"}));
    EXPECT_TRUE(WaitFor(locked)) << "F10 after unlocking did not lock; the focus: " << focus.toStdString();

    // The window manager ends; a run on the display given with DISPLAY leaves it without one.
    const QList<qint64> managers = managerPids(n);
    ASSERT_FALSE(managers.isEmpty()) << "no openbox of this run on :" << n;
    for (qint64 pid : managers)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !managerRuns(n) && managerPids(n).isEmpty(); }));
    QProcessEnvironment given = m_env;
    given.insert("DISPLAY", QStringLiteral(":%1").arg(n));
    QProcess* byHand = start("bash", {RUN_SCRIPT}, given);
    ASSERT_TRUE(first->waitForFinished(kLongWaitMs));
    EXPECT_TRUE(WaitFor([&] { return byHand->state() != QProcess::Running || (listening() && showsProgram(n)); }));
    EXPECT_EQ(byHand->state(), QProcess::Running);
    EXPECT_FALSE(managerRuns(n));
    EXPECT_TRUE(managerPids(n).isEmpty());

    // A run without a display reuses it and starts its window manager again.
    QProcess* again = runScript();
    EXPECT_EQ(announcedDisplay(again), n);
    EXPECT_TRUE(managerRuns(n)) << "the window manager that ended was not started again on :" << n;
    ASSERT_TRUE(byHand->waitForFinished(kLongWaitMs));
    EXPECT_TRUE(WaitFor([&] { return programFocus(n, &focus) != 0; }))
        << "the new login never had the keyboard; the focus: " << focus.toStdString();

    // Stopping the display leaves neither the server nor its window manager.
    QProcess* stop = runScript({"--stop-display"});
    ASSERT_TRUE(stop->waitForFinished(kLongWaitMs));
    EXPECT_EQ(stop->exitCode(), 0) << stop->readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return xvfbPid(n) == 0 && managerPids(n).isEmpty(); }))
        << "left behind: Xvfb " << xvfbPid(n) << ", openbox " << managerPids(n).size();
    EXPECT_TRUE(again->waitForFinished(kLongWaitMs));
}

} // namespace
