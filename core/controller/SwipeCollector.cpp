#include "SwipeCollector.h"
#include "ControllerTexts.h"

#include "db/KVSQL.h"

#include <QMultiHash>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

KVSQLSwipeSink::KVSQLSwipeSink(TKVSQL& sql)
    : m_sql(sql)
{
}

namespace {
// A batch is confirmed to the controller once it is committed, and the
// controller then hands it out no more: its commit must reach the disk, not
// only the write-ahead log in memory. The connection's default comes back after.
class DurableCommit {
public:
    explicit DurableCommit(TKVSQL& sql)
        : m_on(sql.IsSqlite())
        , m_db(sql.Database())
    {
        if (m_on)
            QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    ~DurableCommit()
    {
        if (m_on)
            QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }

private:
    bool m_on;
    QSqlDatabase m_db;
};
} // namespace

int KVSQLSwipeSink::StoreBatch(const t_d_SwipeRecordRecordList& rows)
{
    if (rows.Count == 0)
        return 0;
    DurableCommit durable(m_sql);
    TKVSQLTransaction tx(m_sql);
    if (!tx.active())
        throw KvError(ControllerText(CtlText::CollectNoTransaction, m_sql.LastError));
    // Time range of each controller in the batch: a stored copy of a record
    // has the same time, taken from the same text.
    // Compared as date and time of day: comparing local date-times converts
    // each through the time zone, which costs more than the insert.
    using Stamp = std::pair<QDate, QTime>;
    std::map<int, std::pair<Stamp, Stamp>> ranges;
    for (const auto& r : rows.Items) {
        const Stamp at{r.ReadDate.date(), r.ReadDate.time()};
        auto [it, fresh] = ranges.try_emplace(r.ControllerSN, at, at);
        if (!fresh) {
            it->second.first = std::min(it->second.first, at);
            it->second.second = std::max(it->second.second, at);
        }
    }
    // Stored rows by controller and index, with their raw records.
    auto key = [](int sn, int index) { return (static_cast<quint64>(static_cast<quint32>(sn)) << 32) | static_cast<quint32>(index); };
    QMultiHash<quint64, QString> stored;
    auto isStored = [&stored, &key](const t_d_SwipeRecordRecord& r) {
        for (auto it = stored.constFind(key(r.ControllerSN, r.RecordFlashLoc)); it != stored.cend() && it.key() == key(r.ControllerSN, r.RecordFlashLoc); ++it) {
            if (it.value() == r.RecordAll)
                return true;
        }
        return false;
    };
    QList<int> fullRanges; // controllers with more stored rows in range than a list holds
    for (const auto& [sn, range] : ranges) {
        t_d_SwipeRecordRecordList seen;
        const QDateTime from(range.first.first, range.first.second);
        const QDateTime to(range.second.first, range.second.second);
        m_sql.GetSwipeRecordList(SqlText("where f_ControllerSN = ? and f_ReadDate >= ? and f_ReadDate <= ?", sn, from, to),
                                 SqlText(), seen);
        if (seen.ReadFailed)
            throw KvError(ControllerText(CtlText::CollectCannotReadStored, seen.ReadError));
        if (seen.Count >= t_d_SwipeRecordRecordList::Capacity)
            fullRanges.append(sn);
        for (const auto& r : seen.Items)
            stored.insert(key(sn, r.RecordFlashLoc), r.RecordAll);
    }
    // One prepared insert for the batch, with the gateway's columns and
    // value forms (the photo column is not named).
    QSqlDatabase db = m_sql.Database();
    QSqlQuery ins(db);
    if (!db.isValid()
        || !ins.prepare(QStringLiteral(
            "insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
            "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        throw KvError(ControllerText(CtlText::CollectCannotStore, db.isValid() ? ins.lastError().text() : m_sql.LastReadError));
    const bool sqlite = m_sql.IsSqlite();
    auto date = [sqlite](const QDateTime& d) {
        const QDateTime v = d.isValid() ? d : kvdb::ZeroDateTime();
        return sqlite ? QVariant(TKVSQL::DateTimeToSQLText(v)) : QVariant(v);
    };
    int added = 0;
    for (const auto& row : rows.Items) {
        if (isStored(row))
            continue;
        if (fullRanges.contains(row.ControllerSN)) {
            t_d_SwipeRecordRecord one;
            if (m_sql.GetSwipeRecord(SqlText("where f_ControllerSN = ? and f_RecordFlashLoc = ? and f_ReadDate = ? "
                                             "and f_RecordAll = ?",
                                             row.ControllerSN, row.RecordFlashLoc, row.ReadDate, row.RecordAll),
                                     one))
                continue;
        }
        ins.addBindValue(date(row.ReadDate));
        ins.addBindValue(row.CardNO);
        ins.addBindValue(row.ConsumerID);
        ins.addBindValue(row.Character);
        ins.addBindValue(row.InOut);
        ins.addBindValue(row.Status);
        ins.addBindValue(row.RecOption);
        ins.addBindValue(row.ControllerSN);
        ins.addBindValue(row.ReaderID);
        ins.addBindValue(row.ReaderNO);
        ins.addBindValue(row.RecordFlashLoc);
        ins.addBindValue(row.RecordAll.isNull() ? QStringLiteral("") : row.RecordAll);
        ins.addBindValue(date(row.Modified));
        if (!ins.exec())
            throw KvError(ControllerText(CtlText::CollectCannotStoreRecord, row.RecordFlashLoc, ins.lastError().text()));
        stored.insert(key(row.ControllerSN, row.RecordFlashLoc), row.RecordAll);
        ++added;
    }
    if (!tx.commit())
        throw KvError(ControllerText(CtlText::CollectCannotCommit, m_sql.LastError));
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
            throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::ConfirmationRefused, rep.LastIndex));
        if (rep.Received < batchSize)
            break;
    }
    return result;
}
