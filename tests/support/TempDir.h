#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A temporary program folder: GetAppPath() answers it while the object lives.
class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    QString path() const; // ends in "/"
    QString file(const QString& name) const { return path() + name; }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// Writes text as GBK with CR LF line ends.
QByteArray GbkLines(const QString& text);
