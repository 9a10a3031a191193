/*
 * Declares the in-memory form of each table row and a bounded list type that list reads fill.
 * Every member has a default initialiser, so R{} gives zero numbers, empty strings and null
 * date-times. The gateway's Clear assigns R{} and then applies the schema defaults. The gateway
 * finds a record's table through kvdb::BindingOf, decides insert or update from RowState, and
 * fills TRecordList::Items with copies of a cleared prototype. The two kvdb helpers give the day-0
 * date-time on which the zero value and every time of day are built.
 */
#pragma once
// Row records and list records of the access-control database.
// A row record starts with RowState (0 cleared or read, 1 insert on save,
// 3 update on save, any other value saves nothing), then one field per column
// (the column name without "f_"), then run-time fields that are not columns.
// Date-times are QDateTime; the zero date-time is 1899-12-30 00:00:00 and a
// time of day is a date-time on that day. A default-constructed QDateTime is
// written as the zero date-time. Card numbers are signed 64-bit.
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace kvdb {
// The zero date-time (1899-12-30 00:00:00): day 0 of the OLE date scale.
QDateTime ZeroDateTime();
// A time of day as a date-time on day 0.
QDateTime TimeOfDay(int h, int m, int s = 0);
} // namespace kvdb

// A list record: Count rows in Items (Items.size() == Count after a read),
// never more than Capacity. ReadFailed tells a read that could not run or
// stopped on an error apart from an empty result; ReadError holds why.
template <class R, int Cap>
struct TRecordList {
    // GetList clamps its row limit to Capacity, so asking a 20,000-row list for 50,000 rows reads
    // at most 20,000. It reserves the whole limit when the limit is 20,000 or less, and 4,096
    // slots otherwise.
    static constexpr int Capacity = Cap;
    using Record = R;
    // add and GetList keep this equal to Items.size(); code that pushes to Items directly must set
    // it again.
    int Count = 0;
    std::vector<R> Items;
    // Set only when a read failed. Count 0 with ReadFailed false is a truly empty result, while a
    // failed read can still leave the rows read before the error.
    bool ReadFailed = false;
    QString ReadError;

    // Also resets the failure flag and message, so a reused list never reports an earlier read's
    // error.
    void clear()
    {
        Count = 0;
        Items.clear();
        ReadFailed = false;
        ReadError.clear();
    }
    // Appends a row while below the capacity; false when full.
    bool add(const R& r)
    {
        // A list of capacity 1,000 already holding 1,000 rows refuses the next row and drops it,
        // so callers must check the result.
        if (Count >= Capacity)
            return false;
        Items.push_back(r);
        // Taken from Items.size() rather than incremented, which brings Count back in line if
        // Items was changed directly.
        Count = static_cast<int>(Items.size());
        return true;
    }
};

// ---- base data ------------------------------------------------------------

struct t_b_ConsumerRecord {
    // Clear and reads leave this at 0, so a record that was fetched and then edited saves nothing
    // until the caller sets 1 or 3.
    uint8_t RowState = 0;
    int ConsumerID = 0;
    QString ConsumerNO;
    QString ConsumerName;
    // Signed 64-bit like every CardNO here, so card numbers beyond the 32-bit range fit without
    // wrapping.
    qint64 CardNO = 0;
    int GroupID = 0;
    int AttendEnabled = 0;
    int ShiftEnabled = 0;
    int DoorEnabled = 0;
    QDateTime BeginYMD;
    QDateTime EndYMD;
    int PIN = 0;
};
using t_b_ConsumerRecordList = TRecordList<t_b_ConsumerRecord, 20000>;

// Every column here is text, including Birthday, JoinDate and LeaveDate, so these dates are stored
// as given with no zero date-time substitution.
struct t_b_Consumer_OtherRecord {
    uint8_t RowState = 0;
    int ConsumerID = 0;
    QString WorkNo;
    QString Sex;
    QString Nationality;
    QString Religion;
    QString Hometown;
    QString Birthday;
    QString Marriage;
    QString Political;
    QString Culture;
    QString Telephone;
    QString Mobile;
    QString HomePhone;
    QString EnglishName;
    QString CorporationName;
    QString Title;
    QString TechGrade;
    QString CertificateType;
    QString CertificateID;
    QString SocialInsuranceNo;
    QString JoinDate;
    QString LeaveDate;
    QString Email;
    QString Addr;
    QString Postcode;
    QString Note;
};

