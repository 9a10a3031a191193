#pragma once
// The business layer: the table gateway, the caches of the small base tables
// with their keyed look-ups, and the operations that keep tables consistent.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "AttendenceConfig.h"
#include "db/KVSQL.h"

// Why an upload reached no controller: it did not answer or no component
// call could be made (Communication), the controller refused (Refused), or
// nothing was sent because the database could not give the data whole
// (Database).
enum class TUploadFailure { None, Communication, Refused, Database };

// One controller's upload as the dialogs report it.
struct TUploadOutcome {
    bool ok = false;
    int cards = 0;      // the privilege upload: cards sent
    TUploadFailure failure = TUploadFailure::None;
    QString why;        // in the program's language; empty when ok
};

// Run state of one controller, kept for the console.
struct TControllerRunState {
    int RecordIndex = 0;
    bool Online = false;
    bool Selected = false;
};

class TKVBLL {
public:
    explicit TKVBLL(const TSqalorInfo& info);
    TKVBLL(const TKVBLL&) = delete;
    TKVBLL& operator=(const TKVBLL&) = delete;

    TKVSQL SQL;

    t_b_GroupRecordList GroupList;
    t_b_Controller_ZoneRecordList ZoneList;
    t_b_ControllerRecordList ControllerList;
    t_b_ConsumerRecordList ConsumerList;
    t_b_ControlSegRecordList ControlSegList;
    t_b_DoorRecordList DoorList;
    t_b_ReaderRecordList ReaderList;
    t_a_AttendenceRecordList AttendenceList;     // f_EName in lower case
    t_a_SystemParamRecordList SystemParamList;   // f_Name trimmed, in lower case

    // ---- caches ----
    void LoadGroupCache();
    void LoadZoneCache();
    void LoadControllerCache();
    void LoadConsumerCache();
    void LoadControlSegCache();
    void LoadDoorCache();
    void LoadReaderCache();
    void LoadAttendenceCache();
    void LoadSystemParamCache();

    // ---- run state, keyed by controller ID ----
    // The state of a cached controller; nullptr for a controller not in the
    // controller cache. States of controllers that left the cache are dropped
    // at the next load.
    TControllerRunState* ControllerRunState(int controllerID);
    void ClearControllerRunStates() { m_runState.clear(); }

    // ---- look-ups ----
    // Index into ControllerList, or -1 when the controller is not cached.
    int FindControllerIndex(int controllerID);
    // The look-ups by ID leave rec unchanged and return false when nothing is found.
    bool GetController(int controllerID, t_b_ControllerRecord& rec);
    bool GetConsumer(int consumerID, t_b_ConsumerRecord& rec);
    bool GetDoor(int doorID, t_b_DoorRecord& rec);
    bool GetReader(int readerID, t_b_ReaderRecord& rec);
    // These give the cleared record and false when nothing is found.
    bool GetGroup(int groupID, t_b_GroupRecord& rec);
    bool GetZone(int zoneID, t_b_Controller_ZoneRecord& rec);
    QString GetGroupName(int groupID);
    // The cached departments' names by ID, for lists that name many rows' departments.
    QHash<int, QString> GroupNames() const;
    int GetGroupIDByName(const QString& fullName) const;
    QString GetDoorName(int doorID);
    QString GetControlSegName(int segID) const;
    int GetReaderIDBySNAndNo(int controllerSN, int readerNO);
    // Cardholder IDs by card (the lowest ID of each) and reader IDs by reader
    // number of the controller with that serial number, from the caches as
    // last loaded (loaded first when never loaded); unknown ones are left
    // out. False when a cache is not whole (cut at its capacity or not read):
    // then the database must be asked.
    bool CachedConsumerIDsByCards(const QList<qint64>& cards, QHash<qint64, int>& out);
    bool CachedReaderIDsBySN(int controllerSN, const QList<int>& readerNos, QHash<int, int>& out);
    static int GetDoorCountBySN(int serial);
    static int LastCharPos(const QString& text, QChar ch);

    // ---- departments and zones ----
    // Renames the row and carries the new name into the full names of every
    // row below it, in one transaction. False when the row is not cached or
    // the database refused the change.
    bool RenameGroup(int groupID, const QString& newName, t_b_GroupRecord& out);
    bool RenameZone(int zoneID, const QString& newName, t_b_Controller_ZoneRecord& out);
    // Deletes the row and its subtree (children first) in one transaction, then reloads the cache.
    // Controllers of the deleted zones go back to zone 0 in the same transaction.
    bool DeleteGroup(int groupID);
    bool DeleteZone(int zoneID);
    int GetMaxGroupNO() const;
    int GetMaxZoneNO() const;
    bool IsControllerInZone(int controllerID, int zoneID);

