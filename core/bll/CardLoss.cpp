/*
 * Replaces a cardholder's card: after checking the new card and the consumer, it records the old
 * card as lost and saves the new card in one transaction, reloads the caches and logs the change,
 * then on each enabled controller deletes the old card and, where the consumer holds privileges,
 * uploads them again. The result names the controllers that were disabled, may still hold the old
 * card, or may lack the new card's privileges, each with its reason.
 */
#include "CardLoss.h"

#include <QSet>

#include "KVBLL.h"
#include "controller/ControllerTexts.h"
#include "controller/KVBind6100.h"

namespace {

constexpr qint64 kMaxCard = 4294967295LL;

TCardLossResult Failed(TCardLossStatus status, const QString& error = {})
{
    TCardLossResult r;
    r.Status = status;
    r.Error = error;
    return r;
}

QString ReadError(const TKVSQL& sql)
{
    return sql.LastReadError.isEmpty() ? ControllerText(CtlText::DatabaseUnread) : sql.LastReadError;
}

// The lost-card row: a card reported lost before is updated, not inserted again.
bool SaveLostRow(TKVSQL& sql, qint64 card, int consumerID)
{
    t_b_IDCard_LostRecord row;
    // An already known card is updated (RowState 3), a new one inserted (1); either way Modified
    // takes the date of a freshly cleared row.
    const bool known = sql.Get(SqlText("where f_CardNO = ?", card), row);
    // The read error is copied into LastError so the caller's failure message reports it.
    if (!known && !sql.LastReadError.isEmpty()) {
        sql.LastError = sql.LastReadError;
        return false;
    }
    t_b_IDCard_LostRecord fresh;
    sql.ClearIDCardLost(fresh); // the current date
    row.CardNO = card;
    row.ConsumerID = consumerID;
    row.Modified = fresh.Modified;
    row.RowState = known ? 3 : 1;
    return sql.SaveIDCardLost(row) == 1;
}

} // namespace

QString ControllerCaption(int controllerNO, int serial)
{
    return ControllerText(CtlText::ControllerCaption, controllerNO, serial);
}

TCardLossResult ReplaceLostCard(TKVBLL& bll, TKVBind6100* bind, int consumerID, qint64 newCard,
                                const TCardLossLogText& logText)
{
    TKVSQL& sql = bll.SQL;
    if (newCard < 1 || newCard > kMaxCard)
        return Failed(TCardLossStatus::BadNewCard);

    t_b_ConsumerRecord consumer;
    if (consumerID <= 0 || !sql.GetConsumerByID(consumerID, consumer)) {
        if (!sql.LastReadError.isEmpty())
            return Failed(TCardLossStatus::DatabaseError, sql.LastReadError);
        return Failed(TCardLossStatus::NoConsumer);
    }
    if (consumer.CardNO == 0)
        return Failed(TCardLossStatus::NoCard);

    t_b_ConsumerRecord holder;
    if (sql.GetConsumer(SqlText("where f_CardNO = ? order by f_ConsumerID", newCard), holder)) {
        TCardLossResult r = Failed(TCardLossStatus::NewCardTaken);
        r.TakenBy = holder.ConsumerName;
        return r;
    }
    if (!sql.LastReadError.isEmpty())
        return Failed(TCardLossStatus::DatabaseError, sql.LastReadError);

    // The controllers and the ones of the privileges, read before anything changes.
    t_b_ControllerRecordList controllers;
    sql.GetControllerList({}, "order by f_ControllerID", controllers);
    // A failed read returns before the transaction, leaving the database unchanged.
    if (controllers.ReadFailed)
        return Failed(TCardLossStatus::DatabaseError, controllers.ReadError);
    QSet<int> privileged;
    if (!sql.OpenAuxQuery(SqlText("select distinct f_ControllerID from t_d_Privilege where f_ConsumerID = ?", consumerID)))
        return Failed(TCardLossStatus::DatabaseError, ReadError(sql));
    // Collects every controller where this consumer holds privileges; only those get an upload
    // below.
    for (sql.Query2.first(); !sql.Query2.eof(); sql.Query2.next())
        privileged.insert(sql.Query2.toInt(QStringLiteral("f_ControllerID")));
    sql.Query2.close();

    const qint64 oldCard = consumer.CardNO;
    {
        TKVSQLTransaction t(sql);
        if (!t.active())
            return Failed(TCardLossStatus::DatabaseError, sql.LastError);
        t_b_ConsumerRecord changed = consumer;
        changed.CardNO = newCard;
        changed.RowState = 3;
        // The old card is recorded lost before the consumer row changes; if any step fails, the
        // function returns without committing.
        if (!SaveLostRow(sql, oldCard, consumerID) || sql.SaveConsumer(changed) != 1 || !t.commit())
            return Failed(TCardLossStatus::DatabaseError,
                          sql.LastError.isEmpty() ? ControllerText(CtlText::NotSaved) : sql.LastError);
    }
    // Caches and log are updated only after a successful commit.
    bll.LoadConsumerCache();
    bll.LoadControllerCache();
    bll.WriteOperationLog(logText ? logText(oldCard, newCard)
                                  : QStringLiteral("卡挂失：原卡号 %1, 新卡号 %2 ").arg(oldCard).arg(newCard));

    TCardLossResult r;
    r.OldCard = oldCard;
    const QString unreachable = ControllerText(CtlText::CannotConnect);
    for (const t_b_ControllerRecord& controller : controllers.Items) {
        const QString caption = ControllerCaption(controller.ControllerNO, controller.ControllerSN);
        if (controller.Enabled <= 0) {
            r.Disabled << caption;
            continue;
        }
        const bool holdsPrivileges = privileged.contains(controller.ControllerID);
        // Lists the controller under OldCardKept when asked, and under NewCardMissing only if it
        // holds this consumer's privileges.
        auto note = [&](const QString& reason, bool oldCardToo) {
            if (oldCardToo)
                r.OldCardKept << ControllerText(CtlText::CaptionReason, caption, reason);
            if (holdsPrivileges)
                r.NewCardMissing << ControllerText(CtlText::CaptionReason, caption, reason);
        };
        // Without a bind every enabled controller is reported for both the old card and, where
        // privileged, the new one.
        if (!bind) {
            note(ControllerText(CtlText::NoComponent), true);
            continue;
        }
        try {
            if (!bind->DeleteCardNumber(controller, oldCard)) {
                // Not answering: the upload would only wait again.
                note(unreachable, true);
                continue;
            }
        } catch (const KVBindError& e) {
            // A Refused fault, like any other KvError, only notes the old card as kept; the upload
            // still goes ahead.
            if (e.fault() != KVBindFault::Refused) {
                note(e.message(), true);
                continue;
            }
            r.OldCardKept << ControllerText(CtlText::CaptionReason, caption, e.message());
        } catch (const KvError& e) {
            r.OldCardKept << ControllerText(CtlText::CaptionReason, caption, e.message());
        }
        // Controllers without this consumer's privileges need no upload.
        if (!holdsPrivileges)
            continue;
        try {
            if (!bind->UploadConsumerPrivilege(consumerID, controller.ControllerID))
                note(unreachable, false);
        } catch (const KvError& e) {
            note(e.message(), false);
        }
    }
    return r;
}
