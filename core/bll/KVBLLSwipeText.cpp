// Swipe record texts: reason texts, event descriptions, detail and summary.
#include "KVBLL.h"

#include "app/CommonStr.h"
#include "common/IniFile.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

#include <vector>

namespace {

struct ReasonText {
    const char* chinese;
    const char* english;
};

// Reason codes 0..45; the English texts keep their trailing blanks.
const ReasonText kReasonTexts[] = {
    {"禁止通过: 原因不明", "None"},
    {"刷卡开门", "Swipe"},
    {"刷卡关", "Swipe Close"},
    {"刷卡开", "Swipe Open"},
    {"刷卡开门,已刷次数", "Swipe With Count"},
    {"刷卡禁止通过: 电脑控制", "Denied Access PC Control"},
    {"刷卡禁止通过: 没有权限", "Denied Access: NO PRIVILEGE"},
    {"刷卡禁止通过: 密码不对", "Denied Access: ERR PASSWORD"},
    {"刷卡禁止通过: 反潜回", "Denied Access: SPECIAL_ANTIBACK"},
    {"刷卡禁止通过: 多卡", "Denied Access: SPECIAL_MORECARD"},
    {"刷卡禁止通过: 首卡", "Denied Access: SPECIAL_FIRSTCARD"},
    {"刷卡禁止通过: 门为常闭", "Denied Access:DOOR NC"},
    {"刷卡禁止通过: 互锁", "Denied Access: SPECIAL_INTERLOCK"},
    {"刷卡禁止通过: 受刷卡次数限制", "Denied Access: SPECIAL_LIMITEDTIMES"},
    {"刷卡禁止通过: 门内人数限制", "Denied Access: SPECIAL_LIMITEDPERSONSINDOOR"},
    {"刷卡禁止通过: 卡过期,或不在有效时段,或假期约束", "Denied Access:INVALIDTIMEZONE"},
    {"刷卡禁止通过: 按顺序进出限制", "Denied Access: SPECIAL_INORDER"},
    {"刷卡禁止通过: 刷卡间隔约束", "Denied Access: SPECIAL_SWIPEGAPLIMIT"},
    {"刷卡禁止通过: 原因不明", "Denied Access"},
    {"刷卡禁止通过: 刷卡次数限制, 已刷次数", "Denied Access: SPECIAL_LIMITEDTIMES_WITHCOUNT"},
    {"按钮开门", "Push Button "},
    {"按钮开", "Push Button Open "},
    {"按钮关", "Push Button Close"},
    {"门打开[门磁信号]", "Door Open"},
    {"门关闭[门磁信号]", "Door Closed "},
    {"超级密码开门", "Super Password Door Open"},
    {"超级密码开", "Super Password Open "},
    {"超级密码关", "Super Password Close"},
    {"控制器上电", "Power On"},
    {"控制器复位", "Reset"},
    {"按钮不开门: 按钮禁用", "Push Button Invalid_Disable "},
    {"按钮不开门: 强制关门", "Push Button Invalid_ForcedLock"},
    {"按钮不开门: 门不在线", "Push Button Invalid_NotOnLine"},
    {"按钮不开门: 互锁", "Push Button Invalid_INTERLOCK"},
    {"胁迫报警", "Warn Threat"},
    {"胁迫报警开", "Warn Threat Open"},
    {"胁迫报警关", "Warn Threat Close"},
    {"门长时间未关报警[合法开门后]", "Warn Left Open"},
    {"强行闯入报警", "Warn Open By Force"},
    {"火警", "Warn Fire"},
    {"强制关门", "Warn Close By Force"},
    {"防盗报警", "Warn Guard Against Theft"},
    {"烟雾煤气温度报警", "Warn 24 Hour"},
    {"紧急呼救报警", "Warn Emergency Call"},
    {"操作员远程开门", "Remote Open Door"},
    {"发卡器确定发出的远程开门", "Remote Open Door:By USB Reader"},
};
constexpr int kReasonCount = static_cast<int>(sizeof kReasonTexts / sizeof kReasonTexts[0]);
static_assert(kReasonCount == 46);

// A named text of CommonStr with its key in section "res".
struct ResKey {
    // A pointer to a member of CommonStr, so text() reads the current value of the shared
    // CommonStr object on each call.
    QString TCommonStr::*field;
    const char* name;
    const QString& text() const { return CommonStr.*field; }
};
// Makes the key's name the field name as written, so one token gives both the member and its name.
#define KV_RES_KEY(f) ResKey{&TCommonStr::f, #f}

struct SwipeRange {
    int low, high;
    ResKey key;
};

// Swipe records by event code; any other code is a refusal for no known reason.
const SwipeRange kSwipeRanges[] = {
    {0, 3, KV_RES_KEY(strRecordSwipe)},
    {16, 19, KV_RES_KEY(strRecordSwipeOpen)},
    {32, 35, KV_RES_KEY(strRecordSwipeClose)},
    {132, 135, KV_RES_KEY(strRecordDeniedAccessPCControl)},
    {144, 147, KV_RES_KEY(strRecordDeniedAccessNOPRIVILEGE)},
    {160, 163, KV_RES_KEY(strRecordDeniedAccessERRPASSWORD)},
    {196, 199, KV_RES_KEY(strRecordDeniedAccessSPECIAL_ANTIBACK)},
    {200, 203, KV_RES_KEY(strRecordDeniedAccessSPECIAL_MORECARD)},
    {204, 207, KV_RES_KEY(strRecordDeniedAccessSPECIAL_FIRSTCARD)},
    {208, 211, KV_RES_KEY(strRecordDeniedAccessDOORNC)},
    {212, 215, KV_RES_KEY(strRecordDeniedAccessSPECIAL_INTERLOCK)},
    {216, 219, KV_RES_KEY(strRecordDeniedAccessSPECIAL_LIMITEDTIMES)},
    {220, 223, KV_RES_KEY(strRecordDeniedAccessSPECIAL_LIMITEDPERSONSINDOOR)},
    {224, 227, KV_RES_KEY(strRecordDeniedAccessINVALIDTIMEZONE)},
    {228, 231, KV_RES_KEY(strRecordDeniedAccessSPECIAL_INORDER)},
    {232, 235, KV_RES_KEY(strRecordDeniedAccessSPECIAL_SWIPEGAPLIMIT)},
};
const ResKey kSwipeOther = KV_RES_KEY(strRecordDeniedAccess);

// Event records whose event number picks the text: numbers first..first+size-1.
struct EventGroup {
    quint32 first;
    std::vector<ResKey> keys;
    const ResKey* find(quint32 number) const
    {
        // Checking number >= first before subtracting keeps the unsigned difference from wrapping.
        // With kDoorSensor (first 8), number 9 gives the second key and 10 gives nullptr.
        return number >= first && number - first < keys.size() ? &keys[number - first] : nullptr;
    }
};

const ResKey kPowerOn = KV_RES_KEY(strRecordPowerOn);
const ResKey kReset = KV_RES_KEY(strRecordReset);
const EventGroup kPushButtons{1, {KV_RES_KEY(strRecordPushButton), KV_RES_KEY(strRecordPushButtonOpen),
                                  KV_RES_KEY(strRecordPushButtonClose)}};
const EventGroup kPushButtonsRefused{
    4, {KV_RES_KEY(strRecordPushButtonInvalid_Disable), KV_RES_KEY(strRecordPushButtonInvalid_ForcedLock),
        KV_RES_KEY(strRecordPushButtonInvalid_NotOnLine), KV_RES_KEY(strRecordPushButtonInvalid_INTERLOCK)}};
const EventGroup kDoorSensor{8, {KV_RES_KEY(strRecordDoorOpen), KV_RES_KEY(strRecordDoorClosed)}};
const EventGroup kSuperPassword{10, {KV_RES_KEY(strRecordSuperPasswordDoorOpen), KV_RES_KEY(strRecordSuperPasswordOpen),
                                     KV_RES_KEY(strRecordSuperPasswordClose)}};
const EventGroup kDoorAlarms{81, {KV_RES_KEY(strRecordThreat), KV_RES_KEY(strRecordThreatOpen),
                                  KV_RES_KEY(strRecordThreatClose), KV_RES_KEY(strRecordWarnLeftOpen),
                                  KV_RES_KEY(strRecordWarnOpenByForce)}};
const EventGroup kAllDoorAlarms{86, {KV_RES_KEY(strRecordWarnFire), KV_RES_KEY(strRecordWarnCloseByForce)}};
const EventGroup kSiteAlarms{88, {KV_RES_KEY(strRecordWarnGuardAgainstTheft), KV_RES_KEY(strRecordWarn24Hour),
                                  KV_RES_KEY(strRecordWarnEmergencyCall)}};
const ResKey kRemoteByUsbReader = KV_RES_KEY(strRecordRemoteOpenDoor_ByUSBReader);
const ResKey kRemoteOpen = KV_RES_KEY(strRecordRemoteOpenDoor);

// Reset causes of a power-on event, tested in this order.
struct ResetCause {
    int bits;
    const char* tag;
};
// Every mask here includes 0x80. The first mask whose bits are all present decides the cause, so a
// code that contains several masks takes the earlier one.
const ResetCause kResetCauses[] = {{0xA0, "LDO"}, {0x90, "SW"}, {0x88, "WDT"}, {0x84, "BOR"}, {0x81, "EXT"}};

bool hasBits(int value, int bits)
{
    // All of the mask's bits must be set; for example, hasBits(0xA2, 0x82) is true and
    // hasBits(0x02, 0x82) is false.
    return (value & bits) == bits;
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

QString TKVBLL::GetRecordReasonText(const QString& reasonCode)
{
    int code = 0;
    // Text that does not parse strictly after trimming is treated as code 0.
    if (!ParseIntStrict(reasonCode.trimmed(), &code))
        code = 0;
    // Only the low seven bits are kept, so "130" selects entry 2. Results from 46 to 127 have no
    // text and give an empty string.
    code &= 0x7F;
    if (code >= kReasonCount)
        return {};
    const ReasonText& t = kReasonTexts[code];
    return QString::fromUtf8(RunValues.English ? t.english : t.chinese);
}

QString TKVBLL::FindDoorNameByNo(int doorNO, const t_b_DoorRecordList& doors)
{
    // The first door with that number wins. With no match, the number itself is shown.
    for (const auto& d : doors.Items)
        if (d.DoorNO == doorNO)
            return d.DoorName;
    return QString::number(doorNO);
}

QStringList TKVBLL::SwipeDescriptionKeys()
{
    QStringList keys;
    const auto add = [&](const ResKey& k) {
        const QString name = QString::fromLatin1(k.name);
        if (!keys.contains(name))
            keys << name;
    };
    for (const auto& r : kSwipeRanges)
        add(r.key);
    add(kSwipeOther);
    add(kPowerOn);
    add(kReset);
    for (const EventGroup* g : {&kPushButtons, &kPushButtonsRefused, &kDoorSensor, &kSuperPassword, &kDoorAlarms,
                                &kAllDoorAlarms, &kSiteAlarms})
        for (const auto& k : g->keys)
            add(k);
    add(kRemoteByUsbReader);
    add(kRemoteOpen);
    return keys;
}

QString TKVBLL::BuildSwipeDescription(bool withReaderName, const t_d_SwipeRecordRecord& rec)
{
    t_b_ReaderRecord reader;
    // The reader picks the controller whose doors supply the door names in the description.
    GetReader(rec.ReaderID, reader);
    t_b_DoorRecordList doors;
    SQL.GetDoorList(SqlText("where f_ControllerID = ?", reader.ControllerID), {}, doors, 1000);
    const QString prefix = withReaderName ? reader.ReaderName : QString();
    const auto door = [&](int no) { return FindDoorNameByNo(no, doors); };

    // RecField4 selects the record kind: 0 or 1 is a card swipe, 4 or 5 an event whose number is
    // the low 32 bits of the card number, and 6 a remote opening.
    const int type = rec.RecField4;
    const int code = rec.RecField9;
    const quint32 number = static_cast<quint32>(rec.CardNO & 0xFFFFFFFF);
    const int doorNO = rec.RecField3;

    // A swipe only adds the reader-name prefix; codes outside every range get the generic refusal
    // text.
    if (type == 0 || type == 1) {
        for (const auto& r : kSwipeRanges)
            if (inRange(code, r.low, r.high))
                return prefix + r.key.text();
        return prefix + kSwipeOther.text();
    }

    if (type == 4 || type == 5) {
        QString result;
        // Event number 0 is a power-on or reset. A code that matches no reset mask leaves the
        // result empty.
        if (number == 0) {
            if (code == 0) {
                result = door(1) + kPowerOn.text();
            } else if (hasBits(code, 0x82)) {
                result = door(code + 1) + kPowerOn.text();
            } else {
                for (const auto& cause : kResetCauses) {
                    if (hasBits(code, cause.bits)) {
                        result = door(code + 1) + kReset.text() + QLatin1Char('-') + QLatin1String(cause.tag);
                        break;
                    }
                }
            }
            // The controller serial is only appended when a text was found.
            if (!result.isEmpty() && rec.ControllerSN > 0)
                result += QString::number(static_cast<quint32>(rec.ControllerSN));
        } else if (const ResKey* k = kPushButtons.find(number)) {
            if (inRange(code, 0, 3))
                result = door(code + 1) + k->text();
        } else if (const ResKey* k = kPushButtonsRefused.find(number)) {
            // Codes 128..131 use their low two bits for the door, so 130 names door 3.
            if (inRange(code, 128, 131))
                result = door((code & 3) + 1) + k->text();
        } else if (const ResKey* k = kDoorSensor.find(number)) {
            if (inRange(code, 0, 3))
                result = door(doorNO) + k->text();
        } else if (const ResKey* k = kSuperPassword.find(number)) {
            if (inRange(code, 0, 3))
                result = prefix + k->text();
        } else if (const ResKey* k = kDoorAlarms.find(number)) {
            if (inRange(code, 128, 131))
                result = door(doorNO) + k->text();
        } else if (const ResKey* k = kAllDoorAlarms.find(number)) {
            // Fire and forced-close alarms name every door. Two-door and four-door controllers
            // list all their doors, other counts name only door 1, and a serial below 1 gives the
            // text with no door at all.
            if (code == 128) {
                if (rec.ControllerSN >= 1) {
                    result = door(1);
                    const int count = GetDoorCountBySN(rec.ControllerSN);
                    if (count == 2)
                        result += QLatin1Char(',') + door(2);
                    else if (count == 4)
                        result += QLatin1Char(',') + door(2) + QLatin1Char(',') + door(3) + QLatin1Char(',') + door(4);
                }
                result += k->text();
            }
        } else if (const ResKey* k = kSiteAlarms.find(number)) {
            if (code == 128)
                result = door(1) + k->text();
        }
        return result;
    }

    if (type == 6) {
        // The unsigned cast makes negative codes fail this test, so only codes 0..3 take this
        // branch.
        if (static_cast<quint32>(code) < 4)
            return door(doorNO) + kRemoteByUsbReader.text() + QString::number(number);
        if (inRange(code, 16, 19))
            return door(doorNO) + kRemoteOpen.text();
    }
    // Any kind or code not matched above gives an empty description.
    return {};
}

bool TKVBLL::FormatSwipeInfo(const t_d_SwipeRecordRecord& rec, QString& detail, QString& summary)
{
    t_b_ConsumerRecord consumer;
    GetConsumer(rec.ConsumerID, consumer);
    t_b_GroupRecord group;
    GetGroup(consumer.GroupID, group);
    t_b_ReaderRecord reader;
    GetReader(rec.ReaderID, reader);
    const QString description = BuildSwipeDescription(false, rec);

    // The card number is shown as unsigned, so negative stored values print as large numbers.
    const QString card = QString::number(static_cast<quint64>(rec.CardNO));
    const QString when = DateTimeWeekText(rec.ReadDate);
    // The summary is laid out as card--name--time-description.
    summary = card + QStringLiteral("--") + consumer.ConsumerName + QStringLiteral("--") + when + QLatin1Char('-')
              + description;

    static const char* const chinese[] = {"卡号：", "姓名：", "部门：", "时间：", "控制：", "地点：", "状态："};
    static const char* const english[] = {"Card NO：", "User Name：", "Department：", "Time：",
                                          "Controller：", "Position：", "Status："};
    // Both label tables have seven entries in the same order as values, which the loop below
    // relies on.
    const char* const* labels = RunValues.English ? english : chinese;
    const QString values[] = {card,
                              consumer.ConsumerName,
                              group.GroupName,
                              when,
                              QString::number(static_cast<quint32>(rec.ControllerSN)),
                              reader.ReaderName,
                              description};
    detail.clear();
    for (int i = 0; i < 7; ++i)
        detail += QString::fromUtf8(labels[i]) + values[i] + QStringLiteral("\r\n");
    // Always returns true. Missing consumer, group or reader data only leaves those fields as they
    // are in the default records.
    return true;
}
