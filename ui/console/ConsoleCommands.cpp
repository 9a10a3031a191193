/*
 * Turns the console's toolbar commands into work on the controllers behind the selected doors.
 * Each act... method runs when its button is pressed: it applies the selection and collection
 * guards and any question, then returns a closure, and an empty closure ends the command.
 * TConsolePage runs that closure later. The closures reach controllers through KVBind6100 and turn
 * a command's text reply into "done" or a reason with Done. They report each controller through
 * the console's LogConsole and ShowControllerDoorStates. The upload relies on
 * ConnectSelectedControllers first marking the Selected run state of each controller it tried, and
 * then walks the cached controller list by that flag.
 */
#include "ConsoleCommands.h"

#include "ConsoleBusy.h"
#include "ConsolePage.h"
#include "UploadSettingForm.h"
#include "common/UploadReport.h"
#include "common/WaitCursor.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"
#include "controller/KVBind6100.h"

#include "NumberedMessage.h"

#include <QApplication>
#include <QDateTime>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString SN(const t_b_ControllerRecord& c)
{
    // ControllerSN as decimal text; it is used in log content and in the remote-open audit line.
    return QString::number(c.ControllerSN);
}

QString ControllerContent(const t_b_ControllerRecord& c)
{
    return EditionText("控制器：", "Controller: ") + SN(c);
}

QString NoAnswerDetail(const t_b_ControllerRecord& c)
{
    // The detail text for a controller that did not answer. An empty IP is shown as the
    // same-segment text through ConsoleIPText.
    return EditionText("通信不上 -- 控制器：%1 -- IP:%2", "Disconnected -- Controller: %1 -- IP:%2").arg(c.ControllerSN).arg(ConsoleIPText(c.IP));
}

// Connects and reads the status; a component failure counts as no answer.
bool Connect(const t_b_ControllerRecord& c, TControllerStatus& status, QString* why = nullptr)
{
    // The status is reset before the call, so a failed or thrown connect leaves a default status
    // for ShowControllerDoorStates to read.
    status = TControllerStatus{};
    try {
        // With no KVBind6100 the result is false and nothing is called. KvError is the only
        // exception caught here.
        return KVBind6100 && KVBind6100->ConnectAndReadStatus(c, status);
    } catch (const KvError& e) {
        // The reason is kept only when the caller asked for it; adjustTime and openDoors pass
        // none.
        if (why)
            *why = e.message();
        return false;
    }
}

// The result of a command call on the connected controller: empty when it
// was done, otherwise why not. No answer raises in the component.
QString Done(const std::function<QString()>& call, bool* answered)
{
    *answered = true;
    try {
        const QString r = call();
        // A reply of "0" means done and gives an empty string. An empty reply gives "?", so the
        // caller still sees a failure. Any other reply is returned as the reason. Examples: "0"
        // gives "", "" gives "?", and "5" gives "5".
        return r == QLatin1String("0") ? QString() : (r.isEmpty() ? QStringLiteral("?") : r);
    } catch (const KvError& e) {
        *answered = false;
        // On KvError, answered becomes false and the message is returned, so callers treat it as
        // no answer, not as a refusal.
        return e.message();
    }
}

// Each controller behind the doors, once per run of its doors; the door
// from the cache or from the database.
template <class F>
void ForEachController(const QList<int>& doorIDs, bool fromDatabase, F&& work)
{
    // Only consecutive doors of the same controller are merged: doors on controllers A, A, B, A
    // visit A, B, A. Because previous starts at 0, a door with ControllerID 0 is skipped like a
    // repeat.
    int previous = 0;
    for (int doorID : doorIDs) {
        t_b_DoorRecord door;
        // With fromDatabase, each door is read fresh through BLL->SQL; otherwise the BLL door
        // cache is used. The controller itself always comes from the cache.
        const bool found = fromDatabase ? BLL->SQL.GetDoorByID(doorID, door) : BLL->GetDoor(doorID, door);
        if (!found || door.DoorID <= 0 || door.ControllerID == previous)
            continue;
        // previous is set before the controller lookup, so a controller missing from the cache is
        // skipped for its whole run of doors.
        previous = door.ControllerID;
        t_b_ControllerRecord c;
        if (BLL->GetController(door.ControllerID, c))
            work(c);
    }
}

} // namespace

