/*
 * Joins a controller component (KVBind) with the program's data access (KVBindData) to select
 * controllers, read their status, write card privileges, search the network and collect swipe
 * records. A controller counts as current once SetCurrentController has been sent and a status
 * answer has come back. m_current remembers it so that later calls for the same serial, IP and
 * port skip the selection, and every component call runs through guarded, which clears that memory
 * when anything raises. m_endIndex, taken from status field 7, bounds the record indexes that
 * collection accepts. Collection runs DownloadSwipeRecords, then ConfirmSwipeRecords with the
 * report's LastIndex once the rows are stored.
 */
#include "KVBind6100.h"

#include "ControllerTexts.h"
#include "KVBindSettings.h"
#include "common/PubUtils.h"

#include <QSet>
#include <QTimeZone>

TKVBind6100* KVBind6100 = nullptr;

namespace {

// Text that is not an integer gives 0, so a missing or damaged field reads as 0 and raises
// nothing. Spaces around the digits are allowed.
int IntOf(QStringView s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// "yyyy-MM-dd hh:mm:ss" exactly, as controllers write it; other forms go
// through the general parser.
QDateTime RecordTime(QStringView s, const QTimeZone& zone)
{
    // Each 'd' place must hold an ASCII digit and every other place the exact separator. A
    // 19-character text with a slash where a dash should be fails the match and falls through to
    // the general parser.
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (s.size() == 19) {
        int v[19];
        bool ok = true;
        for (int i = 0; i < 19 && ok; ++i) {
            const char16_t c = s[i].unicode();
            if (kShape[i] == 'd') {
                ok = c >= u'0' && c <= u'9';
                v[i] = c - u'0';
            } else {
                ok = c == static_cast<char16_t>(kShape[i]);
            }
        }
        if (ok) {
            // Digits are combined by place: v[0..3] give the year, v[5..6] the month and v[8..9]
            // the day. A text of the right shape with month 13 or hour 25 gives an invalid QDate
            // or QTime. That raises KvError; it does not fall back to the general parser.
            const QDate d(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[5] * 10 + v[6], v[8] * 10 + v[9]);
            const QTime t(v[11] * 10 + v[12], v[14] * 10 + v[15], v[17] * 10 + v[18]);
            if (!d.isValid() || !t.isValid())
                throw KvError(QStringLiteral("'%1' is not a valid date and time").arg(s));
            // Through Qt's own zone data where there is one: a local
            // date-time makes the C library check the zone file each time.
            return zone.isValid() ? QDateTime(d, t, zone) : QDateTime(d, t);
        }
    }
    // Texts of another length or shape go to StrToDateTimeStd. parseSwipeRecord treats only a
    // KvError raised from here as a bad date.
    return StrToDateTimeStd(s.toString());
}

// Fields as SplitToList gives them: a trailing separator adds no field and
// an empty text has none.
QList<QStringView> SplitFields(QStringView text, QChar sep)
{
    // For example, "a,b," gives two fields and "" gives none, where a plain split would give three
    // and one.
    if (text.isEmpty())
        return {};
    QList<QStringView> parts = text.split(sep);
    if (text.endsWith(sep))
        parts.removeLast();
    return parts;
}

// Loads the saved settings on each call and builds the component from them. A component that
// cannot be created raises KVBindError from CreateKVBindComponent.
std::unique_ptr<KVBind> ConfiguredComponent()
{
    KVBindSettings settings;
    LoadKVBindSettings(settings);
    return CreateKVBindComponent(settings);
}

} // namespace

// Looks up each card one at a time and keeps only positive IDs, so an unknown card is absent and
// callers that use value() read it as 0. A duplicate card in the list is looked up again.
QHash<qint64, int> KVBindData::GetConsumerIDsByCards(const QList<qint64>& cards)
{
    QHash<qint64, int> out;
    for (qint64 card : cards)
        if (const int id = GetConsumerIDByCard(card); id > 0)
            out.insert(card, id);
    return out;
}

// Same rule as for cards: reader numbers that have no positive ID are left out of the hash.
QHash<int, int> KVBindData::GetReaderIDsBySN(int serial, const QList<int>& readerNos)
{
    QHash<int, int> out;
    for (int no : readerNos)
        if (const int id = GetReaderIDBySNAndNo(serial, no); id > 0)
            out.insert(no, id);
    return out;
}

// The counts and lists are added together. LastIndex instead takes the larger value, since it is
// the highest index that may be confirmed, not a count.
void TSwipeParseReport::add(const TSwipeParseReport& o)
{
    Received += o.Received;
    Skipped += o.Skipped;
    BadDates += o.BadDates;
    LastIndex = qMax(LastIndex, o.LastIndex);
    Problems += o.Problems;
    SkippedIndexes += o.SkippedIndexes;
}

// Any creation failure from the saved settings raises KVBindError before the other constructor's
// null check runs.
TKVBind6100::TKVBind6100(KVBindData* data)
    : TKVBind6100(ConfiguredComponent(), data)
{
}

TKVBind6100::TKVBind6100(std::unique_ptr<KVBind> component, KVBindData* data)
    : m_intf(std::move(component))
    , m_data(data)
{
    // Refusing a null component here lets every later m_intf call assume one exists.
    if (!m_intf)
        throw KVBindError(ControllerText(CtlText::NoComponent));
    // Serial 0 means no controller is current, and isCurrent never matches while it is 0.
    m_current.ControllerSN = 0;
}

TKVBind6100::~TKVBind6100() = default;

// A call that raises leaves no controller current: the next selection asks again.
template <class F>
auto TKVBind6100::guarded(F&& f) -> decltype(f())
{
    // The exception is rethrown unchanged, including KVBindStopped from the wait hook. Clearing
    // m_current makes the next SelectController send SetCurrentController and read the status
    // again.
    try {
        return f();
    } catch (...) {
        forgetCurrent();
        throw;
    }
}

bool TKVBind6100::isCurrent(const t_b_ControllerRecord& c) const
{
    // Serial, IP and port must all match, so a controller whose address was changed is selected
    // again.
    return m_current.ControllerSN != 0 && c.ControllerSN == m_current.ControllerSN && c.IP == m_current.IP
        && c.PORT == m_current.PORT;
}

bool TKVBind6100::SelectController(const t_b_ControllerRecord& controller)
{
    // This fast path skips both the selection and the status read, so m_endIndex keeps the value
    // from the last selection or status read.
    if (isCurrent(controller))
        return true;
    return guarded([&]() {
        m_intf->SetCurrentController(controller.ControllerSN, controller.IP, controller.PORT);
        const QString text = m_intf->GetStatusText();
        // An empty status means no answer. Forgetting the controller here makes the next call
        // select it again.
        if (text.isEmpty()) {
            forgetCurrent();
            return false;
        }
        const QList<QStringView> f = SplitFields(text, u',');
        // A status with fewer than 22 fields gives -1. DownloadSwipeRecords reads -1 as no known
        // end index and then checks only that each index is at least 1.
        m_endIndex = f.size() >= 22 ? IntOf(f[7]) : -1;
        m_current = controller;
        return true;
    });
}

bool TKVBind6100::ConnectAndReadStatus(const t_b_ControllerRecord& controller, TControllerStatus& status)
{
    return guarded([&]() {
        m_intf->SetCurrentController(controller.ControllerSN, controller.IP, controller.PORT);
        // Unlike SelectController, this always selects and always fills the caller's status, even
        // for the controller already current.
        if (!ReadStatus(status)) {
            forgetCurrent();
            return false;
        }
        m_current = controller;
        return true;
    });
}

bool TKVBind6100::ReadStatus(TControllerStatus& status)
{
    // The status is zeroed and m_endIndex set to -1 before the length check, so a short or empty
    // answer leaves an empty status and no index bound. The fields used are 6 (new records), 7
    // (end index), 9 (collected index) and 18..21 (the four door states).
    const QString text = guarded([&]() { return m_intf->GetStatusText(); });
    const QList<QStringView> f = SplitFields(text, QLatin1Char(','));
    status = TControllerStatus{};
    m_endIndex = -1;
    if (f.size() < 22)
        return false;
    status.NewRecordCount = IntOf(f[6]);
    status.CollectedIndex = IntOf(f[9]);
    status.EndIndex = IntOf(f[7]);
    for (int d = 0; d < 4; ++d)
        status.DoorStates[d] = IntOf(f[18 + d]);
    m_endIndex = status.EndIndex;
    return true;
}

// Returns the raw fields, with a trailing comma adding none, and their count. The count is 0 when
// the controller does not answer.
int TKVBind6100::ReadStatusFields(QStringList& fields)
{
    fields.clear();
    const QString text = guarded([&]() { return m_intf->GetStatusText(); });
    for (QStringView f : SplitFields(text, QLatin1Char(',')))
        fields.append(f.toString());
    return static_cast<int>(fields.size());
}

quint32 TKVBind6100::ControllerCardNumber(qint64 card)
{
    // Controllers hold 32-bit card numbers. For example, 4294967296 raises CardTooLarge instead of
    // wrapping to 0, and negative numbers raise too.
    if (card < 0 || card > 4294967295LL)
        throw KVBindError(ControllerText(CtlText::CardTooLarge, card));
    return static_cast<quint32>(card);
}

bool TKVBind6100::DeleteCardFromController(int consumerID, int controllerID)
{
    t_b_ConsumerRecord consumer;
    t_b_ControllerRecord controller;
    // Returns false before any network traffic when there is no data access or either record
    // cannot be read.
    if (!m_data || !m_data->GetConsumer(consumerID, consumer) || !m_data->GetController(controllerID, controller))
        return false;
    return DeleteCardNumber(controller, consumer.CardNO);
}

bool TKVBind6100::DeleteCardNumber(const t_b_ControllerRecord& controller, qint64 cardNO)
{
    const quint32 card = ControllerCardNumber(cardNO);
    // Card 0 means no card, and nothing is sent. The result is also false when the selection gets
    // no status answer.
    if (card == 0 || !SelectController(controller))
        return false;
    const QString result = guarded([&]() { return m_intf->DeleteCard(card); });
    // "0" means success. Any other answer is the controller's reason and is put into the message.
    if (result != QLatin1String("0"))
        throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::RefusedDelete, controller.ControllerSN, card, result));
    return true;
}

