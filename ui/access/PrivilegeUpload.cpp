#include "PrivilegeUpload.h"

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"
#include "console/ConsoleBusy.h"

#include "NumberedMessage.h"

TDoorUploadResult UploadDoorControllers(const QList<int>& doorIDs)
{
    TDoorUploadResult out;
    // The runs of consecutive doors of one controller, in order.
    QList<int> controllers;
    int previous = 0;
    bool first = true;
    for (int doorID : doorIDs) {
        t_b_DoorRecord door;
        if (!BLL->SQL.GetDoorByID(doorID, door) || door.DoorID != doorID)
            continue;
        if (first || door.ControllerID != previous)
            controllers << door.ControllerID;
        first = false;
        previous = door.ControllerID;
    }
    for (int i = 0; i < controllers.size(); ++i) {
        ConsoleBusy::ProcessEvents();
        t_b_ControllerRecord c;
        BLL->SQL.ClearController(c);
        QString why;
        if (!BLL->GetController(controllers[i], c)) {
            why = QStringLiteral("控制器%1不在列表中").arg(controllers[i]);
        } else {
            try {
                if (BLL->UploadPrivileges(c) < 0)
                    why = BLL->UploadError.isEmpty() ? QStringLiteral("?") : BLL->UploadError;
            } catch (const KvError& e) {
                why = e.message();
            }
        }
        if (why.isEmpty())
            continue;
        out.notUploaded << QStringLiteral("%1：%2").arg(c.ControllerSN > 0 ? QString::number(c.ControllerSN) : QString(), why);
        if (!AskYesNo(NumberedMessage(49, QStringLiteral("控制器通讯失败，是否继续下面操作？")), EditionText("是否继续？", "Continue?"))) {
            out.stopped = true;
            for (int k = i + 1; k < controllers.size(); ++k) {
                t_b_ControllerRecord rest;
                BLL->SQL.ClearController(rest);
                BLL->GetController(controllers[k], rest);
                out.notUploaded << QStringLiteral("%1：未执行").arg(rest.ControllerSN);
            }
            break;
        }
    }
    return out;
}

bool ReportNotUploaded(const QStringList& notUploaded)
{
    if (notUploaded.isEmpty())
        return true;
    Prompt().message(QStringLiteral("以下控制器没有上传成功（数据库中的修改已保存）：\n") + notUploaded.join(QLatin1Char('\n')),
                     QStringLiteral("系统提示"), PromptService::Icon::Warning);
    return false;
}
