#pragma once
// The conditions of the users page as a statement fragment.
#include <QList>
#include <QString>

#include "db/SqlText.h"

struct TUserFilter {
    bool byGroup = false;
    QList<int> groupIDs;   // the chosen department and those below it
    qint64 cardNO = 0;     // above 0: this card only, whatever the department
    QString name;          // trimmed, without single quotes
    int consumerID = 0;    // a cardholder chosen from the name list
};

// "where ..." for t_b_Consumer; empty when nothing is asked.
SqlText UserListWhere(const TUserFilter& f, bool sqlServer);
// The cardholders whose card number written out contains the digits of cardNO.
SqlText CardContainsWhere(qint64 cardNO, bool sqlServer);
