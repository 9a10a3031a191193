#pragma once
// The table gateway: one database connection (opened at the first use), the
// per-table family of operations derived from the schema, and a few generic
// operations for statements the callers compose from fixed templates.
//
// Data access never raises to its callers: reads give cleared records or the
// whole rows read so far (list records say whether the read failed),
// statements give the rows affected (0 on error) and keep LastError. Only
// GetFieldText (a statement that cannot be opened) and ExecScriptFile raise
// KvError.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <functional>
#include <type_traits>

#include "Records.h"
#include "Schema.h"
#include "SqlText.h"
#include "common/ProgramKind.h"
#include "settings/RunValues.h"

// Rows of a query read into memory when it opens; the caller walks them.
class TAuxQuery {
public:
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isOpen() const { return m_open; }
    bool eof() const { return m_pos >= recordCount(); }
    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    const QStringList& fieldNames() const { return m_names; }
    // The named field of the current row (case-insensitive); invalid past the end or for an unknown name.
    QVariant value(const QString& field) const;
    QString text(const QString& field) const { return value(field).toString(); }
    int toInt(const QString& field) const { return value(field).toInt(); }
    void close();

private:
    friend class TKVSQL;
    bool m_open = false;
    int m_pos = 0;
    QStringList m_names;
    QVector<QVector<QVariant>> m_rows;
};

class TKVSQL {
public:
    // Keeps the settings; the connection opens at the first operation.
    explicit TKVSQL(const TSqalorInfo& info);
    ~TKVSQL();
    TKVSQL(const TKVSQL&) = delete;
    TKVSQL& operator=(const TKVSQL&) = delete;

    bool IsSqlite() const { return m_info.isEmbedded(); }
    const TSqalorInfo& Settings() const { return m_info; }

    QString LastError;     // message of the last failed ExecSQL or save/delete
    QString LastReadError; // message of the last failed read; empty after a read that ran
    int LastInsertID = 0;  // key the database gave the row of the last successful insert
    TAuxQuery Query2;      // rows of the last OpenAuxQuery

    // With error: the reason when the test fails.
    bool TestConnection(QString* error = nullptr);
    // Closes the connection; the next operation opens it again.
    void CloseConnection();
    int ExecSQL(const SqlText& sql);
    QString GetFieldText(const SqlText& sql, const QString& field);
    int GetFieldInt(const SqlText& sql, const QString& field);
    bool OpenAuxQuery(const SqlText& sql);
    // Runs a read on a statement the caller keeps for many runs: prepared on
    // its first run (again when the text or the connection changes), then
    // only bound and run. The caller walks the rows forward with q.next().
    // False, with LastReadError, when it cannot run.
    bool RunPreparedRead(QSqlQuery& q, const SqlText& sql);
    // Runs "T1.Dat" or "T2.Dat" of the program folder batch by batch (batches
    // end at a line "go", any case); returns the batches run, 0 when the file
    // is missing. Any other name, and a failing batch, raise KvError;
    // failedBatch then gets the number of the failing batch (from 1).
    int ExecScriptFile(const QString& name, int* failedBatch = nullptr);
    static QString DateTimeToSQLText(const QDateTime& dt) { return kvdb::DateTimeToSQLText(dt); }

    // Transactions on the gateway's connection.
    bool BeginTransaction();
    bool CommitTransaction();
    void RollbackTransaction();

