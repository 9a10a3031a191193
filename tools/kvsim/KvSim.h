#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <array>
#include <map>
#include <memory>

#include "controller/ControllerProtocol.h"

// A controller emulator: hosts controllers on loopback addresses, each with
// a UDP and a TCP port of the same number, and answers the controller
// protocol. Its sockets live on a thread of its own; every method here may
// be called from any thread.
class KvSim {
public:
    struct Card {
        int pin = 0;
        QString begin, end;                       // "yyyy-MM-dd"
        std::array<int, 4> segments{}, firstCard{}, multiCard{};
    };

    KvSim();
    ~KvSim();
    KvSim(const KvSim&) = delete;
    KvSim& operator=(const KvSim&) = delete;

    // Adds a controller on host (a 127.0.0.0/8 address) and port; port 0
    // takes a free one. Returns the port; raises std::runtime_error when it
    // cannot be bound.
    quint16 addController(quint32 serial, const QString& host = QStringLiteral("127.0.0.2"), quint16 port = 0);
    void removeController(quint32 serial);
    QList<quint32> serials() const;

    // Doors of a controller by its serial number (0 for an unknown range).
    static int DoorCount(quint32 serial);

    // Records; each returns the new record's index.
    quint32 swipe(quint32 serial, quint64 card, int reader, const QDateTime& at = {});
    quint32 powerOn(quint32 serial);
    quint32 button(quint32 serial, int door);
    quint32 doorSensor(quint32 serial, int door, bool open);
    // Alarm events 81..90 (duress, left open, forced entry, fire, ...).
    quint32 alarm(quint32 serial, int number, int door);
    // Appends count granted swipes of made-up cards (for bulk tests): each a
    // new card from 10000000 on, or with cards above 0 (not a multiple of
    // 7919) each of that many cards from 10000000 on once per round, in a
    // scattered order.
    void addRecords(quint32 serial, int count, int cards = 0);

    // Faults.
    void setOffline(quint32 serial, bool offline);
    void setStatusFieldLimit(quint32 serial, int fields);        // 0: all
    // Every request of the command is answered with text (empty: normal).
    void setFailure(quint32 serial, kvproto::Command command, const QString& text);

    // State.
    QJsonObject dump(quint32 serial) const;
    int recordCount(quint32 serial) const;
    int collectedIndex(quint32 serial) const;
    int cardCount(quint32 serial) const;
    bool hasCard(quint32 serial, quint32 card, Card* out = nullptr) const;
    int requestCount(quint32 serial, kvproto::Command command) const;

    // A line-based control channel on host:port (TCP); returns the port.
    quint16 startControl(const QString& host, quint16 port);
    // One control line, as the channel runs it: the answer line.
    QString control(const QString& line);

    struct Controller;
    struct Worker;

private:
    Controller& get(quint32 serial) const;
    quint32 append(Controller& c, kvproto::RawRecord raw);

    mutable QMutex m_mutex;
    std::map<quint32, std::unique_ptr<Controller>> m_controllers;
    QThread m_thread;
    Worker* m_worker = nullptr;
};
