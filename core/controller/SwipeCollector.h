#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "KVBind6100.h"

// Where collected records go. A batch is stored whole or not at all; a row
// stored before (same controller, record index and raw record) is passed
// over, so a record handed out again never makes a second row.
class KVSwipeSink {
public:
    virtual ~KVSwipeSink() = default;
    // Returns the rows newly stored and, in fresh (when given), whether each
    // row was; raises KvError when the batch could not be stored.
    virtual int StoreBatch(const t_d_SwipeRecordRecordList& rows, std::vector<bool>* fresh = nullptr) = 0;
};

class TKVSQL;

// The sink over t_d_SwipeRecord through the table gateway: one transaction
// per batch. Rows stored before are found by controller and record index
// (the index on both), so the check costs the same however many rows the
// table holds, and compared by raw record.
class KVSQLSwipeSink : public KVSwipeSink {
public:
    explicit KVSQLSwipeSink(TKVSQL& sql);
    int StoreBatch(const t_d_SwipeRecordRecordList& rows, std::vector<bool>* fresh = nullptr) override;

private:
    TKVSQL& m_sql;
};

struct TCollectResult {
    int Stored = 0;     // rows newly stored
    int Batches = 0;
    TSwipeParseReport Report;
};

using SwipeStoredFn = std::function<void(const t_d_SwipeRecordRecord&)>;

// The controller answered the confirmation of a stored batch with a refusal.
class KVConfirmRefused : public KVBindError {
public:
    KVConfirmRefused(const QString& message, int lastIndex)
        : KVBindError(KVBindFault::Refused, message)
        , LastIndex(lastIndex)
    {
    }
    int LastIndex;
};

// Collects the waiting records of the current controller in batches of
// batchSize until a batch holds fewer. Each batch is stored first and then
// confirmed to the controller, so a record counts as collected only once it
// is stored. `each` sees the rows a batch newly stored: a record the
// controller hands out again is never seen twice. A refused confirmation
// raises KVConfirmRefused.
TCollectResult CollectSwipeRecords(TKVBind6100& bind, KVSwipeSink& sink, int batchSize = 100,
                                   const SwipeStoredFn& each = {});
// The same, filling result as it goes: what was done before a failure stays there.
void CollectSwipeRecords(TKVBind6100& bind, KVSwipeSink& sink, int batchSize, const SwipeStoredFn& each,
                         TCollectResult& result);
