#pragma once
// Replacing a lost card: the lost card is recorded, the cardholder gets the
// new card, every enabled controller drops the old card and each controller
// of the cardholder's privileges takes the new one.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class TKVBLL;
class TKVBind6100;

enum class TCardLossStatus {
    Done,          // stored; the controller lists say what did not reach a controller
    NoConsumer,    // no cardholder with that ID
    NoCard,        // the cardholder has no card to lose
    BadNewCard,    // not a card number from 1 to 4294967295
    NewCardTaken,  // TakenBy holds the new card (the cardholder itself for its own card)
    DatabaseError, // nothing was changed; Error says why
};

struct TCardLossResult {
    TCardLossStatus Status = TCardLossStatus::Done;
    QString TakenBy;
    QString Error;
    qint64 OldCard = 0; // the card read from the database
    QStringList OldCardKept;    // enabled controllers that may still hold the old card, with the reason
    QStringList Disabled;       // controllers not enabled: never visited, they may hold the old card
    QStringList NewCardMissing; // controllers of the privileges that did not take the new card, with the reason
};

// Works on the database rows of the cardholder and the controllers, never on
// the caches. The database changes (lost-card row, new card) are one
// transaction made before any controller is touched. The old card is deleted
// from every enabled controller (a controller that does not hold it loses
// nothing); a controller that is not enabled is passed over and listed.
// bind may be null (no component): every enabled controller is then listed.
// Texts are in the program's language.
// logText gives the operation-log text (old card, new card); empty: the
// Chinese one.
using TCardLossLogText = std::function<QString(qint64 oldCard, qint64 newCard)>;
TCardLossResult ReplaceLostCard(TKVBLL& bll, TKVBind6100* bind, int consumerID, qint64 newCard,
                                const TCardLossLogText& logText = {});

// "控制器 <number> (SN <serial>)".
QString ControllerCaption(int controllerNO, int serial);
