#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <deque>
#include <mutex>

constexpr quint16 kLedPort = 8453;
constexpr int kLedHeadSize = 14;
constexpr int kLedTextCapacity = 500;
constexpr int kLedClockDatagramSize = 22;

// One queued datagram. Bytes holds a text datagram as sent: the 14 header
// bytes and the text area (GBK, no terminator). A clock datagram's bytes are
// built only when it is sent.
struct TLedPacked {
    enum : qint32 { TextKind = 0, ClockKind = 1 };
    std::array<quint8, kLedHeadSize + kLedTextCapacity> Bytes{};
    qint32 Reserved = 0;
    QString Text;
    qint32 Kind = TextKind;
    // A statistics line: a newer one for the same program number replaces it while queued.
    bool TotalLine = false;

    int programNumber() const { return Bytes[4]; }
    int textLength() const; // N of the header
    // The first 14 + N bytes.
    QByteArray datagram() const;
};

TLedPacked MakeLedHead(int programNumber, int effect, int speed, qint32 pause);
// The text is cut to its first 500 GBK bytes, never inside a character.
TLedPacked MakeLedTextPacket(int programNumber, int effect, int speed, qint32 pause, const QString& text);
TLedPacked MakeLedSyncPacket(int programNumber, int effect, int speed, qint32 pause);
// The 22-byte clock datagram for the given local time.
QByteArray MakeLedClockDatagram(const QDateTime& time);

// The queue between the user-interface thread and the sender: oldest first;
// the lock is held for one append or one take.
class TLedPacketList {
public:
    void add(const TLedPacked& packet);
    // Replaces a waiting statistics line of the same program number in its
    // place, else appends.
    void addTotalLine(const TLedPacked& packet);
    bool take(TLedPacked& packet);
    void clear();
    int count() const;

private:
    mutable std::mutex m_mutex;
    std::deque<TLedPacked> m_items;
};

extern TLedPacketList LedPacketList;

// Queue a swipe line text with the settings of section config.
void AddLedShowText(const QString& text);
// Queue a statistics line text with the settings of section total.
void AddLedTotalText(int programNumber, const QString& text);
// Queue a clock datagram when LED output and clock sync are on and it is due.
void CheckLedTimeSync(const QDateTime& now = QDateTime::currentDateTime());
// Takes the oldest datagram; false when none waits.
bool GetLedPacket(TLedPacked& packet);
