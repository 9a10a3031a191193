#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// One running copy per program file. The newest copy asks older copies of the
// same file to quit over a local socket; an older copy that has not gone after
// the grace time is killed. Copies of another file (another folder, the other
// edition) are not touched.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Ends older copies; returns how many ended.
    int terminateOtherInstances(int graceMs = 8000);
    // Starts answering newer copies; onQuitRequest runs on the event loop.
    bool listen(std::function<void()> onQuitRequest);

    static QString serverNameFor(const QString& programFile);

private:
    QString m_programFile;
    QString m_name;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onQuit;
};
