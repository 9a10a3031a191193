/*
 * Describes every table of the kvdb store as a TableBinding: a TableDef of named, typed columns,
 * plus a parallel list of accessors that reach the matching field inside a row record. The Def
 * builder appends one ColumnDef and one accessor per call, so columns[i] and access[i] describe
 * the same column. Each BindingOf overload builds its binding once into a function-local static,
 * and AllTables collects them for FindTable and the DDL builders. From these definitions the file
 * produces SQLite and T-SQL CREATE, ALTER and index statements and the seed rows of a new
 * database. It also converts date-times to and from the fixed text form the columns hold.
 */
#include "Schema.h"

#include <QHash>
#include <type_traits>

namespace kvdb {

namespace {

// Builds a Value default holding v. applyDefaults converts the variant to the field's own type
// with toInt, toLongLong, toString, toFloat or toDateTime, so V(1) works for any field kind that
// conversion accepts.
ClearDefault V(const QVariant& v) { return ClearDefault{ClearDefault::Value, v}; }
// Marks a column to take the current local time, cut to whole seconds, when applyDefaults runs.
// The value part stays empty because applyDefaults reads it only for the Value type.
ClearDefault Now() { return ClearDefault{ClearDefault::Now, {}}; }
// A Value default at midnight of the given day, so date columns reset to the start of that day
// with no time part.
ClearDefault DateDef(int y, int m, int d) { return V(QDateTime(QDate(y, m, d), QTime(0, 0, 0))); }

constexpr int Wide = 1000; // notes, lists and raw texts
constexpr int Max = 0;     // nvarchar(max)

// Fluent builder for one table's TableBinding. Each of col, colAt and schemaOnly appends exactly
// one ColumnDef and one accessor, which keeps the two lists index-aligned. The order of the calls
// is the column order in the DDL and in access.
template <class R>
class Def {
public:
    // keyAuto decides whether the key column is generated by the database (AUTOINCREMENT in
    // SQLite, IDENTITY(1,1) in T-SQL) or is a plain primary key whose value the caller must
    // supply.
    explicit Def(const char* table, bool keyAuto = true)
    {
        m_b.def.name = QString::fromLatin1(table);
        m_b.def.keyAuto = keyAuto;
    }

    // Binds a column to a data member of R. The member's type picks the Kind through kindOf, so an
    // unsupported type fails at compile time. flags, default and width are stored as given; width
    // 255 is used unless overridden, and only Text columns use it in T-SQL.
    template <class M>
    Def& col(const char* name, M R::*member, int flags = 0, ClearDefault d = {}, int width = 255)
    {
        ColumnDef c;
        c.name = QString::fromLatin1(name);
        c.kind = kindOf<M>();
        c.flags = flags;
        c.width = width;
        c.clear = d;
        // Only an empty column list triggers this, so the first col call of a table supplies its
        // key and no later column becomes a second key. keyIndex and both CREATE TABLE builders
        // look for this flag.
        if (m_b.def.columns.isEmpty())
            c.flags |= ColKey;
        m_b.def.columns.append(c);
        // The accessor captures the member pointer and, given an untyped record pointer, returns
        // the address of that field. access[i] must be called only with a pointer to an R, because
        // the static_cast does not check the type.
        m_b.access.push_back([member](void* r) -> FieldPtr { return &(static_cast<R*>(r)->*member); });
        return *this;
    }

    // A column bound to an element of an array field.
    template <class M, std::size_t N>
    Def& colAt(const QString& name, M (R::*array)[N], std::size_t i)
    {
        // Unlike col, the name is a runtime QString, so loops can generate numbered names. Flags,
        // width and default stay at ColumnDef's own initial values, and ColKey is never set here.
        ColumnDef c;
        c.name = name;
        c.kind = kindOf<M>();
        m_b.def.columns.append(c);
        // The array member and the index are both captured by value, so each generated column
        // keeps its own element. The caller must keep i below N, because nothing here checks it.
        m_b.access.push_back([array, i](void* r) -> FieldPtr { return &((static_cast<R*>(r)->*array)[i]); });
        return *this;
    }

    // A column the row record does not carry.
    Def& schemaOnly(const char* name, Kind kind, int width, const QString& sqlDefault)
    {
        // Declared in both dialects with sqlDefault as its DEFAULT clause, but the record has no
        // field for it. The flags record that fact on the column.
        ColumnDef c;
        c.name = QString::fromLatin1(name);
        c.kind = kind;
        c.flags = ColSchemaOnly | ColNoRead;
        c.width = width;
        c.sqlDefault = sqlDefault;
        m_b.def.columns.append(c);
        // An empty accessor keeps access aligned with columns. applyDefaults skips a column when
        // it finds one, and any other caller of access must test for it the same way.
        m_b.access.push_back({});
        return *this;
    }

    // Returns the binding by value. The bindings below keep the result in a static, so each Def is
    // only a temporary.
    TableBinding done() { return m_b; }

private:
    // Resolved at compile time: int maps to Int, qint64 to Card, QString to Text, QDateTime to
    // DateTime and float to Single. Any other member type stops the build at the static_assert, so
    // no column can carry an unknown kind.
    template <class M>
    static constexpr Kind kindOf()
    {
        if constexpr (std::is_same_v<M, int>)
            return Kind::Int;
        else if constexpr (std::is_same_v<M, qint64>)
            return Kind::Card;
        else if constexpr (std::is_same_v<M, QString>)
            return Kind::Text;
        else if constexpr (std::is_same_v<M, QDateTime>)
            return Kind::DateTime;
        else {
            static_assert(std::is_same_v<M, float>, "unsupported field type");
            return Kind::Single;
        }
    }
    // The binding under construction. def.columns and access grow together, one entry per builder
    // call.
    TableBinding m_b;
};

// Comma-separated default for f_PeripheralControl, given to new controller records through V(). It
// is stored and written as one opaque string.
const QString kPeripheralDefault = QStringLiteral("126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0");

// Zero-pads n to two decimal digits: 1 gives "01" and 31 gives "31". It names the per-day columns
// of t_d_ShiftData.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Returns the first column flagged ColKey. When none is flagged, or the table has no columns, it
// falls back to 0, so the result is a valid index only for a non-empty table.
int TableDef::keyIndex() const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].flags & ColKey)
            return i;
    return 0;
}

// Resets a record to its column defaults by walking columns and accessors in step. DateTime fields
// are always written: Now gives the current time cut to seconds, Value converts the stored
// variant, and any other type gives ZeroDateTime(). Other fields change only when their default is
// a Value, so a column declared with an empty ClearDefault keeps whatever the record already held.
void TableBinding::applyDefaults(void* record) const
{
    // The time is read once, so every Now column set in one call gets the same instant. For
    // example, both ends of a t_b_ControlHolidays record come out equal.
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t i = 0; i < access.size(); ++i) {
        // Schema-only columns have no field in the record to write.
        if (!access[i])
            continue;
        const ColumnDef& c = def.columns[int(i)];
        FieldPtr f = access[i](record);
        // get_if succeeds only when the accessor yields a QDateTime pointer, so this branch covers
        // exactly the DateTime kind and always ends in continue.
        if (auto* p = std::get_if<QDateTime*>(&f)) {
            if (c.clear.type == ClearDefault::Now)
                **p = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
            else if (c.clear.type == ClearDefault::Value)
                **p = c.clear.value.toDateTime();
            else
                **p = ZeroDateTime();
            continue;
        }
        // Non-date fields with a Now or empty default are left untouched.
        if (c.clear.type != ClearDefault::Value)
            continue;
        std::visit(
            [&](auto p) {
                using P = decltype(p);
                // Each branch converts the variant to the pointed field's type. A value that does
                // not convert gives QVariant's zero result for that type, such as 0 or an empty
                // string.
                if constexpr (std::is_same_v<P, int*>)
                    *p = c.clear.value.toInt();
                else if constexpr (std::is_same_v<P, qint64*>)
                    *p = c.clear.value.toLongLong();
                else if constexpr (std::is_same_v<P, QString*>)
                    *p = c.clear.value.toString();
                else if constexpr (std::is_same_v<P, float*>)
                    *p = c.clear.value.toFloat();
            },
            f);
    }
}