    // ---- controllers, doors and readers ----
    // Inserts the controller with its doors and readers in one transaction;
    // the new controller's ID (0 when nothing was stored).
    int AddController(const t_b_ControllerRecord& controller, const t_b_DoorRecordList& doors,
                      const t_b_ReaderRecordList& readers);
    bool UpdateController(const t_b_ControllerRecord& controller, const t_b_DoorRecordList& doors,
                          const t_b_ReaderRecordList& readers);
    bool DeleteControllerByNO(int controllerNO);
    bool ControllerSNExists(int serial);
    int GetMaxControllerID();
    int GetMaxControllerNO();
    void DeleteOrphanDoorsAndReaders();
    // The default doors and readers of a new controller of the given number
    // and door count (no doors for count 0).
    void MakeDefaultDoors(int controllerNO, int doorCount, t_b_DoorRecordList& doors,
                          t_b_ReaderRecordList& readers) const;
    // Every door name followed by ";  ".
    static QString DoorNamesText(const t_b_DoorRecordList& doors);
    // Sets the in/out column of every reader from the end of its name.
    bool UpdateReaderInOut();
    // The zone filter of the lists: the IDs of the zones (full name, ID) whose
    // name followed by "\" begins with the chosen name followed by "\".
    static QList<int> ZoneFilterIDs(const QList<QPair<QString, int>>& zones, const QString& chosen);

    // ---- cardholders ----
    int GetConsumerIDByNO(const QString& consumerNO);
    int GetConsumerIDByCard(qint64 cardNO);
    int GetMaxConsumerID();
    int GetMaxConsumerNO();
    bool DeleteConsumerByNO(const QString& consumerNO);
    bool AutoAddConsumer(const QString& consumerNO, const QString& name, qint64 cardNO, const QString& groupName);
    // groupID -1: everybody; 0: without department; otherwise the department,
    // with its sub-departments when includeSub is set.
    void GetConsumersByGroup(int groupID, bool includeSub, t_b_ConsumerRecordList& out);
    // Cardholders whose number is one of the given texts, at most the list's
    // capacity, asked for in chunks the database takes.
    void GetConsumersByNumbers(const QStringList& numbers, t_b_ConsumerRecordList& out);
    // Inserts the cardholder and its detail row in one transaction and then
    // logs the addition; the new ID, 0 when nothing was stored (SQL.LastError).
    int AddConsumer(const t_b_ConsumerRecord& consumer, const t_b_Consumer_OtherRecord& other);
    // Updates the cardholder and its detail row (inserted when missing) in one
    // transaction; false when nothing was changed (SQL.LastError).
    bool UpdateConsumer(const t_b_ConsumerRecord& consumer, const t_b_Consumer_OtherRecord& other);
    // Updates every row of the list in one transaction.
    bool UpdateConsumers(const t_b_ConsumerRecordList& list);

    // ---- privileges and uploads (KVBLLPrivilege.cpp) ----
    // Replaces the consumer's rows on the door by one with the segment; false
    // when the door cannot be resolved or the database refused.
    bool SetDoorPrivilege(int consumerID, int doorID, int segID);
    bool DeletePrivilege(int consumerID, int doorID, int segID);
    // The target gets copies of the source's rows instead of its own, in one
    // transaction; the same cardholder changes nothing.
    bool CopyPrivileges(int sourceConsumerID, int targetConsumerID);
    // Replaces every privilege row of the consumer by one row per (door,
    // segment) pair, in one transaction (KVBLLPrivilegeSet.cpp). False, with
    // nothing changed, when a door cannot be resolved or the database refused.
    bool ReplaceConsumerPrivileges(int consumerID, const QList<QPair<int, int>>& doorSegments);
    // The controller's card list from its privileges: the cards sent, -1 when
    // the controller does not answer, -2 when nothing was sent because the
    // data could not be read or sent (UploadError says why). A component
    // failure or refusal raises KVBindError.
    int UploadPrivileges(const t_b_ControllerRecord& controller);
    // Every enabled cached controller; one line per controller not uploaded.
    QStringList UploadPrivilegesToAllControllers();
    // True when the controller took its configuration; false with UploadError
    // when it does not answer, refuses, or the data could not be read.
    bool UploadControllerSettings(int controllerID);
    // The two uploads with every failure, component failures included, in
    // the outcome.
    TUploadOutcome TryUploadPrivileges(const t_b_ControllerRecord& controller);
    TUploadOutcome TryUploadControllerSettings(int controllerID);
    // The duress password row, found by "Threat Password" or "ForcePassword";
    // a missing or non-numeric value gives the setting Security/DuressPassword.
    // False when the row could not be read.
    bool GetDuressPassword(int& password);
    QString UploadError;
    TUploadFailure UploadFailure = TUploadFailure::None; // of the last upload that returned a failure
    // Seconds the last privilege upload spent reading, building its text and sending it.
    struct TUploadTimes {
        double Read = 0, Build = 0, Send = 0;
    } LastUploadTimes;

