// Cardholder changes of the dialogs: additions and updates with the detail
// row, batch updates and look-ups by many numbers.
#include "KVBLL.h"

#include "common/ProgramKind.h"

namespace {

// Numbers asked for in one statement: well within SQL Server's 2100 parameters.
constexpr int kNumbersPerStatement = 1000;

} // namespace

// Asks in slices of kNumbersPerStatement numbers until every slice was asked or out reaches
// Capacity. For example, 2500 numbers take three statements of 1000, 1000 and 500, unless the list
// fills earlier.
void TKVBLL::GetConsumersByNumbers(const QStringList& numbers, t_b_ConsumerRecordList& out)
{
    out.clear();
    for (qsizetype at = 0; at < numbers.size() && out.Count < t_b_ConsumerRecordList::Capacity;
         at += kNumbersPerStatement) {
        SqlText where;
        where.addValueList("where f_ConsumerNO in", numbers.mid(at, kNumbersPerStatement));
        t_b_ConsumerRecordList part;
        // The limit is the room still left in out, so the rows gathered across slices never pass
        // Capacity.
        SQL.GetConsumerList(where, SqlText("order by f_ConsumerID"), part, t_b_ConsumerRecordList::Capacity - out.Count);
        for (const auto& c : part.Items)
            out.Items.push_back(c);
        out.Count = static_cast<int>(out.Items.size());
        // A failed read keeps the rows gathered so far, marks out as failed with that slice's
        // error and asks no further slices.
        if (part.ReadFailed) {
            out.ReadFailed = true;
            out.ReadError = part.ReadError;
            return;
        }
    }
}

int TKVBLL::AddConsumer(const t_b_ConsumerRecord& consumer, const t_b_Consumer_OtherRecord& other)
{
    t_b_ConsumerRecord c = consumer;
    // RowState 1 has SaveConsumer insert the row, where UpdateConsumer uses 3 to update.
    c.RowState = 1;
    int newID = 0;
    // The detail row needs the new cardholder's ID, so it is saved second in the same transaction.
    // A missing ID (LastInsertID <= 0) fails the whole work, which stores nothing.
    const bool ok = inTransaction([&] {
        if (SQL.SaveConsumer(c) != 1 || SQL.LastInsertID <= 0)
            return false;
        newID = SQL.LastInsertID;
        t_b_Consumer_OtherRecord o = other;
        o.ConsumerID = newID;
        o.RowState = 1;
        return SQL.SaveConsumerOther(o) == 1;
    });
    // The log row is written only after the transaction succeeded, so a failed addition logs
    // nothing.
    if (!ok)
        return 0;
    const QString pattern = IsEnglishEdition() ? QStringLiteral("Add User：# %1, UserName %2, CardNO %3")
                                               : QStringLiteral("添加用户：编号 %1, 姓名 %2, 卡号 %3");
    WriteOperationLog(pattern.arg(c.ConsumerNO, c.ConsumerName).arg(c.CardNO));
    return newID;
}

bool TKVBLL::UpdateConsumer(const t_b_ConsumerRecord& consumer, const t_b_Consumer_OtherRecord& other)
{
    // Cleared before the transaction, so the next card look-up reloads the cache even when the
    // update then fails.
    m_consumersLoaded = false; // a card may change: collection's card look-ups reload the cache
    return inTransaction([&] {
        t_b_ConsumerRecord c = consumer;
        c.RowState = 3;
        if (SQL.SaveConsumer(c) != 1)
            return false;
        t_b_Consumer_OtherRecord existing;
        // A missing detail row is not an error: hasDetail chooses update (3) or insert (1). A read
        // error is told apart by LastReadError and fails the transaction.
        const bool hasDetail = SQL.GetConsumerOtherByID(c.ConsumerID, existing);
        if (!SQL.LastReadError.isEmpty())
            return false;
        t_b_Consumer_OtherRecord o = other;
        o.ConsumerID = c.ConsumerID;
        o.RowState = hasDetail ? 3 : 1;
        return SQL.SaveConsumerOther(o) == 1;
    });
}

bool TKVBLL::UpdateConsumers(const t_b_ConsumerRecordList& list)
{
    m_consumersLoaded = false; // as in UpdateConsumer
    return inTransaction([&] {
        // Each row is a copy, so RowState is set without touching the caller's list. The first
        // refused row ends the loop and rolls back every row.
        for (t_b_ConsumerRecord c : list.Items) {
            c.RowState = 3;
            if (SQL.SaveConsumer(c) != 1)
                return false;
        }
        return true;
    });
}
