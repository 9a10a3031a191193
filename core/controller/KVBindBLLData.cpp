/*
 * Answers the wrapper's reads from the business layer. Single look-ups go to the layer's own
 * methods. Cardholders beyond its cache, batches of cards or readers, and privilege, first-card
 * and multi-card rows are read through its SQL gateway. Every method reaches the layer through
 * bll(), which raises KVBindError when there is none. The batch methods fall back to the
 * one-by-one defaults of KVBindData when their statement cannot be prepared or run, or when the
 * reader list fails to read.
 */
#include "KVBindBLLData.h"

#include "bll/KVBLL.h"

#include <QSqlQuery>

KVBindBLLData::KVBindBLLData(TKVBLL& bll)
    : m_bll(&bll)
{
}

TKVBLL& KVBindBLLData::bll() const
{
    // Uses the layer given at construction, else the process-wide BLL, and raises instead of
    // handing back a null reference, so no caller has to check.
    TKVBLL* b = m_bll ? m_bll : BLL;
    if (!b)
        throw KVBindError(QStringLiteral("The business layer is not there"));
    return *b;
}

bool KVBindBLLData::GetConsumer(int consumerID, t_b_ConsumerRecord& out)
{
    if (bll().GetConsumer(consumerID, out))
        return true;
    // The cache holds the first rows only; a cardholder beyond them is read.
    t_b_ConsumerRecord row;
    // IDs of zero or below are never read from the database. The row is read into a local first,
    // so out stays untouched when the read fails.
    if (consumerID <= 0 || !bll().SQL.GetConsumerByID(consumerID, row))
        return false;
    out = row;
    return true;
}

bool KVBindBLLData::GetController(int controllerID, t_b_ControllerRecord& out)
{
    return bll().GetController(controllerID, out);
}

bool KVBindBLLData::GetDoor(int doorID, t_b_DoorRecord& out)
{
    return bll().GetDoor(doorID, out);
}

int KVBindBLLData::GetConsumerIDByCard(qint64 card)
{
    return bll().GetConsumerIDByCard(card);
}

int KVBindBLLData::GetReaderIDBySNAndNo(int serial, int readerNo)
{
    return bll().GetReaderIDBySNAndNo(serial, readerNo);
}

QHash<qint64, int> KVBindBLLData::GetConsumerIDsByCards(const QList<qint64>& cards)
{
    // One statement for the batch: the lowest ID of each card, as one by one.
    QHash<qint64, int> out;
    if (cards.isEmpty())
        return out;
    // One placeholder per card, bound below in the same order: three cards give "in (?,?,?)".
    QString text = QStringLiteral("select f_CardNO, f_ConsumerID from t_b_Consumer where f_CardNO in (");
    for (int i = 0; i < cards.size(); ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    text += QStringLiteral(") order by f_ConsumerID");
    QSqlQuery q(bll().SQL.Database());
    q.setForwardOnly(true);
    // A statement that cannot be prepared or run falls back to asking card by card.
    if (!q.prepare(text))
        return KVBindData::GetConsumerIDsByCards(cards);
    for (qint64 card : cards)
        q.addBindValue(card);
    if (!q.exec())
        return KVBindData::GetConsumerIDsByCards(cards);
    // Rows come ordered by ID, so keeping only the first row per card keeps its lowest ID. A card
    // with no row stays out of the hash.
    while (q.next()) {
        const qint64 card = q.value(0).toLongLong();
        if (!out.contains(card))
            out.insert(card, q.value(1).toInt());
    }
    return out;
}

QHash<int, int> KVBindBLLData::GetReaderIDsBySN(int serial, const QList<int>& readerNos)
{
    QHash<int, int> out;
    t_b_ControllerRecord c;
    // An empty list, or a serial with no controller row, gives an empty hash without the
    // one-by-one fallback.
    if (readerNos.isEmpty() || !bll().SQL.GetController(SqlText("where f_ControllerSN = ?", serial), c))
        return out;
    t_b_ReaderRecordList readers;
    bll().SQL.GetReaderList(SqlText("where f_ControllerID = ?", c.ControllerID), SqlText(), readers);
    // Only a failed read falls back; a list that reads empty gives an empty hash.
    if (readers.ReadFailed)
        return KVBindData::GetReaderIDsBySN(serial, readerNos);
    // Reader numbers not asked for are skipped, and the first row per reader number wins.
    for (const auto& r : readers.Items)
        if (readerNos.contains(r.ReaderNO) && !out.contains(r.ReaderNO))
            out.insert(r.ReaderNO, r.ReaderID);
    return out;
}

t_d_PrivilegeRecordList KVBindBLLData::GetPrivileges(int consumerID, int controllerID)
{
    t_d_PrivilegeRecordList list;
    // Ordered by door number and then by record ID, matching the order GetPrivileges promises its
    // callers.
    bll().SQL.GetPrivilegeList(SqlText("where f_ControllerID = ? and f_ConsumerID = ?", controllerID, consumerID),
                               SqlText("order by f_DoorNO, f_PrivilegeRecID"), list, 1000);
    return list;
}

t_d_doorFirstCardUsersRecordList KVBindBLLData::GetFirstCardRows(int consumerID, int controllerID)
{
    t_d_doorFirstCardUsersRecordList list;
    // The cardholder's rows on any door whose ID belongs to the controller, found through a
    // subquery on t_b_Door.
    bll().SQL.GetDoorFirstCardUsersList(
        SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                consumerID, controllerID),
        SqlText(), list, 1000);
    return list;
}

t_d_doorMoreCardsUsersRecordList KVBindBLLData::GetMoreCardsRows(int consumerID, int controllerID)
{
    t_d_doorMoreCardsUsersRecordList list;
    bll().SQL.GetDoorMoreCardsUsersList(
        SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                consumerID, controllerID),
        SqlText(), list, 1000);
    return list;
}