    // ---- the family, for any row record ----
    template <class R>
    void Clear(R& r) const
    {
        r = R{};
        bindingOf(r).applyDefaults(&r);
        if constexpr (std::is_same_v<R, t_b_ControllerRecord>) {
            if (IsEnglishEdition()) // no alarm settings in that edition
                r.PeripheralControl.clear();
        }
    }
    template <class R>
    int Save(const R& r)
    {
        return saveRow(bindingOf(r), const_cast<R*>(&r), r.RowState, false);
    }
    template <class R>
    int Delete(int id)
    {
        R r;
        return deleteRow(bindingOf(r), id);
    }
    // True when a row was read; otherwise r is the cleared record.
    template <class R>
    bool Get(const SqlText& where, R& r)
    {
        Clear(r);
        return readOne(bindingOf(r), where, &r);
    }
    template <class R>
    bool GetByID(int id, R& r)
    {
        Clear(r);
        const kvdb::TableBinding& b = bindingOf(r);
        return readOne(b, keyWhere(b, id), &r);
    }
    // A prepared insert of one table, kept for repeated InsertRows calls.
    struct PreparedInsert {
        QSqlQuery Query;
        QStringList Marks;
        QVector<int> Columns;
        bool Prepared = false;
    };
    // Inserts every row (whatever its row state) through one prepared
    // statement, prepared on first use when one is given; the rows inserted.
    // Run it inside a transaction.
    template <class R>
    int InsertRows(const std::vector<R>& rows, PreparedInsert* prepared = nullptr)
    {
        R proto;
        PreparedInsert local;
        return insertRows(bindingOf(proto), prepared ? *prepared : local, rows.size(),
                          [&](size_t i) { return const_cast<R*>(&rows[i]); });
    }
    template <class L>
    void GetList(const SqlText& where, const SqlText& order, L& list, int n = L::Capacity)
    {
        using R = typename L::Record;
        list.clear();
        const int limit = std::min(n, L::Capacity);
        if (limit <= 0)
            return;
        R proto;
        Clear(proto);
        // Room for every row up to 20,000 (only touched as rows come, so a
        // short read costs no more); longer lists grow from 4,096.
        list.Items.reserve(limit <= 20000 ? limit : 4096);
        const bool ok = readRows(bindingOf(proto), where, order, limit, [&]() -> void* {
            list.Items.push_back(proto);
            return &list.Items.back();
        });
        list.Count = static_cast<int>(list.Items.size());
        if (!ok) {
            list.ReadFailed = true;
            list.ReadError = LastReadError;
        }
    }

#define KV_FAMILY_CORE(Word, R)                                                                                        \
    void Clear##Word(R& r) const { Clear(r); }                                                                         \
    int Delete##Word(int id) { return Delete<R>(id); }                                                                 \
    bool Get##Word##ByID(int id, R& r) { return GetByID(id, r); }                                                      \
    bool Get##Word(const SqlText& where, R& r) { return Get(where, r); }
#define KV_FAMILY(Word, R, L)                                                                                          \
    KV_FAMILY_CORE(Word, R)                                                                                            \
    int Save##Word(const R& r) { return Save(r); }                                                                     \
    void Get##Word##List(const SqlText& where, const SqlText& order, L& list, int n = L::Capacity)                     \
    {                                                                                                                  \
        GetList(where, order, list, n);                                                                                \
    }
#define KV_FAMILY_NOLIST(Word, R)                                                                                      \
    KV_FAMILY_CORE(Word, R)                                                                                            \
    int Save##Word(const R& r) { return Save(r); }

    KV_FAMILY(Attendence, t_a_AttendenceRecord, t_a_AttendenceRecordList)
    KV_FAMILY(Holiday, t_a_HolidayRecord, t_a_HolidayRecordList)
    KV_FAMILY(HolidayType, t_a_HolidayTypeRecord, t_a_HolidayTypeRecordList)
    KV_FAMILY(ShiftAttendence, t_a_Shift_AttendenceRecord, t_a_Shift_AttendenceRecordList)
    KV_FAMILY(SystemParam, t_a_SystemParamRecord, t_a_SystemParamRecordList)
    KV_FAMILY(Consumer, t_b_ConsumerRecord, t_b_ConsumerRecordList)
    KV_FAMILY_NOLIST(ConsumerOther, t_b_Consumer_OtherRecord)
    KV_FAMILY(ControlHolidays, t_b_ControlHolidaysRecord, t_b_ControlHolidaysRecordList)
    KV_FAMILY(Controller, t_b_ControllerRecord, t_b_ControllerRecordList)
    KV_FAMILY(ControllerZone, t_b_Controller_ZoneRecord, t_b_Controller_ZoneRecordList)
    KV_FAMILY(ControllerTaskList, t_b_ControllerTaskListRecord, t_b_ControllerTaskListRecordList)
    KV_FAMILY(ControlSeg, t_b_ControlSegRecord, t_b_ControlSegRecordList)
    KV_FAMILY(Door, t_b_DoorRecord, t_b_DoorRecordList)
    KV_FAMILY(Group, t_b_GroupRecord, t_b_GroupRecordList)
    KV_FAMILY(Reader, t_b_ReaderRecord, t_b_ReaderRecordList)
    KV_FAMILY(ReaderPassword, t_b_ReaderPasswordRecord, t_b_ReaderPasswordRecordList)
    KV_FAMILY(ShiftSet, t_b_ShiftSetRecord, t_b_ShiftSetRecordList)
    KV_FAMILY(DoorFirstCardUsers, t_d_doorFirstCardUsersRecord, t_d_doorFirstCardUsersRecordList)
    KV_FAMILY(DoorMoreCardsUsers, t_d_doorMoreCardsUsersRecord, t_d_doorMoreCardsUsersRecordList)
    KV_FAMILY(Leave, t_d_LeaveRecord, t_d_LeaveRecordList)
    KV_FAMILY(ManualCardRecord, t_d_ManualCardRecordRecord, t_d_ManualCardRecordRecordList)
    KV_FAMILY(Privilege, t_d_PrivilegeRecord, t_d_PrivilegeRecordList)
    KV_FAMILY(ShiftAttReport, t_d_shift_AttReportRecord, t_d_shift_AttReportRecordList)
    KV_FAMILY(ShiftAttStatistic, t_d_shift_AttStatisticRecord, t_d_shift_AttStatisticRecordList)
    KV_FAMILY(ShiftData, t_d_ShiftDataRecord, t_d_ShiftDataRecordList)
    KV_FAMILY_NOLIST(Operator, t_s_OperatorRecord)
    KV_FAMILY(QvLog, t_s_qvlogRecord, t_s_qvlogRecordList)
    // Swipe records: the insert names f_SwipePic only with the photo flag.
    KV_FAMILY_CORE(SwipeRecord, t_d_SwipeRecordRecord)
    void GetSwipeRecordList(const SqlText& where, const SqlText& order, t_d_SwipeRecordRecordList& list,
                            int n = t_d_SwipeRecordRecordList::Capacity)
    {
        GetList(where, order, list, n);
    }
    int SaveSwipeRecord(const t_d_SwipeRecordRecord& r, bool withPhoto = false);
    // Lost cards are keyed by the card number.
    void ClearIDCardLost(t_b_IDCard_LostRecord& r) const { Clear(r); }
    int SaveIDCardLost(const t_b_IDCard_LostRecord& r) { return Save(r); }

#undef KV_FAMILY
#undef KV_FAMILY_NOLIST
#undef KV_FAMILY_CORE

