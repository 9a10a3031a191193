#pragma once
// Adds the controllers a search found to the database, or moves the stored
// ones to the address they answered from.
#include <QString>
#include <QStringList>

#include "controller/KVBind6100.h"

class TKVBLL;

struct TAutoAddResult {
    int Count = 0;           // added and updated
    QStringList Added;       // serial numbers
    QStringList Updated;
    QStringList Skipped;     // answers that are not a usable controller, with the reason
    QStringList Failed;      // database refusals, with the reason
    // The closing message of the search dialog: the count line, the added
    // serial numbers (AddedText) and the further lines (Details).
    QString message() const;
    QString AddedText() const; // each added serial number followed by a blank
    QString Details() const;   // updated, passed over and not stored
};

// Why a search answer cannot be stored (empty: usable).
QString SearchRecordProblem(const TSearchControllerRecord& record);

TAutoAddResult AutoAddSearchedControllers(TKVBLL& bll, const TSearchControllerList& list);