bool TKVBind6100::UploadConsumerPrivilege(int consumerID, int controllerID)
{
    t_b_ConsumerRecord consumer;
    t_b_ControllerRecord controller;
    if (!m_data || !m_data->GetConsumer(consumerID, consumer) || !m_data->GetController(controllerID, controller))
        return false;
    const quint32 card = ControllerCardNumber(consumer.CardNO);
    if (card == 0 || !SelectController(controller))
        return false;
    auto check = [&](CtlText refusal, const QString& result) {
        if (result != QLatin1String("0"))
            throw KVBindError(KVBindFault::Refused, ControllerText(refusal, controller.ControllerSN, card, result));
    };
    // With door access off, the privileges are never read. A refused delete raises; otherwise the
    // method reports true.
    if (consumer.DoorEnabled == 0) {
        // Door access off: the card only leaves the controller.
        check(CtlText::RefusedDelete, guarded([&]() { return m_intf->DeleteCard(card); }));
        return true;
    }
    KVBind::Four seg{}, first{}, multi{};
    const auto privileges = m_data->GetPrivileges(consumerID, controllerID);
    const auto firstRows = m_data->GetFirstCardRows(consumerID, controllerID);
    const auto moreRows = m_data->GetMoreCardsRows(consumerID, controllerID);
    // A read that failed must not upload a card without its privileges.
    if (privileges.ReadFailed || firstRows.ReadFailed || moreRows.ReadFailed)
        throw KVBindError(ControllerText(CtlText::CardPrivilegesUnread, card,
                                         privileges.ReadError + firstRows.ReadError + moreRows.ReadError));
    // Door numbers outside 1..4 are ignored. A later row for the same door overwrites an earlier
    // one, and only the low byte of the segment ID is kept, so 260 becomes 4.
    for (const auto& p : privileges.Items) {
        if (p.DoorNO >= 1 && p.DoorNO <= 4)
            seg[p.DoorNO - 1] = p.ControlSegID & 0xff;
    }
    // First-card rows name a door by its ID, so each door is read. A door that cannot be read, or
    // whose number is outside 1..4, is skipped.
    for (const auto& f : firstRows.Items) {
        t_b_DoorRecord door;
        if (m_data->GetDoor(f.DoorID, door) && door.DoorNO >= 1 && door.DoorNO <= 4)
            first[door.DoorNO - 1] = 1;
    }
    for (const auto& m : moreRows.Items) {
        t_b_DoorRecord door;
        if (m_data->GetDoor(m.DoorID, door) && door.DoorNO >= 1 && door.DoorNO <= 4)
            multi[door.DoorNO - 1] = m.MoreCards_GrpID & 0xff;
    }
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    // Deleting first means the add replaces any earlier entry for this card. A refused delete
    // raises before AddCard is sent.
    check(CtlText::RefusedDelete, guarded([&]() { return m_intf->DeleteCard(card); }));
    check(CtlText::RefusedAdd, guarded([&]() {
              return m_intf->AddCard(card, consumer.PIN, consumer.BeginYMD.date().toString(fmt),
                                     consumer.EndYMD.date().toString(fmt), seg, first, multi);
          }));
    return true;
}

