/*
 * Keeps one running copy per canonical program file for each user, using a local socket named from
 * the user ID and a hash of the path. A new copy calls terminateOtherInstances: it connects to
 * that name, reads the older copy's process ID and sends "quit". It then waits up to the grace
 * time and kills the process if it still runs the same file. Calling listen then lets this copy
 * answer later ones. Process checks read /proc.
 */
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

bool processRunsFile(qint64 pid, const QString& programFile)
{
    // Checking the executable guards against signalling an unrelated process that reused the ID.
    // An unreadable link gives an empty path and false.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    return !exe.isEmpty() && exe == programFile;
}

bool processAlive(qint64 pid)
{
    // Signal 0 only tests whether the process exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    // A process that has ended but is not yet reaped by its parent counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The state letter comes two characters after the last ")"; the last one is used because
        // the command name in parentheses may contain ")" itself.
        const qsizetype close = text.lastIndexOf(')');
        if (close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z')
            return false;
    }
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString& programFile, QObject* parent)
    : QObject(parent)
    , m_programFile(QFileInfo(programFile).canonicalFilePath())
    , m_name(serverNameFor(m_programFile))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString& programFile)
{
    // The canonical path makes links to the same file share a name. The user ID keeps different
    // users apart, and 24 hex digits of SHA-256 give a short name.
    const QByteArray hash = QCryptographicHash::hash(QFileInfo(programFile).canonicalFilePath().toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24);
    return QStringLiteral("kvr-instance-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

int SingleInstance::terminateOtherInstances(int graceMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(1000))
        return 0;
    // The older copy answers with its process ID, then quits.
    qint64 pid = 0;
    if (socket.waitForReadyRead(2000))
        pid = socket.readLine().trimmed().toLongLong();
    socket.write("quit\n");
    socket.flush();
    socket.waitForBytesWritten(1000);
    // An unknown ID or this process's own ID is never killed; the copy only waits for the peer to
    // hang up, and nothing is counted.
    if (pid <= 0 || pid == QCoreApplication::applicationPid()) {
        socket.waitForDisconnected(graceMs);
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < graceMs && processAlive(pid))
        QThread::msleep(20);
    if (processAlive(pid) && processRunsFile(pid, m_programFile)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        // After SIGKILL the wait is at most 100 × 10 ms, about one second.
        for (int i = 0; i < 100 && processAlive(pid); ++i)
            QThread::msleep(10);
    }
    return processAlive(pid) ? 0 : 1;
}

bool SingleInstance::listen(std::function<void()> onQuitRequest)
{
    m_onQuit = std::move(onQuitRequest);
    m_server = new QLocalServer(this);
    // Only the same user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        QLocalServer::removeServer(m_name); // left behind by a copy that was killed
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            // Each new peer is first told this process's ID; every later "quit" line it sends runs
            // the quit callback.
            peer->write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            peer->flush();
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    if (peer->readLine().trimmed() == "quit" && m_onQuit)
                        m_onQuit();
                }
            });
        }
    });
    return true;
}
