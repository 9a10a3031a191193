#include "common/SingleInstance.h"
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
        // Every server the runs started: those whose cookies are in this test's authority file.
        for (int n = kFirstDisplay; n <= kLastDisplay; ++n) {
            const qint64 pid = xvfbPid(n);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid <= 0 || !cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(authFile().toUtf8()))
                continue;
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

    std::optional<QByteArray> x11Tool(const QString& tool, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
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

} // namespace
