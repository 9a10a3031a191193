#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <array>
#include <memory>
#include <vector>

#include "KVBind.h"
#include "db/Records.h"

// The numbers of a controller's status text that callers use.
struct TControllerStatus {
    int NewRecordCount = 0;   // field 6
    int CollectedIndex = 0;   // field 9
    int EndIndex = 0;         // field 7: index of the newest record
    std::array<int, 4> DoorStates{}; // fields 18..21; 1 or more: open
};

// One controller found by a search: seven texts.
struct TSearchControllerRecord {
    QString SN, IP, Mask, Gateway, Port, MAC, PCIP;
};
struct TSearchControllerList {
    static constexpr int Capacity = 1000;
    int Count = 0;
    std::vector<TSearchControllerRecord> Items;
};

// What the wrapper reads from the business layer and its tables.
class KVBindData {
public:
    virtual ~KVBindData() = default;
    virtual bool GetConsumer(int consumerID, t_b_ConsumerRecord& out) = 0;
    virtual bool GetController(int controllerID, t_b_ControllerRecord& out) = 0;
    virtual bool GetDoor(int doorID, t_b_DoorRecord& out) = 0;
    virtual int GetConsumerIDByCard(qint64 card) = 0;
    virtual int GetReaderIDBySNAndNo(int serial, int readerNo) = 0;
    // The same for a whole batch (cards and reader numbers without repeats);
    // an unknown card or reader is left out. The defaults ask one by one.
    virtual QHash<qint64, int> GetConsumerIDsByCards(const QList<qint64>& cards);
    virtual QHash<int, int> GetReaderIDsBySN(int serial, const QList<int>& readerNos);
    // Privilege rows of the cardholder on the controller, ordered by door number.
    virtual t_d_PrivilegeRecordList GetPrivileges(int consumerID, int controllerID) = 0;
    // First-card and multi-card rows of the cardholder on doors of the controller.
    virtual t_d_doorFirstCardUsersRecordList GetFirstCardRows(int consumerID, int controllerID) = 0;
    virtual t_d_doorMoreCardsUsersRecordList GetMoreCardsRows(int consumerID, int controllerID) = 0;
};

// How the record texts of one batch were taken.
struct TSwipeParseReport {
    int Received = 0;      // record texts in the answer
    int Skipped = 0;       // too short to be a record: not stored
    int BadDates = 0;      // stored with the zero date and the raw text
    int LastIndex = 0;     // highest record index seen
    QStringList Problems;  // one line per skipped or bad record
    // Per skipped record, the index its text names (0 when it names none).
    QList<int> SkippedIndexes;
    void add(const TSwipeParseReport& other);
};

enum class TParseResult { Ok, TooShort, BadDate };

// The controller component wrapper: remembers the current controller, makes
// each operation a call of the component and parses its texts. Component
// failures raise KVBindError to the caller.
class TKVBind6100 {
public:
    // Creates the component from the settings in KVR6100.ini.
    explicit TKVBind6100(KVBindData* data);
    TKVBind6100(std::unique_ptr<KVBind> component, KVBindData* data);
    ~TKVBind6100();

    KVBind* BindIntf() const { return m_intf.get(); }
    const t_b_ControllerRecord& CurrentController() const { return m_current; }
    void setData(KVBindData* data) { m_data = data; }

    bool SelectController(const t_b_ControllerRecord& controller);
    bool ConnectAndReadStatus(const t_b_ControllerRecord& controller, TControllerStatus& status);
    bool ReadStatus(TControllerStatus& status);
    int ReadStatusFields(QStringList& fields);
    bool DeleteCardFromController(int consumerID, int controllerID);
    // Deletes the given card from the controller; false without a component
    // call for card 0, false when the controller does not answer.
    bool DeleteCardNumber(const t_b_ControllerRecord& controller, qint64 card);
    bool UploadConsumerPrivilege(int consumerID, int controllerID);
    TParseResult ParseSwipeRecord(const QString& text, t_d_SwipeRecordRecord& out) const;
    // The next batch of at most `most` records of the current controller,
    // stored under its serial number; rows too short, and rows whose index lies
    // outside 1..the controller's end index, are left out (never confirmed)
    // and counted in the report; rows with a bad date are kept and reported.
    // A record above the end index of the last status read may have been made
    // since: the status is read again (once per batch) before it is judged,
    // and a controller that does not answer that read raises KVBindError.
    void DownloadSwipeRecords(int most, t_d_SwipeRecordRecordList& out, TSwipeParseReport* report = nullptr);
    // Tells the controller that records up to lastIndex are stored.
    bool ConfirmSwipeRecords(int lastIndex);
    bool SetNetworkParams(const TSearchControllerRecord& record);
    // Raises when the search could not be made; an empty list is an empty network.
    void SearchControllers(TSearchControllerList& list);

    // The card number as the controller takes it; raises above 32 bits.
    static quint32 ControllerCardNumber(qint64 card);

private:
    // serial 0: the serial number the text names (given in claimed).
    // lookUp: consumer and reader IDs looked up for this record alone.
    TParseResult parseSwipeRecord(QStringView text, t_d_SwipeRecordRecord& out, const QDateTime& now,
                                  const QTimeZone& zone, int serial, int* claimed = nullptr, bool lookUp = true) const;
    // Reads the controller's end index afresh; raises when it gives none.
    void readEndIndexAgain();
    // Consumer and reader IDs of a batch, in one look-up each.
    void lookUpBatch(t_d_SwipeRecordRecordList& rows) const;
    bool isCurrent(const t_b_ControllerRecord& c) const;
    void forgetCurrent()
    {
        m_current = t_b_ControllerRecord{};
        m_endIndex = -1;
    }
    template <class F>
    auto guarded(F&& f) -> decltype(f());

    std::unique_ptr<KVBind> m_intf;
    KVBindData* m_data = nullptr;
    t_b_ControllerRecord m_current;
    int m_endIndex = -1; // newest record index of the last status read; -1 unknown (not checked)
};

// The process-wide wrapper; created at start-up.
extern TKVBind6100* KVBind6100;