TParseResult TKVBind6100::ParseSwipeRecord(const QString& text, t_d_SwipeRecordRecord& r) const
{
    // Uses the current time and the system zone. Serial 0 keeps the serial that the text itself
    // names in field 2.
    return parseSwipeRecord(text, r, QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), 0);
}

TParseResult TKVBind6100::parseSwipeRecord(QStringView text, t_d_SwipeRecordRecord& r, const QDateTime& now,
                                           const QTimeZone& zone, int serial, int* claimed, bool lookUp) const
{
    // Reset first, so on TooShort the record holds only ReadDate and Modified, both set to now.
    r = t_d_SwipeRecordRecord{};
    r.ReadDate = now;
    r.Modified = now;
    const QList<QStringView> f = SplitFields(text, u',');
    if (f.size() < 20)
        return TParseResult::TooShort;
    bool ok = false;
    // A card field that is not a number gives 0 and raises nothing.
    r.CardNO = f[1].trimmed().toLongLong(&ok);
    if (!ok)
        r.CardNO = 0;
    const int named = IntOf(f[2]);
    if (claimed)
        *claimed = named;
    r.ControllerSN = serial != 0 ? serial : named;
    r.RecField3 = IntOf(f[3]);
    r.RecField4 = IntOf(f[4]);
    // Only the exact text "False" gives 0; "false", an empty field or any other text gives 1.
    // Field 12 below follows the same rule for Character.
    r.InOut = f[5] == QLatin1String("False") ? 0 : 1;
    r.ReaderNO = IntOf(f[7]);
    r.RecField8 = IntOf(f[8]);
    r.RecField9 = IntOf(f[9]);
    r.RecordFlashLoc = IntOf(f[10]);
    r.Character = f[12] == QLatin1String("False") ? 0 : 1;
    r.RecField12 = IntOf(f[12]);
    r.RecOption = IntOf(f[16]);
    r.Status = IntOf(f[17]);
    r.RecField18 = IntOf(f[18]);
    r.RecordAll = f[19].toString();
    // Batch collection passes false here and lets lookUpBatch resolve the IDs for all rows at
    // once.
    if (m_data && lookUp) {
        r.ConsumerID = m_data->GetConsumerIDByCard(r.CardNO);
        r.ReaderID = m_data->GetReaderIDBySNAndNo(r.ControllerSN, r.ReaderNO);
    }
    // The date is parsed last, so a bad date still leaves every other field filled. ReadDate
    // becomes ZeroDateTime and the caller gets BadDate, which DownloadSwipeRecords keeps rather
    // than skips.
    try {
        r.ReadDate = RecordTime(f[6], zone);
    } catch (const KvError&) {
        r.ReadDate = kvdb::ZeroDateTime();
        return TParseResult::BadDate;
    }
    return TParseResult::Ok;
}

