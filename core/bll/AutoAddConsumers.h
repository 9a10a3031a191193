#pragma once
// Cardholders made from card numbers alone: named "N" and the card, with a
// generated consumer number that never repeats one in the database.
#include <QString>
#include <QtGlobal>

class TKVBLL;

// How the consumer number of a new cardholder is made.
struct TConsumerNumberRule {
    bool FromCard = false;    // prefix and card number; otherwise the next free number above the highest ID
    QString Prefix;           // trimmed when used
    bool FixedLength = false; // cut to Length characters, or padded on the left with blanks
    int Length = 8;
};

// The number a card gets under a FromCard rule.
QString CardConsumerNO(const TConsumerNumberRule& rule, qint64 card);

enum class TAutoAddOutcome {
    Added,
    BadCard,     // not from 1 to 4294967295
    CardTaken,   // a cardholder holds the card already
    NumberTaken, // the card's number belongs to another cardholder
    Failed,      // the database failed; Error() says why
};

// Adds one cardholder per card, checking card and number in the database
// (not in the cache, which holds only the first rows).
class TConsumerAutoAdder {
public:
    TConsumerAutoAdder(TKVBLL& bll, TConsumerNumberRule rule, int groupID);

    TAutoAddOutcome Add(qint64 card);
    int Added() const { return m_added; }
    // The number of the last cardholder added, as stored.
    const QString& LastNumber() const { return m_number; }
    const QString& Error() const { return m_error; }

private:
    // False when the database could not be read (m_error set).
    bool numberTaken(const QString& number, bool& taken);

    TKVBLL& m_bll;
    TConsumerNumberRule m_rule;
    QString m_groupName;
    qint64 m_next = 0; // next sequential number; 0 until read
    int m_added = 0;
    QString m_number;
    QString m_error;
};
