/*
 * Makes a QTemporaryDir the program folder for the object's life by overriding the app path, and
 * reads and writes files in it; GbkLines turns LF text into CR LF GBK bytes.
 */
#include "TempDir.h"

#include "common/AppPath.h"
#include "common/Gbk.h"

#include <QFile>
#include <gtest/gtest.h>

TempProgramDir::TempProgramDir()
{
    EXPECT_TRUE(m_dir.isValid());
    SetAppPathOverride(m_dir.path());
}

TempProgramDir::~TempProgramDir()
{
    SetAppPathOverride(QString());
}

QString TempProgramDir::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

void TempProgramDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    // On failure ASSERT_TRUE returns from here, so nothing is written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray TempProgramDir::readFile(const QString& name) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray GbkLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return ToGbk(t);
}
