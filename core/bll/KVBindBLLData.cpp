/*
 * Reads cardholder, controller, door, reader and per-door user rows for the binding code, first
 * from the business layer's caches and otherwise through its SQL gateway. Every method reaches the
 * business layer through bll(), which prefers the object given to the constructor, falls back to
 * the process-wide BLL, and throws KVBindError when neither exists. The batch lookups take what
 * the cache holds and send only the misses to the database in one statement. When the gateway
 * cannot answer, they hand the remaining work to the KVBindData versions.
 */
#include "KVBindBLLData.h"

#include "KVBLL.h"

#include <QSet>
#include <QSqlQuery>

KVBindBLLData::KVBindBLLData(TKVBLL& bll)
    : m_bll(&bll)
{
}

TKVBLL& KVBindBLLData::bll() const
{
    // A default-constructed object has a null m_bll, so the global BLL is looked up again at every
    // call instead of being stored.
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
    // Non-positive IDs are refused without a query. The read goes into a separate record, so out
    // is written only after a successful read and a failed lookup leaves the caller's record as it
    // was.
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
    QHash<qint64, int> out;
    if (cards.isEmpty())
        return out;
    // From the cache; the database is asked only for what it does not hold
    // (a cache cut at its capacity, a cardholder added since it was loaded).
    QList<qint64> ask = cards;
    // When the cache answers, only the cards it left out of out are asked; for cards {11,12,13}
    // with 11 and 13 cached, ask becomes {12}. When it does not answer, ask keeps every card.
    if (bll().CachedConsumerIDsByCards(cards, out)) {
        ask.clear();
        for (qint64 card : cards)
            if (!out.contains(card))
                ask.append(card);
        if (ask.isEmpty())
            return out;
    }
    // One statement for the rest: the lowest ID of each card, as one by one.
    QString text = QStringLiteral("select f_CardNO, f_ConsumerID from t_b_Consumer where f_CardNO in (");
    // One placeholder per card: three cards give "in (?,?,?)".
    for (int i = 0; i < ask.size(); ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    // Ordering by ID puts the lowest ID of each card first, which the loop below keeps.
    text += QStringLiteral(") order by f_ConsumerID");
    QSqlQuery q(bll().SQL.Database());
    q.setForwardOnly(true);
    bool ran = q.prepare(text);
    for (qint64 card : ask)
        q.addBindValue(card);
    ran = ran && q.exec();
    // If prepare or exec fails, the cards still unanswered go to the base class, and its answers
    // are merged with the cached ones.
    if (!ran) {
        out.insert(KVBindData::GetConsumerIDsByCards(ask));
        return out;
    }
    QSet<qint64> answered;
    while (q.next()) {
        const qint64 card = q.value(0).toLongLong();
        // Only the first row per card is kept. Cards with no row stay absent from out.
        if (!answered.contains(card)) {
            answered.insert(card);
            out.insert(card, q.value(1).toInt());
        }
    }
    return out;
}

QHash<int, int> KVBindBLLData::GetReaderIDsBySN(int serial, const QList<int>& readerNos)
{
    QHash<int, int> out;
    if (readerNos.isEmpty())
        return out;
    // The cache is used only if it answered every reader number. A partial answer is discarded and
    // the database is read instead.
    if (bll().CachedReaderIDsBySN(serial, readerNos, out) && out.size() == readerNos.size())
        return out;
    out.clear();
    t_b_ControllerRecord c;
    // An unknown serial number gives an empty hash.
    if (!bll().SQL.GetController(SqlText("where f_ControllerSN = ?", serial), c))
        return out;
    t_b_ReaderRecordList readers;
    bll().SQL.GetReaderList(SqlText("where f_ControllerID = ?", c.ControllerID), SqlText("order by f_ReaderID"), readers);
    if (readers.ReadFailed)
        return KVBindData::GetReaderIDsBySN(serial, readerNos);
    // Rows come in f_ReaderID order, so a reader number found twice keeps its lowest ReaderID.
    // Numbers not asked for or not found are left out.
    for (const auto& r : readers.Items)
        if (readerNos.contains(r.ReaderNO) && !out.contains(r.ReaderNO))
            out.insert(r.ReaderNO, r.ReaderID);
    return out;
}

namespace {
// Rows of the cardholder on the doors of the controller.
SqlText OnDoorsOf(int consumerID, int controllerID)
{
    // Rows are tied to the controller through the door table: they match when their door belongs
    // to controllerID.
    return SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                   consumerID, controllerID);
}
} // namespace

t_d_PrivilegeRecordList KVBindBLLData::GetPrivileges(int consumerID, int controllerID)
{
    t_d_PrivilegeRecordList list;
    // Privileges are filtered directly by controller and cardholder and come back ordered by door
    // number, then record ID.
    bll().SQL.GetPrivilegeList(SqlText("where f_ControllerID = ? and f_ConsumerID = ?", controllerID, consumerID),
                               SqlText("order by f_DoorNO, f_PrivilegeRecID"), list, 1000);
    return list;
}

t_d_doorFirstCardUsersRecordList KVBindBLLData::GetFirstCardRows(int consumerID, int controllerID)
{
    t_d_doorFirstCardUsersRecordList list;
    bll().SQL.GetDoorFirstCardUsersList(OnDoorsOf(consumerID, controllerID), SqlText(), list, 1000);
    return list;
}

t_d_doorMoreCardsUsersRecordList KVBindBLLData::GetMoreCardsRows(int consumerID, int controllerID)
{
    t_d_doorMoreCardsUsersRecordList list;
    bll().SQL.GetDoorMoreCardsUsersList(OnDoorsOf(consumerID, controllerID), SqlText(), list, 1000);
    return list;
}