void TKVBind6100::DownloadSwipeRecords(int most, t_d_SwipeRecordRecordList& out, TSwipeParseReport* report)
{
    // out is cleared first. If the component raises, the exception passes through guarded and
    // report is not written.
    out.clear();
    TSwipeParseReport rep;
    const QString answer = guarded([&]() { return m_intf->GetRecordBatch(most); });
    if (!answer.isEmpty()) {
        const QList<QStringView> parts = SplitFields(answer, u'|');
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // In the system zone too: every row's time of collection is formatted
        // when stored, and a local date-time asks the C library each time.
        const QDateTime now = zone.isValid() ? QDateTime::currentDateTimeUtc().toTimeZone(zone)
                                             : QDateTime::currentDateTime();
        // Rows are stored under the controller being collected, whatever a text claims.
        const int serial = m_current.ControllerSN;
        bool endReadAgain = false; // once per batch, after the batch was handed out
        for (QStringView part : parts) {
            ++rep.Received;
            t_d_SwipeRecordRecord r;
            int claimed = 0;
            const TParseResult res = parseSwipeRecord(part, r, now, zone, serial, &claimed, false);
            // A short row takes its index from field 10 when that field exists; otherwise value()
            // gives an empty view and IntOf makes it 0. The message quotes at most the first 200
            // characters.
            if (res == TParseResult::TooShort) {
                ++rep.Skipped;
                rep.SkippedIndexes.append(IntOf(SplitFields(part, u',').value(10)));
                rep.Problems.append(ControllerText(CtlText::RecordTooShort, part.left(200)));
                continue;
            }
            // A record made since the last status read lies above its end
            // index: the controller's end index read now covers it.
            if (!endReadAgain && m_endIndex >= 0 && r.RecordFlashLoc > m_endIndex) {
                // The end index grows as the controller makes new records. For example, an end of
                // 500 from the selection and a row at 503 cause a status read; if the answer is
                // 505, rows up to 505 pass. If the new end is still lower than the row, the next
                // check skips the row. A missing or short answer raises and gives up the whole
                // batch.
                readEndIndexAgain();
                endReadAgain = true;
            }
            // An index the controller cannot hold is a damaged text: confirming
            // it would mark records never handed out as collected.
            if (r.RecordFlashLoc < 1 || (m_endIndex >= 0 && r.RecordFlashLoc > m_endIndex)) {
                ++rep.Skipped;
                rep.SkippedIndexes.append(r.RecordFlashLoc);
                rep.Problems.append(
                    ControllerText(CtlText::RecordIndexOutside, r.RecordFlashLoc, m_endIndex, serial, part.left(200)));
                continue;
            }
            // A claim that differs only adds a warning, because parseSwipeRecord has already
            // stored the row under the current serial. With no controller current (serial 0), no
            // warning is given and the text's serial is used.
            if (serial != 0 && claimed != serial)
                rep.Problems.append(ControllerText(CtlText::RecordNamesOther, r.RecordFlashLoc, claimed, serial));
            if (!out.add(r)) {
                // Not handed on, so not confirmed either: it comes again.
                rep.Problems.append(ControllerText(CtlText::RecordListFull, r.RecordFlashLoc));
                break;
            }
            // LastIndex is the highest index actually added to out, the value to pass to
            // ConfirmSwipeRecords.
            rep.LastIndex = qMax(rep.LastIndex, r.RecordFlashLoc);
            // A bad-date row is already in out; it is only counted and reported.
            if (res == TParseResult::BadDate) {
                ++rep.BadDates;
                rep.Problems.append(ControllerText(CtlText::RecordBadDate, r.RecordFlashLoc, r.ControllerSN));
            }
        }
    }
    // Runs even when out is empty; lookUpBatch then returns at once.
    lookUpBatch(out);
    if (report)
        *report = rep;
}

