/*
 * Loads and stores the LED screen settings in Led.ini and holds the process-wide copy LedConfig.
 * ReadLedConfig starts from a default-constructed TLedConfig, so every missing key falls back to
 * the member defaults; WriteLedConfig writes the same keys back and returns the result of commit.
 * LoadLedConfig reads into a fresh record and only then swaps it in under LedConfigMutex, which
 * keeps file access outside the lock. Door lists and statistics lines have fixed capacities, and
 * their counts are clamped on both read and write.
 */
#include "LedDefine.h"

#include "common/AppPath.h"
#include "common/IniFile.h"

#include <algorithm>

namespace {

const QString kSecConfig = QStringLiteral("config");
const QString kSecTotal = QStringLiteral("total");
const QString kSecInDoors = QStringLiteral("in_doors");
const QString kSecOutDoors = QStringLiteral("out_doors");

// A count as stored: negative values of a hand-edited file read as 0.
int ReadCount(const IniFile& ini, const QString& section, const QString& key, int capacity)
{
    // Counts above the capacity read as the capacity: a door-list Count of 150 gives 100, so the
    // fixed arrays are never overrun.
    return std::clamp(ini.readInteger(section, key, 0), 0, capacity);
}

// The effect and speed codes are bytes; a value that does not fit gives the default.
quint8 ReadByte(const IniFile& ini, const QString& section, const QString& key, quint8 def)
{
    const int v = ini.readInteger(section, key, def);
    // Example: LedSpeed=300 or -1 gives the default rather than a wrapped byte.
    return (v < 0 || v > 255) ? def : static_cast<quint8>(v);
}

void ReadDoorIds(const IniFile& ini, const QString& countKey, const QString& section, TLedDoorIdList& list)
{
    // Clearing first zeroes the slots past the new count, so nothing from an earlier read remains.
    list.clear();
    list.Count = ReadCount(ini, kSecConfig, countKey, kLedDoorIdCapacity);
    // Door IDs sit in their own section under keys "1" up to the count, while the count itself is
    // stored in section config.
    for (int i = 0; i < list.Count; ++i)
        list.Items[i] = ini.readInteger(section, QString::number(i + 1), 0);
}

void WriteDoorIds(IniFile& ini, const QString& countKey, const QString& section, const TLedDoorIdList& list)
{
    // The clamp keeps the written count equal to the number of ID keys written.
    const int count = std::clamp(list.Count, 0, kLedDoorIdCapacity);
    ini.writeInteger(kSecConfig, countKey, count);
    for (int i = 0; i < count; ++i)
        ini.writeInteger(section, QString::number(i + 1), list.Items[i]);
}

} // namespace

TLedConfig LedConfig;

std::mutex& LedConfigMutex()
{
    static std::mutex m;
    return m;
}

bool TLedDoorIdList::contains(int readerId) const
{
    // Clamping guards against a Count that was set out of range directly, since the fields are
    // public.
    const int count = std::clamp(Count, 0, kLedDoorIdCapacity);
    return std::find(Items.begin(), Items.begin() + count, readerId) != Items.begin() + count;
}

bool TLedDoorIdList::append(int readerId)
{
    // A negative count restarts the list at slot 0. A full list of 100 rejects the ID and leaves
    // Count unchanged.
    if (Count < 0)
        Count = 0;
    if (Count >= kLedDoorIdCapacity)
        return false;
    Items[Count++] = readerId;
    return true;
}

TLedConfig::TLedConfig()
    : In_ok(QStringLiteral("欢迎光临，姓名：%E%（%G%），入口：%D% 类型：%T% 本部门在区域人数: %GC%"))
    , In_error(QStringLiteral("禁止入门，姓名：%E%（%G%），入口: %D%"))
    , Out_ok(QStringLiteral("再见，姓名：%E%（%G%），入口：%D% 类型：%T% 本部门在区域人数: %GC%"))
    , Out_error(QStringLiteral("禁止出门，姓名：%E%（%G%），入口: %D%"))
{
}

QString LedConfigFilePath()
{
    return GetAppPath() + QStringLiteral("Led.ini");
}

