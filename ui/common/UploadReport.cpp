/*
 * Builds the questions and report lines the upload dialogs show, each text passed to EditionText
 * in both languages. A failure during the upload gets AskGoOnAfterUploadFailure, each controller
 * not uploaded gets a NotUploadedLine, and ReportNotUploaded shows all of them at the end.
 */
#include "UploadReport.h"

#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"

#include "NumberedMessage.h"

bool AskGoOnAfterUploadFailure(const TUploadOutcome& outcome)
{
    const QString title = EditionText("是否继续？", "Continue?");
    if (outcome.failure == TUploadFailure::Database)
        return AskYesNo(EditionText("因数据库的原因没有上传（不是通讯故障）：\r\n%1\r\n是否继续下面操作？",
                                    "Not uploaded for a reason in the database (not a communication failure):\r\n%1\r\n"
                                    "Continue?")
                            .arg(outcome.why),
                        title);
    return AskYesNo(NumberedMessage(49, QStringLiteral("控制器通讯失败，是否继续下面操作？")), title);
}

QString NotUploadedLine(int serial, const QString& what, const QString& why)
{
    // Serial 0 gives no number, so the line starts with what alone or, when that is empty too,
    // with the separator.
    const QString number = serial > 0 ? QString::number(serial) : QString(); // 0: a controller not found
    const QString head = what.isEmpty() ? number : QStringLiteral("%1 %2").arg(number, what);
    return EditionText("%1：%2", "%1: %2").arg(head, why);
}

QString NotDoneText()
{
    return EditionText("未执行", "not done");
}

bool ReportNotUploaded(const QStringList& notUploaded)
{
    if (notUploaded.isEmpty())
        return true;
    Prompt().message(EditionText("以下控制器没有上传成功（数据库中的修改已保存）：\n",
                                 "These controllers were not uploaded (the changes stay in the database):\n")
                         + notUploaded.join(QLatin1Char('\n')),
                     EditionText("系统提示", "Information"), PromptService::Icon::Warning);
    // false tells the caller that some controllers were left out.
    return false;
}
