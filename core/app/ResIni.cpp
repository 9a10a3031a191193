/*
 * Holds at most one resource ini open at a time, found in the current folder first and then in the
 * program folder, and reads texts from its res section.
 */
#include "ResIni.h"

#include "common/AppPath.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {
std::unique_ptr<IniFile> g_resIni;
}

QString FindResFile(const QString& name)
{
    const QString here = QDir::current().absoluteFilePath(name);
    if (QFileInfo::exists(here))
        return here;
    return GetAppPath() + name;
}

void OpenResIni(const QString& name)
{
    // Opening again replaces and closes the file held before.
    g_resIni = std::make_unique<IniFile>(FindResFile(name));
}

void CloseResIni()
{
    g_resIni.reset();
}

bool ResIniOpen()
{
    return g_resIni != nullptr;
}

QString ReadResText(const QString& key)
{
    return g_resIni ? g_resIni->readString(QStringLiteral("res"), key) : QString();
}