    // ---- door functions (KVBLLDoors.cpp) ----
    // Stores the interlock mode of the controller (that column only) and
    // updates its cached row; false with SQL.LastError when not stored.
    bool SetControllerInterLock(int controllerID, int interLock);
    // The door row with its multi-card users (group, consumer ID) or
    // first-card users replacing the stored ones, in one transaction.
    bool SaveDoorMoreCards(const t_b_DoorRecord& door, const QList<QPair<int, int>>& groupUsers);
    bool SaveDoorFirstCards(const t_b_DoorRecord& door, const QList<int>& consumerIDs);

    // ---- swipe record texts ----
    // The fixed text of a reason code given as text (not a number: 0; low 7 bits kept).
    static QString GetRecordReasonText(const QString& reasonCode);
    // The event description of a record, behind the reader's name when withReaderName.
    QString BuildSwipeDescription(bool withReaderName, const t_d_SwipeRecordRecord& rec);
    // The name of the first door row numbered doorNO, else the number.
    static QString FindDoorNameByNo(int doorNO, const t_b_DoorRecordList& doors);
    // The multi-line detail text and the one-line summary of a record; always true.
    bool FormatSwipeInfo(const t_d_SwipeRecordRecord& rec, QString& detail, QString& summary);
    // The keys of section "res" the descriptions read, each once.
    static QStringList SwipeDescriptionKeys();

    // ---- LED texts and head counts ----
    // Builds and queues the swipe text of a record at an LED entrance or exit,
    // counting a passing swipe; text is empty and false returned when nothing was built.
    bool BuildLedSwipeText(const t_d_SwipeRecordRecord& rec, QString& text);
    // Renders the statistics slots with the current counts and queues the non-empty ones.
    void RefreshInOutCountScreens();
    // One statistics template rendered with the current counts, not queued.
    QString FormatInOutCountText(const QString& pattern);
    // Sets every department's count to 0 and clears the screens' counts and swipe line.
    void ResetInOutCounters();

    // ---- operation log and operator ----
    // A row under the current operator (`RunValues.OperatorName`).
    void WriteOperationLog(const QString& text, bool forced = false);
    // A row under operatorName: the login writes under the account that
    // logged in, and before any login under none.
    void WriteOperationLogAs(const QString& operatorName, const QString& text, bool forced = false);
    bool CheckOperatorLogin(const QString& userName, const QString& password);
    // Stores the operator's new password as a salted hash (and the new name
    // when one is given); false when not stored.
    bool ChangeOperatorPassword(const QString& newPassword, const QString& newName = QString());

    // ---- attendance configuration ----
    QString GetAttendenceValue(const QString& key);
    QString GetSystemParamValue(const QString& name);
    bool SetAttendenceValue(const QString& key, const QString& value);
    bool SetSystemParamValue(const QString& name, const QString& value);
    void LoadAttendenceConfig(TAttendenceConfig& config);
    bool SaveAttendenceConfig(const TAttendenceConfig& config);
    void LoadShiftAttendenceParams(TShiftAttendenceParams& params);
    bool SaveShiftAttendenceParams(const TShiftAttendenceParams& params);

private:
    template <class L>
    void derivePaths(L& list);
    template <class L>
    bool renameIn(L& list, int id, const QString& newName, bool zone);
    void collectSubtree(int id, bool zone, std::vector<int>& out) const;
    void pruneRunStates();
    bool inTransaction(const std::function<bool()>& work);
    bool resolveDoor(int doorID, t_b_DoorRecord& door);
    // A privilege row to insert: the consumer on the door with the segment.
    t_d_PrivilegeRecord newPrivilegeRow(int consumerID, const t_b_DoorRecord& door, int segID) const;
    bool isDuressParamName(const QString& name) const;
    QString duressParamValue();
    static SqlText duressParamWhere();
    static void nameAsDuressRow(t_a_SystemParamRecord& r);

    std::map<int, TControllerRunState> m_runState;
    // Look-up tables over the caches, made on first use after each load.
    bool m_consumersLoaded = false, m_readersLoaded = false, m_controllersLoaded = false;
    bool m_cardIndexMade = false, m_readerIndexMade = false;
    QHash<qint64, int> m_cardIndex;    // card -> lowest cardholder ID
    QHash<quint64, int> m_readerIndex; // controller ID and reader number -> reader ID
};

// The process-wide business layer (created at start-up).
extern TKVBLL* BLL;