// Unlike ReadStatus, an empty or short status raises instead of returning false, and m_endIndex
// keeps its old value in that case.
void TKVBind6100::readEndIndexAgain()
{
    guarded([&]() {
        const QString text = m_intf->GetStatusText();
        if (text.isEmpty())
            throw KVBindError(KVBindFault::NoAnswer, ControllerText(CtlText::NoAnswer, m_current.ControllerSN));
        const QList<QStringView> f = SplitFields(text, u',');
        if (f.size() < 22)
            throw KVBindError(KVBindFault::Refused, ControllerText(CtlText::ShortAnswer, m_current.ControllerSN));
        m_endIndex = IntOf(f[7]);
    });
}

void TKVBind6100::lookUpBatch(t_d_SwipeRecordRecordList& rows) const
{
    if (!m_data || rows.Items.empty())
        return;
    // Gathers distinct card numbers, and distinct reader numbers for each controller serial, so
    // each one is looked up once. For example, 300 rows from one controller with 12 cards and 2
    // readers need 12 card lookups and 2 reader lookups.
    QList<qint64> cards;
    QHash<int, QList<int>> readersBySN;
    QSet<qint64> seenCards;
    for (const auto& r : rows.Items) {
        if (!seenCards.contains(r.CardNO)) {
            seenCards.insert(r.CardNO);
            cards.append(r.CardNO);
        }
        QList<int>& nos = readersBySN[r.ControllerSN];
        if (!nos.contains(r.ReaderNO))
            nos.append(r.ReaderNO);
    }
    const QHash<qint64, int> consumers = m_data->GetConsumerIDsByCards(cards);
    QHash<int, QHash<int, int>> readers;
    for (auto it = readersBySN.cbegin(); it != readersBySN.cend(); ++it)
        readers.insert(it.key(), m_data->GetReaderIDsBySN(it.key(), it.value()));
    for (auto& r : rows.Items) {
        // Cards or readers that were not found read as 0 through value()'s default.
        r.ConsumerID = consumers.value(r.CardNO, 0);
        r.ReaderID = readers.value(r.ControllerSN).value(r.ReaderNO, 0);
    }
}

