/*
 * Builds the datagrams for the LED screen and queues them in LedPacketList, from which a sender
 * thread takes them oldest first. A text packet carries a 14-byte header whose bytes 12 and 13
 * hold the GBK text length, and datagram() returns only the header plus that many bytes. A
 * statistics line replaces the queued line with the same program number, while swipe lines and
 * clock requests are appended.
 */
#include "LedPacket.h"

#include "LedDefine.h"
#include "common/Gbk.h"

#include <algorithm>
#include <cstring>

namespace {

// The value is stored little-endian: a pause of 20 becomes the bytes 14 00 00 00 in hex.
void PutLe32(quint8* p, qint32 v)
{
    const quint32 u = static_cast<quint32>(v);
    p[0] = static_cast<quint8>(u);
    p[1] = static_cast<quint8>(u >> 8);
    p[2] = static_cast<quint8>(u >> 16);
    p[3] = static_cast<quint8>(u >> 24);
}

} // namespace

TLedPacketList LedPacketList;

int TLedPacked::textLength() const
{
    // Reads the little-endian length; the cap at 500 keeps datagram() within Bytes even when the
    // header is corrupted.
    const int n = Bytes[12] | (Bytes[13] << 8);
    return std::min(n, kLedTextCapacity);
}

QByteArray TLedPacked::datagram() const
{
    return QByteArray(reinterpret_cast<const char*>(Bytes.data()), kLedHeadSize + textLength());
}

TLedPacked MakeLedHead(int programNumber, int effect, int speed, qint32 pause)
{
    TLedPacked p;
    quint8* b = p.Bytes.data();
    b[0] = 0x21;
    b[1] = 0x21;
    b[2] = 0x55;
    b[3] = 0xAA;
    b[4] = static_cast<quint8>(programNumber);
    b[5] = 0x01;
    b[6] = static_cast<quint8>(effect);
    b[7] = static_cast<quint8>(speed);
    // Bytes 12 and 13 stay zero here, so a header on its own has text length 0.
    PutLe32(b + 8, pause);
    return p;
}

TLedPacked MakeLedTextPacket(int programNumber, int effect, int speed, qint32 pause, const QString& text)
{
    TLedPacked p = MakeLedHead(programNumber, effect, speed, pause);
    const QByteArray gbk = TruncateGbk(ToGbk(text), kLedTextCapacity);
    const int n = static_cast<int>(gbk.size());
    std::memcpy(p.Bytes.data() + kLedHeadSize, gbk.constData(), n);
    // Example: three Chinese characters are six GBK bytes, so bytes 12 and 13 are 6 and 0 and the
    // datagram is 20 bytes long; a full 500 bytes gives F4 and 01.
    p.Bytes[12] = static_cast<quint8>(n);
    p.Bytes[13] = static_cast<quint8>(n >> 8);
    p.Text = text;
    p.Kind = TLedPacked::TextKind;
    return p;
}

TLedPacked MakeLedSyncPacket(int programNumber, int effect, int speed, qint32 pause)
{
    TLedPacked p = MakeLedHead(programNumber, effect, speed, pause);
    p.Kind = TLedPacked::ClockKind;
    return p;
}

QByteArray MakeLedClockDatagram(const QDateTime& time)
{
    QByteArray d(kLedClockDatagramSize, '\0');
    const QDate date = time.date();
    const QTime t = time.time();
    d[0] = 0x05;
    d[1] = 0x05;
    d[6] = 0x04;
    d[8] = static_cast<char>(t.second());
    d[9] = static_cast<char>(t.minute());
    d[10] = static_cast<char>(t.hour());
    d[11] = static_cast<char>(date.day());
    // Qt numbers Monday 1 to Sunday 7, and %7+1 turns Sunday into 1 and Monday into 2.
    d[12] = static_cast<char>(date.dayOfWeek() % 7 + 1); // 1 Sunday .. 7 Saturday
    d[13] = static_cast<char>(date.month());
    d[14] = static_cast<char>(date.year() % 100);
    return d;
}

void TLedPacketList::add(const TLedPacked& packet)
{
    std::lock_guard lock(m_mutex);
    m_items.push_back(packet);
}

void TLedPacketList::addTotalLine(const TLedPacked& packet)
{
    std::lock_guard lock(m_mutex);
    // Only text packets flagged TotalLine can be replaced. The new packet takes the waiting one's
    // slot, so its position in the queue is kept.
    for (TLedPacked& waiting : m_items) {
        if (waiting.TotalLine && waiting.Kind == TLedPacked::TextKind
            && waiting.programNumber() == packet.programNumber()) {
            waiting = packet;
            return;
        }
    }
    m_items.push_back(packet);
}

bool TLedPacketList::take(TLedPacked& packet)
{
    std::lock_guard lock(m_mutex);
    if (m_items.empty())
        return false;
    packet = std::move(m_items.front());
    m_items.pop_front();
    return true;
}

void TLedPacketList::clear()
{
    std::lock_guard lock(m_mutex);
    m_items.clear();
}

int TLedPacketList::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

void AddLedShowText(const QString& text)
{
    const TLedConfig& c = LedConfig;
    LedPacketList.add(MakeLedTextPacket(c.Area, c.LedAction, c.LedSpeed, c.LedDelayTime1, text));
}

void AddLedTotalText(int programNumber, const QString& text)
{
    const TLedConfig& c = LedConfig;
    TLedPacked p = MakeLedTextPacket(programNumber, c.TotalLedAction, c.TotalLedSpeed, c.TotalLedDelayTime1, text);
    p.TotalLine = true;
    LedPacketList.addTotalLine(p);
}

void CheckLedTimeSync(const QDateTime& now)
{
    TLedConfig& c = LedConfig;
    if (!c.Enabled || !c.SynTime || !(now > c.NextSyncTime))
        return;
    // Example: a call at 10:00:05 that is past the due time queues one clock packet and moves the
    // next due time to 10:10:05.
    c.NextSyncTime = now.addSecs(10 * 60);
    LedPacketList.add(MakeLedSyncPacket(c.Area, c.LedAction, c.LedSpeed, c.LedDelayTime1));
}

bool GetLedPacket(TLedPacked& packet)
{
    return LedPacketList.take(packet);
}
