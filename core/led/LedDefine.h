#pragma once
#include <QDateTime>
#include <QString>
#include <array>
#include <mutex>

constexpr int kLedDoorIdCapacity = 100;
constexpr int kLedTotalLineCapacity = 16;

// One statistics line (slot n is keys "n_area" and "n_setting" of section total).
struct TTotal_AreaSetting {
    int Area = 0;        // program number on the screen
    QString Setting;     // template
    QString Text;        // rendered text, run time only
};

struct TTotalConfigList {
    int Count = 0;
    std::array<TTotal_AreaSetting, kLedTotalLineCapacity> Items;
};

// Reader IDs (f_ReaderID) of the LED entrances or exits.
struct TLedDoorIdList {
    int Count = 0;
    std::array<int, kLedDoorIdCapacity> Items{};
    bool contains(int readerId) const;
    // Appends while there is room; false when the list is full.
    bool append(int readerId);
    void clear() { Count = 0; Items.fill(0); }
};

// The LED information screen settings, kept in Led.ini beside the program.
struct TLedConfig {
    bool DailyClear = true;
    bool SynTime = true;
    QDateTime NextSyncTime;   // not stored: when the next clock datagram is due

    QString TotalLedIps = QStringLiteral("192.168.1.77");
    quint8 TotalLedAction = 0;
    quint8 TotalLedSpeed = 3;
    qint32 TotalLedDelayTime1 = 20; // tenths of a second
    TTotalConfigList TotalConfigList;

    bool Enabled = false;
    QString LedIps = QStringLiteral("192.168.1.77"); // hosts separated by ";"
    quint8 LedAction = 0;
    quint8 LedSpeed = 3;
    qint32 LedDelayTime1 = 20; // seconds
    QString In_ok;
    QString In_error;
    TLedDoorIdList In_DoorIds;
    QString Out_ok;
    QString Out_error;
    TLedDoorIdList Out_DoorIds;
    qint32 Area = 0; // program number of the swipe line, from 0

    TLedConfig();
};

// The process-wide LED settings. The user-interface thread reads and changes
// them; it holds LedConfigMutex() while it changes them, and the sender
// thread holds it while it copies what it needs.
extern TLedConfig LedConfig;
std::mutex& LedConfigMutex();

// Replaces LedConfig under the lock (for an editor that fills a copy).
void ApplyLedConfig(const TLedConfig& config);

QString LedConfigFilePath(); // Led.ini

// Reads Led.ini into LedConfig; a missing file or key gives the defaults.
void LoadLedConfig();
// Writes LedConfig to Led.ini; false with *error when the file cannot be written.
bool SaveLedConfig(QString* error = nullptr);

// The same on a record of the caller's.
void ReadLedConfig(TLedConfig& config, const QString& path);
bool WriteLedConfig(const TLedConfig& config, const QString& path, QString* error = nullptr);