// ---- the tables -------------------------------------------------------------

#define KV_BINDING(R) const TableBinding& BindingOf(const R*)

// Each overload is chosen by the static type of its record pointer argument and never reads
// through that pointer. The static is built on the first call and reused afterwards, and the
// language runs that first initialization once even with concurrent callers.
KV_BINDING(t_b_ConsumerRecord)
{
    using R = t_b_ConsumerRecord;
    static const TableBinding b = Def<R>("t_b_Consumer")
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_ConsumerNO", &R::ConsumerNO, ColTrim, {}, 50)
                                      .col("f_ConsumerName", &R::ConsumerName, 0, {}, 100)
                                      .col("f_CardNO", &R::CardNO)
                                      .col("f_GroupID", &R::GroupID)
                                      .col("f_AttendEnabled", &R::AttendEnabled, 0, V(1))
                                      .col("f_ShiftEnabled", &R::ShiftEnabled)
                                      .col("f_DoorEnabled", &R::DoorEnabled, 0, V(1))
                                      .col("f_BeginYMD", &R::BeginYMD, 0, Now())
                                      .col("f_EndYMD", &R::EndYMD, 0, DateDef(2029, 12, 31))
                                      .col("f_PIN", &R::PIN, 0, V(902716))
                                      .done();
    return b;
}