struct t_b_ControllerRecord {
    uint8_t RowState = 0;
    int ControllerID = 0;
    int ControllerNO = 0;
    // An int here and in swipe records, but text in t_d_ManualCardRecordRecord.
    int ControllerSN = 0;
    int Enabled = 0;
    QString IP;
    int PORT = 0;
    QString Note;
    QString DoorNames;
    int ZoneID = 0;
    int AntiBack = 0;
    int InterLock = 0;
    int MoreCards_GoInOut = 0;
    int DoorInvalidOpen = 0;
    int DoorOpenTooLong = 0;
    int ForceWarn = 0;
    int InvalidCardWarn = 0;
    // Clear empties this in the English edition after the schema defaults are applied, so a
    // cleared controller there carries no alarm settings.
    QString PeripheralControl;
    // Field names are the column names without f_, so these spellings must stay as they are to
    // match their columns. The date-times in this group are text, not QDateTime.
    QString lastDelAddDateTime;
    int lastDelAddConsuemrsTotal = 0;
    QString lastDelAddAndUploadDateTime;
    int lastDelAddAndUploadConsuemrsTotal = 0;
    QString lastConsoleUploadDateTime;
    int lastConsoleUploadConsuemrsTotal = 0;
    int lastConsoleUploadPrivilege = 0;
    int lastConsoleUploadValidPrivilege = 0;
};
using t_b_ControllerRecordList = TRecordList<t_b_ControllerRecord, 1000>;

struct t_b_Controller_ZoneRecord {
    uint8_t RowState = 0;
    int ZoneID = 0;
    QString ZoneName;
    int ZoneNO = 0;
    // run-time
    int ParentID = 0;
    QString ShortName;
};
using t_b_Controller_ZoneRecordList = TRecordList<t_b_Controller_ZoneRecord, 1000>;

struct t_b_GroupRecord {
    uint8_t RowState = 0;
    int GroupID = 0;
    QString GroupName;
    int GroupNO = 0;
    // run-time
    int ParentID = 0;
    QString ShortName;
};
using t_b_GroupRecordList = TRecordList<t_b_GroupRecord, 1000>;

struct t_b_DoorRecord {
    uint8_t RowState = 0;
    int DoorID = 0;
    int ControllerID = 0;
    int DoorNO = 0;
    QString DoorName;
    int DoorControl = 0;
    int DoorDelay = 0;
    int DoorEnabled = 0;
    int MoreCards_Total = 0;
    int MoreCards_Grp1 = 0;
    int MoreCards_Grp2 = 0;
    int MoreCards_Grp3 = 0;
    int MoreCards_Grp4 = 0;
    int MoreCards_Grp5 = 0;
    int MoreCards_Grp6 = 0;
    int MoreCards_Grp7 = 0;
    int MoreCards_Grp8 = 0;
    int MoreCards_Option = 0;
    int FirstCard_Enabled = 0;
    int FirstCard_Weekday = 0;
    // Times of day kept as text here, unlike the QDateTime windows of t_b_ControlSegRecord, so
    // they get no zero-day handling.
    QString FirstCard_BeginHMS;
    int FirstCard_BeginControl = 0;
    QString FirstCard_EndHMS;
    int FirstCard_EndControl = 0;
};
using t_b_DoorRecordList = TRecordList<t_b_DoorRecord, 1000>;

struct t_b_ReaderRecord {
    uint8_t RowState = 0;
    int ReaderID = 0;
    int ControllerID = 0;
    int ReaderNO = 0;
    QString ReaderName;
    int PasswordEnabled = 0;
    int Attend = 0;
    int Patrol = 0;
    int DutyOnOff = 0;
    int InputCardno_Enabled = 0;
};
using t_b_ReaderRecordList = TRecordList<t_b_ReaderRecord, 1000>;

struct t_b_ReaderPasswordRecord {
    uint8_t RowState = 0;
    int Id = 0;
    int Password = 0;
    int BAll = 0;
    int ReaderID = 0;
    QString Notes;
};
using t_b_ReaderPasswordRecordList = TRecordList<t_b_ReaderPasswordRecord, 1000>;