bool TKVBind6100::ConfirmSwipeRecords(int lastIndex)
{
    // An index of 0 or below means there is nothing to confirm, so nothing is sent and the result
    // is true.
    if (lastIndex <= 0)
        return true;
    // Only the answer "0" counts as accepted.
    return guarded([&]() { return m_intf->ConfirmRecords(lastIndex); }) == QLatin1String("0");
}

bool TKVBind6100::SetNetworkParams(const TSearchControllerRecord& r)
{
    return guarded([&]() { return m_intf->WriteNetworkSettings(r.SN, r.MAC, r.IP, r.Mask, r.Gateway, r.Port, r.PCIP); })
        == QLatin1String("0");
}

void TKVBind6100::SearchControllers(TSearchControllerList& list)
{
    list = TSearchControllerList{};
    const QString text = guarded([&]() { return m_intf->SearchNetwork(); });
    // The count is capped at TSearchControllerList::Capacity, so controllers beyond it are left
    // out.
    const int count = qMin(GetSubStrCount(text, QLatin1Char('|')), TSearchControllerList::Capacity);
    for (int i = 0; i < count; ++i) {
        const QString rec = GetSubStr(text, i, QLatin1Char('|'));
        auto field = [&rec](int k) { return GetSubStr(rec, k, QLatin1Char(',')); };
        // The seven comma fields go in their given order: SN, IP, mask, gateway, port, MAC, PC IP.
        list.Items.push_back({field(0), field(1), field(2), field(3), field(4), field(5), field(6)});
    }
    // Count is kept equal to the number of items actually added.
    list.Count = static_cast<int>(list.Items.size());
}
