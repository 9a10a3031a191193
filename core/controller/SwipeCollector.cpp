#include "SwipeCollector.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

namespace {

QString DateText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

[[noreturn]] void Fail(const QString& what, const QSqlError& e)
{
    throw KvError(QStringLiteral("%1: %2").arg(what, e.text()));
}

} // namespace

SqlSwipeSink::SqlSwipeSink(const QString& connectionName)
    : m_connection(connectionName)
{
}

int SqlSwipeSink::StoreBatch(const t_d_SwipeRecordRecordList& rows)
{
    if (rows.Count == 0)
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        throw KvError(QStringLiteral("The database is not open"));
    if (!db.transaction())
        Fail(QStringLiteral("Cannot start a transaction"), db.lastError());
    try {
        // Index range of each controller in the batch.
        std::map<int, std::pair<int, int>> ranges;
        for (const auto& r : rows.Items) {
            auto [it, fresh] = ranges.try_emplace(r.ControllerSN, r.RecordFlashLoc, r.RecordFlashLoc);
            if (!fresh) {
                it->second.first = qMin(it->second.first, r.RecordFlashLoc);
                it->second.second = qMax(it->second.second, r.RecordFlashLoc);
            }
        }
        QSet<QString> stored; // "SN:index:raw"
        QSqlQuery seen(db);
        seen.setForwardOnly(true);
        if (!seen.prepare(QStringLiteral("select f_RecordFlashLoc, f_RecordAll from t_d_SwipeRecord "
                                         "where f_ControllerSN = ? and f_RecordFlashLoc between ? and ?")))
            Fail(QStringLiteral("Cannot read stored records"), seen.lastError());
        for (const auto& [sn, range] : ranges) {
            seen.addBindValue(sn);
            seen.addBindValue(range.first);
            seen.addBindValue(range.second);
            if (!seen.exec())
                Fail(QStringLiteral("Cannot read stored records"), seen.lastError());
            while (seen.next())
                stored.insert(QStringLiteral("%1:%2:%3").arg(sn).arg(seen.value(0).toInt()).arg(seen.value(1).toString()));
        }
        QSqlQuery ins(db);
        if (!ins.prepare(QStringLiteral(
                "insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
                "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
            Fail(QStringLiteral("Cannot store records"), ins.lastError());
        int added = 0;
        for (const auto& r : rows.Items) {
            const QString key = QStringLiteral("%1:%2:%3").arg(r.ControllerSN).arg(r.RecordFlashLoc).arg(r.RecordAll);
            if (stored.contains(key))
                continue;
            stored.insert(key);
            ins.addBindValue(DateText(r.ReadDate));
            ins.addBindValue(r.CardNO);
            ins.addBindValue(r.ConsumerID);
            ins.addBindValue(r.Character);
            ins.addBindValue(r.InOut);
            ins.addBindValue(r.Status);
            ins.addBindValue(r.RecOption);
            ins.addBindValue(r.ControllerSN);
            ins.addBindValue(r.ReaderID);
            ins.addBindValue(r.ReaderNO);
            ins.addBindValue(r.RecordFlashLoc);
            ins.addBindValue(r.RecordAll);
            ins.addBindValue(DateText(r.Modified));
            if (!ins.exec())
                Fail(QStringLiteral("Cannot store record %1").arg(r.RecordFlashLoc), ins.lastError());
            ++added;
        }
        if (!db.commit())
            Fail(QStringLiteral("Cannot commit the records"), db.lastError());
        return added;
    } catch (...) {
        db.rollback();
        throw;
    }
}

TCollectResult CollectSwipeRecords(TKVBind6100& bind, KVSwipeSink& sink, int batchSize, const SwipeStoredFn& each)
{
    TCollectResult result;
    batchSize = qMax(1, batchSize);
    for (;;) {
        t_d_SwipeRecordRecordList rows;
        TSwipeParseReport rep;
        bind.DownloadSwipeRecords(batchSize, rows, &rep);
        ++result.Batches;
        result.Report.add(rep);
        result.Stored += sink.StoreBatch(rows);
        if (each) {
            for (const auto& r : rows.Items)
                each(r);
        }
        if (rep.LastIndex > 0 && !bind.ConfirmSwipeRecords(rep.LastIndex))
            throw KVBindError(QStringLiteral("The controller did not take the confirmation of record %1").arg(rep.LastIndex));
        if (rep.Received < batchSize)
            break;
    }
    return result;
}
