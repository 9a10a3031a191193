#pragma once
#include <QString>

// Res.ini (ResEn.ini in the English edition): looked up in the current folder
// first, then in the program folder; read once and kept until closed.
QString FindResFile(const QString& name);
void OpenResIni(const QString& name);
void CloseResIni();
bool ResIniOpen();
// The key of section "res"; empty when absent or when no file is open.
QString ReadResText(const QString& key);
