/*
 * Holds the business logic over the SQL member: in-memory caches of departments, zones,
 * controllers, cardholders, doors, readers and configuration rows, the look-ups against them, and
 * the database changes that must keep them in step. Caches fill through the Load*Cache methods,
 * several look-ups load their list when it is empty, and the lists searched by binary search are
 * kept in ascending ID order. Changes that span several rows run inside inTransaction, and the
 * cache is patched or reloaded only after that work returns. Department and zone trees live in
 * backslash-separated full names, from which derivePaths computes ShortName and ParentID.
 */
#include "KVBLL.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "common/ProgramKind.h"
#include "common/PubUtils.h"
#include "common/Secrets.h"
#include "settings/PubData.h"

// Starts null; nothing in this file assigns it.
TKVBLL* BLL = nullptr;

namespace {

// Field access shared by departments and zones.
int& idOf(t_b_GroupRecord& r) { return r.GroupID; }
// Overloads let derivePaths, renameIn and collectSubtree treat department and zone rows alike
// through idOf and nameOf.
int& idOf(t_b_Controller_ZoneRecord& r) { return r.ZoneID; }
int idOf(const t_b_GroupRecord& r) { return r.GroupID; }
int idOf(const t_b_Controller_ZoneRecord& r) { return r.ZoneID; }
QString& nameOf(t_b_GroupRecord& r) { return r.GroupName; }
QString& nameOf(t_b_Controller_ZoneRecord& r) { return r.ZoneName; }
const QString& nameOf(const t_b_GroupRecord& r) { return r.GroupName; }
const QString& nameOf(const t_b_Controller_ZoneRecord& r) { return r.ZoneName; }

// Returns the index of a row whose key equals id, or -1. The list must ascend by key, otherwise
// rows can be missed. With duplicate keys, any one of them may be returned.
template <class L, class IdOf>
int binarySearch(const L& list, int id, IdOf key)
{
    int lo = 0;
    int hi = list.Count - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int k = key(list.Items[mid]);
        if (k == id)
            return mid;
        if (id < k)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Caches searched by binary search must ascend by ID, whatever the database's order.
template <class L, class IdOf>
void ensureAscending(L& list, IdOf key)
{
    // stable_sort keeps rows with equal IDs in database order, so "the first of duplicates" still
    // means the first row the database returned.
    const auto less = [&](const auto& a, const auto& b) { return key(a) < key(b); };
    if (!std::is_sorted(list.Items.begin(), list.Items.end(), less))
        std::stable_sort(list.Items.begin(), list.Items.end(), less);
}

// Upper-cases a to z only; other characters must match exactly.
QString upperAscii(const QString& s)
{
    // Only the ASCII letters a to z change; for example "aé" becomes "Aé", so non-ASCII letters
    // must already match in case.
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// Trims blanks and control characters at both ends.
QString trimControl(const QString& s)
{
    int b = 0;
    int e = s.size();
    // Code units up to 32 are dropped: the space and every control character below it.
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// out is left unchanged on failure, so callers can preset a default and keep it when the text is
// not a number.
bool parseInt(const QString& text, int& out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// The edition is checked on each call, so the returned text follows IsEnglishEdition at call time.
QString english(const char* zh, const char* en)
{
    return IsEnglishEdition() ? QString::fromUtf8(en) : QString::fromUtf8(zh);
}

} // namespace

TKVBLL::TKVBLL(const TSqalorInfo& info)
    : SQL(info)
{
}

// Returns false when the transaction could not start, when work reports failure, or when the
// commit fails. On a false from work, t goes out of scope without commit.
bool TKVBLL::inTransaction(const std::function<bool()>& work)
{
    TKVSQLTransaction t(SQL);
    if (!t.active())
        return false;
    if (!work())
        return false;
    return t.commit();
}

// ---- caches ---------------------------------------------------------------------

template <class L>
void TKVBLL::derivePaths(L& list)
{
    // The first row of each full name, in cache order.
    QHash<QString, int> firstByName;
    // Only the first row of each full name is kept, so with duplicate names every child points to
    // the lowest-ordered parent.
    for (const auto& row : list.Items)
        if (!firstByName.contains(nameOf(row)))
            firstByName.insert(nameOf(row), idOf(row));
    for (auto& row : list.Items) {
        const QString& full = nameOf(row);
        // LastCharPos gives one past the last backslash, or 0 when there is none. For "A\B\C" it
        // is 4: ShortName is "C" and the parent is looked up as left(3), "A\B".
        const int p = LastCharPos(full, QLatin1Char('\\'));
        // A row whose parent name has no row of its own gets ParentID 0, like a top-level row.
        row.ParentID = 0;
        if (p == 0) {
            row.ShortName = full;
            continue;
        }
        row.ShortName = full.mid(p);
        row.ParentID = firstByName.value(full.left(p - 1), 0);
    }
}

void TKVBLL::LoadGroupCache()
{
    // Groups are searched linearly by GetGroup, so this list needs no ID ordering; the names are
    // ordered only within equal IDs.
    SQL.GetGroupList({}, "order by f_GroupID, f_GroupName", GroupList);
    derivePaths(GroupList);
}

void TKVBLL::LoadZoneCache()
{
    // Zones are ordered by name, not ID; GetZone searches linearly, so that is enough.
    SQL.GetControllerZoneList({}, "order by f_ZoneName", ZoneList);
    derivePaths(ZoneList);
}

void TKVBLL::LoadControllerCache()
{
    SQL.GetControllerList({}, "order by f_ControllerID", ControllerList);
    // FindControllerIndex uses binary search, which needs ascending IDs whatever order the
    // database returns.
    ensureAscending(ControllerList, [](const t_b_ControllerRecord& r) { return r.ControllerID; });
    // Drops run states of controllers that are no longer in the freshly loaded list.
    pruneRunStates();
    m_controllersLoaded = true;
}

void TKVBLL::LoadConsumerCache()
{
    SQL.GetConsumerList({}, "order by f_ConsumerID", ConsumerList);
    ensureAscending(ConsumerList, [](const t_b_ConsumerRecord& r) { return r.ConsumerID; });
    m_consumersLoaded = true;
    // The card index was built from the old list; clearing the flag makes CachedConsumerIDsByCards
    // rebuild it.
    m_cardIndexMade = false;
}

void TKVBLL::LoadControlSegCache()
{
    SQL.GetControlSegList({}, "order by f_ControlSegID", ControlSegList);
}

void TKVBLL::LoadDoorCache()
{
    SQL.GetDoorList({}, "order by f_DoorID", DoorList);
    ensureAscending(DoorList, [](const t_b_DoorRecord& r) { return r.DoorID; });
}

void TKVBLL::LoadReaderCache()
{
    SQL.GetReaderList({}, "order by f_ReaderID", ReaderList);
    ensureAscending(ReaderList, [](const t_b_ReaderRecord& r) { return r.ReaderID; });
    m_readersLoaded = true;
    // Same reason as for the card index: the reader index is rebuilt on next use.
    m_readerIndexMade = false;
}

void TKVBLL::LoadAttendenceCache()
{
    SQL.GetAttendenceList({}, {}, AttendenceList);
    // Lower-casing here lets GetAttendenceValue match keys without regard to case.
    for (auto& r : AttendenceList.Items)
        r.EName = r.EName.toLower();
}

void TKVBLL::LoadSystemParamCache()
{
    SQL.GetSystemParamList({}, {}, SystemParamList);
    // Trimmed and lower-cased so GetSystemParamValue, which normalises its argument the same way,
    // matches regardless of spacing and case.
    for (auto& r : SystemParamList.Items)
        r.Name = r.Name.trimmed().toLower();
}

// ---- run state ------------------------------------------------------------------

void TKVBLL::pruneRunStates()
{
    // A failed read keeps the states: the controllers may well still be there.
    if (ControllerList.ReadFailed)
        return;
    // Each state whose controller ID no longer has a cached row is removed; the erase returns the
    // next iterator, so none is skipped.
    for (auto it = m_runState.begin(); it != m_runState.end();) {
        if (FindControllerIndex(it->first) < 0)
            it = m_runState.erase(it);
        else
            ++it;
    }
}

// Returns null for an unknown controller; for a known one the state entry is created on first use
// with default values.
TControllerRunState* TKVBLL::ControllerRunState(int controllerID)
{
    if (FindControllerIndex(controllerID) < 0)
        return nullptr;
    return &m_runState[controllerID];
}

// ---- look-ups -------------------------------------------------------------------

int TKVBLL::FindControllerIndex(int controllerID)
{
    // An empty cache is reloaded on every call, so an empty controller table costs a database read
    // per look-up.
    if (ControllerList.Count <= 0)
        LoadControllerCache();
    return binarySearch(ControllerList, controllerID, [](const t_b_ControllerRecord& r) { return r.ControllerID; });
}

// rec is a copy; changing it does not touch the cache.
bool TKVBLL::GetController(int controllerID, t_b_ControllerRecord& rec)
{
    const int i = FindControllerIndex(controllerID);
    if (i < 0)
        return false;
    rec = ControllerList.Items[i];
    return true;
}

// Same lazy load and binary search as for controllers, keyed by ConsumerID.
bool TKVBLL::GetConsumer(int consumerID, t_b_ConsumerRecord& rec)
{
    if (ConsumerList.Count <= 0)
        LoadConsumerCache();
    const int i = binarySearch(ConsumerList, consumerID, [](const t_b_ConsumerRecord& r) { return r.ConsumerID; });
    if (i < 0)
        return false;
    rec = ConsumerList.Items[i];
    return true;
}

// Relies on LoadDoorCache keeping doors in ascending DoorID order.
bool TKVBLL::GetDoor(int doorID, t_b_DoorRecord& rec)
{
    if (DoorList.Count <= 0)
        LoadDoorCache();
    const int i = binarySearch(DoorList, doorID, [](const t_b_DoorRecord& r) { return r.DoorID; });
    if (i < 0)
        return false;
    rec = DoorList.Items[i];
    return true;
}

// Relies on LoadReaderCache keeping readers in ascending ReaderID order.
bool TKVBLL::GetReader(int readerID, t_b_ReaderRecord& rec)
{
    if (ReaderList.Count <= 0)
        LoadReaderCache();
    const int i = binarySearch(ReaderList, readerID, [](const t_b_ReaderRecord& r) { return r.ReaderID; });
    if (i < 0)
        return false;
    rec = ReaderList.Items[i];
    return true;
}

// Linear search over the cache without loading it: an unloaded cache finds nothing.
bool TKVBLL::GetGroup(int groupID, t_b_GroupRecord& rec)
{
    for (const auto& g : GroupList.Items) {
        if (g.GroupID == groupID) {
            rec = g;
            return true;
        }
    }
    // On a miss rec is cleared, so callers never see stale fields from an earlier look-up.
    SQL.ClearGroup(rec);
    return false;
}

bool TKVBLL::GetZone(int zoneID, t_b_Controller_ZoneRecord& rec)
{
    for (const auto& z : ZoneList.Items) {
        if (z.ZoneID == zoneID) {
            rec = z;
            return true;
        }
    }
    SQL.ClearControllerZone(rec);
    return false;
}

// Empty text for an unknown group.
QString TKVBLL::GetGroupName(int groupID)
{
    t_b_GroupRecord g;
    return GetGroup(groupID, g) ? g.GroupName : QString();
}

QHash<int, QString> TKVBLL::GroupNames() const
{
    QHash<int, QString> names;
    names.reserve(GroupList.Count);
    for (const auto& g : GroupList.Items)
        if (!names.contains(g.GroupID)) // the first of duplicates, as GetGroup finds it
            names.insert(g.GroupID, g.GroupName);
    return names;
}

// Exact, case-sensitive match on the full name; 0 means no department.
int TKVBLL::GetGroupIDByName(const QString& fullName) const
{
    for (const auto& g : GroupList.Items)
        if (g.GroupName == fullName)
            return g.GroupID;
    return 0;
}

// Unlike GetDoor this is a linear scan, so it does not depend on the list order.
QString TKVBLL::GetDoorName(int doorID)
{
    if (DoorList.Count == 0)
        LoadDoorCache();
    for (const auto& d : DoorList.Items)
        if (d.DoorID == doorID)
            return d.DoorName;
    return QString();
}

// IDs 0 and 1 have fixed names; other IDs come from the cache, which is not loaded here and gives
// empty text when absent or not loaded.
QString TKVBLL::GetControlSegName(int segID) const
{
    if (segID == 0)
        return english("任意时段无效", "Deyied Access");
    if (segID == 1)
        return english("任意时段有效", "Free Time");
    for (const auto& s : ControlSegList.Items)
        if (s.ControlSegID == segID)
            return s.ControlSegName;
    return QString();
}

// Reads the database directly, bypassing the caches; 0 means either the serial or the reader
// number was not found.
int TKVBLL::GetReaderIDBySNAndNo(int controllerSN, int readerNO)
{
    t_b_ControllerRecord c;
    if (!SQL.GetController(SqlText("where f_ControllerSN = ?", controllerSN), c))
        return 0;
    t_b_ReaderRecord r;
    if (!SQL.GetReader(SqlText("where f_ControllerID = ? and f_ReaderNO = ?", c.ControllerID, readerNO), r))
        return 0;
    return r.ReaderID;
}

namespace {
// A list that failed to read, or that reached its Capacity and may be cut short, is not taken as
// complete, so the cached look-ups below refuse to answer from it.
template <class L>
bool Whole(const L& list)
{
    return !list.ReadFailed && list.Count < L::Capacity;
}
} // namespace

// Returns false only when the cache is not whole; cards without a cardholder are simply absent
// from out, which is added to, not cleared.
bool TKVBLL::CachedConsumerIDsByCards(const QList<qint64>& cards, QHash<qint64, int>& out)
{
    if (!m_consumersLoaded)
        LoadConsumerCache();
    if (!Whole(ConsumerList))
        return false;
    if (!m_cardIndexMade) {
        m_cardIndex.clear();
        m_cardIndex.reserve(ConsumerList.Count);
        // Because the list ascends by ID, the first holder of a duplicated card is the lowest ID,
        // matching GetConsumerIDByCard's ordering.
        for (const auto& c : ConsumerList.Items) // ascending IDs: the first is the lowest
            if (!m_cardIndex.contains(c.CardNO))
                m_cardIndex.insert(c.CardNO, c.ConsumerID);
        m_cardIndexMade = true;
    }
    for (qint64 card : cards)
        if (const auto it = m_cardIndex.constFind(card); it != m_cardIndex.cend())
            out.insert(card, it.value());
    return true;
}

bool TKVBLL::CachedReaderIDsBySN(int controllerSN, const QList<int>& readerNos, QHash<int, int>& out)
{
    if (!m_controllersLoaded)
        LoadControllerCache();
    if (!m_readersLoaded)
        LoadReaderCache();
    if (!Whole(ControllerList) || !Whole(ReaderList))
        return false;
    // Packs the controller ID into the high 32 bits and the reader number into the low 32. For
    // controller 5, reader 2 the key is 0x0000000500000002.
    auto key = [](int controllerID, int no) {
        return (static_cast<quint64>(static_cast<quint32>(controllerID)) << 32) | static_cast<quint32>(no);
    };
    if (!m_readerIndexMade) {
        m_readerIndex.clear();
        for (const auto& r : ReaderList.Items) // ascending IDs: the first is the lowest
            if (!m_readerIndex.contains(key(r.ControllerID, r.ReaderNO)))
                m_readerIndex.insert(key(r.ControllerID, r.ReaderNO), r.ReaderID);
        m_readerIndexMade = true;
    }
    // The controller as the database finds it first by serial number: the lowest ID.
    int controllerID = 0;
    // Since the controller cache ascends by ID, the first match is the lowest controller ID
    // carrying that serial.
    for (const auto& c : ControllerList.Items) {
        if (c.ControllerSN == controllerSN) {
            controllerID = c.ControllerID;
            break;
        }
    }
    // An unknown serial is an answer, not a failure: true with nothing added to out.
    if (controllerID == 0)
        return true;
    for (int no : readerNos)
        if (const auto it = m_readerIndex.constFind(key(controllerID, no)); it != m_readerIndex.cend())
            out.insert(no, it.value());
    return true;
}

int TKVBLL::GetDoorCountBySN(int serial)
{
    // As DoorCountBySN, except that 100000000 has no door here.
    return serial == 100000000 ? 0 : DoorCountBySN(serial);
}

// Returns the position after the last ch, or 0 when ch is absent; callers use 0 as "no parent".
int TKVBLL::LastCharPos(const QString& text, QChar ch)
{
    return text.lastIndexOf(ch) + 1;
}

// ---- departments and zones ---------------------------------------------------------

template <class L>
bool TKVBLL::renameIn(L& list, int id, const QString& newName, bool zone)
{
    using R = typename L::Record;
    // Renaming an ID not in the cache fails before any database work.
    auto it = std::find_if(list.Items.begin(), list.Items.end(), [&](const R& r) { return idOf(r) == id; });
    if (it == list.Items.end())
        return false;
    const QString oldFull = nameOf(*it);
    const int p = LastCharPos(oldFull, QLatin1Char('\\'));
    // Only the last segment is replaced. For "A\B" and newName "C", p is 2 and the result is
    // "A\C", giving prefixes "A\B\" and "A\C\".
    const QString newFull = p == 0 ? newName : oldFull.left(p - 1) + QLatin1Char('\\') + newName;
    const QString oldPrefix = oldFull + QLatin1Char('\\');
    const QString newPrefix = newFull + QLatin1Char('\\');

    L below;
    QHash<int, QString> renamed; // the rows below as the database now names them
    const bool ok = inTransaction([&] {
        R row = *it;
        nameOf(row) = newFull;
        row.RowState = 3;
        // Anything but one saved row fails the whole transaction.
        if (SQL.Save(row) != 1)
            return false;
        // The rows below, read from the database (the cache may be stale).
        SqlText where = SQL.IsSqlite() ? SqlText("where substr(f_GroupName, 1, ?) = ?", int(oldPrefix.size()), oldPrefix)
                                       : SqlText("where substring(f_GroupName, 1, ?) = ?", int(oldPrefix.size()), oldPrefix);
        if (zone)
            where = SQL.IsSqlite() ? SqlText("where substr(f_ZoneName, 1, ?) = ?", int(oldPrefix.size()), oldPrefix)
                                   : SqlText("where substring(f_ZoneName, 1, ?) = ?", int(oldPrefix.size()), oldPrefix);
        SQL.GetList(where, {}, below);
        if (below.ReadFailed)
            return false;
        for (R child : below.Items) {
            // The C++ check repeats the prefix test and skips the renamed row itself if the query
            // returned it.
            if (!nameOf(child).startsWith(oldPrefix, Qt::CaseInsensitive) || idOf(child) == id)
                continue;
            // Only the leading prefix is swapped; "A\B\X\Y" becomes "A\C\X\Y", keeping each
            // child's own ShortName valid.
            nameOf(child) = newPrefix + nameOf(child).mid(oldPrefix.size());
            child.RowState = 3;
            if (SQL.Save(child) != 1)
                return false;
            renamed.insert(idOf(child), nameOf(child));
        }
        return true;
    });
    // The cache is not touched when the transaction fails, so it keeps matching the unchanged
    // database.
    if (!ok)
        return false;
    nameOf(*it) = newFull;
    it->ShortName = newName;
    // The cache follows exactly what the database changed.
    for (auto& r : list.Items)
        if (auto n = renamed.constFind(idOf(r)); n != renamed.constEnd())
            nameOf(r) = *n;
    return true;
}

bool TKVBLL::RenameGroup(int groupID, const QString& newName, t_b_GroupRecord& out)
{
    // The log entry is written before the rename and whether or not it succeeds.
    WriteOperationLog(QStringLiteral("%1:%2, %3").arg(english("修改部门名称", "Modify Department's Name")).arg(groupID).arg(newName));
    if (!renameIn(GroupList, groupID, newName, false))
        return false;
    // out is re-read from the cache, so it holds the updated full and short names.
    GetGroup(groupID, out);
    return true;
}

bool TKVBLL::RenameZone(int zoneID, const QString& newName, t_b_Controller_ZoneRecord& out)
{
    if (!renameIn(ZoneList, zoneID, newName, true))
        return false;
    GetZone(zoneID, out);
    return true;
}

void TKVBLL::collectSubtree(int id, bool zone, std::vector<int>& out) const
{
    // An ID already collected is not visited again, so a ParentID cycle ends.
    if (std::find(out.begin(), out.end(), id) != out.end())
        return; // a loop of equal names cannot recurse forever
    // Children are collected before their parent, giving a post-order list in which every
    // descendant precedes its ancestor; an ID with no cached row is not added.
    auto walk = [&](const auto& list) {
        for (const auto& r : list.Items)
            if (r.ParentID == id && idOf(r) != id)
                collectSubtree(idOf(r), zone, out);
        for (const auto& r : list.Items)
            if (idOf(r) == id) {
                out.push_back(id);
                break;
            }
    };
    if (zone)
        walk(ZoneList);
    else
        walk(GroupList);
}

bool TKVBLL::DeleteGroup(int groupID)
{
    std::vector<int> ids;
    // Uses ParentID from derivePaths, so the group cache must be loaded for the children to be
    // found.
    collectSubtree(groupID, false, ids);
    const bool ok = inTransaction([&] {
        for (int id : ids) {
            // The delete's return is not checked; only a non-empty LastError aborts.
            SQL.DeleteGroup(id);
            if (!SQL.LastError.isEmpty())
                return false;
        }
        return true;
    });
    // Reloaded whether or not the transaction succeeded, so the cache shows what the database
    // holds.
    LoadGroupCache();
    return ok;
}

bool TKVBLL::DeleteZone(int zoneID)
{
    std::vector<int> ids;
    collectSubtree(zoneID, true, ids);
    const bool ok = inTransaction([&] {
        for (int id : ids) {
            SQL.DeleteControllerZone(id);
            if (!SQL.LastError.isEmpty())
                return false;
            // Controllers of a deleted zone are moved to zone 0 in the same transaction.
            SQL.ExecSQL(SqlText("update t_b_Controller set f_ZoneID = 0 where f_ZoneID = ?", id));
            if (!SQL.LastError.isEmpty())
                return false;
        }
        return true;
    });
    LoadZoneCache();
    return ok;
}

// Taken from the cache only; 0 when it is empty or not loaded.
int TKVBLL::GetMaxGroupNO() const
{
    int m = 0;
    for (const auto& g : GroupList.Items)
        m = std::max(m, g.GroupNO);
    return m;
}

int TKVBLL::GetMaxZoneNO() const
{
    int m = 0;
    for (const auto& z : ZoneList.Items)
        m = std::max(m, z.ZoneNO);
    return m;
}

bool TKVBLL::IsControllerInZone(int controllerID, int zoneID)
{
    // Zone 0 stands for every zone, so any controller, even an unknown one, is in it.
    if (zoneID == 0)
        return true;
    t_b_ControllerRecord c;
    SQL.ClearController(c);
    if (!GetController(controllerID, c))
        return false;
    return c.ZoneID == zoneID;
}

// ---- controllers ------------------------------------------------------------------

int TKVBLL::AddController(const t_b_ControllerRecord& controller, const t_b_DoorRecordList& doors,
                          const t_b_ReaderRecordList& readers)
{
    int newID = 0;
    const bool ok = inTransaction([&] {
        t_b_ControllerRecord c = controller;
        // RowState 1 marks a row for insertion and 3 for update, as throughout this file.
        c.RowState = 1;
        if (SQL.SaveController(c) != 1 || SQL.LastInsertID <= 0)
            return false;
        // The new controller's database ID becomes the ControllerID of each door and reader
        // inserted with it.
        newID = SQL.LastInsertID;
        for (t_b_DoorRecord d : doors.Items) {
            d.RowState = 1;
            d.ControllerID = newID;
            if (SQL.SaveDoor(d) != 1)
                return false;
        }
        for (t_b_ReaderRecord r : readers.Items) {
            r.RowState = 1;
            r.ControllerID = newID;
            if (SQL.SaveReader(r) != 1)
                return false;
        }
        return true;
    });
    // 0 on any failure; the log entry is written only on success.
    if (!ok)
        return 0;
    WriteOperationLog(QStringLiteral("%1: SN：%2  IP:%3 Port:%4")
                          .arg(english("添加控制器", "Add Controller"))
                          .arg(controller.ControllerSN)
                          .arg(controller.IP)
                          .arg(controller.PORT));
    return newID;
}

bool TKVBLL::UpdateController(const t_b_ControllerRecord& controller, const t_b_DoorRecordList& doors,
                              const t_b_ReaderRecordList& readers)
{
    return inTransaction([&] {
        t_b_ControllerRecord c = controller;
        c.RowState = 3;
        if (SQL.SaveController(c) != 1)
            return false;
        // A door or reader row that is gone is passed over; an error undoes everything.
        for (t_b_DoorRecord d : doors.Items) {
            d.RowState = 3;
            SQL.SaveDoor(d);
            if (!SQL.LastError.isEmpty())
                return false;
        }
        for (t_b_ReaderRecord r : readers.Items) {
            r.RowState = 3;
            SQL.SaveReader(r);
            if (!SQL.LastError.isEmpty())
                return false;
        }
        return true;
    });
}

// Readers, doors and privileges go first, and the controller row last, all in one transaction; it
// succeeds only if exactly one controller row was deleted.
bool TKVBLL::DeleteControllerByNO(int controllerNO)
{
    t_b_ControllerRecord c;
    if (!SQL.GetController(SqlText("where f_ControllerNO = ?", controllerNO), c) || c.ControllerID <= 0)
        return false;
    const int id = c.ControllerID;
    const bool ok = inTransaction([&] {
        SQL.ExecSQL(SqlText("delete from t_b_Reader where f_ControllerID = ?", id));
        if (!SQL.LastError.isEmpty())
            return false;
        SQL.ExecSQL(SqlText("delete from t_b_Door where f_ControllerID = ?", id));
        if (!SQL.LastError.isEmpty())
            return false;
        SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ControllerID = ?", id));
        if (!SQL.LastError.isEmpty())
            return false;
        return SQL.DeleteController(id) == 1;
    });
    if (!ok)
        return false;
    WriteOperationLog(QStringLiteral("%1%2, SN:%3")
                          .arg(english("删除控制器, NO:", "Delete Controller:NO:"))
                          .arg(controllerNO)
                          .arg(c.ControllerSN));
    return true;
}

bool TKVBLL::ControllerSNExists(int serial)
{
    // Asks the database, not the cache.
    return SQL.CountControllers(SqlText("where f_ControllerSN = ?", serial)) > 0;
}

int TKVBLL::GetMaxControllerID()
{
    t_b_ControllerRecordList list;
    // Reads in descending ID order, so the first row, if any, has the highest ID.
    SQL.GetControllerList({}, "order by f_ControllerID desc", list, 1);
    return list.Count > 0 ? list.Items[0].ControllerID : 0;
}

int TKVBLL::GetMaxControllerNO()
{
    // Reloads the cache on every call, so the result reflects the database at this moment.
    LoadControllerCache();
    int m = 0;
    for (const auto& c : ControllerList.Items)
        m = std::max(m, c.ControllerNO);
    return m;
}

void TKVBLL::DeleteOrphanDoorsAndReaders()
{
    // Runs outside a transaction and ignores errors.
    SQL.ExecSQL(SqlText("delete from t_b_Door where f_ControllerID not in (select f_ControllerID from t_b_Controller)"));
    SQL.ExecSQL(SqlText("delete from t_b_Reader where f_ControllerID not in (select f_ControllerID from t_b_Controller)"));
}

// ---- cardholders --------------------------------------------------------------------

int TKVBLL::GetConsumerIDByNO(const QString& consumerNO)
{
    // Matches the number as typed or left-padded by PadLeftWide to width 10; ordered by ID so the
    // lowest ID comes first.
    return SQL.GetFieldInt(SqlText("select f_ConsumerID from t_b_Consumer where f_ConsumerNO = ? or f_ConsumerNO = ? order by f_ConsumerID",
                                   consumerNO, PadLeftWide(consumerNO, 10)),
                           QStringLiteral("f_ConsumerID"));
}

int TKVBLL::GetConsumerIDByCard(qint64 cardNO)
{
    return SQL.GetFieldInt(SqlText("select f_ConsumerID from t_b_Consumer where f_CardNO = ? order by f_ConsumerID", cardNO),
                           QStringLiteral("f_ConsumerID"));
}

int TKVBLL::GetMaxConsumerID()
{
    // After the reload the list ascends by ID, so its last row has the highest.
    LoadConsumerCache();
    return ConsumerList.Count > 0 ? ConsumerList.Items.back().ConsumerID : 0;
}

int TKVBLL::GetMaxConsumerNO()
{
    LoadConsumerCache();
    int m = 0;
    for (const auto& c : ConsumerList.Items) {
        int n = 0;
        // Numbers that do not parse are ignored: "0012" counts as 12, "A12" is skipped.
        if (parseInt(c.ConsumerNO, n))
            m = std::max(m, n);
    }
    return m;
}

bool TKVBLL::DeleteConsumerByNO(const QString& consumerNO)
{
    t_b_ConsumerRecord c;
    if (!SQL.GetConsumer(SqlText("where f_ConsumerNO = ? or f_ConsumerNO = ? order by f_ConsumerID", consumerNO,
                                 PadLeftWide(consumerNO, 10)),
                         c)
        || c.ConsumerID <= 0)
        return false;
    const bool ok = inTransaction([&] {
        if (SQL.DeleteConsumer(c.ConsumerID) != 1)
            return false;
        SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", c.ConsumerID));
        return SQL.LastError.isEmpty();
    });
    if (!ok)
        return false;
    // Clearing the flag makes the next CachedConsumerIDsByCards call reload the cache.
    m_consumersLoaded = false; // collection's card look-ups reload the cache
    WriteOperationLog(QStringLiteral("%1 %2, %3 %4, %5 %6")
                          .arg(english("删除用户：编号", "Delete Users：#"))
                          .arg(c.ConsumerID)
                          .arg(english("姓名", "UserName"), c.ConsumerName, english("卡号", "CardNO"))
                          .arg(c.CardNO));
    return true;
}

bool TKVBLL::AutoAddConsumer(const QString& consumerNO, const QString& name, qint64 cardNO, const QString& groupName)
{
    t_b_ConsumerRecord c;
    // Any existing row with the same card or the same number blocks the insert.
    if (SQL.GetConsumer(SqlText("where f_CardNO = ? or f_ConsumerNO = ?", cardNO, consumerNO), c))
        return false;
    if (!SQL.LastReadError.isEmpty())
        return false; // could not tell whether the card is taken
    if (GroupList.Count <= 0)
        LoadGroupCache();
    c.CardNO = cardNO;
    c.ConsumerName = name;
    // An unknown department name gives GroupID 0.
    c.GroupID = GetGroupIDByName(groupName);
    c.ConsumerNO = consumerNO;
    c.RowState = 1;
    return inTransaction([&] {
        if (SQL.SaveConsumer(c) != 1 || SQL.LastInsertID <= 0)
            return false;
        t_b_Consumer_OtherRecord other;
        SQL.ClearConsumerOther(other);
        // The companion row takes the ID just inserted, inside the same transaction, so neither
        // row is saved alone.
        other.ConsumerID = SQL.LastInsertID;
        other.RowState = 1;
        return SQL.SaveConsumerOther(other) == 1;
    });
}

void TKVBLL::GetConsumersByGroup(int groupID, bool includeSub, t_b_ConsumerRecordList& out)
{
    // -1 lists every cardholder and 0 those without a department; neither case reads the group
    // cache.
    if (groupID == -1) {
        SQL.GetConsumerList({}, {}, out);
        return;
    }
    if (groupID == 0) {
        SQL.GetConsumerList(SqlText("where f_GroupID = 0"), {}, out);
        return;
    }
    if (!includeSub) {
        SQL.GetConsumerList(SqlText("where f_GroupID = ?", groupID), {}, out);
        return;
    }
    LoadGroupCache();
    const QString name = GetGroupName(groupID);
    out.clear();
    // An unknown group gives an empty list, marked as failed only when the group cache itself
    // failed to read.
    if (name.isEmpty()) {
        if (GroupList.ReadFailed) {
            out.ReadFailed = true;
            out.ReadError = GroupList.ReadError;
        }
        return;
    }
    const QString prefix = name + QLatin1Char('\\');
    QList<int> ids;
    // The prefix includes the backslash, so for "A" rows "A" and "A\B" match but "AB" does not.
    for (const auto& g : GroupList.Items)
        if (g.GroupName == name || g.GroupName.startsWith(prefix))
            ids << g.GroupID;
    SqlText where;
    where.addIntList("where f_GroupID in", ids);
    SQL.GetConsumerList(where, {}, out);
}

// ---- operation log and operator -------------------------------------------------------

void TKVBLL::WriteOperationLog(const QString& text, bool forced)
{
    WriteOperationLogAs(RunValues.OperatorName, text, forced);
}

void TKVBLL::WriteOperationLogAs(const QString& operatorName, const QString& text, bool forced)
{
    // Unless forced, nothing is written while switches 0 and 2 are both off.
    if (!forced && !RunValues.FunctionSwitches[0] && !RunValues.FunctionSwitches[2])
        return;
    t_s_qvlogRecord r;
    SQL.ClearQvLog(r);
    r.RowState = 1;
    r.EventType = QStringLiteral("Information");
    r.UserID = 1;
    r.UserName = operatorName;
    r.LogDateTime = QDateTime::currentDateTime();
    // For operator "admin" and text "x" the description is "1.admin.x".
    r.EventDesc = QStringLiteral("1.") + operatorName + QLatin1Char('.') + text;
    SQL.SaveQvLog(r);
}

bool TKVBLL::CheckOperatorLogin(const QString& userName, const QString& password)
{
    t_s_OperatorRecord op;
    // Only the operator with ID 1 is checked, and an empty name always fails.
    if (!SQL.GetOperatorByID(1, op) || op.OperatorName.isEmpty())
        return false;
    // Names match with ASCII case folding, so "ADMIN" equals "admin".
    if (upperAscii(op.OperatorName) != upperAscii(userName))
        return false;
    const QString typed = trimControl(password);
    // A password that is blank after trimming is always rejected.
    if (typed.isEmpty())
        return false;
    // A hashed stored value is verified as stored; any other is trimmed first, the same way as the
    // typed text.
    if (IsHashedSecret(op.Password))
        return VerifySecret(typed, op.Password);
    return VerifySecret(typed, trimControl(op.Password));
}

bool TKVBLL::ChangeOperatorPassword(const QString& newPassword, const QString& newName)
{
    const QString clear = trimControl(newPassword);
    if (clear.isEmpty())
        return false;
    t_s_OperatorRecord op;
    if (!SQL.GetOperatorByID(1, op))
        return false;
    // The stored password is always replaced by a hash of the trimmed text.
    op.Password = HashSecret(clear);
    // A blank new name leaves the current name in place.
    if (!newName.trimmed().isEmpty())
        op.OperatorName = newName.trimmed();
    op.RowState = 3;
    return SQL.SaveOperator(op) == 1;
}

// ---- attendance configuration ------------------------------------------------------------

QString TKVBLL::GetAttendenceValue(const QString& key)
{
    if (AttendenceList.Count <= 0)
        LoadAttendenceCache();
    const QString k = key.toLower();
    for (const auto& r : AttendenceList.Items)
        if (r.EName == k)
            return r.Value;
    return QString();
}

QString TKVBLL::GetSystemParamValue(const QString& name)
{
    // The duress parameter is answered by duressParamValue, not by the cache.
    if (isDuressParamName(name))
        return duressParamValue();
    if (SystemParamList.Count <= 0)
        LoadSystemParamCache();
    const QString k = name.trimmed().toLower();
    for (const auto& r : SystemParamList.Items)
        if (r.Name == k)
            return r.Value.trimmed();
    return QString();
}

bool TKVBLL::SetAttendenceValue(const QString& key, const QString& value)
{
    t_a_AttendenceRecord r;
    // The key is compared lower-cased on both sides, so its case does not matter.
    if (SQL.GetAttendence(SqlText("where lower(f_EName) = ? order by f_No", key.toLower()), r)) {
        r.Value = value;
        r.RowState = 3;
        return SQL.SaveAttendence(r) == 1;
    }
    // A failed read must not be taken as "no row", which would insert a duplicate.
    if (!SQL.LastReadError.isEmpty())
        return false;
    // A new row takes the highest number plus one; 15 stays reserved.
    int no = SQL.GetFieldInt(SqlText("select max(f_No) as M from t_a_Attendence"), QStringLiteral("M")) + 1;
    // For example, a highest number of 14 gives 15, which is moved to 16.
    if (no == 15)
        no = 16;
    SQL.ClearAttendence(r);
    r.No = no;
    r.EName = key;
    r.Value = value;
    r.RowState = 1;
    return SQL.SaveAttendence(r) == 1;
}

bool TKVBLL::SetSystemParamValue(const QString& name, const QString& value)
{
    const bool duress = isDuressParamName(name); // one row under two names
    t_a_SystemParamRecord r;
    // A duress name finds its row with duressParamWhere, whichever of its names was given.
    if (SQL.GetSystemParam(duress ? duressParamWhere() : SqlText("where lower(f_Name) = ? order by f_NO", name.toLower()), r)) {
        r.Value = value;
        if (duress)
            nameAsDuressRow(r); // found by either name, kept under both
        // Modified is set only when updating an existing row.
        r.Modified = QDateTime::currentDateTime();
        r.RowState = 3;
        return SQL.SaveSystemParam(r) == 1;
    }
    if (!SQL.LastReadError.isEmpty())
        return false;
    SQL.ClearSystemParam(r);
    r.Name = name;
    if (duress)
        nameAsDuressRow(r);
    r.Value = value;
    r.RowState = 1;
    return SQL.SaveSystemParam(r) == 1;
}

void TKVBLL::LoadAttendenceConfig(TAttendenceConfig& c)
{
    // Starting from a fresh config means every value that is missing or unreadable keeps its
    // default.
    c = TAttendenceConfig{};
    LoadAttendenceCache();
    auto intValue = [&](const char* key, int& field) { parseInt(GetAttendenceValue(QString::fromLatin1(key)), field); };
    intValue("LateTimeout", c.LateTimeout);
    intValue("LateAbsenceTimeOut", c.LateAbsenceTimeOut);
    intValue("LeaveTimeout", c.LeaveTimeout);
    intValue("LeaveAbsenceTimeout", c.LeaveAbsenceTimeout);
    intValue("OvertimeTimeout", c.OvertimeTimeout);
    intValue("EveryDayReadCardTimes", c.EveryDayReadCardTimes);
    intValue("twoReadMintime", c.twoReadMintime);
    // Half days are stored as a count of halves: "1" or "1.0" gives 2, "0.5" gives 1, anything
    // else 0.
    auto halfDays = [&](const char* key) {
        const QString v = GetAttendenceValue(QString::fromLatin1(key));
        if (v == QLatin1String("1") || v == QLatin1String("1.0"))
            return 2;
        return v == QLatin1String("0.5") ? 1 : 0;
    };
    c.LateAbsenceDay = halfDays("LateAbsenceDay");
    c.LeaveAbsenceDay = halfDays("LeaveAbsenceDay");
    // A missing or unreadable value falls back to h:m; only the time of day is kept, on the date
    // TimeOfDay uses.
    auto duty = [&](const char* key, int h, int m) {
        const QDateTime def = kvdb::TimeOfDay(h, m);
        const QDateTime v = StrToDateTimeStdDef(GetAttendenceValue(QString::fromLatin1(key)).trimmed(), def);
        return kvdb::TimeOfDay(v.time().hour(), v.time().minute(), v.time().second());
    };
    c.OnDuty0 = duty("OnDuty0", 8, 30);
    c.OffDuty0 = duty("OffDuty0", 17, 30);
    c.OnDuty1 = duty("OnDuty1", 8, 30);
    c.OffDuty1 = duty("OffDuty1", 12, 0);
    c.OnDuty2 = duty("OnDuty2", 13, 30);
    c.OffDuty2 = duty("OffDuty2", 17, 30);

    const QDate today = QDate::currentDate();
    // Without a stored range the report covers the 31 days up to yesterday.
    c.ReportBegin = QDateTime(today.addDays(-31), QTime(0, 0));
    c.ReportEnd = QDateTime(today.addDays(-1), QTime(0, 0));
    for (const auto& r : AttendenceList.Items) {
        if (r.EName != QLatin1String("logcreatereport"))
            continue;
        c.ReportLog = r.Notes;
        // The stored value is "begin--end"; up to 10 characters after the dashes are read, and a
        // date that does not parse in yyyy-MM-dd becomes today.
        const int p = r.Value.indexOf(QStringLiteral("--"));
        if (p >= 0) {
            auto day = [&](const QString& t) {
                const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("yyyy-MM-dd"));
                return QDateTime(d.isValid() ? d : today, QTime(0, 0));
            };
            c.ReportBegin = day(r.Value.left(p));
            c.ReportEnd = day(r.Value.mid(p + 2, 10));
        }
        break;
    }

    LoadSystemParamCache();
    auto on = [&](const char* name) { return GetSystemParamValue(QString::fromLatin1(name)) == QLatin1String("1"); };
    c.EarliestOnDuty = on("Earliest time as on-duty for Normal Attendance");
    c.OnlyOnDuty = on("Only On-duty");
    c.EarliestOnLatestOff = on("Earliest time as on-duty, Latest time as off-duty");
    c.InvalidNotAttendance = on("Invalid Records Not As Attendance");
    bool ok = false;
    const double hours = GetSystemParamValue(QStringLiteral("Normal Work Time (hr)")).toDouble(&ok);
    // Stored in half hours: 8 gives 16 and 7.5 gives 15; a non-number, infinity or magnitude of a
    // million or more gives 0.
    c.NormalWorkTime = ok && std::isfinite(hours) && std::fabs(hours) < 1e6 ? int(std::nearbyint(hours * 2)) : 0;
    const QString off = GetSystemParamValue(QStringLiteral("Off Duty latest time for Normal Attendance"));
    // "H:mm" is tried first, then "H:mm:ss"; if both fail the time is midnight.
    QTime t = QTime::fromString(off, QStringLiteral("H:mm"));
    if (!t.isValid())
        t = QTime::fromString(off, QStringLiteral("H:mm:ss"));
    c.OffDutyLatest = t.isValid() ? kvdb::TimeOfDay(t.hour(), t.minute(), t.second()) : kvdb::TimeOfDay(0, 0);
}

bool TKVBLL::SaveAttendenceConfig(const TAttendenceConfig& c)
{
    auto timeText = [](const QDateTime& t) {
        const QTime tm = t.isValid() ? t.time() : QTime(0, 0);
        return kvdb::DateTimeToSQLText(kvdb::TimeOfDay(tm.hour(), tm.minute(), tm.second()));
    };
    // The inverse of halfDays and NormalWorkTime: 15 becomes "7.5".
    auto half = [](int v) { return QString::number(v / 2.0, 'f', 1); };
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    return inTransaction([&] {
        // Keys may differ in case from those LoadAttendenceConfig reads, such as "LeaveTimeOut";
        // SetAttendenceValue matches case-insensitively, so the same row is updated.
        const std::pair<const char*, QString> att[] = {
            {"LateTimeout", QString::number(c.LateTimeout)},
            {"LateAbsenceTimeOut", QString::number(c.LateAbsenceTimeOut)},
            {"LeaveTimeOut", QString::number(c.LeaveTimeout)},
            {"LeaveAbsenceTimeOut", QString::number(c.LeaveAbsenceTimeout)},
            {"OvertimeTimeout", QString::number(c.OvertimeTimeout)},
            {"LateAbsenceDay", half(c.LateAbsenceDay)},
            {"LeaveAbsenceDay", half(c.LeaveAbsenceDay)},
            {"OnDuty0", timeText(c.OnDuty0)},
            {"OffDuty0", timeText(c.OffDuty0)},
            {"OnDuty1", timeText(c.OnDuty1)},
            {"OffDuty1", timeText(c.OffDuty1)},
            {"OnDuty2", timeText(c.OnDuty2)},
            {"OffDuty2", timeText(c.OffDuty2)},
            {"EveryDayReadCardTimes", QString::number(c.EveryDayReadCardTimes)},
            {"twoReadMintime", QString::number(c.twoReadMintime)},
        };
        // The first failed write ends the transaction without commit, so either all values are
        // committed or none.
        for (const auto& [key, value] : att)
            if (!SetAttendenceValue(QString::fromLatin1(key), value))
                return false;
        const QTime off = c.OffDutyLatest.isValid() ? c.OffDutyLatest.time() : QTime(0, 0);
        const std::pair<const char*, QString> sys[] = {
            {"Earliest time as on-duty for Normal Attendance", flag(c.EarliestOnDuty)},
            {"Only On-duty", flag(c.OnlyOnDuty)},
            {"Earliest time as on-duty, Latest time as off-duty", flag(c.EarliestOnLatestOff)},
            {"Normal Work Time (hr)", half(c.NormalWorkTime)},
            {"Invalid Records Not As Attendance", flag(c.InvalidNotAttendance)},
            {"Off Duty latest time for Normal Attendance", off.toString(QStringLiteral("HH:mm"))},
        };
        for (const auto& [name, value] : sys)
            if (!SetSystemParamValue(QString::fromLatin1(name), value))
                return false;
        return true;
    });
}

namespace {
// kShiftNames and shiftField are parallel: index i names field i, and i must be from 0 to 6.
const char* const kShiftNames[7] = {"LateTimeout", "LeaveTimeout", "OvertimeTimeout", "AheadMinutesOnDutyFirst",
                                    "AheadMinutes", "DelayMinutes", "OvertimeMinutes"};
int* shiftField(TShiftAttendenceParams& p, int i)
{
    int* f[7] = {&p.LateTimeout, &p.LeaveTimeout, &p.OvertimeTimeout, &p.AheadMinutesOnDutyFirst,
                 &p.AheadMinutes, &p.DelayMinutes, &p.OvertimeMinutes};
    return f[i];
}
} // namespace

void TKVBLL::LoadShiftAttendenceParams(TShiftAttendenceParams& p)
{
    p = TShiftAttendenceParams{};
    TShiftAttendenceParams defaults;
    t_a_Shift_AttendenceRecordList rows;
    SQL.GetShiftAttendenceList({}, {}, rows);
    // When several rows share a name the last one wins; a value that does not parse gives that
    // field its default.
    for (const auto& r : rows.Items)
        for (int i = 0; i < 7; ++i)
            if (r.EName == QLatin1String(kShiftNames[i])) {
                int v = 0;
                *shiftField(p, i) = parseInt(r.Value, v) ? v : *shiftField(defaults, i);
            }
}

bool TKVBLL::SaveShiftAttendenceParams(const TShiftAttendenceParams& params)
{
    // Copied because shiftField needs a non-const struct.
    TShiftAttendenceParams p = params;
    t_a_Shift_AttendenceRecordList rows;
    SQL.GetShiftAttendenceList({}, {}, rows);
    // A failed read is not taken as "no rows", which would silently save nothing.
    if (rows.ReadFailed)
        return false;
    return inTransaction([&] {
        for (int i = 0; i < 7; ++i) {
            for (auto r : rows.Items) {
                if (r.EName != QLatin1String(kShiftNames[i]))
                    continue;
                // Only existing rows with NO above 0 are updated, and only the first row of each
                // name; names with no row are not inserted.
                if (r.NO > 0) {
                    r.Value = QString::number(*shiftField(p, i));
                    r.RowState = 3;
                    if (SQL.SaveShiftAttendence(r) != 1)
                        return false;
                }
                break;
            }
        }
        return true;
    });
}
