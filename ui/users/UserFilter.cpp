/*
 * Builds the where clause of the users page: a card number overrides the department list, a name
 * adds an ID or LIKE condition, and the card search matches the digits anywhere in the number.
 */
#include "UserFilter.h"

SqlText UserListWhere(const TUserFilter& f, bool sqlServer)
{
    SqlText cond;
    if (f.cardNO > 0)
        cond.add("f_CardNO = ?", f.cardNO);
    else if (f.byGroup)
        cond.addIntList("f_GroupID in", f.groupIDs);
    if (!f.name.isEmpty()) {
        if (!cond.isEmpty())
            cond.add("and");
        if (f.consumerID > 0)
            cond.add("f_ConsumerID = ?", f.consumerID);
        else
            cond.add("f_ConsumerName like ? escape '\\'", LikeContainsPattern(f.name, sqlServer));
    }
    if (cond.isEmpty())
        return {};
    return SqlText("where").add(cond);
}

SqlText CardContainsWhere(qint64 cardNO, bool sqlServer)
{
    // E.g. card 123 gives the pattern %123%.
    const QString pattern = QStringLiteral("%%1%").arg(cardNO);
    return sqlServer ? SqlText("where cast(f_CardNO as varchar(20)) like ?", pattern)
                     : SqlText("where cast(f_CardNO as text) like ?", pattern);
}