void ReadLedConfig(TLedConfig& c, const QString& path)
{
    const TLedConfig def;
    IniFile ini(path);
    c.SynTime = ini.readBool(kSecConfig, QStringLiteral("SynTime"), def.SynTime);
    // This is not read from the file: the first clock datagram becomes due about five seconds
    // after each load.
    c.NextSyncTime = QDateTime::currentDateTime().addSecs(5);
    c.DailyClear = ini.readBool(kSecConfig, QStringLiteral("DailyClear"), def.DailyClear);

    c.TotalLedIps = ini.readString(kSecTotal, QStringLiteral("LedIps"), def.TotalLedIps);
    c.TotalLedAction = ReadByte(ini, kSecTotal, QStringLiteral("LedAction"), def.TotalLedAction);
    c.TotalLedSpeed = ReadByte(ini, kSecTotal, QStringLiteral("LedSpeed"), def.TotalLedSpeed);
    c.TotalLedDelayTime1 = ini.readInteger(kSecTotal, QStringLiteral("LedDelayTime1"), def.TotalLedDelayTime1);
    // Resetting the list first leaves every line beyond the stored count empty.
    c.TotalConfigList = TTotalConfigList();
    c.TotalConfigList.Count = ReadCount(ini, kSecTotal, QStringLiteral("Count"), kLedTotalLineCapacity);
    for (int n = 1; n <= c.TotalConfigList.Count; ++n) {
        TTotal_AreaSetting& line = c.TotalConfigList.Items[n - 1];
        // Slot n uses the keys "n_area" and "n_setting", counted from 1 but stored at index n-1; a
        // Count of 2 reads 1_area, 1_setting, 2_area and 2_setting.
        line.Area = ini.readInteger(kSecTotal, QStringLiteral("%1_area").arg(n), 0);
        line.Setting = ini.readString(kSecTotal, QStringLiteral("%1_setting").arg(n));
    }

    c.LedAction = ReadByte(ini, kSecConfig, QStringLiteral("LedAction"), def.LedAction);
    c.LedSpeed = ReadByte(ini, kSecConfig, QStringLiteral("LedSpeed"), def.LedSpeed);
    c.LedDelayTime1 = ini.readInteger(kSecConfig, QStringLiteral("LedDelayTime1"), def.LedDelayTime1);
    c.LedIps = ini.readString(kSecConfig, QStringLiteral("LedIps"), def.LedIps);
    c.Enabled = ini.readBool(kSecConfig, QStringLiteral("Enabled"), def.Enabled);
    c.Area = ini.readInteger(kSecConfig, QStringLiteral("Area"), def.Area);
    c.In_ok = ini.readString(kSecConfig, QStringLiteral("In_ok"), def.In_ok);
    c.In_error = ini.readString(kSecConfig, QStringLiteral("In_error"), def.In_error);
    ReadDoorIds(ini, QStringLiteral("In_DoorIds"), kSecInDoors, c.In_DoorIds);
    c.Out_ok = ini.readString(kSecConfig, QStringLiteral("Out_ok"), def.Out_ok);
    c.Out_error = ini.readString(kSecConfig, QStringLiteral("Out_error"), def.Out_error);
    ReadDoorIds(ini, QStringLiteral("Out_DoorIds"), kSecOutDoors, c.Out_DoorIds);
}

bool WriteLedConfig(const TLedConfig& c, const QString& path, QString* error)
{
    IniFile ini(path);
    ini.writeBool(kSecConfig, QStringLiteral("SynTime"), c.SynTime);
    ini.writeBool(kSecConfig, QStringLiteral("DailyClear"), c.DailyClear);

    ini.writeString(kSecTotal, QStringLiteral("LedIps"), c.TotalLedIps);
    ini.writeInteger(kSecTotal, QStringLiteral("LedAction"), c.TotalLedAction);
    ini.writeInteger(kSecTotal, QStringLiteral("LedSpeed"), c.TotalLedSpeed);
    ini.writeInteger(kSecTotal, QStringLiteral("LedDelayTime1"), c.TotalLedDelayTime1);
    // The count is clamped to 0..16 so that the loop stays inside Items.
    const int lines = std::clamp(c.TotalConfigList.Count, 0, kLedTotalLineCapacity);
    ini.writeInteger(kSecTotal, QStringLiteral("Count"), lines);
    for (int n = 1; n <= lines; ++n) {
        const TTotal_AreaSetting& line = c.TotalConfigList.Items[n - 1];
        ini.writeInteger(kSecTotal, QStringLiteral("%1_area").arg(n), line.Area);
        ini.writeString(kSecTotal, QStringLiteral("%1_setting").arg(n), line.Setting);
    }

    ini.writeInteger(kSecConfig, QStringLiteral("LedAction"), c.LedAction);
    ini.writeInteger(kSecConfig, QStringLiteral("LedSpeed"), c.LedSpeed);
    ini.writeInteger(kSecConfig, QStringLiteral("LedDelayTime1"), c.LedDelayTime1);
    ini.writeString(kSecConfig, QStringLiteral("LedIps"), c.LedIps);
    ini.writeBool(kSecConfig, QStringLiteral("Enabled"), c.Enabled);
    ini.writeInteger(kSecConfig, QStringLiteral("Area"), c.Area);
    ini.writeString(kSecConfig, QStringLiteral("In_ok"), c.In_ok);
    ini.writeString(kSecConfig, QStringLiteral("In_error"), c.In_error);
    WriteDoorIds(ini, QStringLiteral("In_DoorIds"), kSecInDoors, c.In_DoorIds);
    ini.writeString(kSecConfig, QStringLiteral("Out_ok"), c.Out_ok);
    ini.writeString(kSecConfig, QStringLiteral("Out_error"), c.Out_error);
    WriteDoorIds(ini, QStringLiteral("Out_DoorIds"), kSecOutDoors, c.Out_DoorIds);
    // Only the result of commit is returned; the write calls before it report nothing.
    return ini.commit(error);
}

void ApplyLedConfig(const TLedConfig& config)
{
    std::lock_guard lock(LedConfigMutex());
    LedConfig = config;
}

void LoadLedConfig()
{
    TLedConfig fresh;
    // Reading into a local record keeps the file access outside the lock, which is held only for
    // the copy.
    ReadLedConfig(fresh, LedConfigFilePath());
    ApplyLedConfig(fresh);
}

bool SaveLedConfig(QString* error)
{
    // Writes the global record itself, not a copy of it.
    return WriteLedConfig(LedConfig, LedConfigFilePath(), error);
}
