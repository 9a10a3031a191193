#pragma once
// Card numbers as operators type them and the photo files named by them.
#include <QString>
#include <QtGlobal>

constexpr qint64 kMaxCardNO = 4294967295LL;

// The refusal of a card text that is not a number from 1 to 4294967295.
QString BadCardText();

// Reads a typed or imported card text (trimmed): empty gives 0 (no card),
// digits from 1 to 4294967295 give the number; false for anything else.
bool ParseCardText(const QString& text, qint64& card);

// "PHOTO/" of the program folder.
QString PhotoFolder();
// Where the photo of a card is written: "PHOTO/<card>.jpg".
QString PhotoFilePath(qint64 card);
// The stored photo of a card, whatever the case of its extension; empty when none.
QString FindPhotoFile(qint64 card);
// Removes every stored photo file of the card but keep.
void RemovePhotoFiles(qint64 card, const QString& keep = {});
// Moves the photo of a card, if it has one, to a new card (replacing what
// the new card had); the reason when it could not be moved.
QString MovePhotoToCard(qint64 oldCard, qint64 newCard);