struct t_b_ControlSegRecord {
    uint8_t RowState = 0;
    int ControlSegID = 0;
    QString ControlSegName;
    int DateControl = 0;
    int Monday = 0;
    int Tuesday = 0;
    int Wednesday = 0;
    int Thursday = 0;
    int Friday = 0;
    int Saturday = 0;
    int Sunday = 0;
    // Times of day stored as date-times on day 0; e.g. kvdb::TimeOfDay(8, 30) gives 1899-12-30
    // 08:30:00.
    QDateTime BeginHMS1;
    QDateTime EndHMS1;
    QDateTime BeginHMS2;
    QDateTime EndHMS2;
    QDateTime BeginHMS3;
    QDateTime EndHMS3;
    // Unlike the three windows above, these hold calendar dates.
    QDateTime BeginYMD;
    QDateTime EndYMD;
    int ControlSegIDLinked = 0;
    int ReaderCount = 0;
    int LimitedTimesOfDay = 0;
    int LimitedTimesOfHMS1 = 0;
    int LimitedTimesOfHMS2 = 0;
    int LimitedTimesOfHMS3 = 0;
    int ControlByHoliday = 0;
};
using t_b_ControlSegRecordList = TRecordList<t_b_ControlSegRecord, 1000>;

struct t_b_ControlHolidaysRecord {
    uint8_t RowState = 0;
    int Id = 0;
    // Unlike the time-of-day fields, these keep both the date part and the time part.
    QDateTime BeginYMDHMS;
    QDateTime EndYMDHMS;
    int forceWork = 0;
    QString Notes;
};
using t_b_ControlHolidaysRecordList = TRecordList<t_b_ControlHolidaysRecord, 1000>;

struct t_b_ControllerTaskListRecord {
    uint8_t RowState = 0;
    int Id = 0;
    QDateTime BeginYMD;
    QDateTime EndYMD;
    QDateTime OperateTime;
    int Monday = 0;
    int Tuesday = 0;
    int Wednesday = 0;
    int Thursday = 0;
    int Friday = 0;
    int Saturday = 0;
    int Sunday = 0;
    int DoorID = 0;
    int DoorControl = 0;
    QString Notes;
};
using t_b_ControllerTaskListRecordList = TRecordList<t_b_ControllerTaskListRecord, 1000>;

struct t_b_ShiftSetRecord {
    uint8_t RowState = 0;
    int ShiftID = 0;
    QString ShiftName;
    int ReadTimes = 0;
    // Up to four on/off pairs, each a time of day on day 0.
    QDateTime OnDuty1;
    QDateTime OffDuty1;
    QDateTime OnDuty2;
    QDateTime OffDuty2;
    QDateTime OnDuty3;
    QDateTime OffDuty3;
    QDateTime OnDuty4;
    QDateTime OffDuty4;
    int bOvertimeShift = 0;
    QString Notes;
};
using t_b_ShiftSetRecordList = TRecordList<t_b_ShiftSetRecord, 1000>;

struct t_b_IDCard_LostRecord {
    uint8_t RowState = 0;
    // The card number is the key: this record has no integer ID. The gateway gives it only clear
    // and save, with no get, list or delete members.
    qint64 CardNO = 0;
    int ConsumerID = 0;
    QDateTime Modified;
};

// ---- attendance -----------------------------------------------------------

struct t_a_AttendenceRecord {
    uint8_t RowState = 0;
    // No here but NO in other tables: each field follows its own column's spelling.
    int No = 0;
    QString Name;
    QString EName;
    QString Value;
    QString Notes;
};
using t_a_AttendenceRecordList = TRecordList<t_a_AttendenceRecord, 1000>;

struct t_a_SystemParamRecord {
    uint8_t RowState = 0;
    int NO = 0;
    QString Name;
    QString EName;
    QString Value;
    QString Notes;
    QDateTime Modified;
};
using t_a_SystemParamRecordList = TRecordList<t_a_SystemParamRecord, 1000>;

struct t_a_Shift_AttendenceRecord {
    uint8_t RowState = 0;
    int NO = 0;
    QString EName;
    QString Value;
    QString Notes;
};
using t_a_Shift_AttendenceRecordList = TRecordList<t_a_Shift_AttendenceRecord, 1000>;

