/*
 * Serves the operator messages from a table of rows, each holding an identifier, a Chinese
 * template and an English template. ControllerTextTemplate finds a row by using the enum's numeric
 * value as the table index, so the rows must stay in exactly the order of CtlText.
 * IsEnglishEdition picks the column on each call. ControllerTextRows exposes the whole table to
 * callers that need every row.
 */
#include "ControllerTexts.h"

#include "common/ProgramKind.h"

namespace {

using enum CtlText;

// Rows are found by position, so a row added, removed or moved without the same change to CtlText
// makes every later lookup land on a different row. ControllerText fills the "%1".. markers with
// QString::arg, so both columns of a row need the same markers with the same meaning. The Chinese
// RecordIndexOutside text has %3 before %2, which works because arg fills markers by their number,
// not by where they stand.
const TCtlTextRow kRows[] = {
    {ComponentUnavailable, "控制器组件“%1”不可用", "The controller component \"%1\" is not available"},
    {NoSearchTarget, "没有搜索目标（没有能广播的 IPv4 网卡）", "No search target (no IPv4 interface can broadcast)"},
    {NoUsableSearchTarget, "没有可用的搜索目标：%1", "No usable search target: %1"},
    {SearchSocket, "无法打开搜索端口：%1", "Search socket: %1"},
    {SearchNotSent, "搜索无法发出：%1", "The search could not be sent: %1"},
    {NoControllerSelected, "没有选定控制器", "No controller is selected"},
    {NotOnNetwork, "网络上找不到控制器 %1", "Controller %1 was not found on the network"},
    {BadPort, "控制器 %1 的端口无效（%2）", "Controller %1 has no valid port (%2)"},
    {AddressUnresolved, "无法解析地址 %1", "The address %1 cannot be resolved"},
    {AddressNotIPv4, "地址 %1 不是 IPv4 地址", "The address %1 is not IPv4"},
    {ControlCharacter, "发给控制器的文字含有控制字符", "A text for the controller holds a control character"},
    {ControllerSocket, "无法打开控制器通讯端口：%1", "Controller socket: %1"},
    {CannotReachAt, "无法连接控制器 %1（%2）：%3", "Controller %1 at %2 cannot be reached: %3"},
    {SendFailedAt, "向控制器 %1（%2）发送失败：%3", "Controller %1 at %2: sending failed: %3"},
    {ForeignAnswerAt, "控制器 %1（%2）的应答不是本系统的", "Controller %1 at %2 gave an answer that is not ours"},
    {NoAnswerAt, "控制器 %1（%2）没有应答", "Controller %1 at %2 did not answer"},
    {BadAnswerAt, "控制器 %1（%2）的应答有误", "Controller %1 at %2 gave a bad answer"},
    {NoAnswer, "控制器 %1 没有应答", "Controller %1 did not answer"},
    {EmptyAnswer, "控制器 %1 的应答为空", "Controller %1 gave an empty answer"},
    {ControllerSaid, "控制器 %1：%2", "Controller %1: %2"},
    {ShortAnswer, "控制器 %1 的应答不完整", "Controller %1 gave a short answer"},
    {BadRecordBatch, "控制器 %1 送来的记录有误", "Controller %1 gave a bad record batch"},
    {BadSerial, "序列号“%1”无效", "The serial number \"%1\" is not valid"},
    {NoTargetFor, "没有能到达控制器 %1 的搜索目标", "No search target to reach controller %1"},
    {NetworkNoAnswer, "控制器 %1 没有应答网络设置", "Controller %1 did not answer the network settings"},

    {NoComponent, "没有控制器组件", "No controller component"},
    {CardTooLarge, "卡号 %1 超出控制器能保存的范围（4294967295）",
     "Card number %1 is larger than a controller can hold (4294967295)"},
    {RefusedDelete, "控制器 %1 拒绝删除卡 %2：%3", "Controller %1 refused to delete card %2: %3"},
    {RefusedAdd, "控制器 %1 拒绝添加卡 %2：%3", "Controller %1 refused to add card %2: %3"},
    {CardPrivilegesUnread, "卡 %1 的权限无法读取：%2", "The privileges of card %1 could not be read: %2"},
    {RecordTooShort, "记录不足 20 项，已跳过：%1", "Record skipped, fewer than 20 fields: %1"},
    {RecordIndexOutside, "记录索引 %1 不在控制器 %3 的 1..%2 之内，已跳过：%4",
     "Record skipped, index %1 outside 1..%2 of controller %3: %4"},
    {RecordNamesOther, "记录 %1 标明控制器 %2，按控制器 %3 保存", "Record %1 names controller %2; stored under %3"},
    {RecordListFull, "列表已满：记录 %1 及以后的留待下一批", "Record %1 and later left for the next batch: the list is full"},
    {RecordBadDate, "控制器 %2 的记录 %1 日期有误，已按原文保存",
     "Record %1 of controller %2 has a bad date; kept with its raw text"},

    {CollectNoTransaction, "无法开始保存记录：%1", "Cannot start a transaction: %1"},
    {CollectCannotReadStored, "无法读取已保存的记录：%1", "Cannot read stored records: %1"},
    {CollectCannotStore, "无法保存记录：%1", "Cannot store records: %1"},
    {CollectCannotStoreRecord, "无法保存记录 %1：%2", "Cannot store record %1: %2"},
    {CollectCannotCommit, "无法提交记录：%1", "Cannot commit the records: %1"},
    {ConfirmationRefused, "控制器没有接受记录 %1 的确认", "The controller did not take the confirmation of record %1"},

    {ListUnread, "%1无法读取：%2", "%1 could not be read: %2"},
    {ListMayBeCut, "%1达到列表上限 %2 行，可能不完整", "%1 fill the list of %2 rows and may be incomplete"},
    {WhatPrivileges, "权限", "The privileges"},
    {WhatDoors, "门", "The doors"},
    {WhatFirstCardUsers, "首卡用户", "The first-card users"},
    {WhatMultiCardUsers, "多卡用户", "The multi-card users"},
    {WhatTimeSegments, "时段", "The time segments"},
    {WhatHolidays, "假期", "The holidays"},
    {WhatTimedTasks, "定时任务", "The timed tasks"},
    {WhatReaders, "读卡器", "The readers"},
    {PrivilegesNotUploaded, "控制器 %1 的权限未上传：%2", "Controller %1 not uploaded: %2"},
    {RefusedCardList, "控制器 %1 拒绝了卡列表：%2", "Controller %1 refused the card list: %2"},
    {ConfigurationNotUploaded, "控制器 %1 的基本配置未上传：%2", "Controller %1 not configured: %2"},
    {DuressUnread, "胁迫密码无法读取：%1", "The duress password could not be read: %1"},
    {ReaderPasswordsUnread, "读卡器密码无法读取：%1", "The reader passwords could not be read: %1"},
    {NoSuchController, "没有这个控制器", "No such controller"},
    {ControllerUnread, "控制器无法读取：%1", "The controller could not be read: %1"},
    {ZoneUnread, "区域无法读取：%1", "The zone could not be read: %1"},
    {TaskDoorMissing, "定时任务 %2 的门 %1 不存在", "The door %1 of timed task %2 is not found"},
    {SystemParamsUnread, "系统参数无法读取：%1", "The system parameters could not be read: %1"},
    {RefusedConfiguration, "控制器 %1 拒绝了基本配置：%2", "Controller %1 refused the configuration: %2"},

    {ControllerCaption, "控制器 %1 (SN %2)", "Controller %1 (SN %2)"},
    {CaptionReason, "%1：%2", "%1: %2"},
    {CannotConnect, "无法连接", "Cannot be reached"},
    {DatabaseUnread, "无法读取数据库", "The database cannot be read"},
    {NotSaved, "无法保存", "Not saved"},
};

} // namespace

// Returns a view over the static table, which lives for the whole run, so a caller may keep the
// span.
std::span<const TCtlTextRow> ControllerTextRows()
{
    return kRows;
}

QString ControllerTextTemplate(CtlText id)
{
    // The enum value is the row index. For example, ComponentUnavailable is 0 and takes the first
    // row, and NoComponent is 25 and takes the 26th.
    const auto at = static_cast<std::size_t>(id);
    // The rows stand in enum order; a row out of place is a build fault.
    Q_ASSERT(at < std::size(kRows) && kRows[at].id == id);
    // When Q_ASSERT is compiled out, a value past the table or a row out of place gives an empty
    // text instead of indexing past the array or showing another message.
    if (at >= std::size(kRows) || kRows[at].id != id)
        return {};
    // The table stores UTF-8 bytes, which the Chinese column needs, so they are decoded with
    // fromUtf8. The edition is checked each time, not cached.
    return QString::fromUtf8(IsEnglishEdition() ? kRows[at].english : kRows[at].chinese);
}
