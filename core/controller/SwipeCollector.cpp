#include "SwipeCollector.h"

#include "db/KVSQL.h"

#include <QSet>
#include <map>

KVSQLSwipeSink::KVSQLSwipeSink(TKVSQL& sql)
    : m_sql(sql)
{
}

int KVSQLSwipeSink::StoreBatch(const t_d_SwipeRecordRecordList& rows)
{
    if (rows.Count == 0)
        return 0;
    TKVSQLTransaction tx(m_sql);
    if (!tx.active())
        throw KvError(QStringLiteral("Cannot start a transaction: %1").arg(m_sql.LastError));
    // Time range of each controller in the batch: a stored copy of a record
    // has the same time, taken from the same text.
    std::map<int, std::pair<QDateTime, QDateTime>> ranges;
    for (const auto& r : rows.Items) {
        auto [it, fresh] = ranges.try_emplace(r.ControllerSN, r.ReadDate, r.ReadDate);
        if (!fresh) {
            it->second.first = qMin(it->second.first, r.ReadDate);
            it->second.second = qMax(it->second.second, r.ReadDate);
        }
    }
    auto key = [](int sn, int index, const QString& raw) { return QStringLiteral("%1:%2:%3").arg(sn).arg(index).arg(raw); };
    QSet<QString> stored;
    QList<int> fullRanges; // controllers with more stored rows in range than a list holds
    for (const auto& [sn, range] : ranges) {
        t_d_SwipeRecordRecordList seen;
        m_sql.GetSwipeRecordList(SqlText("where f_ControllerSN = ? and f_ReadDate >= ? and f_ReadDate <= ?", sn,
                                         range.first, range.second),
                                 SqlText(), seen);
        if (seen.ReadFailed)
            throw KvError(QStringLiteral("Cannot read stored records: %1").arg(seen.ReadError));
        if (seen.Count >= t_d_SwipeRecordRecordList::Capacity)
            fullRanges.append(sn);
        for (const auto& r : seen.Items)
            stored.insert(key(sn, r.RecordFlashLoc, r.RecordAll));
    }
    int added = 0;
    for (const auto& row : rows.Items) {
        const QString k = key(row.ControllerSN, row.RecordFlashLoc, row.RecordAll);
        if (stored.contains(k))
            continue;
        if (fullRanges.contains(row.ControllerSN)) {
            t_d_SwipeRecordRecord one;
            if (m_sql.GetSwipeRecord(SqlText("where f_ControllerSN = ? and f_RecordFlashLoc = ? and f_ReadDate = ? "
                                             "and f_RecordAll = ?",
                                             row.ControllerSN, row.RecordFlashLoc, row.ReadDate, row.RecordAll),
                                     one))
                continue;
        }
        t_d_SwipeRecordRecord r = row;
        r.RowState = 1;
        if (m_sql.SaveSwipeRecord(r) != 1)
            throw KvError(QStringLiteral("Cannot store record %1: %2").arg(r.RecordFlashLoc).arg(m_sql.LastError));
        stored.insert(k);
        ++added;
    }
    if (!tx.commit())
        throw KvError(QStringLiteral("Cannot commit the records: %1").arg(m_sql.LastError));
    return added;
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
