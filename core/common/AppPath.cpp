#include "AppPath.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString& overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

QString GetModuleFullName()
{
    // Taken once: a program file replaced while it runs (a rebuild, an
    // upgrade) no longer resolves, and every path would fall back to "/".
    static const QString name = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return name;
}

QString GetAppPath()
{
    QString dir = overrideDir();
    if (dir.isEmpty())
        dir = QFileInfo(GetModuleFullName()).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void SetAppPathOverride(const QString& dir)
{
    overrideDir() = dir;
}

QString ShownPath(const QString& stored)
{
    QString p = stored;
    return p.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString ResolveProgramPath(const QString& stored)
{
    const QString p = ShownPath(stored.trimmed());
    if (p.isEmpty())
        return p;
    if (QDir::isAbsolutePath(p))
        return QDir::cleanPath(p);
    return QDir::cleanPath(GetAppPath() + p);
}