TConsoleCommands::TConsoleCommands(TConsolePage* console)
    : QObject(console)
    , m_console(console)
{
}

TConsoleCommands::~TConsoleCommands() = default;

TfmUploadSettingForm* TConsoleCommands::uploadSettingForm()
{
    // Created on first use and then kept. It is parented to the main form, which owns it.
    if (!m_uploadForm)
        m_uploadForm = new TfmUploadSettingForm(m_console->mainForm());
    return m_uploadForm;
}

QString TConsoleCommands::StatusText(const QStringList& f)
{
    // Fields map by position: 0 to 7 fill the first eight lines, field 9 fills the collected
    // index, and 10 and 11 fill the card counts. A missing index gives an empty string through
    // value().
    return EditionText("控制器SN: %1\r\n驱动版本: %2\r\n产品类型: %3\r\n控制器的系统CTICKS: %4\r\n控制器的实时时钟: %5\r\n"
                       "控制器的上电时间: %6\r\n新记录数:%7\r\n刷卡终止索引:%8\r\n已提取记录索引:%9\r\n",
                       "Controller SN: %1\r\nDriver Version: %2\r\nProduct Type: %3\r\nSystem CTICKS: %4\r\nClock: %5\r\n"
                       "Powered On: %6\r\nNew Records:%7\r\nEnd Index:%8\r\nCollected Index:%9\r\n")
               .arg(f.value(0), f.value(1), f.value(2), f.value(3), f.value(4), f.value(5), f.value(6), f.value(7), f.value(9))
        + EditionText("注册卡数量:%1\r\n已删除注册卡数量:%2\r\n", "Registered Cards:%1\r\nDeleted Cards:%2\r\n").arg(f.value(10), f.value(11));
}

QList<int> TConsoleCommands::guardedSelection(const std::function<void()>& refuseWhileCollecting)
{
    QList<int> doorIDs;
    // Door IDs come from each item's stored role, in list order, so the list order and not the
    // click order decides the order of the work.
    for (QListWidgetItem* item : m_console->selectedDoorItems())
        doorIDs.append(TConsolePage::DoorIDOf(item));
    // The selection check comes first, so with nothing selected the user sees the selection
    // message even while collecting.
    if (doorIDs.isEmpty()) {
        ShowInputErrorNumbered(68, QStringLiteral("请选择 对应控制器"));
        return {};
    }
    if (m_console->mainForm()->CollectRunning) {
        // The caller's callback shows its own numbered message. The empty result then looks like
        // an empty selection, which every caller reads as "stop".
        refuseWhileCollecting();
        return {};
    }
    return doorIDs;
}

TCommandWork TConsoleCommands::actBaseOP_TestControllerExecute()
{
    QList<int> doorIDs;
    {
        // The wait cursor covers only the guards and is gone before the work runs; testControllers
        // sets its own.
        WaitCursor wait;
        doorIDs = guardedSelection([] { ShowInputErrorNumbered(69, QStringLiteral("提取记录期间不能检测，请先停止提取！")); });
    }
    if (doorIDs.isEmpty())
        return {};
    // doorIDs is captured by value, so selection changes before the work runs do not reach it.
    return [this, doorIDs] { testControllers(doorIDs); };
}

