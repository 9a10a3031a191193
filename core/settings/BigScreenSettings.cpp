/*
 * Loads and saves the big-screen program's settings in section DB of the run-values file. Loading
 * reuses LoadDBSettings for the database part, then reads the display values and titles, each with
 * a default. Every save writes only its own keys and reports success through commit. Titles are
 * trimmed on both load and save.
 */
#include "BigScreenSettings.h"

#include "common/IniFile.h"

namespace {
const QString kDB = QStringLiteral("DB");
}

bool TBigScreenSettings::mayMoveToMonitor() const
{
    // An exact match against ShowPosition, which LoadBigScreenSettings has already trimmed.
    return ShowPosition == QStringLiteral("大屏");
}

QString DefaultBigScreenTitle1()
{
    return QStringLiteral("智能门禁管理系统");
}

QString DefaultBigScreenTitle2()
{
    return QStringLiteral("人员进出实时显示");
}

void LoadBigScreenTitles(QString* title1, QString* title2)
{
    const IniFile ini(RunValuesFilePath());
    *title1 = ini.readString(kDB, QStringLiteral("Title1"), DefaultBigScreenTitle1()).trimmed();
    *title2 = ini.readString(kDB, QStringLiteral("Title2"), DefaultBigScreenTitle2()).trimmed();
}

TBigScreenSettings LoadBigScreenSettings()
{
    TBigScreenSettings s;
    LoadDBSettings(s.DB);
    const IniFile ini(RunValuesFilePath());
    s.ShowBeforeNDay = ini.readInteger(kDB, QStringLiteral("ShowBeforeNDay"), 0);
    s.ShowLeft = ini.readInteger(kDB, QStringLiteral("ShowLeft"), 0);
    // With both default sizes negative, largeLayout() is false until real sizes are stored.
    s.ShowWidth = ini.readInteger(kDB, QStringLiteral("ShowWidth"), -1366);
    s.ShowHeight = ini.readInteger(kDB, QStringLiteral("ShowHeight"), -768);
    s.ShowPosition = ini.readString(kDB, QStringLiteral("ShowPosition"), QStringLiteral("本机")).trimmed();
    LoadBigScreenTitles(&s.Title1, &s.Title2);
    return s;
}

bool SaveBigScreenTitles(const QString& title1, const QString& title2, QString* error)
{
    IniFile ini(RunValuesFilePath());
    ini.writeString(kDB, QStringLiteral("Title1"), title1.trimmed());
    ini.writeString(kDB, QStringLiteral("Title2"), title2.trimmed());
    // Returns commit's result. On failure, the reason is left in *error when a pointer is given.
    return ini.commit(error);
}

bool SaveBigScreenDBFile(const QString& file, QString* error)
{
    IniFile ini(RunValuesFilePath());
    ini.writeString(kDB, QStringLiteral("DBFile"), file);
    return ini.commit(error);
}
