/*
 * Creates cardholders from bare card numbers: Add rejects cards out of range or already issued,
 * picks a consumer number either from prefix plus card or by counting up from the highest consumer
 * ID, checks it against the database and saves through AutoAddConsumer. The adder keeps its
 * counter, last number, count and last error across calls, so one instance can serve a batch of
 * cards.
 */
#include "AutoAddConsumers.h"

#include "KVBLL.h"
#include "common/Errors.h"
#include "common/PubUtils.h"

namespace {

constexpr qint64 kMaxCard = 4294967295LL;

} // namespace

QString CardConsumerNO(const TConsumerNumberRule& rule, qint64 card)
{
    // Prefix "A" and card 1234 give "A1234"; with FixedLength and Length 8 it becomes "   A1234",
    // with Length 3 "A12".
    QString number = rule.Prefix.trimmed() + QString::number(card);
    if (rule.FixedLength) {
        const int n = qMax(0, rule.Length);
        number = number.size() > n ? number.left(n) : number.rightJustified(n, QLatin1Char(' '));
    }
    return number;
}

TConsumerAutoAdder::TConsumerAutoAdder(TKVBLL& bll, TConsumerNumberRule rule, int groupID)
    : m_bll(bll)
    , m_rule(std::move(rule))
    , m_groupName(groupID > 0 ? bll.GetGroupName(groupID) : QString())
{
}

bool TConsumerAutoAdder::numberTaken(const QString& number, bool& taken)
{
    // Numbers are stored trimmed; an older row may hold one padded to 10.
    const QString stored = number.trimmed();
    t_b_ConsumerRecord row;
    taken = m_bll.SQL.GetConsumer(
        SqlText("where f_ConsumerNO = ? or f_ConsumerNO = ?", stored, PadLeftWide(stored, 10)), row);
    // A miss with a read error counts as a failure, not as a free number.
    if (!taken && !m_bll.SQL.LastReadError.isEmpty()) {
        m_error = m_bll.SQL.LastReadError;
        return false;
    }
    return true;
}

TAutoAddOutcome TConsumerAutoAdder::Add(qint64 card)
{
    if (card < 1 || card > kMaxCard)
        return TAutoAddOutcome::BadCard;
    TKVSQL& sql = m_bll.SQL;
    t_b_ConsumerRecord holder;
    if (sql.GetConsumer(SqlText("where f_CardNO = ?", card), holder))
        return TAutoAddOutcome::CardTaken;
    if (!sql.LastReadError.isEmpty()) {
        m_error = sql.LastReadError;
        return TAutoAddOutcome::Failed;
    }

    QString number;
    bool taken = false;
    if (m_rule.FromCard) {
        number = CardConsumerNO(m_rule, card);
        if (!numberTaken(number, taken))
            return TAutoAddOutcome::Failed;
        if (taken)
            return TAutoAddOutcome::NumberTaken;
    } else {
        // The highest ID is read only on the first sequential add; later adds continue from
        // m_next.
        if (m_next <= 0) {
            try {
                const QString highest = sql.GetFieldText(SqlText("select max(f_ConsumerID) as m from t_b_Consumer"),
                                                         QStringLiteral("m"));
                m_next = highest.toLongLong() + 1;
            } catch (const KvError& e) {
                m_error = e.message();
                return TAutoAddOutcome::Failed;
            }
        }
        // A number somebody holds already is counted up.
        for (;; ++m_next) {
            number = QString::number(m_next);
            if (!numberTaken(number, taken))
                return TAutoAddOutcome::Failed;
            if (!taken)
                break;
        }
    }

    // Cleared so an error left by an earlier call is not reported for this save.
    sql.LastError.clear();
    if (!m_bll.AutoAddConsumer(number, QStringLiteral("N") + QString::number(card), card, m_groupName)) {
        m_error = !sql.LastError.isEmpty() ? sql.LastError
                  : !sql.LastReadError.isEmpty() ? sql.LastReadError
                                                 : QStringLiteral("卡号%1未能保存").arg(card);
        return TAutoAddOutcome::Failed;
    }
    if (!m_rule.FromCard)
        m_next = qMax(m_next + 1, static_cast<qint64>(sql.LastInsertID) + 1);
    m_number = number.trimmed();
    ++m_added;
    return TAutoAddOutcome::Added;
}