void TConsoleCommands::testControllers(const QList<int>& doorIDs)
{
    WaitCursor wait;
    // The test uses the door cache, not the database.
    ForEachController(doorIDs, false, [this](const t_b_ControllerRecord& c) {
        TControllerStatus status;
        QString why;
        const bool answered = Connect(c, status, &why);
        QStringList fields;
        if (answered) {
            try {
                // Fields are read only after a successful connect. A KvError here fills why, so
                // the controller is reported as failed even though it answered.
                KVBind6100->ReadStatusFields(fields);
            } catch (const KvError& e) {
                why = e.message();
            }
        }
        // On the failure path, the doors are shown unreachable and the row gives IP, port and
        // either the reason or the cannot-connect text when why is empty.
        if (!answered || !why.isEmpty()) {
            m_console->ShowControllerDoorStates(c.ControllerID, false, status);
            m_console->LogConsole(EditionText("检测控制器", "Test Controller"), ControllerContent(c), 0,
                                  QStringLiteral("IP:%1:%2 %3").arg(ConsoleIPText(c.IP)).arg(c.PORT).arg(why.isEmpty() ? EditionText("l连接不上", "Cannot connect") : why));
            return;
        }
        // Fewer than 28 fields leaves the detail box empty and logs the row at level 3, the
        // incomplete-status colour. With 28 or more fields, the detail box is filled and the row
        // is logged at level 0.
        const bool whole = fields.size() >= 28;
        const QString text = whole ? StatusText(fields) : QString();
        m_console->ShowControllerDoorStates(c.ControllerID, true, status);
        m_console->detailText()->setPlainText(text);
        m_console->LogConsole(EditionText("检测控制器", "Test Controller"), ControllerContent(c), whole ? 0 : 3,
                              QStringLiteral("IP:%1:%2 %3").arg(ConsoleIPText(c.IP)).arg(c.PORT).arg(text));
        // Events are pumped after each successful controller, before the next one.
        ConsoleBusy::ProcessEvents();
    });
}

TCommandWork TConsoleCommands::actBaseOP_AdjustmentTimeExecute()
{
    const QList<int> doorIDs = guardedSelection([] { ShowInputErrorNumbered(70, QStringLiteral("提取记录期间不能校准时间，请先停止提取！")); });
    if (doorIDs.isEmpty())
        return {};
    return [this, doorIDs] { adjustTime(doorIDs); };
}

void TConsoleCommands::adjustTime(const QList<int>& doorIDs)
{
    // Doors are read from the database here, unlike the test.
    ForEachController(doorIDs, true, [this](const t_b_ControllerRecord& c) {
        const QString title = EditionText("校对时间", "Adjust Time");
        TControllerStatus status;
        bool answered = Connect(c, status);
        if (answered) {
            // The PC clock is read just before the adjust call, and that is the time the success
            // line shows.
            const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Done may set answered to false when the call raises, so the no-answer branch below
            // covers both a failed connect and a failed call.
            const QString failed = Done([] { return KVBind6100->BindIntf()->AdjustTime(); }, &answered);
            if (answered)
                m_console->LogConsole(title, ControllerContent(c), 0,
                                      failed.isEmpty() ? EditionText("校准时间成功：%1", "Time adjusted: %1").arg(now)
                                                       : EditionText("校准时间失败：%1", "Adjusting the time failed: %1").arg(failed));
        }
        if (!answered)
            m_console->LogConsole(title, ControllerContent(c), 0, NoAnswerDetail(c));
        // The icons use the status read at connect; a controller that failed either way shows
        // unreachable.
        m_console->ShowControllerDoorStates(c.ControllerID, answered, status);
    });
}

TCommandWork TConsoleCommands::actBaseOP_RemoteOpenExecute()
{
    {
        WaitCursor wait;
        // The wait cursor is still up while the confirmation box asks. Answering No ends the
        // command like an empty selection.
        const QList<int> doorIDs = guardedSelection([] { ShowInputErrorNumbered(74, QStringLiteral("提取记录期间不能远程开门，请先停止提取！")); });
        if (!doorIDs.isEmpty() && AskYesNo(EditionText("确定要远程开门？", "Open the doors remotely?"), EditionText("系统提示", "Information")))
            return [this, doorIDs] { openDoors(doorIDs); };
    }
    return {};
}