    // Keypad passwords of the controller's readers 1..4: 16 values, each
    // followed by ",", "65535" filling each reader up to four. *ok is false
    // when a reader's query failed (LastReadError says why).
    QString GetReaderPasswords(int controllerID, bool* ok = nullptr);
    // t_b_Controller rows the where text selects; 0 on error.
    int CountControllers(const SqlText& where);
    void ClearPrivilegeCard(t_d_PrivilegeCardRecord& r) const;
    // Privileges of the controller joined with their door-enabled cardholders, by card number.
    void GetControllerPrivilegeCards(int controllerID, t_d_PrivilegeCardRecordList& list);

    // Adds a column of the schema to its table when the table lacks it: 1
    // added, 0 there already, -1 failed (LastError says why).
    int AddMissingColumn(const QString& table, const QString& column);
    // Creates the schema's indexes a database made by an older program
    // lacks; false when one could not be made (LastError says why).
    bool AddMissingIndexes();
    // f_InOut of every reader := the last two characters of its name; the
    // readers changed, or -1 on failure (LastError).
    int SetReaderInOutFromNames();

    // The statements the family runs on this kind of database (no connection needed).
    QString SelectStatement(const kvdb::TableBinding& b, const SqlText& where, const SqlText& order, int limit) const;
    QString SaveStatement(const kvdb::TableBinding& b, int rowState, bool withPhoto = false) const;

    // The open connection (opened when needed); invalid when it cannot open, with LastReadError set.
    QSqlDatabase Database();

private:
    template <class R>
    static const kvdb::TableBinding& bindingOf(const R& r)
    {
        return kvdb::BindingOf(&r);
    }
    static SqlText keyWhere(const kvdb::TableBinding& b, const QVariant& key);

    bool ensureOpen(QString* error);
    QVariant bindable(const QVariant& v) const;
    bool run(QSqlQuery& q, const SqlText& sql, QString* error);
    bool run(QSqlQuery& q, const QString& text, const QVariantList& values, QString* error);
    QString selectText(const kvdb::TableBinding& b, const SqlText& where, const SqlText& order, int limit,
                       QVector<int>* columns) const;
    QString saveText(const kvdb::TableBinding& b, int rowState, bool withPhoto, QVector<int>* columns) const;
    int saveRow(const kvdb::TableBinding& b, void* record, int rowState, bool withPhoto);
    int deleteRow(const kvdb::TableBinding& b, int id);
    int insertRows(const kvdb::TableBinding& b, PreparedInsert& p, size_t count, const std::function<void*(size_t)>& row);
    bool readOne(const kvdb::TableBinding& b, const SqlText& where, void* record);
    bool readRows(const kvdb::TableBinding& b, const SqlText& where, const SqlText& order, int limit,
                  const std::function<void*()>& nextSlot);
    int execText(const QString& text);

    TSqalorInfo m_info;
    QString m_connectionName;
    bool m_opened = false;
};

// Rolls back unless committed.
class TKVSQLTransaction {
public:
    explicit TKVSQLTransaction(TKVSQL& sql)
        : m_sql(sql)
        , m_active(sql.BeginTransaction())
    {
    }
    ~TKVSQLTransaction()
    {
        if (m_active)
            m_sql.RollbackTransaction();
    }
    bool active() const { return m_active; }
    bool commit()
    {
        if (!m_active)
            return false;
        m_active = false;
        return m_sql.CommitTransaction();
    }

private:
    TKVSQL& m_sql;
    bool m_active;
};
