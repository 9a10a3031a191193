/*
 * Stores downloaded swipe records in the database, skipping copies already stored, and drives the
 * download, store and confirm loop against the current controller. StoreBatch works inside one
 * transaction, with a fully synchronous commit on SQLite. It first loads the raw records already
 * stored in each controller's index range and then inserts only the rows not found there.
 * CollectSwipeRecords downloads a batch, stores it, passes the newly stored rows to the callback
 * and only then confirms the last index. A throw from storing therefore leaves the records on the
 * controller, to be handed out again.
 */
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
    // Runs on every exit from StoreBatch, including a throw.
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

int KVSQLSwipeSink::StoreBatch(const t_d_SwipeRecordRecordList& rows, std::vector<bool>* fresh)
{
    // Every entry starts false, so an empty batch reports no row as new.
    if (fresh)
        fresh->assign(rows.Items.size(), false);
    if (rows.Count == 0)
        return 0;
    // Declared before tx, so it is destroyed after the transaction object and the sync level is
    // reset only once the transaction is over.
    DurableCommit durable(m_sql);
    TKVSQLTransaction tx(m_sql);
    if (!tx.active())
        throw KvError(ControllerText(CtlText::CollectNoTransaction, m_sql.LastError));
    QSqlDatabase db = m_sql.Database();
    if (!db.isValid())
        throw KvError(ControllerText(CtlText::CollectCannotStore, m_sql.LastReadError));
    // Index range of each controller in the batch: a stored copy of a record
    // has the same controller and index.
    std::map<int, std::pair<int, int>> ranges;
    for (const auto& r : rows.Items) {
        // One min/max pair per controller serial. For example, rows of SN 7 at indexes 12, 9 and
        // 15 give the range 9..15, so a single query per controller covers the whole batch.
        auto [it, added] = ranges.try_emplace(r.ControllerSN, r.RecordFlashLoc, r.RecordFlashLoc);
        if (!added) {
            it->second.first = std::min(it->second.first, r.RecordFlashLoc);
            it->second.second = std::max(it->second.second, r.RecordFlashLoc);
        }
    }
    auto key = [](int sn, int index) {
        // The serial goes in the high 32 bits and the index in the low 32. Casting through quint32
        // keeps a negative int's bit pattern instead of sign-extending it into the high half; SN 7
        // with index 9 gives 0x0000000700000009.
        return (static_cast<quint64>(static_cast<quint32>(sn)) << 32) | static_cast<quint32>(index);
    };
    // A multi-hash, because one controller and index can already hold more than one stored raw
    // record.
    QMultiHash<quint64, QString> stored; // raw records by controller and index
    QSqlQuery seen(db);
    seen.setForwardOnly(true);
    if (!seen.prepare(QStringLiteral("select f_RecordFlashLoc, f_RecordAll from t_d_SwipeRecord "
                                     "where f_ControllerSN = ? and f_RecordFlashLoc >= ? and f_RecordFlashLoc <= ?")))
        throw KvError(ControllerText(CtlText::CollectCannotReadStored, seen.lastError().text()));
    // The same prepared statement is bound and executed once per controller.
    for (const auto& [sn, range] : ranges) {
        seen.addBindValue(sn);
        seen.addBindValue(range.first);
        seen.addBindValue(range.second);
        if (!seen.exec())
            throw KvError(ControllerText(CtlText::CollectCannotReadStored, seen.lastError().text()));
        while (seen.next())
            stored.insert(key(sn, seen.value(0).toInt()), seen.value(1).toString());
        if (seen.lastError().isValid())
            throw KvError(ControllerText(CtlText::CollectCannotReadStored, seen.lastError().text()));
        seen.finish(); // a statement left open keeps the commit from ending
    }
    // A row counts as stored only when serial, index and raw record all match. The same index with
    // different raw text is inserted as a new row.
    auto isStored = [&](const t_d_SwipeRecordRecord& r) {
        const quint64 k = key(r.ControllerSN, r.RecordFlashLoc);
        for (auto it = stored.constFind(k); it != stored.cend() && it.key() == k; ++it)
            if (it.value() == r.RecordAll)
                return true;
        return false;
    };
    // One prepared insert for the batch, with the gateway's columns and
    // value forms (the photo column is not named).
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral(
            "insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
            "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        throw KvError(ControllerText(CtlText::CollectCannotStore, ins.lastError().text()));
    const bool sqlite = m_sql.IsSqlite();
    // Invalid dates are stored as kvdb::ZeroDateTime. SQLite gets the gateway's text form, other
    // drivers a QDateTime.
    auto date = [sqlite](const QDateTime& d) {
        const QDateTime v = d.isValid() ? d : kvdb::ZeroDateTime();
        return sqlite ? QVariant(TKVSQL::DateTimeToSQLText(v)) : QVariant(v);
    };
    int added = 0;
    for (size_t i = 0; i < rows.Items.size(); ++i) {
        const auto& row = rows.Items[i];
        if (isStored(row))
            continue;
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
        // A null raw record is bound as an empty string rather than a null value.
        ins.addBindValue(row.RecordAll.isNull() ? QStringLiteral("") : row.RecordAll);
        ins.addBindValue(date(row.Modified));
        if (!ins.exec())
            throw KvError(ControllerText(CtlText::CollectCannotStoreRecord, row.RecordFlashLoc, ins.lastError().text()));
        // Adding the inserted row means a duplicate of it later in the same batch is skipped.
        stored.insert(key(row.ControllerSN, row.RecordFlashLoc), row.RecordAll);
        if (fresh)
            (*fresh)[i] = true;
        ++added;
    }
    // added is returned only after the commit succeeds; a failed commit throws instead.
    if (!tx.commit())
        throw KvError(ControllerText(CtlText::CollectCannotCommit, m_sql.LastError));
    return added;
}

TCollectResult CollectSwipeRecords(TKVBind6100& bind, KVSwipeSink& sink, int batchSize, const SwipeStoredFn& each)
{
    TCollectResult result;
    CollectSwipeRecords(bind, sink, batchSize, each, result);
    return result;
}

void CollectSwipeRecords(TKVBind6100& bind, KVSwipeSink& sink, int batchSize, const SwipeStoredFn& each,
                         TCollectResult& result)
{
    // The result is reset first. Batches and Report are updated before storing, so after a throw
    // they include the failing batch while Stored does not.
    result = TCollectResult{};
    // A batch size below 1 is raised to 1.
    batchSize = qMax(1, batchSize);
    for (;;) {
        t_d_SwipeRecordRecordList rows;
        TSwipeParseReport rep;
        bind.DownloadSwipeRecords(batchSize, rows, &rep);
        ++result.Batches;
        result.Report.add(rep);
        std::vector<bool> fresh;
        result.Stored += sink.StoreBatch(rows, &fresh);
        if (each) {
            // Rows beyond the end of fresh, from a sink that fills it short, are all passed to the
            // callback as new.
            for (size_t i = 0; i < rows.Items.size(); ++i)
                if (i >= fresh.size() || fresh[i])
                    each(rows.Items[i]);
        }
        // A LastIndex of 0 means there is nothing to confirm. A refusal comes after the batch is
        // already committed, so if those records are handed out again the sink skips them.
        if (rep.LastIndex > 0 && !bind.ConfirmSwipeRecords(rep.LastIndex))
            throw KVConfirmRefused(ControllerText(CtlText::ConfirmationRefused, rep.LastIndex),
                                   rep.LastIndex);
        // The loop continues only while full batches arrive. With batchSize 100, a Received of 100
        // asks again and a Received of 37 stops.
        if (rep.Received < batchSize)
            break;
    }
}