void TConsoleCommands::openDoors(const QList<int>& doorIDs)
{
    WaitCursor wait;
    const QString remoteOpen = EditionText("远程开门", "Remote Open");
    // Holds the last controller that did not answer. Later doors of that controller are marked
    // unreachable without another connect, until a different controller fails and replaces it.
    int failedController = 0;
    for (int doorID : doorIDs) {
        t_b_DoorRecord door;
        // Doors are handled one by one, not merged per controller, because RemoteOpen takes the
        // door number; two doors on one controller mean two connects.
        if (!BLL->SQL.GetDoorByID(doorID, door) || door.DoorID <= 0)
            continue;
        if (failedController != 0 && door.ControllerID == failedController) {
            // Marks every list item with this door ID, whether selected or not.
            for (int i = 0; i < m_console->doorList()->count(); ++i) {
                QListWidgetItem* item = m_console->doorList()->item(i);
                if (TConsolePage::DoorIDOf(item) == doorID)
                    m_console->setDoorIcon(item, DoorIcon::Unreachable);
            }
            continue;
        }
        t_b_ControllerRecord c;
        if (!BLL->GetController(door.ControllerID, c))
            continue;
        // Captures door and c by reference, so it is only called within this iteration.
        auto audit = [&](const QString& outcome) {
            // Every opening from the PC stays in the operation log.
            BLL->WriteOperationLog(EditionText("远程开门：%1（控制器 %2，门 %3）：%4", "Remote Open: %1 (controller %2, door %3): %4")
                                       .arg(door.DoorName, SN(c))
                                       .arg(door.DoorNO)
                                       .arg(outcome),
                                   true);
        };
        TControllerStatus status;
        bool answered = Connect(c, status);
        QString failed;
        if (answered)
            failed = Done([&] { return KVBind6100->BindIntf()->RemoteOpen(door.DoorNO); }, &answered);
        if (!answered) {
            // From here on, doors of this controller are skipped without connecting.
            failedController = c.ControllerID;
            m_console->LogConsole(remoteOpen, ControllerContent(c), 0, NoAnswerDetail(c));
            audit(EditionText("通信不上", "Disconnected"));
            m_console->ShowControllerDoorStates(c.ControllerID, false, status);
            continue;
        }
        if (failed.isEmpty()) {
            const QString opened = EditionText("远程开门成功", "Door opened");
            m_console->LogConsole(remoteOpen, ControllerContent(c), 0, opened);
            audit(opened);
        } else {
            const QString refused = EditionText("远程开门失败：%1", "Opening failed: %1").arg(failed);
            m_console->LogConsole(remoteOpen, ControllerContent(c), 0, refused);
            audit(refused);
        }
        ConsoleBusy::ProcessEvents();
        // The icons come from the status read at connect, so they show the door states from before
        // the opening.
        m_console->ShowControllerDoorStates(c.ControllerID, true, status);
    }
}

TCommandWork TConsoleCommands::actBaseOP_UploadExecute()
{
    TMainForm* main = m_console->mainForm();
    if (main->MonitorRunning || main->CollectRunning)
        return {}; // the button is off meanwhile
    // The dialog's result picks the passes: 1 uploads the configuration only, 2 the privileges
    // only, and 3 both. A result of 0, or an empty door list, ends the command.
    const int choice = uploadSettingForm()->ShowDialog();
    if (choice == 0 || !m_console->CheckDoorsListed())
        return {};
    return [this, choice] { upload(choice); };
}

