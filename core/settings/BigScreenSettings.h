#pragma once
#include <QString>

#include "RunValues.h"

// The big-screen program's settings, all in section DB of KVR6100.ini.
struct TBigScreenSettings {
    TSqalorInfo DB;          // the same database and login as the management program
    int ShowBeforeNDay = 0;  // counts start this many days before today
    int ShowLeft = 0;
    int ShowWidth = -1366;
    int ShowHeight = -768;
    QString Title1;
    QString Title2;
    QString ShowPosition;    // "大屏" lets the title clicks move the window

    bool largeLayout() const { return ShowWidth >= 1920 && ShowHeight >= 1080; }
    bool mayMoveToMonitor() const;
};

QString DefaultBigScreenTitle1();
QString DefaultBigScreenTitle2();

TBigScreenSettings LoadBigScreenSettings();
// The two titles, trimmed; the defaults when missing.
void LoadBigScreenTitles(QString* title1, QString* title2);
bool SaveBigScreenTitles(const QString& title1, const QString& title2, QString* error = nullptr);
// Points the big screen at a database file (DBFile of section DB).
bool SaveBigScreenDBFile(const QString& file, QString* error = nullptr);