struct t_a_HolidayRecord {
    uint8_t RowState = 0;
    int NO = 0;
    QString Name;
    QString EName;
    QString Value;
    QString Value1;
    QString Value2;
    QString Value3;
    QString Type;
    QString Note;
};
using t_a_HolidayRecordList = TRecordList<t_a_HolidayRecord, 1000>;

struct t_a_HolidayTypeRecord {
    uint8_t RowState = 0;
    int No = 0;
    QString HolidayType;
};
using t_a_HolidayTypeRecordList = TRecordList<t_a_HolidayTypeRecord, 1000>;

// ---- data -----------------------------------------------------------------

struct t_d_PrivilegeRecord {
    uint8_t RowState = 0;
    // Privilege lists hold up to 60,000 rows, the largest capacity among the table row lists.
    int PrivilegeRecID = 0;
    int DoorID = 0;
    int ControlSegID = 0;
    int ConsumerID = 0;
    int ControllerID = 0;
    int DoorNO = 0;
};
using t_d_PrivilegeRecordList = TRecordList<t_d_PrivilegeRecord, 60000>;

// One privilege row with its cardholder's card data, for the upload.
struct t_d_PrivilegeCardRecord {
    // No RowState, unlike the row records: these rows are only filled by
    // GetControllerPrivilegeCards, and the gateway has no save for them.
    qint64 CardNO = 0;
    QDateTime BeginYMD;
    QDateTime EndYMD;
    int PIN = 0;
    int DoorSeg1 = 0;
    int DoorSeg2 = 0;
    int DoorSeg3 = 0;
    int DoorSeg4 = 0;
    int ControlSegID = 0;
    int DoorNO = 0;
    int ConsumerID = 0;
};
// A controller holds up to 60000 cards, each with up to four door rows.
using t_d_PrivilegeCardRecordList = TRecordList<t_d_PrivilegeCardRecord, 240000>;

struct t_d_doorFirstCardUsersRecord {
    uint8_t RowState = 0;
    int doorFirstCardUsersId = 0;
    int DoorID = 0;
    int ConsumerID = 0;
};
using t_d_doorFirstCardUsersRecordList = TRecordList<t_d_doorFirstCardUsersRecord, 20000>;

struct t_d_doorMoreCardsUsersRecord {
    uint8_t RowState = 0;
    int doorMoreCardsUsersId = 0;
    int DoorID = 0;
    int MoreCards_GrpID = 0;
    int ConsumerID = 0;
};
using t_d_doorMoreCardsUsersRecordList = TRecordList<t_d_doorMoreCardsUsersRecord, 20000>;

struct t_d_SwipeRecordRecord {
    uint8_t RowState = 0;
    int RecID = 0;
    QDateTime ReadDate;
    qint64 CardNO = 0;
    int ConsumerID = 0;
    int Character = 0;
    int InOut = 0;
    int Status = 0;
    int RecOption = 0;
    int ControllerSN = 0;
    int ReaderID = 0;
    int ReaderNO = 0;
    int RecordFlashLoc = 0;
    QString RecordAll;
    QDateTime Modified;
    QString SwipePic; // written only by the insert with the photo column
    // run-time: integer values of record text fields 4, 9, 12, 18, 3 and 8
    int RecField4 = 0;
    int RecField9 = 0;
    int RecField12 = 0;
    int RecField18 = 0;
    int RecField3 = 0;
    int RecField8 = 0;
};
using t_d_SwipeRecordRecordList = TRecordList<t_d_SwipeRecordRecord, 20000>;

struct t_d_ManualCardRecordRecord {
    uint8_t RowState = 0;
    int ManualCardRecordID = 0;
    qint64 CardNO = 0;
    QDateTime ReadDate;
    int Character = 0;
    QString ControllerSN;
    int ReaderID = 0;
    int ConsumerID = 0;
    QString Note;
    int DutyOnOff = 0;
};
using t_d_ManualCardRecordRecordList = TRecordList<t_d_ManualCardRecordRecord, 1000>;

struct t_d_LeaveRecord {
    uint8_t RowState = 0;
    int NO = 0;
    int ConsumerID = 0;
    QString Value;
    QString Value1;
    QString Value2;
    QString Value3;
    QString HolidayType;
    QString Notes;
};
using t_d_LeaveRecordList = TRecordList<t_d_LeaveRecord, 1000>;