void TConsoleCommands::upload(int choice)
{
    // Connects the selected doors' controllers and marks their run states. If none was tried, the
    // upload does nothing, and the wait cursor only starts after this step.
    if (m_console->ConnectSelectedControllers() == 0)
        return;
    WaitCursor wait;

    // The selected controllers, as the connection step marked them.
    QList<t_b_ControllerRecord> selected;
    // The order follows the cached controller list, not the door selection.
    for (const t_b_ControllerRecord& c : BLL->ControllerList.Items)
        if (const TControllerRunState* s = BLL->ControllerRunState(c.ControllerID); s && s->Selected)
            selected.append(c);
    QStringList notUploaded;
    // Asks whether to go on after a failure. A yes pumps events before the next controller.
    auto goOn = [](const TUploadOutcome& r) {
        const bool yes = AskGoOnAfterUploadFailure(r);
        if (yes)
            ConsoleBusy::ProcessEvents();
        return yes;
    };
    // Adds a not-done line for each controller from index from to the end. Example: with 5
    // selected and a stop after index 1 fails, indices 2, 3 and 4 get the line.
    auto leftOut = [&](int from, const QString& what) {
        for (int k = from; k < selected.size(); ++k)
            notUploaded << NotUploadedLine(selected[k].ControllerSN, what, NotDoneText());
    };

    if (choice == 1 || choice == 3) {
        const QString what = EditionText("基本配置", "Configuration");
        for (int i = 0; i < selected.size(); ++i) {
            const t_b_ControllerRecord& c = selected[i];
            // The title shows the SN as an unsigned 32-bit number.
            const QString title = QString::number(static_cast<quint32>(c.ControllerSN));
            m_console->LogConsole(title, EditionText("开始上传设置...", "Uploading the configuration..."), 0);
            ConsoleBusy::ProcessEvents();
            const TUploadOutcome r = BLL->TryUploadControllerSettings(c.ControllerID);
            if (r.ok) {
                m_console->LogConsole(title, EditionText("上传基本配置成功！", "Configuration uploaded!"), 0);
                continue;
            }
            // The failure kind picks the wording of both the content and the detail; r.why ends
            // the detail.
            const bool database = r.failure == TUploadFailure::Database;
            QString detail = (database ? EditionText("数据库原因，没有上传", "Not uploaded for a reason in the database")
                                       : EditionText("通信不上", "Disconnected"))
                + QStringLiteral("\r\n") + EditionText("控制器SN:", "Controller SN:")
                + QStringLiteral("\t%1\r\nIP:\t%2\r\nPort: %3\r\n").arg(c.ControllerSN).arg(ConsoleIPText(c.IP)).arg(c.PORT)
                + r.why + QStringLiteral("\r\n");
            m_console->LogConsole(title,
                                  (database ? EditionText("没有上传--控制器 %1", "Not Uploaded -- Controller %1")
                                            : EditionText("通讯不上--控制器 %1", "Disconnected -- Controller %1"))
                                      .arg(c.ControllerSN),
                                  0, detail);
            notUploaded << NotUploadedLine(c.ControllerSN, what, r.why);
            if (!goOn(r)) {
                leftOut(i + 1, what);
                // Stopping ends only this pass: with choice 3, the privileges pass still runs over
                // all selected controllers.
                break;
            }
        }
    }

    if (choice == 2 || choice == 3) {
        const QString what = EditionText("权限", "Privileges");
        // The consumer cache is loaded once before the privileges pass, not once per controller.
        BLL->LoadConsumerCache();
        for (int i = 0; i < selected.size(); ++i) {
            const t_b_ControllerRecord& c = selected[i];
            const QString title = QString::number(static_cast<quint32>(c.ControllerSN));
            m_console->LogConsole(title, EditionText("开始上传权限...", "Uploading the privileges..."), 0);
            const TUploadOutcome r = BLL->TryUploadPrivileges(c);
            if (r.ok) {
                // r.cards is shown in brackets as the uploaded count text.
                m_console->LogConsole(title, EditionText("上传权限成功...[%1]", "Privileges uploaded...[%1]").arg(r.cards), 0);
                continue;
            }
            notUploaded << NotUploadedLine(c.ControllerSN, what, r.why);
            if (!goOn(r)) {
                leftOut(i + 1, what);
                break;
            }
        }
    }

    // Failures and skipped controllers of both passes reach the report in the order they were
    // added.
    ReportNotUploaded(notUploaded);
}

void InstallConsoleCommands(TConsolePage* console)
{
    // Parented to the console, so it lives as long as the page; the lambdas below hold its raw
    // pointer.
    auto* commands = new TConsoleCommands(console);
    commands->setObjectName(QStringLiteral("ConsoleCommands"));
    // The test command is bound to the button named btPower_Copy.
    console->bindCheckedCommand(QStringLiteral("btPower_Copy"), [commands] { return commands->actBaseOP_TestControllerExecute(); });
    console->bindCheckedCommand(QStringLiteral("btBaseOP_AdjustmentTime"),
                                [commands] { return commands->actBaseOP_AdjustmentTimeExecute(); });
    console->bindCheckedCommand(QStringLiteral("btBaseOP_Upload"), [commands] { return commands->actBaseOP_UploadExecute(); });
    // Remote opening hangs on the main window's action, which the function switches show.
    QPushButton* open = console->button(QStringLiteral("btBaseOP_RemoteOpen"));
    // The main window's actRemoteOpen handler runs the checks with the button, so the button is
    // disabled during the command however the action was triggered.
    console->mainForm()->setActionHandler(QStringLiteral("actRemoteOpen"), [console, commands, open] {
        console->RunCheckedCommand(open, [commands] { return commands->actBaseOP_RemoteOpenExecute(); });
    });
}