KV_BINDING(t_b_Consumer_OtherRecord)
{
    using R = t_b_Consumer_OtherRecord;
    // keyAuto is false, so f_ConsumerID is declared as a plain primary key and each inserted row
    // must carry it.
    static const TableBinding b = Def<R>("t_b_Consumer_Other", false)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_WorkNo", &R::WorkNo)
                                      .col("f_Sex", &R::Sex)
                                      .col("f_Nationality", &R::Nationality)
                                      .col("f_Religion", &R::Religion)
                                      .col("f_Hometown", &R::Hometown)
                                      .col("f_Birthday", &R::Birthday)
                                      .col("f_Marriage", &R::Marriage)
                                      .col("f_Political", &R::Political)
                                      .col("f_Culture", &R::Culture)
                                      .col("f_Telephone", &R::Telephone)
                                      .col("f_Mobile", &R::Mobile)
                                      .col("f_HomePhone", &R::HomePhone)
                                      .col("f_EnglishName", &R::EnglishName)
                                      .col("f_CorporationName", &R::CorporationName)
                                      .col("f_Title", &R::Title)
                                      .col("f_TechGrade", &R::TechGrade)
                                      .col("f_CertificateType", &R::CertificateType)
                                      .col("f_CertificateID", &R::CertificateID)
                                      .col("f_SocialInsuranceNo", &R::SocialInsuranceNo)
                                      .col("f_JoinDate", &R::JoinDate)
                                      .col("f_LeaveDate", &R::LeaveDate)
                                      .col("f_Email", &R::Email)
                                      .col("f_Addr", &R::Addr, 0, {}, Wide)
                                      .col("f_Postcode", &R::Postcode)
                                      .col("f_Note", &R::Note, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_b_ControllerRecord)
{
    using R = t_b_ControllerRecord;
    // Only f_Enabled, f_PORT and f_PeripheralControl carry Value defaults, so a reset changes
    // these and leaves every other field as it was. The last* text columns are 50 wide in T-SQL.
    static const TableBinding b = Def<R>("t_b_Controller")
                                      .col("f_ControllerID", &R::ControllerID)
                                      .col("f_ControllerNO", &R::ControllerNO)
                                      .col("f_ControllerSN", &R::ControllerSN)
                                      .col("f_Enabled", &R::Enabled, 0, V(1))
                                      .col("f_IP", &R::IP)
                                      .col("f_PORT", &R::PORT, 0, V(60000))
                                      .col("f_Note", &R::Note, 0, {}, Wide)
                                      .col("f_DoorNames", &R::DoorNames, 0, {}, Wide)
                                      .col("f_ZoneID", &R::ZoneID)
                                      .col("f_AntiBack", &R::AntiBack)
                                      .col("f_InterLock", &R::InterLock)
                                      .col("f_MoreCards_GoInOut", &R::MoreCards_GoInOut)
                                      .col("f_DoorInvalidOpen", &R::DoorInvalidOpen)
                                      .col("f_DoorOpenTooLong", &R::DoorOpenTooLong)
                                      .col("f_ForceWarn", &R::ForceWarn)
                                      .col("f_InvalidCardWarn", &R::InvalidCardWarn)
                                      .col("f_PeripheralControl", &R::PeripheralControl, 0, V(kPeripheralDefault))
                                      .col("f_lastDelAddDateTime", &R::lastDelAddDateTime, 0, {}, 50)
                                      .col("f_lastDelAddConsuemrsTotal", &R::lastDelAddConsuemrsTotal)
                                      .col("f_lastDelAddAndUploadDateTime", &R::lastDelAddAndUploadDateTime, 0, {}, 50)
                                      .col("f_lastDelAddAndUploadConsuemrsTotal", &R::lastDelAddAndUploadConsuemrsTotal)
                                      .col("f_lastConsoleUploadDateTime", &R::lastConsoleUploadDateTime, 0, {}, 50)
                                      .col("f_lastConsoleUploadConsuemrsTotal", &R::lastConsoleUploadConsuemrsTotal)
                                      .col("f_lastConsoleUploadPrivilege", &R::lastConsoleUploadPrivilege)
                                      .col("f_lastConsoleUploadValidPrivilege", &R::lastConsoleUploadValidPrivilege)
                                      .done();
    return b;
}

KV_BINDING(t_b_Controller_ZoneRecord)
{
    using R = t_b_Controller_ZoneRecord;
    static const TableBinding b = Def<R>("t_b_Controller_Zone")
                                      .col("f_ZoneID", &R::ZoneID)
                                      .col("f_ZoneName", &R::ZoneName, 0, {}, Wide)
                                      .col("f_ZoneNO", &R::ZoneNO)
                                      .done();
    return b;
}

KV_BINDING(t_b_GroupRecord)
{
    using R = t_b_GroupRecord;
    static const TableBinding b = Def<R>("t_b_Group")
                                      .col("f_GroupID", &R::GroupID)
                                      .col("f_GroupName", &R::GroupName, 0, {}, Wide)
                                      .col("f_GroupNO", &R::GroupNO)
                                      .done();
    return b;
}

KV_BINDING(t_b_DoorRecord)
{
    using R = t_b_DoorRecord;
    // No column here has a default, so applyDefaults leaves a door record unchanged apart from
    // skipping nothing.
    static const TableBinding b = Def<R>("t_b_Door")
                                      .col("f_DoorID", &R::DoorID)
                                      .col("f_ControllerID", &R::ControllerID)
                                      .col("f_DoorNO", &R::DoorNO)
                                      .col("f_DoorName", &R::DoorName)
                                      .col("f_DoorControl", &R::DoorControl)
                                      .col("f_DoorDelay", &R::DoorDelay)
                                      .col("f_DoorEnabled", &R::DoorEnabled)
                                      .col("f_MoreCards_Total", &R::MoreCards_Total)
                                      .col("f_MoreCards_Grp1", &R::MoreCards_Grp1)
                                      .col("f_MoreCards_Grp2", &R::MoreCards_Grp2)
                                      .col("f_MoreCards_Grp3", &R::MoreCards_Grp3)
                                      .col("f_MoreCards_Grp4", &R::MoreCards_Grp4)
                                      .col("f_MoreCards_Grp5", &R::MoreCards_Grp5)
                                      .col("f_MoreCards_Grp6", &R::MoreCards_Grp6)
                                      .col("f_MoreCards_Grp7", &R::MoreCards_Grp7)
                                      .col("f_MoreCards_Grp8", &R::MoreCards_Grp8)
                                      .col("f_MoreCards_Option", &R::MoreCards_Option)
                                      .col("f_FirstCard_Enabled", &R::FirstCard_Enabled)
                                      .col("f_FirstCard_Weekday", &R::FirstCard_Weekday)
                                      .col("f_FirstCard_BeginHMS", &R::FirstCard_BeginHMS, 0, {}, 50)
                                      .col("f_FirstCard_BeginControl", &R::FirstCard_BeginControl)
                                      .col("f_FirstCard_EndHMS", &R::FirstCard_EndHMS, 0, {}, 50)
                                      .col("f_FirstCard_EndControl", &R::FirstCard_EndControl)
                                      .done();
    return b;
}

KV_BINDING(t_b_ReaderRecord)
{
    using R = t_b_ReaderRecord;
    // f_InOut is declared in both CREATE TABLE outputs with its DEFAULT text but has no field in
    // the record. An insert that leaves it out gets that default from the database.
    static const TableBinding b = Def<R>("t_b_Reader")
                                      .col("f_ReaderID", &R::ReaderID)
                                      .col("f_ControllerID", &R::ControllerID)
                                      .col("f_ReaderNO", &R::ReaderNO)
                                      .col("f_ReaderName", &R::ReaderName)
                                      .col("f_PasswordEnabled", &R::PasswordEnabled)
                                      .col("f_Attend", &R::Attend)
                                      .col("f_Patrol", &R::Patrol)
                                      .col("f_DutyOnOff", &R::DutyOnOff)
                                      .col("f_InputCardno_Enabled", &R::InputCardno_Enabled)
                                      .schemaOnly("f_InOut", Kind::Text, 20, QStringLiteral("进门"))
                                      .done();
    return b;
}

KV_BINDING(t_b_ReaderPasswordRecord)
{
    using R = t_b_ReaderPasswordRecord;
    static const TableBinding b = Def<R>("t_b_ReaderPassword")
                                      .col("f_Id", &R::Id)
                                      .col("f_Password", &R::Password)
                                      .col("f_BAll", &R::BAll)
                                      .col("f_ReaderID", &R::ReaderID)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_b_ControlSegRecord)
{
    using R = t_b_ControlSegRecord;
    // Non-auto key. A reset sets all seven weekday flags to 1 and the date range to two fixed days
    // rather than to the current time.
    static const TableBinding b = Def<R>("t_b_ControlSeg", false)
                                      .col("f_ControlSegID", &R::ControlSegID)
                                      .col("f_ControlSegName", &R::ControlSegName)
                                      .col("f_DateControl", &R::DateControl)
                                      .col("f_Monday", &R::Monday, 0, V(1))
                                      .col("f_Tuesday", &R::Tuesday, 0, V(1))
                                      .col("f_Wednesday", &R::Wednesday, 0, V(1))
                                      .col("f_Thursday", &R::Thursday, 0, V(1))
                                      .col("f_Friday", &R::Friday, 0, V(1))
                                      .col("f_Saturday", &R::Saturday, 0, V(1))
                                      .col("f_Sunday", &R::Sunday, 0, V(1))
                                      .col("f_BeginHMS1", &R::BeginHMS1)
                                      .col("f_EndHMS1", &R::EndHMS1)
                                      .col("f_BeginHMS2", &R::BeginHMS2)
                                      .col("f_EndHMS2", &R::EndHMS2)
                                      .col("f_BeginHMS3", &R::BeginHMS3)
                                      .col("f_EndHMS3", &R::EndHMS3)
                                      .col("f_BeginYMD", &R::BeginYMD, 0, DateDef(2010, 10, 1))
                                      .col("f_EndYMD", &R::EndYMD, 0, DateDef(2029, 12, 31))
                                      .col("f_ControlSegIDLinked", &R::ControlSegIDLinked)
                                      .col("f_ReaderCount", &R::ReaderCount)
                                      .col("f_LimitedTimesOfDay", &R::LimitedTimesOfDay)
                                      .col("f_LimitedTimesOfHMS1", &R::LimitedTimesOfHMS1)
                                      .col("f_LimitedTimesOfHMS2", &R::LimitedTimesOfHMS2)
                                      .col("f_LimitedTimesOfHMS3", &R::LimitedTimesOfHMS3)
                                      .col("f_ControlByHoliday", &R::ControlByHoliday)
                                      .done();
    return b;
}

KV_BINDING(t_b_ControlHolidaysRecord)
{
    using R = t_b_ControlHolidaysRecord;
    // Both ends default to Now and take the single instant read in applyDefaults, so a reset
    // record starts as a zero-length span.
    static const TableBinding b = Def<R>("t_b_ControlHolidays")
                                      .col("f_Id", &R::Id)
                                      .col("f_BeginYMDHMS", &R::BeginYMDHMS, 0, Now())
                                      .col("f_EndYMDHMS", &R::EndYMDHMS, 0, Now())
                                      .col("f_forceWork", &R::forceWork)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_b_ControllerTaskListRecord)
{
    using R = t_b_ControllerTaskListRecord;
    static const TableBinding b = Def<R>("t_b_ControllerTaskList")
                                      .col("f_Id", &R::Id)
                                      .col("f_BeginYMD", &R::BeginYMD, 0, Now())
                                      .col("f_EndYMD", &R::EndYMD, 0, Now())
                                      .col("f_OperateTime", &R::OperateTime, 0, Now())
                                      .col("f_Monday", &R::Monday)
                                      .col("f_Tuesday", &R::Tuesday)
                                      .col("f_Wednesday", &R::Wednesday)
                                      .col("f_Thursday", &R::Thursday)
                                      .col("f_Friday", &R::Friday)
                                      .col("f_Saturday", &R::Saturday)
                                      .col("f_Sunday", &R::Sunday)
                                      .col("f_DoorID", &R::DoorID)
                                      .col("f_DoorControl", &R::DoorControl)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_b_ShiftSetRecord)
{
    using R = t_b_ShiftSetRecord;
    // Non-auto key. A reset sets f_ReadTimes to 2 and keeps the other fields.
    static const TableBinding b = Def<R>("t_b_ShiftSet", false)
                                      .col("f_ShiftID", &R::ShiftID)
                                      .col("f_ShiftName", &R::ShiftName)
                                      .col("f_ReadTimes", &R::ReadTimes, 0, V(2))
                                      .col("f_OnDuty1", &R::OnDuty1)
                                      .col("f_OffDuty1", &R::OffDuty1)
                                      .col("f_OnDuty2", &R::OnDuty2)
                                      .col("f_OffDuty2", &R::OffDuty2)
                                      .col("f_OnDuty3", &R::OnDuty3)
                                      .col("f_OffDuty3", &R::OffDuty3)
                                      .col("f_OnDuty4", &R::OnDuty4)
                                      .col("f_OffDuty4", &R::OffDuty4)
                                      .col("f_bOvertimeShift", &R::bOvertimeShift)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_b_IDCard_LostRecord)
{
    using R = t_b_IDCard_LostRecord;
    // The key is f_CardNO because it is the first column, and keyAuto false makes it
    // caller-supplied.
    static const TableBinding b = Def<R>("t_b_IDCard_Lost", false)
                                      .col("f_CardNO", &R::CardNO)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_Modified", &R::Modified, 0, Now())
                                      .done();
    return b;
}

KV_BINDING(t_a_AttendenceRecord)
{
    using R = t_a_AttendenceRecord;
    // Non-auto key. The seed rows in FirstRows give f_No explicitly.
    static const TableBinding b = Def<R>("t_a_Attendence", false)
                                      .col("f_No", &R::No)
                                      .col("f_Name", &R::Name)
                                      .col("f_EName", &R::EName)
                                      .col("f_Value", &R::Value, 0, {}, Wide)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_a_SystemParamRecord)
{
    using R = t_a_SystemParamRecord;
    static const TableBinding b = Def<R>("t_a_SystemParam")
                                      .col("f_NO", &R::NO)
                                      .col("f_Name", &R::Name)
                                      .col("f_EName", &R::EName)
                                      .col("f_Value", &R::Value, 0, {}, Wide)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .col("f_Modified", &R::Modified, 0, Now())
                                      .done();
    return b;
}

KV_BINDING(t_a_Shift_AttendenceRecord)
{
    using R = t_a_Shift_AttendenceRecord;
    static const TableBinding b = Def<R>("t_a_Shift_Attendence", false)
                                      .col("f_NO", &R::NO)
                                      .col("f_EName", &R::EName)
                                      .col("f_Value", &R::Value)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_a_HolidayRecord)
{
    using R = t_a_HolidayRecord;
    static const TableBinding b = Def<R>("t_a_Holiday")
                                      .col("f_NO", &R::NO)
                                      .col("f_Name", &R::Name)
                                      .col("f_EName", &R::EName)
                                      .col("f_Value", &R::Value)
                                      .col("f_Value1", &R::Value1)
                                      .col("f_Value2", &R::Value2)
                                      .col("f_Value3", &R::Value3)
                                      .col("f_Type", &R::Type, 0, {}, 20)
                                      .col("f_Note", &R::Note, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_a_HolidayTypeRecord)
{
    using R = t_a_HolidayTypeRecord;
    static const TableBinding b = Def<R>("t_a_HolidayType", false)
                                      .col("f_No", &R::No)
                                      .col("f_HolidayType", &R::HolidayType)
                                      .done();
    return b;
}

KV_BINDING(t_d_PrivilegeRecord)
{
    using R = t_d_PrivilegeRecord;
    static const TableBinding b = Def<R>("t_d_Privilege")
                                      .col("f_PrivilegeRecID", &R::PrivilegeRecID)
                                      .col("f_DoorID", &R::DoorID)
                                      .col("f_ControlSegID", &R::ControlSegID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_ControllerID", &R::ControllerID)
                                      .col("f_DoorNO", &R::DoorNO)
                                      .done();
    return b;
}

KV_BINDING(t_d_doorFirstCardUsersRecord)
{
    using R = t_d_doorFirstCardUsersRecord;
    static const TableBinding b = Def<R>("t_d_doorFirstCardUsers")
                                      .col("f_doorFirstCardUsersId", &R::doorFirstCardUsersId)
                                      .col("f_DoorID", &R::DoorID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .done();
    return b;
}

KV_BINDING(t_d_doorMoreCardsUsersRecord)
{
    using R = t_d_doorMoreCardsUsersRecord;
    static const TableBinding b = Def<R>("t_d_doorMoreCardsUsers")
                                      .col("f_doorMoreCardsUsersId", &R::doorMoreCardsUsersId)
                                      .col("f_DoorID", &R::DoorID)
                                      .col("f_MoreCards_GrpID", &R::MoreCards_GrpID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .done();
    return b;
}

KV_BINDING(t_d_SwipeRecordRecord)
{
    using R = t_d_SwipeRecordRecord;
    // Width Max makes f_SwipePic nvarchar(max) in T-SQL. Its three flags are stored on the column,
    // while applyDefaults and the DDL here test only ColKey.
    static const TableBinding b = Def<R>("t_d_SwipeRecord")
                                      .col("f_RecID", &R::RecID)
                                      .col("f_ReadDate", &R::ReadDate, 0, Now())
                                      .col("f_CardNO", &R::CardNO)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_Character", &R::Character)
                                      .col("f_InOut", &R::InOut)
                                      .col("f_Status", &R::Status)
                                      .col("f_RecOption", &R::RecOption)
                                      .col("f_ControllerSN", &R::ControllerSN)
                                      .col("f_ReaderID", &R::ReaderID)
                                      .col("f_ReaderNO", &R::ReaderNO)
                                      .col("f_RecordFlashLoc", &R::RecordFlashLoc)
                                      .col("f_RecordAll", &R::RecordAll, 0, {}, Wide)
                                      .col("f_SwipePic", &R::SwipePic, ColNoRead | ColNoUpdate | ColPhotoOnly, {}, Max)
                                      .col("f_Modified", &R::Modified, 0, Now())
                                      .done();
    return b;
}

KV_BINDING(t_d_ManualCardRecordRecord)
{
    using R = t_d_ManualCardRecordRecord;
    static const TableBinding b = Def<R>("t_d_ManualCardRecord")
                                      .col("f_ManualCardRecordID", &R::ManualCardRecordID)
                                      .col("f_CardNO", &R::CardNO)
                                      .col("f_ReadDate", &R::ReadDate, 0, Now())
                                      .col("f_Character", &R::Character)
                                      .col("f_ControllerSN", &R::ControllerSN, 0, {}, 50)
                                      .col("f_ReaderID", &R::ReaderID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_Note", &R::Note, 0, {}, Wide)
                                      .col("f_DutyOnOff", &R::DutyOnOff)
                                      .done();
    return b;
}

KV_BINDING(t_d_LeaveRecord)
{
    using R = t_d_LeaveRecord;
    static const TableBinding b = Def<R>("t_d_Leave")
                                      .col("f_NO", &R::NO)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_Value", &R::Value)
                                      .col("f_Value1", &R::Value1)
                                      .col("f_Value2", &R::Value2)
                                      .col("f_Value3", &R::Value3)
                                      .col("f_HolidayType", &R::HolidayType)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_d_ShiftDataRecord)
{
    using R = t_d_ShiftDataRecord;
    // Built in a lambda because the per-day columns come from a loop. The resulting order is
    // f_RecID, f_ConsumerID, f_DateYM, f_ShiftID_01 through f_ShiftID_31, then f_LogDate and
    // f_Notes, which is 36 columns.
    static const TableBinding b = [] {
        Def<R> d("t_d_ShiftData");
        d.col("f_RecID", &R::RecID).col("f_ConsumerID", &R::ConsumerID).col("f_DateYM", &R::DateYM, 0, {}, 20);
        // i runs 0 to 30, naming f_ShiftID_01 to f_ShiftID_31 and binding ShiftID[0] to
        // ShiftID[30], so the ShiftID array must hold at least 31 elements.
        for (int i = 0; i < 31; ++i)
            d.colAt(QStringLiteral("f_ShiftID_") + two(i + 1), &R::ShiftID, std::size_t(i));
        d.col("f_LogDate", &R::LogDate, 0, Now()).col("f_Notes", &R::Notes, 0, {}, Wide);
        return d.done();
    }();
    return b;
}

KV_BINDING(t_d_shift_AttReportRecord)
{
    using R = t_d_shift_AttReportRecord;
    static const TableBinding b = Def<R>("t_d_shift_AttReport")
                                      .col("f_RecID", &R::RecID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_ShiftDate", &R::ShiftDate, 0, Now())
                                      .col("f_ShiftID", &R::ShiftID)
                                      .col("f_ReadTimes", &R::ReadTimes)
                                      .col("f_OnDuty1", &R::OnDuty1)
                                      .col("f_OnDuty1AttDesc", &R::OnDuty1AttDesc)
                                      .col("f_OnDuty1CardRecordDesc", &R::OnDuty1CardRecordDesc)
                                      .col("f_OffDuty1", &R::OffDuty1)
                                      .col("f_OffDuty1AttDesc", &R::OffDuty1AttDesc)
                                      .col("f_OffDuty1CardRecordDesc", &R::OffDuty1CardRecordDesc)
                                      .col("f_OnDuty2", &R::OnDuty2)
                                      .col("f_OnDuty2AttDesc", &R::OnDuty2AttDesc)
                                      .col("f_OnDuty2CardRecordDesc", &R::OnDuty2CardRecordDesc)
                                      .col("f_OffDuty2", &R::OffDuty2)
                                      .col("f_OffDuty2AttDesc", &R::OffDuty2AttDesc)
                                      .col("f_OffDuty2CardRecordDesc", &R::OffDuty2CardRecordDesc)
                                      .col("f_OnDuty3", &R::OnDuty3)
                                      .col("f_OnDuty3AttDesc", &R::OnDuty3AttDesc)
                                      .col("f_OnDuty3CardRecordDesc", &R::OnDuty3CardRecordDesc)
                                      .col("f_OffDuty3", &R::OffDuty3)
                                      .col("f_OffDuty3AttDesc", &R::OffDuty3AttDesc)
                                      .col("f_OffDuty3CardRecordDesc", &R::OffDuty3CardRecordDesc)
                                      .col("f_OnDuty4", &R::OnDuty4)
                                      .col("f_OnDuty4AttDesc", &R::OnDuty4AttDesc)
                                      .col("f_OnDuty4CardRecordDesc", &R::OnDuty4CardRecordDesc)
                                      .col("f_OffDuty4", &R::OffDuty4)
                                      .col("f_OffDuty4AttDesc", &R::OffDuty4AttDesc)
                                      .col("f_OffDuty4CardRecordDesc", &R::OffDuty4CardRecordDesc)
                                      .col("f_LateMinutes", &R::LateMinutes)
                                      .col("f_LeaveEarlyMinutes", &R::LeaveEarlyMinutes)
                                      .col("f_OvertimeHours", &R::OvertimeHours)
                                      .col("f_AbsenceDays", &R::AbsenceDays)
                                      .col("f_NotReadCardCount", &R::NotReadCardCount)
                                      .col("f_bOvertimeShift", &R::bOvertimeShift)
                                      .done();
    return b;
}

KV_BINDING(t_d_shift_AttStatisticRecord)
{
    using R = t_d_shift_AttStatisticRecord;
    // Built in a lambda for the same reason as t_d_ShiftData: a loop generates the numbered
    // columns between the fixed ones.
    static const TableBinding b = [] {
        Def<R> d("t_d_shift_AttStatistic");
        d.col("f_RecID", &R::RecID)
            .col("f_ConsumerID", &R::ConsumerID)
            .col("f_AttDateStart", &R::AttDateStart, 0, Now())
            .col("f_AttDateEnd", &R::AttDateEnd, 0, Now())
            .col("f_DayShouldWork", &R::DayShouldWork)
            .col("f_LateMinutes", &R::LateMinutes)
            .col("f_LateCount", &R::LateCount)
            .col("f_LeaveEarlyMinutes", &R::LeaveEarlyMinutes)
            .col("f_LeaveEarlyCount", &R::LeaveEarlyCount)
            .col("f_OvertimeHours", &R::OvertimeHours)
            .col("f_AbsenceDays", &R::AbsenceDays)
            .col("f_NotReadCardCount", &R::NotReadCardCount)
            .col("f_ManualReadTimesCount", &R::ManualReadTimesCount);
        // These names are not zero-padded: f_SpecialType1 to f_SpecialType32, bound to
        // SpecialType[0] to SpecialType[31]. f_DayRealWork follows them as the last column.
        for (int i = 0; i < 32; ++i)
            d.colAt(QStringLiteral("f_SpecialType%1").arg(i + 1), &R::SpecialType, std::size_t(i));
        d.col("f_DayRealWork", &R::DayRealWork);
        return d.done();
    }();
    return b;
}

KV_BINDING(t_d_AttendenceDataRecord)
{
    using R = t_d_AttendenceDataRecord;
    static const TableBinding b = Def<R>("t_d_AttendenceData")
                                      .col("f_RecID", &R::RecID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_AttDate", &R::AttDate)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_d_AttStatisticRecord)
{
    using R = t_d_AttStatisticRecord;
    static const TableBinding b = Def<R>("t_d_AttStatistic")
                                      .col("f_RecID", &R::RecID)
                                      .col("f_ConsumerID", &R::ConsumerID)
                                      .col("f_AttDateStart", &R::AttDateStart)
                                      .col("f_AttDateEnd", &R::AttDateEnd)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_s_OperatorRecord)
{
    using R = t_s_OperatorRecord;
    // FirstRows seeds this table with the admin row, whose explicit f_OperatorID 1 needs
    // IDENTITY_INSERT in the T-SQL seed script.
    static const TableBinding b = Def<R>("t_s_Operator")
                                      .col("f_OperatorID", &R::OperatorID)
                                      .col("f_OperatorName", &R::OperatorName, 0, {}, 50)
                                      .col("f_Password", &R::Password)
                                      .col("f_OperatePrivilege", &R::OperatePrivilege, 0, {}, Wide)
                                      .col("f_Notes", &R::Notes, 0, {}, Wide)
                                      .done();
    return b;
}

KV_BINDING(t_s_qvlogRecord)
{
    using R = t_s_qvlogRecord;
    // Width Max makes f_EventDesc nvarchar(max) in T-SQL, while the other text columns stay at 50
    // or 255.
    static const TableBinding b = Def<R>("t_s_qvlog")
                                      .col("f_RecID", &R::RecID)
                                      .col("f_EventType", &R::EventType, 0, {}, 50)
                                      .col("f_EventDesc", &R::EventDesc, 0, {}, Max)
                                      .col("f_UserID", &R::UserID)
                                      .col("f_UserName", &R::UserName, 0, {}, 50)
                                      .col("f_LogDateTime", &R::LogDateTime, 0, Now())
                                      .done();
    return b;
}

#undef KV_BINDING

// Built once on first call. KV_ALL_RECORDS applies KV_ADD to each record type, and each expansion
// picks the matching BindingOf through a typed null pointer that serves only to select the
// overload. The vector's order is the order of the CREATE TABLE statements in both DDL builders.
const QVector<const TableBinding*>& AllTables()
{
#define KV_ADD(R) v.append(&BindingOf(static_cast<const R*>(nullptr)));
    static const QVector<const TableBinding*> tables = [] {
        QVector<const TableBinding*> v;
        KV_ALL_RECORDS(KV_ADD)
        return v;
    }();
#undef KV_ADD
    return tables;
}

// Linear, case-insensitive match on the table name over AllTables. For example, "T_B_DOOR" finds
// t_b_Door. It returns nullptr when no table matches, and the seed script's identity helper
// depends on that.
const TableBinding* FindTable(const QString& name)
{
    for (const TableBinding* t : AllTables())
        if (t->def.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

// Names of tables and columns here are plain text. They must match the names in the bindings,
// because the statement builders copy them into SQL without checking them.
const QVector<IndexDef>& AllIndexes()
{
    static const QVector<IndexDef> indexes = {
        {QStringLiteral("IX_SwipeRecord_Consumer_Date"), QStringLiteral("t_d_SwipeRecord"), {QStringLiteral("f_ConsumerID"), QStringLiteral("f_ReadDate")}},
        {QStringLiteral("IX_SwipeRecord_ReadDate"), QStringLiteral("t_d_SwipeRecord"), {QStringLiteral("f_ReadDate")}},
        {QStringLiteral("IX_SwipeRecord_Controller_Loc"), QStringLiteral("t_d_SwipeRecord"), {QStringLiteral("f_ControllerSN"), QStringLiteral("f_RecordFlashLoc")}},
        {QStringLiteral("IX_Privilege_Controller"), QStringLiteral("t_d_Privilege"), {QStringLiteral("f_ControllerID")}},
        {QStringLiteral("IX_Privilege_Consumer"), QStringLiteral("t_d_Privilege"), {QStringLiteral("f_ConsumerID")}},
        {QStringLiteral("IX_Consumer_Card"), QStringLiteral("t_b_Consumer"), {QStringLiteral("f_CardNO")}},
        {QStringLiteral("IX_Consumer_No"), QStringLiteral("t_b_Consumer"), {QStringLiteral("f_ConsumerNO")}},
        {QStringLiteral("IX_Reader_Controller_No"), QStringLiteral("t_b_Reader"), {QStringLiteral("f_ControllerID"), QStringLiteral("f_ReaderNO")}},
        {QStringLiteral("IX_Controller_SN"), QStringLiteral("t_b_Controller"), {QStringLiteral("f_ControllerSN")}},
    };
    return indexes;
}

// Fixed note stored in f_Note of each weekend row that FirstRows seeds into t_a_Holiday.
QString WeekendRuleNote()
{
    return QStringLiteral("缺省休息， 0=表示休息，1=表示上午上班，2=表示下午上班，3=表示上正常班");
}

// Seed rows for a new database, each a table name plus ordered column and value pairs. Each
// table's rows are appended back to back, and TSqlFirstRowsScript relies on that to open and close
// IDENTITY_INSERT once per table. Whole numbers go in as int variants and everything else as
// strings, which decides how the script renders them.
QVector<FirstRow> FirstRows(const QString& adminPasswordHash)
{
    using P = QPair<QString, QVariant>;
    QVector<FirstRow> rows;
    // Converts from UTF-8, so the non-ASCII names below keep their characters.
    auto s = [](const char* t) { return QString::fromUtf8(t); };
    // The admin operator gets id 1. The password hash passed in is stored unchanged as a string
    // value.
    rows.append({s("t_s_Operator"), {P(s("f_OperatorID"), 1), P(s("f_OperatorName"), s("admin")),
                                     P(s("f_Password"), adminPasswordHash), P(s("f_OperatePrivilege"), QString()),
                                     P(s("f_Notes"), QString())}});
    const char* holidayTypes[] = {"出差", "病假", "事假"};
    // The bound 3 must match the size of holidayTypes. The rows get f_No 1 to 3 in array order.
    for (int i = 0; i < 3; ++i)
        rows.append({s("t_a_HolidayType"), {P(s("f_No"), i + 1), P(s("f_HolidayType"), s(holidayTypes[i]))}});
    // Saturday and Sunday are rest days until the holiday calendar says otherwise.
    const char* weekend[][2] = {{"周六", "Saturday"}, {"周日", "Sunday"}};
    // Both weekend rows are identical apart from the number and the names, and all their values
    // are strings.
    for (int i = 0; i < 2; ++i)
        rows.append({s("t_a_Holiday"), {P(s("f_NO"), i + 1), P(s("f_Name"), s(weekend[i][0])), P(s("f_EName"), s(weekend[i][1])),
                                        P(s("f_Value"), s("0")), P(s("f_Value1"), QString()), P(s("f_Value2"), QString()),
                                        P(s("f_Value3"), QString()), P(s("f_Type"), s("1")), P(s("f_Note"), WeekendRuleNote())}});
    struct NV {
        const char* ename;
        const char* value;
        const char* name;
    };
    const NV shift[] = {{"LateTimeout", "5", "迟到超时(分钟)"},
                        {"LeaveTimeout", "5", "早退超时(分钟)"},
                        {"OvertimeTimeout", "60", "加班超时(分钟)"},
                        {"AheadMinutesOnDutyFirst", "60", "第一次上班提前(分钟)"},
                        {"AheadMinutes", "60", "上班提前(分钟)"},
                        {"DelayMinutes", "60", "下班延后(分钟)"},
                        {"OvertimeMinutes", "360", "加班最长(分钟)"}};
    // The bound 7 is the size of shift written out, so adding an entry to the array also needs
    // this count raised. f_NO runs from 1 to 7.
    for (int i = 0; i < 7; ++i)
        rows.append({s("t_a_Shift_Attendence"), {P(s("f_NO"), i + 1), P(s("f_EName"), s(shift[i].ename)),
                                                 P(s("f_Value"), s(shift[i].value)), P(s("f_Notes"), s(shift[i].name))}});
    // f_No 15 stays free.
    struct AV {
        int no;
        const char* name;
        const char* ename;
        const char* value;
    };
    const AV att[] = {{1, "迟到超时", "LateTimeout", "45"},
                      {2, "迟到旷工超时", "LateAbsenceTimeOut", "60"},
                      {3, "迟到旷工天数", "LateAbsenceDay", "0.0"},
                      {4, "早退超时", "LeaveTimeout", "5"},
                      {5, "早退旷工超时", "LeaveAbsenceTimeout", "90"},
                      {6, "早退旷工天数", "LeaveAbsenceDay", "0.0"},
                      {7, "加班超时", "OvertimeTimeout", "60"},
                      {8, "上班时间", "OnDuty0", "1899-12-30 08:30:00"},
                      {9, "下班时间", "OffDuty0", "1899-12-30 17:30:00"},
                      {10, "上午上班时间", "OnDuty1", "1899-12-30 08:30:00"},
                      {11, "上午下班时间", "OffDuty1", "1899-12-30 12:00:00"},
                      {12, "下午上班时间", "OnDuty2", "1899-12-30 13:30:00"},
                      {13, "下午下班时间", "OffDuty2", "1899-12-30 17:30:00"},
                      {14, "每天刷卡次数", "EveryDayReadCardTimes", "2"},
                      {16, "生成报表记录", "LogCreateReport", ""},
                      {17, "两次刷卡最短间隔", "twoReadMintime", "60"}};
    // A ranged loop, so entries can be added to att without a separate count. Each row keeps the
    // explicit number from its entry.
    for (const AV& a : att)
        rows.append({s("t_a_Attendence"), {P(s("f_No"), a.no), P(s("f_Name"), s(a.name)), P(s("f_EName"), s(a.ename)),
                                           P(s("f_Value"), s(a.value)), P(s("f_Notes"), QString())}});
    // Each entry puts the same English text in both f_Name and f_EName, with its value as a
    // string.
    const char* sys[][2] = {{"Earliest time as on-duty for Normal Attendance", "0"},
                            {"Only On-duty", "0"},
                            {"Earliest time as on-duty, Latest time as off-duty", "0"},
                            {"Normal Work Time (hr)", "0.0"},
                            {"Invalid Records Not As Attendance", "0"},
                            {"Off Duty latest time for Normal Attendance", "00:00"}};
    // no keeps counting after the loop, so the six entries get 1 to 6 and the extra row appended
    // below gets 7.
    int no = 1;
    for (const auto& p : sys)
        rows.append({s("t_a_SystemParam"), {P(s("f_NO"), no++), P(s("f_Name"), s(p[0])), P(s("f_EName"), s(p[0])),
                                            P(s("f_Value"), s(p[1])), P(s("f_Notes"), QString()),
                                            P(s("f_Modified"), s("2026-01-01 00:00:00"))}});
    // The duress password under the dialog's and the upload's name; an empty
    // value stands for the setting Security/DuressPassword.
    rows.append({s("t_a_SystemParam"), {P(s("f_NO"), no++), P(s("f_Name"), s("Threat Password")),
                                        P(s("f_EName"), s("ForcePassword")), P(s("f_Value"), QString()),
                                        P(s("f_Notes"), QString()), P(s("f_Modified"), s("2026-01-01 00:00:00"))}});
    return rows;
}

// ---- DDL ------------------------------------------------------------------

namespace {

// Card shares INTEGER with Int because SQLite integers hold 64 bits. Text uses NOCASE, so
// comparisons and indexes on text ignore ASCII case. DateTime is plain TEXT holding the form
// DateTimeToSQLText writes.
QString sqliteType(const ColumnDef& c)
{
    switch (c.kind) {
    case Kind::Int:
    case Kind::Card:
        return QStringLiteral("INTEGER");
    case Kind::Text:
        return QStringLiteral("TEXT COLLATE NOCASE");
    case Kind::DateTime:
        return QStringLiteral("TEXT");
    case Kind::Single:
        return QStringLiteral("REAL");
    }
    // Reached only when kind holds a value outside the enumerators. The column is then declared
    // with its name and no type.
    return QString();
}

// Width matters only for Text: width 0 (Max) or less gives nvarchar(max), width 50 gives
// nvarchar(50), and the builder's default 255 gives nvarchar(255).
QString tsqlType(const ColumnDef& c)
{
    switch (c.kind) {
    case Kind::Int:
        return QStringLiteral("int");
    case Kind::Card:
        return QStringLiteral("bigint");
    case Kind::Text:
        return c.width <= 0 ? QStringLiteral("nvarchar(max)") : QStringLiteral("nvarchar(%1)").arg(c.width);
    case Kind::DateTime:
        return QStringLiteral("datetime");
    case Kind::Single:
        return QStringLiteral("real");
    }
    return QString();
}

// Doubles every single quote and wraps the result in quotes, so it's becomes 'it''s'. It is used
// for DEFAULT clauses and seed values.
QString quoteLiteral(const QString& v)
{
    QString q = v;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A column that is not the key, as the two dialects declare it.
QString sqliteColumn(const ColumnDef& c)
{
    // SQLite gets no NULL clause, and a DEFAULT only when sqlDefault is non-empty.
    QString d = c.name + QLatin1Char(' ') + sqliteType(c);
    if (!c.sqlDefault.isEmpty())
        d += QStringLiteral(" DEFAULT ") + quoteLiteral(c.sqlDefault);
    return d;
}

QString tsqlColumn(const ColumnDef& c)
{
    // Every non-key T-SQL column is declared NULL. The N prefix makes the default a Unicode
    // literal, so a non-ASCII default such as f_InOut's keeps its characters.
    QString d = QStringLiteral("[%1] %2 NULL").arg(c.name, tsqlType(c));
    if (!c.sqlDefault.isEmpty())
        d += QStringLiteral(" DEFAULT N") + quoteLiteral(c.sqlDefault);
    return d;
}

} // namespace

// Always uses the non-key column form, which suits adding a column to an existing table. A key
// column passed here would be declared as an ordinary nullable column.
QString AddColumnStatement(const TableDef& table, const ColumnDef& column, bool sqlite)
{
    if (sqlite)
        return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, sqliteColumn(column));
    return QStringLiteral("ALTER TABLE [dbo].[%1] ADD %2").arg(table.name, tsqlColumn(column));
}

// Emits one CREATE TABLE per binding in AllTables order, then every index. Indexes come last
// because their tables must already exist. The key is declared INTEGER whatever its Kind, because
// SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY.
QStringList SqliteCreateStatements()
{
    QStringList out;
    for (const TableBinding* t : AllTables()) {
        QStringList cols;
        for (const ColumnDef& c : t->def.columns) {
            if (c.flags & ColKey)
                cols << c.name + (t->def.keyAuto ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" INTEGER PRIMARY KEY"));
            else
                cols << sqliteColumn(c);
        }
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(t->def.name, cols.join(QStringLiteral(", ")));
    }
    for (const IndexDef& i : AllIndexes())
        out << CreateIndexStatement(i, true);
    return out;
}

// SQLite gets bare names. T-SQL gets bracketed names in dbo, so IX_Privilege_Controller becomes
// CREATE INDEX [IX_Privilege_Controller] ON [dbo].[t_d_Privilege] ([f_ControllerID]).
QString CreateIndexStatement(const IndexDef& i, bool sqlite)
{
    if (sqlite)
        return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(i.name, i.table, i.columns.join(QStringLiteral(", ")));
    QStringList cols;
    for (const QString& c : i.columns)
        cols << QStringLiteral("[%1]").arg(c);
    return QStringLiteral("CREATE INDEX [%1] ON [dbo].[%2] (%3)").arg(i.name, i.table, cols.join(QStringLiteral(", ")));
}

// A plain CREATE INDEX fails when the index already exists, so this guarded form can run against
// an existing database and again without error. The T-SQL guard looks the index up by name within
// the table's object id, then appends the same statement CreateIndexStatement builds.
QString AddMissingIndexStatement(const IndexDef& i, bool sqlite)
{
    if (sqlite)
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(i.name, i.table, i.columns.join(QStringLiteral(", ")));
    return QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = N'%1' AND object_id = OBJECT_ID(N'[dbo].[%2]')) ")
               .arg(i.name, i.table)
        + CreateIndexStatement(i, false);
}

// Builds one script with CRLF line ends and a go line after each table and each index, which SQL
// Server tools treat as batch separators.
QString TSqlCreateScript()
{
    const QString eol = QStringLiteral("\r\n");
    QString s;
    for (const TableBinding* t : AllTables()) {
        s += QStringLiteral("CREATE TABLE [dbo].[%1] (").arg(t->def.name) + eol;
        QStringList cols;
        for (const ColumnDef& c : t->def.columns) {
            if (c.flags & ColKey) {
                QString d = QStringLiteral("    [%1] %2").arg(c.name, tsqlType(c));
                d += t->def.keyAuto ? QStringLiteral(" IDENTITY(1,1) NOT NULL") : QStringLiteral(" NOT NULL");
                // Every table's key constraint is named PK_ followed by the table name, so
                // t_b_Group gets [PK_t_b_Group].
                d += QStringLiteral(" CONSTRAINT [PK_%1] PRIMARY KEY").arg(t->def.name);
                cols << d;
            } else {
                cols << QStringLiteral("    ") + tsqlColumn(c);
            }
        }
        // Joining with a comma and CRLF leaves no trailing comma after the last column before the
        // closing parenthesis.
        s += cols.join(QStringLiteral(",") + eol) + eol + QStringLiteral(")") + eol + QStringLiteral("go") + eol;
    }
    for (const IndexDef& i : AllIndexes())
        s += CreateIndexStatement(i, false) + eol + QStringLiteral("go") + eol;
    return s;
}

// Turns FirstRows into T-SQL INSERTs, one per row, grouped into one batch per table. The grouping
// works only because FirstRows keeps each table's rows together.
QString TSqlFirstRowsScript(const QString& adminPasswordHash)
{
    const QString eol = QStringLiteral("\r\n");
    QString s;
    QString lastTable;
    const QVector<FirstRow> rows = FirstRows(adminPasswordHash);
    // Only keyAuto tables need IDENTITY_INSERT to accept an explicit key. For the others, or for a
    // name FindTable does not know, it returns an empty string, so t_s_Operator gets ON before its
    // row and t_a_HolidayType gets nothing.
    auto identity = [](const QString& table, bool on) {
        const TableBinding* t = FindTable(table);
        return t && t->def.keyAuto ? QStringLiteral("SET IDENTITY_INSERT [dbo].[%1] %2").arg(table, on ? QStringLiteral("ON") : QStringLiteral("OFF")) + QStringLiteral("\r\n")
                                   : QString();
    };
    for (int r = 0; r < rows.size(); ++r) {
        const FirstRow& row = rows[r];
        // A change of table opens its block. Because each table's rows are contiguous, each table
        // opens exactly once.
        if (row.table != lastTable)
            s += identity(row.table, true);
        QStringList names, values;
        for (const auto& p : row.values) {
            names << QStringLiteral("[%1]").arg(p.first);
            // Int variants are written bare. Every other value, including the hash and
            // numeric-looking strings such as "0.0", becomes an N'...' literal.
            values << (p.second.typeId() == QMetaType::Int ? QString::number(p.second.toInt())
                                                            : QStringLiteral("N") + quoteLiteral(p.second.toString()));
        }
        s += QStringLiteral("INSERT INTO [dbo].[%1] (%2) VALUES (%3)")
                 .arg(row.table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
             + eol;
        lastTable = row.table;
        // After the last row of a table's run, IDENTITY_INSERT is turned off before the next table
        // turns it on, because SQL Server allows it on only one table at a time per session. A go
        // line then ends the batch.
        if (r + 1 == rows.size() || rows[r + 1].table != row.table)
            s += identity(row.table, false) + QStringLiteral("go") + eol;
    }
    return s;
}

// Writes 19 UTF-16 characters directly and drops milliseconds. An invalid input gives a fixed
// placeholder text. Years outside 0 to 9999 do not fit the four-digit field, so they go through
// QDateTime::toString instead.
QString DateTimeToSQLText(const QDateTime& dt)
{
    // "yyyy-MM-dd HH:mm:ss" by hand: the locale formatter is slow for bulk writes
    if (!dt.isValid())
        return QStringLiteral("1899-12-30 00:00:00");
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (d.year() < 0 || d.year() > 9999)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    char16_t out[19];
    // Writes the last width digits of value right to left. For example, put(14, 7, 2) stores '7'
    // at 15, then '0' at 14. Extra leading digits would be dropped, which the year check above
    // rules out for the year.
    auto put = [&](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[at + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, d.year(), 4);
    out[4] = u'-';
    put(5, d.month(), 2);
    out[7] = u'-';
    put(8, d.day(), 2);
    out[10] = u' ';
    put(11, t.hour(), 2);
    out[13] = u':';
    put(14, t.minute(), 2);
    out[16] = u':';
    put(17, t.second(), 2);
    // QChar is a single UTF-16 unit, so the char16_t buffer can be read as QChar directly. The
    // QString takes a copy of the 19 units.
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

namespace {

// "yyyy-MM-dd HH:mm:ss" (or "yyyy-MM-dd"), by hand: the format parser of
// QDateTime is slow enough to dominate the loading of large lists.
bool parseFixed(const QString& t, QDate& day, QTime& time)
{
    // Accumulates count decimal digits starting at from: "0930" steps through 0, 9, 93, 930. Any
    // non-digit fails the whole parse. The length checks before each call keep the indexes in
    // range.
    auto digits = [&](int from, int count, int& out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            const ushort c = t[i].unicode();
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, se = 0;
    // Date part: digits and dashes in fixed positions of at least 10 characters. A shorter or
    // differently shaped text returns false, and DateTimeFromSQL then tries its fallback.
    if (t.size() < 10 || !digits(0, 4, y) || t[4] != QLatin1Char('-') || !digits(5, 2, mo) || t[7] != QLatin1Char('-')
        || !digits(8, 2, d))
        return false;
    // Anything longer than a date must carry a full 19-character time with a space or T separator.
    // A text with only hours and minutes (16 characters) fails here.
    if (t.size() > 10) {
        if (t.size() < 19 || (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) || !digits(11, 2, h)
            || t[13] != QLatin1Char(':') || !digits(14, 2, mi) || t[16] != QLatin1Char(':') || !digits(17, 2, se))
            return false;
        // Past 19 characters only a fractional part is accepted. Its digits are never read, so
        // milliseconds are dropped.
        if (t.size() > 19 && t[19] != QLatin1Char('.'))
            return false;
    }
    // For a date-only text, h, mi and se stay 0, so the time is midnight. Out-of-range parts such
    // as month 13 or hour 25 make an invalid QDate or QTime, and the function returns false.
    day = QDate(y, mo, d);
    time = QTime(h, mi, se);
    return day.isValid() && time.isValid();
}

} // namespace

// Normalizes whatever the driver returns to a QDateTime with whole seconds. Null or invalid input
// gives ZeroDateTime(), as does text that neither parser accepts.
QDateTime DateTimeFromSQL(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return ZeroDateTime();
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime d = v.toDateTime();
        // Milliseconds are cut off so values read back compare equal to ones written through
        // DateTimeToSQLText.
        return d.isValid() ? QDateTime(d.date(), QTime(d.time().hour(), d.time().minute(), d.time().second())) : ZeroDateTime();
    }
    // A bare date becomes midnight of that day.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0, 0));
    // Trimmed first, because parseFixed checks fixed character positions and leading whitespace
    // would shift them.
    const QString t = v.toString().trimmed();
    QDate day;
    QTime time;
    if (parseFixed(t, day, time))
        return QDateTime(day, time);
    // Reached for text parseFixed rejects, such as a date with hours and minutes only. In that
    // case the seconds come out as 0.
    QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    return d.isValid() ? d : ZeroDateTime();
}

} // namespace kvdb
