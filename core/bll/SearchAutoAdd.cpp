/*
 * Checks the controllers found by a search and stores them. Each usable answer either moves the
 * stored controller with the same serial number to the answered IP and port, or adds a new
 * controller with default doors and readers. SearchRecordProblem decides which answers are usable.
 * AutoAddSearchedControllers walks the list and sorts every answer into a TAutoAddResult, whose
 * message() and Details() turn it into dialog text.
 */
#include "SearchAutoAdd.h"

#include "KVBLL.h"
#include "common/ProgramKind.h"
#include "common/PubUtils.h"
#include "settings/PubData.h"

#include <QRegularExpression>

namespace {

int portOf(const QString& text)
{
    bool ok = false;
    const int p = text.trimmed().toInt(&ok);
    // Unparsable text gives 60000. AutoAddSearchedControllers calls this only after
    // SearchRecordProblem has accepted the port.
    return ok ? p : 60000;
}

} // namespace

QString SearchRecordProblem(const TSearchControllerRecord& r)
{
    static const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
    // The serial number must be exactly nine digits and have a nonzero door count: "12345678" or
    // "12345678a" is rejected.
    if (!nineDigits.match(r.SN).hasMatch() || DoorCountBySN(r.SN.toInt()) == 0)
        return EditionText("SN:%1 序列号无效", "SN:%1 invalid serial number").arg(r.SN);
    if (!IsIPv4Address(r.IP))
        return EditionText("SN:%1 IP无效(%2)", "SN:%1 invalid IP (%2)").arg(r.SN, r.IP);
    bool ok = false;
    const int port = r.Port.trimmed().toInt(&ok);
    // Ports outside 1..65535 are rejected: "0", "70000" and "abc" all fail.
    if (!ok || port < 1 || port > 65535)
        return EditionText("SN:%1 端口无效(%2)", "SN:%1 invalid port (%2)").arg(r.SN, r.Port);
    return {};
}

QString TAutoAddResult::message() const
{
    return QStringLiteral("自动添加或更新:%1个控制器\r\n").arg(Count) + AddedText() + Details();
}

QString TAutoAddResult::AddedText() const
{
    QString text;
    for (const QString& sn : Added)
        text += sn + QLatin1Char(' ');
    return text;
}

QString TAutoAddResult::Details() const
{
    QString text;
    if (!Updated.isEmpty())
        text += EditionText("\r\n更新:", "\r\nUpdated: ") + Updated.join(QLatin1Char(' '));
    if (!Skipped.isEmpty())
        text += EditionText("\r\n跳过无效的搜索结果:\r\n", "\r\nInvalid answers passed over:\r\n") + Skipped.join(QStringLiteral("\r\n"));
    if (!Failed.isEmpty())
        text += EditionText("\r\n保存失败:\r\n", "\r\nNot stored:\r\n") + Failed.join(QStringLiteral("\r\n"));
    return text;
}

TAutoAddResult AutoAddSearchedControllers(TKVBLL& bll, const TSearchControllerList& list)
{
    TAutoAddResult result;
    for (const TSearchControllerRecord& r : list.Items) {
        if (const QString why = SearchRecordProblem(r); !why.isEmpty()) {
            result.Skipped << why;
            continue;
        }
        const int serial = r.SN.toInt();
        const int port = portOf(r.Port);
        t_b_ControllerRecord c;
        bll.SQL.GetController(SqlText("where f_ControllerSN = ?", serial), c);
        // A positive ControllerID means a controller with this serial number is already stored.
        if (c.ControllerID > 0) {
            // An unchanged address is neither counted nor listed.
            if (c.IP == r.IP && c.PORT == port)
                continue;
            c.IP = r.IP;
            c.PORT = port;
            c.RowState = 3;
            if (bll.SQL.SaveController(c) != 1) {
                result.Failed << QStringLiteral("SN:%1 %2").arg(r.SN, bll.SQL.LastError);
                continue;
            }
            ++result.Count;
            result.Updated << r.SN;
            continue;
        }
        bll.SQL.ClearController(c);
        c.ControllerID = 0;
        // A new controller takes the number one past the highest in use.
        c.ControllerNO = bll.GetMaxControllerNO() + 1;
        c.ControllerSN = serial;
        c.Enabled = 1;
        c.IP.clear(); // same-segment controller
        c.PORT = port;
        c.ZoneID = 0;
        t_b_DoorRecordList doors;
        t_b_ReaderRecordList readers;
        // The door count comes from the serial number, as in the validity check, and the default
        // doors and readers are built for the new number.
        bll.MakeDefaultDoors(c.ControllerNO, DoorCountBySN(serial), doors, readers);
        c.DoorNames = TKVBLL::DoorNamesText(doors);
        // A result of zero or less counts as a refusal, reported with the gateway's last error
        // text.
        if (bll.AddController(c, doors, readers) <= 0) {
            result.Failed << QStringLiteral("SN:%1 %2").arg(r.SN, bll.SQL.LastError);
            continue;
        }
        ++result.Count;
        result.Added << r.SN;
    }
    return result;
}