struct t_d_ShiftDataRecord {
    uint8_t RowState = 0;
    int RecID = 0;
    int ConsumerID = 0;
    QString DateYM;
    // Index 0 is f_ShiftID_01, so index i is column i + 1; e.g. f_ShiftID_15 is ShiftID[14].
    int ShiftID[31] = {}; // f_ShiftID_01 .. f_ShiftID_31
    QDateTime LogDate;
    QString Notes;
};
using t_d_ShiftDataRecordList = TRecordList<t_d_ShiftDataRecord, 1000>;

struct t_d_shift_AttReportRecord {
    uint8_t RowState = 0;
    int RecID = 0;
    int ConsumerID = 0;
    QDateTime ShiftDate;
    int ShiftID = 0;
    int ReadTimes = 0;
    QDateTime OnDuty1;
    QString OnDuty1AttDesc;
    QString OnDuty1CardRecordDesc;
    QDateTime OffDuty1;
    QString OffDuty1AttDesc;
    QString OffDuty1CardRecordDesc;
    QDateTime OnDuty2;
    QString OnDuty2AttDesc;
    QString OnDuty2CardRecordDesc;
    QDateTime OffDuty2;
    QString OffDuty2AttDesc;
    QString OffDuty2CardRecordDesc;
    QDateTime OnDuty3;
    QString OnDuty3AttDesc;
    QString OnDuty3CardRecordDesc;
    QDateTime OffDuty3;
    QString OffDuty3AttDesc;
    QString OffDuty3CardRecordDesc;
    QDateTime OnDuty4;
    QString OnDuty4AttDesc;
    QString OnDuty4CardRecordDesc;
    QDateTime OffDuty4;
    QString OffDuty4AttDesc;
    QString OffDuty4CardRecordDesc;
    // These are float, so fractional minutes, hours and days are kept.
    float LateMinutes = 0;
    float LeaveEarlyMinutes = 0;
    float OvertimeHours = 0;
    float AbsenceDays = 0;
    int NotReadCardCount = 0;
    int bOvertimeShift = 0;
};
using t_d_shift_AttReportRecordList = TRecordList<t_d_shift_AttReportRecord, 1000>;

struct t_d_shift_AttStatisticRecord {
    uint8_t RowState = 0;
    int RecID = 0;
    int ConsumerID = 0;
    QDateTime AttDateStart;
    QDateTime AttDateEnd;
    int DayShouldWork = 0;
    float LateMinutes = 0;
    int LateCount = 0;
    float LeaveEarlyMinutes = 0;
    int LeaveEarlyCount = 0;
    float OvertimeHours = 0;
    float AbsenceDays = 0;
    int NotReadCardCount = 0;
    int ManualReadTimesCount = 0;
    // Index i holds f_SpecialType(i + 1): SpecialType[0] is f_SpecialType1 and SpecialType[31] is
    // f_SpecialType32.
    QString SpecialType[32]; // f_SpecialType1 .. f_SpecialType32
    int DayRealWork = 0;
};
using t_d_shift_AttStatisticRecordList = TRecordList<t_d_shift_AttStatisticRecord, 1000>;

// Two report tables that the report engine only empties.
struct t_d_AttendenceDataRecord {
    // Neither of these two records has a list type or a gateway family.
    uint8_t RowState = 0;
    int RecID = 0;
    int ConsumerID = 0;
    QDateTime AttDate;
    QString Notes;
};

struct t_d_AttStatisticRecord {
    uint8_t RowState = 0;
    int RecID = 0;
    int ConsumerID = 0;
    QDateTime AttDateStart;
    QDateTime AttDateEnd;
    QString Notes;
};

// ---- system ---------------------------------------------------------------

struct t_s_OperatorRecord {
    // No list type: the gateway gives operators only clear, get, delete and save.
    uint8_t RowState = 0;
    int OperatorID = 0;
    QString OperatorName;
    QString Password; // stored form of the login check
    QString OperatePrivilege;
    QString Notes;
};

struct t_s_qvlogRecord {
    uint8_t RowState = 0;
    int RecID = 0;
    QString EventType;
    QString EventDesc;
    int UserID = 0;
    QString UserName;
    QDateTime LogDateTime;
};
using t_s_qvlogRecordList = TRecordList<t_s_qvlogRecord, 10000>;
