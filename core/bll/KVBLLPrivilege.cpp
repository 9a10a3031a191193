// Privilege edits, the privilege upload and the configuration upload.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <array>
#include <functional>

#include "KVBLL.h"
#include "common/ProgramKind.h"
#include "controller/ControllerTexts.h"
#include "controller/KVBind6100.h"

namespace {

// Matched with case ignored against a system parameter's name; duressParamValue instead compares
// the name column exactly to the lowercased form of this text.
const QString kDuressName = QStringLiteral("Threat Password");
const QString kDuressEName = QStringLiteral("ForcePassword");
// Duress password used when the configured setting does not parse as an integer.
constexpr int kBuiltInDuress = 417305;

// Why a list read cannot be used: it failed, or it filled its capacity and
// may have been cut. Empty when the list is whole.
template <class L>
QString incompleteRead(const L& list, CtlText what)
{
    // A failed read is reported before the capacity test, so its read error is what the caller
    // shows.
    if (list.ReadFailed)
        return ControllerText(CtlText::ListUnread, ControllerText(what), list.ReadError);
    // A list that reached its capacity is treated as possibly cut even if it held exactly that
    // many rows. For example, with a capacity of 1000, a read that returned 1000 rows is refused.
    if (list.Count >= L::Capacity)
        return ControllerText(CtlText::ListMayBeCut, ControllerText(what), L::Capacity);
    return QString();
}

QString dateText(const QDateTime& d)
{
    // Invalid dates are formatted from kvdb::ZeroDateTime() instead, so each field keeps the
    // "yyyy-MM-dd" shape and the field count of an item does not change.
    return (d.isValid() ? d : kvdb::ZeroDateTime()).toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeText(const QDateTime& d)
{
    return (d.isValid() ? d : kvdb::ZeroDateTime()).toString(QStringLiteral("HH:mm:ss"));
}

QString dateTimeText(const QDateTime& d)
{
    return (d.isValid() ? d : kvdb::ZeroDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Integers joined by ",", each followed by "," (the caller closes the item).
template <class... I>
void appendInts(QString& out, I... values)
{
    ((out += QString::number(values), out += QLatin1Char(',')), ...);
}

// Setting value parsed after trimming. Anything that is not an integer falls back to
// kBuiltInDuress, and no error is reported.
int settingDuressPassword()
{
    bool ok = false;
    const int v = RunValues.Security.DuressPassword.trimmed().toInt(&ok);
    return ok ? v : kBuiltInDuress;
}

// Throws KVBindError when there is no KVBind6100 object or it has no bound interface. The Try*
// wrappers turn that into a failed outcome through Caught.
KVBind* boundComponent()
{
    if (!KVBind6100 || !KVBind6100->BindIntf())
        throw KVBindError(ControllerText(CtlText::NoComponent));
    return KVBind6100->BindIntf();
}

// One card's entry in the privilege upload. It holds the card fields from the card's first row and
// the time segment of each of doors 1..4, where 0 means no privilege on that door.
struct CardItem {
    qint64 card = 0;
    int pin = 0;
    QDateTime begin, end;
    int consumerID = 0;
    std::array<int, 4> segments{};
};

} // namespace

// ---- privilege edits -----------------------------------------------------------------

bool TKVBLL::resolveDoor(int doorID, t_b_DoorRecord& door)
{
    // Ids of zero or below never name a door, so neither the cache nor the database is asked.
    if (doorID <= 0)
        return false;
    // The cache is tried first. A database hit only counts if the returned row really has the
    // requested id.
    if (GetDoor(doorID, door))
        return true;
    // Not cached (yet): the database knows.
    return SQL.GetDoorByID(doorID, door) && door.DoorID == doorID;
}

bool TKVBLL::SetDoorPrivilege(int consumerID, int doorID, int segID)
{
    try {
        t_b_DoorRecord door;
        if (!resolveDoor(doorID, door))
            return false;
        return inTransaction([&] {
            // The delete and the insert share one transaction, so the old segment is not lost if
            // saving the new row fails.
            SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ? and f_DoorID = ?", consumerID, doorID));
            if (!SQL.LastError.isEmpty())
                return false;
            // SavePrivilege must report exactly one saved row; any other count makes the lambda
            // return false.
            return SQL.SavePrivilege(newPrivilegeRow(consumerID, door, segID)) == 1;
        });
    } catch (const std::exception&) {
        return false;
    }
}

bool TKVBLL::DeletePrivilege(int consumerID, int doorID, int segID)
{
    try {
        t_d_PrivilegeRecord p;
        // The row must match consumer, segment and door all together. A matched row whose
        // PrivilegeRecID is 0 or less is treated as not found.
        if (!SQL.GetPrivilege(SqlText("where f_ConsumerID = ? and f_ControlSegID = ? and f_DoorID = ?", consumerID, segID, doorID), p)
            || p.PrivilegeRecID <= 0)
            return false;
        return SQL.DeletePrivilege(p.PrivilegeRecID) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

bool TKVBLL::CopyPrivileges(int sourceConsumerID, int targetConsumerID)
{
    // Copying onto itself is reported as success and changes nothing; without this check the
    // target's rows would be deleted before they were read back.
    if (sourceConsumerID == targetConsumerID)
        return true;
    t_d_PrivilegeRecordList source;
    // The source is read completely before the target is touched. If the source is empty, the
    // target ends up with no privileges.
    SQL.GetPrivilegeList(SqlText("where f_ConsumerID = ?", sourceConsumerID), {}, source);
    if (!incompleteRead(source, CtlText::WhatPrivileges).isEmpty())
        return false; // never replace the target's rows by part of the source's
    return inTransaction([&] {
        SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", targetConsumerID));
        if (!SQL.LastError.isEmpty())
            return false;
        // Each row is taken by value and turned into a new row: RowState 1, no record id, and the
        // target consumer. The source's rows stay as they are.
        for (t_d_PrivilegeRecord p : source.Items) {
            p.RowState = 1;
            p.PrivilegeRecID = 0;
            p.ConsumerID = targetConsumerID;
            if (SQL.SavePrivilege(p) != 1)
                return false;
        }
        return true;
    });
}

// ---- privilege upload ------------------------------------------------------------------

int TKVBLL::UploadPrivileges(const t_b_ControllerRecord& controller)
{
    // Error state and timings are reset so a caller never sees values left over from a previous
    // controller.
    UploadError.clear();
    UploadFailure = TUploadFailure::None;
    LastUploadTimes = {};
    // Can throw before anything is read. Results are -1 when the controller does not answer, -2
    // when a database read is incomplete, or the number of cards uploaded. A controller refusal is
    // thrown as a KVBindError instead of being returned.
    KVBind* intf = boundComponent();
    if (!KVBind6100->SelectController(controller)) {
        UploadError = ControllerText(CtlText::NoAnswer, controller.ControllerSN);
        UploadFailure = TUploadFailure::Communication;
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    // Every database problem from here on returns -2 with TUploadFailure::Database, before
    // anything is sent to the controller.
    auto refuse = [&](const QString& why) {
        UploadError = ControllerText(CtlText::PrivilegesNotUploaded, controller.ControllerSN, why);
        UploadFailure = TUploadFailure::Database;
        return -2;
    };

    t_d_PrivilegeCardRecordList rows;
    SQL.GetControllerPrivilegeCards(controller.ControllerID, rows);
    if (const QString why = incompleteRead(rows, CtlText::WhatPrivileges); !why.isEmpty())
        return refuse(why);

    // The controller's doors, from the database: door numbers of the first-card and multi-card rows.
    t_b_DoorRecordList doors;
    // Door numbers come from this controller's doors. First-card and multi-card rows only name
    // door ids, and the controller needs numbers 1..4.
    SQL.GetDoorList(SqlText("where f_ControllerID = ?", controller.ControllerID), {}, doors);
    if (const QString why = incompleteRead(doors, CtlText::WhatDoors); !why.isEmpty())
        return refuse(why);
    QHash<int, int> doorNO;
    QList<int> doorIDs;
    for (const auto& d : doors.Items) {
        doorNO.insert(d.DoorID, d.DoorNO);
        doorIDs << d.DoorID;
    }
    t_d_doorFirstCardUsersRecordList firstRows;
    t_d_doorMoreCardsUsersRecordList moreRows;
    SqlText onDoors;
    // First-card and multi-card rows are only wanted for this controller's doors.
    onDoors.addIntList("where f_DoorID in", doorIDs);
    SQL.GetDoorFirstCardUsersList(onDoors, "order by f_ConsumerID", firstRows);
    if (const QString why = incompleteRead(firstRows, CtlText::WhatFirstCardUsers); !why.isEmpty())
        return refuse(why);
    SQL.GetDoorMoreCardsUsersList(onDoors, "order by f_ConsumerID", moreRows);
    if (const QString why = incompleteRead(moreRows, CtlText::WhatMultiCardUsers); !why.isEmpty())
        return refuse(why);

    // LastUploadTimes records three phases in seconds (read, build, send), each measured from a
    // clock restart.
    LastUploadTimes.Read = clock.nsecsElapsed() / 1e9;
    clock.restart();

    // Per consumer: first-card flags and multi-card groups of doors 1..4.
    struct Flags {
        std::array<int, 4> first{}, multi{};
    };
    // Consumers with no first-card or multi-card row get no entry here. Later lookups for them
    // return an all-zero Flags.
    QHash<int, Flags> flags;
    for (const auto& f : firstRows.Items) {
        const int n = doorNO.value(f.DoorID, 0);
        // Door ids that are not among this controller's doors map to 0. Numbers outside 1..4 are
        // dropped as well.
        if (n >= 1 && n <= 4)
            flags[f.ConsumerID].first[n - 1] = 1;
    }
    for (const auto& m : moreRows.Items) {
        const int n = doorNO.value(m.DoorID, 0);
        if (n >= 1 && n <= 4)
            flags[m.ConsumerID].multi[n - 1] = m.MoreCards_GrpID & 0xff;
    }

    // Rows of one card stand together (ordered by card number).
    std::vector<CardItem> items;
    // Rows are grouped by card. This relies on all rows of one card coming one after another: if
    // they were split, the card would be uploaded as several items.
    CardItem cur;
    int n = 0;
    for (const auto& r : rows.Items) {
        // Lets the event loop run once every 1024 rows, skipping user input, so long lists do not
        // freeze the application.
        if ((++n & 1023) == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Rows without a positive card number are skipped, so they never start a card item.
        if (r.CardNO <= 0)
            continue;
        // A new card number closes the previous item. That item is only kept if it had a real
        // card, which skips the empty starting item.
        if (r.CardNO != cur.card) {
            if (cur.card > 0)
                items.push_back(cur);
            cur = CardItem{};
            cur.card = r.CardNO;
            cur.pin = r.PIN;
            cur.begin = r.BeginYMD;
            cur.end = r.EndYMD;
            cur.consumerID = r.ConsumerID;
        }
        // Each door number in 1..4 takes the row's time segment. Another row for the same door of
        // the same card overwrites it.
        if (r.DoorNO >= 1 && r.DoorNO <= 4)
            cur.segments[r.DoorNO - 1] = r.ControlSegID;
    }
    // The last card is only added here, because the loop only pushes an item when the next card
    // starts.
    if (cur.card > 0)
        items.push_back(cur);

    QString text;
    text.reserve(static_cast<qsizetype>(items.size()) * 64);
    // Each distinct date is formatted once and then reused for every card that carries it.
    QHash<QDateTime, QString> dates; // validity dates repeat across cards
    auto date = [&](const QDateTime& d) -> const QString& {
        auto it = dates.find(d);
        if (it == dates.end())
            it = dates.insert(d, dateText(d));
        return *it;
    };
    // Each item is sent as card,pin,begin,end followed by four segments, four first-card flags and
    // four multi-card groups, every value ending with ",", and then "|". For example:
    // "123,0,<begin>,<end>,1,0,0,0,0,0,0,0,0,0,0,0,|".
    for (const CardItem& it : items) {
        // Card numbers must fit in an unsigned 32-bit value. One larger card refuses the whole
        // upload, and nothing is sent.
        if (it.card > 4294967295LL)
            return refuse(ControllerText(CtlText::CardTooLarge, it.card));
        const Flags f = flags.value(it.consumerID);
        text += QString::number(it.card);
        text += QLatin1Char(',');
        text += QString::number(it.pin);
        text += QLatin1Char(',');
        text += date(it.begin);
        text += QLatin1Char(',');
        text += date(it.end);
        text += QLatin1Char(',');
        appendInts(text, it.segments[0], it.segments[1], it.segments[2], it.segments[3]);
        appendInts(text, f.first[0], f.first[1], f.first[2], f.first[3]);
        appendInts(text, f.multi[0], f.multi[1], f.multi[2], f.multi[3]);
        text += QLatin1Char('|');
    }

    LastUploadTimes.Build = clock.nsecsElapsed() / 1e9;
    clock.restart();
    QString result;
    // With no cards, the controller's card list is cleared instead of sending empty text.
    if (items.empty()) {
        result = intf->ClearCards();
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        result = intf->UploadCards(text);
    }
    LastUploadTimes.Send = clock.nsecsElapsed() / 1e9;
    // The controller answers "0" on success. Any other answer is thrown as KVBindError with the
    // Refused fault, and Caught reports that as TUploadFailure::Refused.
    if (result != QLatin1String("0"))
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::RefusedCardList, controller.ControllerSN, result));
    // Counts distinct card items, not privilege rows; the result is 0 after a clear.
    return static_cast<int>(items.size());
}

QStringList TKVBLL::UploadPrivilegesToAllControllers()
{
    // Holds one reason for each failed controller. An empty list means every enabled controller
    // succeeded, or none is enabled.
    QStringList failed;
    const t_b_ControllerRecordList controllers = ControllerList; // a reload meanwhile cannot move the loop
    for (const auto& c : controllers.Items) {
        // Controllers with Enabled of 0 or below are skipped; they add no entry to the list.
        if (c.Enabled <= 0)
            continue;
        if (const TUploadOutcome r = TryUploadPrivileges(c); !r.ok)
            failed << r.why;
    }
    return failed;
}

namespace {

// Runs an upload and turns a false result or a KVBindError or KvError into a failed outcome. On a
// false result, the failure kind and reason are copied from the TKVBLL's UploadFailure and
// UploadError. Exceptions of other types are not caught here.
TUploadOutcome Caught(const std::function<bool(TUploadOutcome&)>& upload, TKVBLL& bll)
{
    TUploadOutcome out;
    try {
        out.ok = upload(out);
        if (!out.ok) {
            out.failure = bll.UploadFailure;
            out.why = bll.UploadError;
        }
    } catch (const KVBindError& e) {
        out.ok = false;
        // Only KVBindFault::Refused maps to a refusal. Every other bind error counts as a
        // communication failure.
        out.failure = e.fault() == KVBindFault::Refused ? TUploadFailure::Refused : TUploadFailure::Communication;
        out.why = e.message();
    } catch (const KvError& e) {
        out.ok = false;
        out.failure = TUploadFailure::Communication;
        out.why = e.message();
    }
    // A failed outcome always carries a reason, so a caller listing failures never shows an empty
    // line.
    if (!out.ok && out.why.isEmpty())
        out.why = QStringLiteral("?");
    return out;
}

} // namespace

TUploadOutcome TKVBLL::TryUploadPrivileges(const t_b_ControllerRecord& controller)
{
    return Caught(
        [&](TUploadOutcome& out) {
            out.cards = UploadPrivileges(controller);
            // Both -1 (no answer) and -2 (database) count as failure. A successful upload of zero
            // cards still counts as success.
            return out.cards >= 0;
        },
        *this);
}

TUploadOutcome TKVBLL::TryUploadControllerSettings(int controllerID)
{
    return Caught([&](TUploadOutcome&) { return UploadControllerSettings(controllerID); }, *this);
}

// ---- duress password ----------------------------------------------------------------------

bool TKVBLL::isDuressParamName(const QString& name) const
{
    // Surrounding blanks are trimmed and case is ignored, so " forcepassword " matches.
    const QString n = name.trimmed();
    return n.compare(kDuressName, Qt::CaseInsensitive) == 0 || n.compare(kDuressEName, Qt::CaseInsensitive) == 0;
}

bool TKVBLL::GetDuressPassword(int& password)
{
    // Starts from the configured value, so a missing row or a row that is not an integer leaves
    // the setting in effect.
    password = settingDuressPassword();
    t_a_SystemParamRecord r;
    // A missing row is only an error if the read itself failed, as shown by a non-empty
    // LastReadError.
    if (!SQL.GetSystemParam(duressParamWhere(), r))
        return SQL.LastReadError.isEmpty();
    bool ok = false;
    const int v = r.Value.trimmed().toInt(&ok);
    if (ok)
        password = v;
    return true;
}

QString TKVBLL::duressParamValue()
{
    // The parameter cache is loaded only when it has no rows, so an existing cache is not reread
    // here.
    if (SystemParamList.Count <= 0)
        LoadSystemParamCache();
    const QString name = kDuressName.toLower();
    for (const auto& r : SystemParamList.Items) {
        // The first cached row that matches decides the result. If its value is not an integer,
        // the setting is used instead of searching on.
        if (r.Name == name || r.EName.trimmed().compare(kDuressEName, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            r.Value.trimmed().toInt(&ok);
            return ok ? r.Value.trimmed() : QString::number(settingDuressPassword());
        }
    }
    return QString::number(settingDuressPassword());
}

SqlText TKVBLL::duressParamWhere()
{
    // Both columns are trimmed and lowercased in SQL so that they match the lowercased names, and
    // the rows are ordered by f_NO.
    return SqlText("where lower(ltrim(rtrim(f_EName))) = ? or lower(ltrim(rtrim(f_Name))) = ? order by f_NO",
                   kDuressEName.toLower(), kDuressName.toLower());
}

void TKVBLL::nameAsDuressRow(t_a_SystemParamRecord& r)
{
    r.Name = kDuressName;
    r.EName = kDuressEName;
}

// ---- configuration upload ------------------------------------------------------------------

bool TKVBLL::UploadControllerSettings(int controllerID)
{
    // Every database read and all text building happen before the controller is contacted. Any gap
    // refuses with TUploadFailure::Database, and nothing is sent.
    UploadError.clear();
    UploadFailure = TUploadFailure::None;
    auto refuse = [&](const QString& why) {
        UploadError = ControllerText(CtlText::ConfigurationNotUploaded, controllerID, why);
        UploadFailure = TUploadFailure::Database;
        return false;
    };

    t_b_ControlSegRecordList segs;
    SQL.GetControlSegList({}, "order by f_ControlSegID", segs);
    if (const QString why = incompleteRead(segs, CtlText::WhatTimeSegments); !why.isEmpty())
        return refuse(why);
    QString segText;
    // Each time segment is sent as id, date-control flag and seven weekday values, then three
    // begin/end time pairs, the validity dates, and the link, limit and holiday fields. Every
    // value ends with ",", and the segment ends with "|".
    for (const auto& s : segs.Items) {
        appendInts(segText, s.ControlSegID, s.DateControl, s.Monday, s.Tuesday, s.Wednesday, s.Thursday, s.Friday,
                   s.Saturday, s.Sunday);
        for (const QDateTime* t : {&s.BeginHMS1, &s.EndHMS1, &s.BeginHMS2, &s.EndHMS2, &s.BeginHMS3, &s.EndHMS3})
            segText += timeText(*t) + QLatin1Char(',');
        segText += dateText(s.BeginYMD) + QLatin1Char(',') + dateText(s.EndYMD) + QLatin1Char(',');
        appendInts(segText, s.ControlSegIDLinked, s.ReaderCount, s.LimitedTimesOfDay, s.LimitedTimesOfHMS1,
                   s.LimitedTimesOfHMS2, s.LimitedTimesOfHMS3, s.ControlByHoliday);
        segText += QLatin1Char('|');
    }

    t_b_ControlHolidaysRecordList holidays;
    SQL.GetControlHolidaysList({}, {}, holidays);
    if (const QString why = incompleteRead(holidays, CtlText::WhatHolidays); !why.isEmpty())
        return refuse(why);
    QString holidayText;
    for (const auto& h : holidays.Items) {
        holidayText += dateTimeText(h.BeginYMDHMS) + QLatin1Char(',') + dateTimeText(h.EndYMDHMS) + QLatin1Char(',');
        appendInts(holidayText, h.forceWork);
        holidayText += QLatin1Char('|');
    }

    t_b_ControllerTaskListRecordList tasks;
    // Tasks that apply to all doors (door id 0) are sent along with this controller's own door
    // tasks.
    SQL.GetControllerTaskListList(
        SqlText("where f_DoorID = 0 or f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)", controllerID), {},
        tasks);
    if (const QString why = incompleteRead(tasks, CtlText::WhatTimedTasks); !why.isEmpty())
        return refuse(why);

    int duress = 0;
    // Only a failed read stops the upload. A missing duress row keeps the configured password.
    if (!GetDuressPassword(duress))
        return refuse(ControllerText(CtlText::DuressUnread, SQL.LastReadError));
    bool passwordsRead = false;
    const QString readerPasswords = SQL.GetReaderPasswords(controllerID, &passwordsRead);
    if (!passwordsRead)
        return refuse(ControllerText(CtlText::ReaderPasswordsUnread, SQL.LastReadError));

    t_b_ControllerRecord c;
    // Tells a missing controller row apart from a failed read by whether LastReadError is empty.
    if (!SQL.GetControllerByID(controllerID, c))
        return refuse(SQL.LastReadError.isEmpty() ? ControllerText(CtlText::NoSuchController)
                                                  : ControllerText(CtlText::ControllerUnread, SQL.LastReadError));
    t_b_DoorRecordList doors;
    SQL.GetDoorList(SqlText("where f_ControllerID = ?", controllerID), {}, doors);
    if (const QString why = incompleteRead(doors, CtlText::WhatDoors); !why.isEmpty())
        return refuse(why);
    t_b_ReaderRecordList readers;
    SQL.GetReaderList(SqlText("where f_ControllerID = ?", controllerID), {}, readers);
    if (const QString why = incompleteRead(readers, CtlText::WhatReaders); !why.isEmpty())
        return refuse(why);
    int zoneNO = 0;
    // A zone id of 0 or below sends zone number 0. A zone row that is not found but was read
    // without error also leaves it 0.
    if (c.ZoneID > 0) {
        t_b_Controller_ZoneRecord z;
        if (SQL.GetControllerZoneByID(c.ZoneID, z))
            zoneNO = z.ZoneNO;
        else if (!SQL.LastReadError.isEmpty())
            return refuse(ControllerText(CtlText::ZoneUnread, SQL.LastReadError));
    }

    QString taskText;
    for (const auto& t : tasks.Items) {
        int taskDoorNO = 0;
        if (t.DoorID != 0) {
            // A task's door must be among this controller's doors, which were just read. Otherwise
            // the whole upload is refused, naming the task and the door.
            auto d = std::find_if(doors.Items.begin(), doors.Items.end(), [&](const t_b_DoorRecord& r) { return r.DoorID == t.DoorID; });
            if (d == doors.Items.end())
                return refuse(ControllerText(CtlText::TaskDoorMissing, t.DoorID, t.Id));
            taskDoorNO = d->DoorNO;
        }
        taskText += dateText(t.BeginYMD) + QLatin1Char(',') + dateText(t.EndYMD) + QLatin1Char(',') + timeText(t.OperateTime)
                    + QLatin1Char(',');
        appendInts(taskText, t.Monday, t.Tuesday, t.Wednesday, t.Thursday, t.Friday, t.Saturday, t.Sunday, t.DoorID,
                   t.DoorControl, taskDoorNO);
        taskText += QLatin1Char('|');
    }

    QString controllerText;
    appendInts(controllerText, c.AntiBack, c.InterLock, c.MoreCards_GoInOut, c.DoorInvalidOpen, c.DoorOpenTooLong, c.ForceWarn,
               c.InvalidCardWarn);
    // The two editions send different controller fields. Only the second branch adds overtime,
    // zone and switch values and removes the final comma.
    if (IsEnglishEdition()) {
        controllerText += c.PeripheralControl + QLatin1Char(',');
        appendInts(controllerText, c.ControllerSN);
    } else {
        const auto& sw = RunValues.FunctionSwitches;
        // Commas in PeripheralControl are replaced by "_" so its text cannot split into extra
        // fields of this comma-separated record.
        controllerText += QString(c.PeripheralControl).replace(QLatin1Char(','), QLatin1Char('_')) + QLatin1Char(',');
        appendInts(controllerText, c.ControllerSN);
        const QString overtime = GetSystemParamValue(QStringLiteral("Open Door Overtime"));
        // GetSystemParamValue reads through the system parameter cache, so a failed cache read is
        // detected here rather than by the returned text.
        if (SystemParamList.ReadFailed)
            return refuse(ControllerText(CtlText::SystemParamsUnread, SystemParamList.ReadError));
        controllerText += overtime + QLatin1Char(',');
        // Each function switch is sent as 1 when set and 0 otherwise.
        appendInts(controllerText, zoneNO, sw[6] ? 1 : 0, sw[7] ? 1 : 0, sw[0] ? 1 : 0, sw[1] ? 1 : 0);
        controllerText.chop(1); // no closing ","
    }

    QString doorText;
    for (const auto& d : doors.Items) {
        appendInts(doorText, d.DoorNO, d.DoorControl, d.DoorDelay, d.DoorEnabled, d.MoreCards_Total, d.MoreCards_Grp1,
                   d.MoreCards_Grp2, d.MoreCards_Grp3, d.MoreCards_Grp4, d.MoreCards_Grp5, d.MoreCards_Grp6, d.MoreCards_Grp7,
                   d.MoreCards_Grp8, d.MoreCards_Option, d.FirstCard_Enabled, d.FirstCard_Weekday);
        doorText += d.FirstCard_BeginHMS + QLatin1Char(',');
        appendInts(doorText, d.FirstCard_BeginControl);
        doorText += d.FirstCard_EndHMS + QLatin1Char(',');
        appendInts(doorText, d.FirstCard_EndControl);
        doorText += QLatin1Char('|');
    }
    QString readerText;
    for (const auto& r : readers.Items) {
        appendInts(readerText, r.ReaderNO, r.PasswordEnabled, r.Attend, r.Patrol, r.DutyOnOff, r.InputCardno_Enabled);
        readerText += QLatin1Char('|');
    }

    // The controller is selected only after all texts are built, so a refusal for database reasons
    // never contacts it.
    KVBind* intf = boundComponent();
    if (!KVBind6100->SelectController(c)) {
        UploadError = ControllerText(CtlText::NoAnswer, c.ControllerSN);
        UploadFailure = TUploadFailure::Communication;
        return false;
    }
    const QString result =
        intf->UploadConfiguration(duress, readerPasswords, controllerText, doorText, readerText, taskText, holidayText, segText);
    // Unlike the privilege upload, a refusal here is returned as false with
    // TUploadFailure::Refused rather than thrown.
    if (result != QLatin1String("0")) {
        UploadError = ControllerText(CtlText::RefusedConfiguration, c.ControllerSN, result);
        UploadFailure = TUploadFailure::Refused;
        return false;
    }
    return true;
}
