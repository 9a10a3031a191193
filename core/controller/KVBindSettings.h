#pragma once
#include <QString>
#include <QStringList>

class IniFile;

// Settings of the controller component, section "Controller" of KVR6100.ini.
struct KVBindSettings {
    QString Component = QStringLiteral("KVBindComponent");
    int TimeoutMs = 800;        // wait for one answer over UDP
    int Attempts = 2;           // sends of one UDP request
    int TcpTimeoutMs = 10000;   // a whole TCP exchange (card upload, record batch)
    int SearchWaitMs = 1500;    // how long a search collects answers
    int SearchPort = 60000;     // port of targets that name none
    // "host" or "host:port" entries; empty: the broadcast address of each
    // IPv4 interface.
    QStringList SearchTargets;

    // Upper bound of one UDP call that gets no answer.
    int udpCallLimitMs() const { return TimeoutMs * Attempts; }
};

void LoadKVBindSettings(KVBindSettings& settings);                   // from KVR6100.ini
void LoadKVBindSettings(const IniFile& ini, KVBindSettings& settings);
