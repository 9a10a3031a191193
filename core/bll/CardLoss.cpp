#include "CardLoss.h"

#include "KVBLL.h"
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
    return sql.LastReadError.isEmpty() ? QStringLiteral("无法读取数据库") : sql.LastReadError;
}

// The lost-card row: a card reported lost before is updated, not inserted again.
bool SaveLostRow(TKVSQL& sql, qint64 card, int consumerID)
{
    t_b_IDCard_LostRecord row;
    const bool known = sql.Get(SqlText("where f_CardNO = ?", card), row);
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
    return QStringLiteral("控制器 %1 (SN %2)").arg(controllerNO).arg(serial);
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

    // The controllers to visit, read before anything changes.
    QList<int> controllerIDs;
    if (!sql.OpenAuxQuery(SqlText("select distinct f_ControllerID from t_d_Privilege where f_ConsumerID = ? "
                                  "order by f_ControllerID",
                                  consumerID)))
        return Failed(TCardLossStatus::DatabaseError, ReadError(sql));
    for (sql.Query2.first(); !sql.Query2.eof(); sql.Query2.next())
        controllerIDs << sql.Query2.toInt(QStringLiteral("f_ControllerID"));
    sql.Query2.close();

    const qint64 oldCard = consumer.CardNO;
    {
        TKVSQLTransaction t(sql);
        if (!t.active())
            return Failed(TCardLossStatus::DatabaseError, sql.LastError);
        t_b_ConsumerRecord changed = consumer;
        changed.CardNO = newCard;
        changed.RowState = 3;
        if (!SaveLostRow(sql, oldCard, consumerID) || sql.SaveConsumer(changed) != 1 || !t.commit())
            return Failed(TCardLossStatus::DatabaseError,
                          sql.LastError.isEmpty() ? QStringLiteral("无法保存") : sql.LastError);
    }
    bll.LoadConsumerCache();
    bll.LoadControllerCache();
    bll.WriteOperationLog(logText ? logText(oldCard, newCard)
                                  : QStringLiteral("卡挂失：原卡号 %1, 新卡号 %2 ").arg(oldCard).arg(newCard));

    TCardLossResult r;
    r.OldCard = oldCard;
    const QString unreachable = QStringLiteral("无法连接");
    for (int id : controllerIDs) {
        t_b_ControllerRecord controller;
        if (!bll.GetController(id, controller) || controller.Enabled <= 0)
            continue;
        const QString caption = ControllerCaption(controller.ControllerNO, controller.ControllerSN);
        auto note = [&caption](QStringList& list, const QString& reason) { list << caption + QStringLiteral("：") + reason; };
        if (!bind) {
            note(r.OldCardKept, QStringLiteral("没有控制器组件"));
            note(r.NewCardMissing, QStringLiteral("没有控制器组件"));
            continue;
        }
        try {
            if (!bind->DeleteCardNumber(controller, oldCard)) {
                // Not answering: the upload would only wait again.
                note(r.OldCardKept, unreachable);
                note(r.NewCardMissing, unreachable);
                continue;
            }
        } catch (const KvError& e) {
            note(r.OldCardKept, e.message());
        }
        try {
            if (!bind->UploadConsumerPrivilege(consumerID, id))
                note(r.NewCardMissing, unreachable);
        } catch (const KvError& e) {
            note(r.NewCardMissing, e.message());
        }
    }
    return r;
}
