/*
 * Reads card numbers typed as text, and finds, clears and renames the per-card photo files under
 * the PHOTO folder of the program path. Every photo helper names a file as the decimal card number
 * plus .jpg, so a card's photo follows its number.
 */
#include "CardText.h"

#include <QDir>
#include <QFile>

#include "common/AppPath.h"
#include "common/ProgramKind.h"

QString BadCardText()
{
    return EditionText("卡号只能是1到%1之间的数字！", "The card number must be a number from 1 to %1!").arg(kMaxCardNO);
}

bool ParseCardText(const QString& text, qint64& card)
{
    const QString t = text.trimmed();
    card = 0;
    if (t.isEmpty())
        return true;
    // More than ten characters cannot be in range, but ten digits can still exceed the limit, e.g.
    // 4294967296, which the range test below refuses.
    if (t.size() > 10)
        return false;
    // Only ASCII digits pass, so signs, inner spaces or decimal points give false.
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const qint64 n = t.toLongLong();
    if (n < 1 || n > kMaxCardNO)
        return false;
    card = n;
    return true;
}

QString PhotoFolder()
{
    return GetAppPath() + QStringLiteral("PHOTO/");
}

QString PhotoFilePath(qint64 card)
{
    return PhotoFolder() + QString::number(card) + QStringLiteral(".jpg");
}

QString FindPhotoFile(qint64 card)
{
    if (card <= 0)
        return {};
    const QDir dir(PhotoFolder());
    // Name filters ignore letter case unless asked not to.
    const QStringList found = dir.entryList({QString::number(card) + QStringLiteral(".jpg")}, QDir::Files, QDir::Name);
    return found.isEmpty() ? QString() : dir.filePath(found.first());
}

void RemovePhotoFiles(qint64 card, const QString& keep)
{
    const QDir dir(PhotoFolder());
    for (const QString& f : dir.entryList({QString::number(card) + QStringLiteral(".jpg")}, QDir::Files))
        if (dir.filePath(f) != keep)
            QFile::remove(dir.filePath(f));
}

QString MovePhotoToCard(qint64 oldCard, qint64 newCard)
{
    const QString oldFile = oldCard > 0 && oldCard != newCard ? FindPhotoFile(oldCard) : QString();
    if (oldFile.isEmpty() || newCard <= 0)
        return {};
    // QFile::rename does not overwrite, so the new card's existing files are removed first.
    RemovePhotoFiles(newCard);
    if (!QFile::rename(oldFile, PhotoFilePath(newCard)))
        return EditionText("无法移动 %1", "Cannot move %1").arg(oldFile);
    return {};
}
