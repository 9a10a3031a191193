// Record collection, real-time collection and real-time monitoring of the console.
#include "ConsolePage.h"

#include "ConsoleBusy.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "controller/KVBind6100.h"
#include "controller/SwipeCollector.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

#include "NumberedMessage.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <utility>

namespace {

QString kCollect()
{
    return EditionText("提取记录", "Get Records");
}
QString kRealCollect()
{
    return EditionText("实时提取", "Real-time Get Records");
}
// The start row of a run stopped before its first pass.
QString kStoppedWhileConnecting()
{
    return EditionText("连接控制器时已停止", "Stopped While Connecting");
}

QString kMonitor()
{
    return EditionText("实时监控", "Real-time Monitor");
}

// A null button is ignored; a null css clears the style sheet so the button takes its default look
// again, otherwise only its background colour is set.
void Colour(QPushButton* b, const char* css)
{
    if (b)
        b->setStyleSheet(css ? QStringLiteral("QPushButton { background-color: %1; }").arg(QLatin1String(css))
                             : QString());
}

QString ConnectContent(const t_b_ControllerRecord& c)
{
    return EditionText("连接控制器：%1", "Connect Controller: %1").arg(c.ControllerSN);
}

// The records of one controller and pass that the wrapper left out: their
// count and the indexes their texts name, the first ten.
QString SkippedDetail(const QList<int>& indexes)
{
    // Only the first ten indexes are listed; an index of zero or below prints as "?". Example:
    // twelve indexes give the count 12 and ten numbers followed by "...".
    QStringList first;
    for (int i = 0; i < indexes.size() && i < 10; ++i)
        first << (indexes[i] > 0 ? QString::number(indexes[i]) : QStringLiteral("?"));
    if (indexes.size() > 10)
        first << QStringLiteral("...");
    return EditionText("共%1条，索引：%2", "%1 records, indexes: %2").arg(indexes.size()).arg(first.join(QLatin1Char(',')));
}

QString ConnectionDetail(const t_b_ControllerRecord& c, bool ok)
{
    // Detail text of the connect log rows: address, port and whether the controller answered.
    return QStringLiteral("IP:%1 Port:%2 %3").arg(ConsoleIPText(c.IP)).arg(c.PORT).arg(ok ? EditionText("连接成功", "Connected")
                                                                            : EditionText("连接失败", "Connection Failed"));
}

} // namespace

void TConsolePage::buildCollection()
{
    bindCommand(QStringLiteral("btBaseOP_SwipRecords"), [this] { actBaseOP_SwipRecordsExecute(); });
    bindCommand(QStringLiteral("btBaseOP_RealSwip"), [this] { actBaseOP_RealSwipExecute(); }, false);
    bindCommand(QStringLiteral("btBaseOP_RealMonitor"), [this] { actBaseOP_RealMonitorExecute(); });
    // The stop button is wired directly rather than through bindCommand, and enabled here, so its
    // click reaches actBaseOP_StopExecute without waiting for the guard.
    QPushButton* stop = button(QStringLiteral("btBaseOP_Stop"));
    stop->setEnabled(true);
    connect(stop, &QPushButton::clicked, this, &TConsolePage::actBaseOP_StopExecute);
    ConsoleBusy::AcceptInputWhileBusy(stop); // the one button that works while the others wait
    // F10 is input like any other: kept during a step's wait and handed on in
    // order, so what is typed after it goes into the lock window. A press
    // that reaches the action while the guard is held (in a box of the work)
    // locks once the work ends; presses while that lock waits lock once.
    if (QAction* lock = m_main->action(QStringLiteral("actLock"))) {
        // waiting is shared by every call of this handler, so presses made while the guard is held
        // queue only one lock. First press: exchange returns false, sets the flag and queues the
        // lock. Later presses: exchange returns true and they return. The flag is cleared when the
        // queued lock runs (before actLockExecute) or when it is called off, so a later busy press
        // can queue again.
        m_main->setActionHandler(lock->objectName(), [main = m_main, waiting = std::make_shared<bool>(false)] {
            if (!ConsoleBusy::IsBusy()) {
                main->actLockExecute();
                return;
            }
            if (std::exchange(*waiting, true))
                return;
            const auto done = [waiting] { *waiting = false; };
            ConsoleBusy::RunWhenFree(
                main,
                [main, done] {
                    done();
                    main->actLockExecute();
                },
                done);
        });
    }

    // Builds a failed hook per run title; each error of a pass becomes a level 2 log row under
    // that title.
    auto failed = [this](const QString& title) {
        return [this, title](const QString& error) { LogConsole(title, error, 2); };
    };
    // Real-time collection: every 1000 ms while CollectRunning holds, one per-record pass over the
    // online controllers; when the flag clears, the run buttons come back.
    tmr2 = new ConsolePollTimer(1000,
                                {[this] { return m_main->CollectRunning; }, [this] { ExtractSwipeRecords(true); },
                                 [this] { restoreRunButtons(); }, failed(kRealCollect())},
                                this);
    // Real-time monitoring works the same way on MonitorRunning, polling each online controller
    // for its next record.
    tmr3 = new ConsolePollTimer(1000,
                                {[this] { return m_main->MonitorRunning; }, [this] { PollMonitoredControllers(); },
                                 [this] { restoreRunButtons(); }, failed(kMonitor())},
                                this);
}

// Resets the texts and colours that the real-time runs set, and re-enables the run buttons.
void TConsolePage::restoreRunButtons()
{
    // A run that still goes on (one ended while the other started) keeps them.
    if (m_main->MonitorRunning || m_main->CollectRunning)
        return;
    QPushButton* realSwip = button(QStringLiteral("btBaseOP_RealSwip"));
    realSwip->setText(kRealCollect());
    Colour(realSwip, nullptr);
    Colour(button(QStringLiteral("btBaseOP_RealMonitor")), nullptr);
    Colour(button(QStringLiteral("btBaseOP_Stop")), nullptr);
    for (const char* name : {"btBaseOP_RealMonitor", "btBaseOP_Upload", "btBaseOP_SwipRecords", "btBaseOP_RealSwip"})
        if (QPushButton* b = button(QLatin1String(name)); b && isBound(b))
            b->setEnabled(true); // only buttons whose command is bound
}

QString TConsolePage::PhotoFileOfCard(qint64 card)
{
    // Looks for "<card>.jpg" in the PHOTO folder under the application path, for example "123.jpg"
    // for card 123. It takes the first match in name order and returns an empty string when there
    // is none.
    QDir dir(GetAppPath() + QStringLiteral("PHOTO"));
    dir.setNameFilters({QString::number(card) + QStringLiteral(".jpg")});
    const QStringList found = dir.entryList(QDir::Files, QDir::Name); // filters ignore case
    return found.isEmpty() ? QString() : dir.absoluteFilePath(found.first());
}

void TConsolePage::showRecordTexts(const t_d_SwipeRecordRecord& rec, int level, QString* detail, QString* summary)
{
    (void)level;
    // Both texts are formatted only when both outputs are given; the collection mode passes null
    // and only updates the title and count screens.
    if (detail && summary)
        BLL->FormatSwipeInfo(rec, *detail, *summary);
    QString led;
    // A failed LED text leaves the title as the bare prefix.
    if (!BLL->BuildLedSwipeText(rec, led))
        led.clear();
    m_main->setWindowTitle(QStringLiteral("Quorvale  ---  ") + led);
    BLL->RefreshInOutCountScreens();
}

TConsolePage::TExtractResult TConsolePage::ExtractSwipeRecords(bool perRecord)
{
    // The result counts the controllers tried and the records read, and flags connection or
    // controller failures (Failed) apart from failures to store (StoreFailed). The caller and the
    // success summary both read it.
    TExtractResult result;
    const QString title = perRecord ? kRealCollect() : kCollect();
    bool stopped = false; // 停止: the rest waits for the next collection
    // A copy: the cache may be reloaded while events run.
    const std::vector<t_b_ControllerRecord> controllers = BLL->ControllerList.Items;
    for (const t_b_ControllerRecord& c : controllers) {
        // Checked before each controller; the assignment also tells the summary below that the run
        // was stopped.
        if ((stopped = ConsoleBusy::StopRequested()))
            break;
        const TControllerRunState* state = BLL->ControllerRunState(c.ControllerID);
        // Only enabled controllers that an earlier connection step marked online are tried, and
        // only those count in Tried.
        if (c.Enabled < 1 || !state || !state->Online)
            continue;
        ++result.Tried;
        TControllerStatus status;
        bool answered = false;
        try {
            answered = KVBind6100->ConnectAndReadStatus(c, status);
        } catch (const KVBindStopped&) {
            stopped = true;
            break;
        } catch (const KVBindError&) {
            answered = false;
        }
        // In per-record mode, used by the timer every second, an unanswered controller is passed
        // over silently. Only the collection command logs it, shows its doors offline and marks
        // the run failed.
        if (!answered) {
            if (!perRecord) {
                LogConsole(kCollect(), ConnectContent(c), 0, ConnectionDetail(c, false));
                ShowControllerDoorStates(c.ControllerID, false, status);
                result.Failed = true;
            }
            continue;
        }
        // Lets repaints and waiting input run between the connection and the collection.
        ConsoleBusy::ProcessEvents();
        if (!perRecord)
            LogConsole(kCollect(), ConnectContent(c), 0, ConnectionDetail(c, true));
        KVSQLSwipeSink sink(BLL->SQL);
        // Sees each record once: when it is first stored.
        auto each = [&](const t_d_SwipeRecordRecord& rec) {
            t_b_ReaderRecord reader;
            if (rec.ReaderID > 0)
                BLL->GetReader(rec.ReaderID, reader);
            // Records whose Character is 1 log at level 1; every other record logs at level 2.
            const int level = rec.Character == 1 ? 1 : 2;
            if (perRecord) {
                QString detail, summary;
                showRecordTexts(rec, level, &detail, &summary);
                LogConsole(reader.ReaderName, EditionText("读取记录：%1", "Read Record: %1").arg(c.ControllerSN), level, summary);
                mmo1->setPlainText(detail);
            } else {
                showRecordTexts(rec, level, nullptr, nullptr);
            }
            ++result.Read;
        };
        // Declared outside the try so that the skipped report below is read even when the
        // collection ended in an exception.
        TCollectResult collected;
        try {
            CollectSwipeRecords(*KVBind6100, sink, 100, each, collected);
        } catch (const KVBindStopped&) {
            stopped = true; // what was stored stays; the rest waits on the controller
        } catch (const KVConfirmRefused& e) {
            // Stored but not confirmed: the controller hands the records out
            // again and they are passed over as stored.
            LogConsole(title, ConnectContent(c), 2,
                       EditionText("控制器未接受确认（记录%1），记录已保存", "The controller refused the confirmation (record %1); the records are stored")
                           .arg(e.LastIndex));
            // In per-record mode a refused confirmation is logged but does not mark the run
            // failed.
            result.Failed = result.Failed || !perRecord;
        } catch (const KVBindError& e) {
            // The controller failed in the middle: the others still get their turn.
            if (!perRecord) {
                LogConsole(kCollect(), ConnectContent(c), 2, e.message());
                result.Failed = true;
            }
        } catch (const KvError& e) {
            // The batch was not stored and not confirmed: the controller keeps it.
            LogConsole(title, EditionText("保存记录失败：%1", "Saving Records Failed: %1").arg(c.ControllerSN), 2, e.message());
            result.StoreFailed = true;
        }
        if (!collected.Report.SkippedIndexes.isEmpty())
            LogConsole(title, EditionText("跳过损坏的记录：%1", "Damaged Records Skipped: %1").arg(c.ControllerSN), 2,
                       SkippedDetail(collected.Report.SkippedIndexes));
        // The skipped records are logged first; a stopped run then leaves this controller's door
        // states as they were.
        if (stopped)
            break;
        ShowControllerDoorStates(c.ControllerID, true, status);
    }
    // The summary needs at least one controller tried, no stop and no storing failure. Either a
    // record was read or nothing failed. Example: three tried, five read and one failed gives the
    // summary; three tried, none read and one failed does not.
    if (!perRecord && !stopped && result.Tried >= 1 && (result.Read > 0 || !result.Failed) && !result.StoreFailed)
        LogConsole(kCollect(), EditionText("提取记录成功", "Records Collected"), 0,
                   NumberedFormat(73, QStringLiteral("共从%d个控制器读取%d记录！"), result.Tried, result.Read));
    return result;
}

void TConsolePage::actBaseOP_SwipRecordsExecute()
{
    // The caches are reloaded first so the controller list, consumers and readers match the
    // database for this collection.
    BLL->LoadControllerCache();
    BLL->LoadConsumerCache();
    BLL->LoadReaderCache();
    QPushButton* stop = button(QStringLiteral("btBaseOP_Stop"));
    Colour(stop, "red");
    ConsoleBusy::SetStoppable();
    try {
        LogConsole(kCollect(), EditionText("提取开始", "Start"), 0);
        if (ExtractSwipeRecords(false).Tried == 0)
            LogConsole(kCollect(), EditionText("没有在线的控制器", "No controller is online"), 2,
                       EditionText("选择门后按“实时监控”、“实时提取”或“上传设置”使其控制器在线，再提取记录",
                                   "Select the doors and press \"Real-time Monitor\", \"Real-time Get Records\" or "
                                   "\"Upload\" to bring their controllers online, then get the records again"));
    } catch (...) {
        Colour(stop, nullptr);
        throw;
    }
    Colour(stop, nullptr);
}

void TConsolePage::actBaseOP_RealSwipExecute()
{
    // The button stays off through the connection step; restoreRunButtons or the timer's stopped
    // hook turns it on again.
    button(QStringLiteral("btBaseOP_RealSwip"))->setEnabled(false);
    ConsoleBusy::SetStoppable();
    try {
        if (BLL->ControllerList.Count == 0)
            BLL->LoadControllerCache();
        ClearRunStates();
        const QList<int> doorIDs = selectedDoorIDs();
        int previous = 0;
        for (int doorID : doorIDs) {
            ConsoleBusy::ProcessEvents();
            t_b_DoorRecord door;
            // Only a door whose controller differs from the previous door's is connected, so
            // adjacent doors share one connection. Controllers A, A, B connect A once and B once;
            // A, B, A connect A twice.
            if (!BLL->GetDoor(doorID, door) || door.DoorID <= 0 || door.ControllerID == previous)
                continue;
            previous = door.ControllerID;
            t_b_ControllerRecord controller;
            TControllerStatus status;
            // A door with no run state or controller record is shown offline without a connection
            // attempt.
            if (!BLL->ControllerRunState(door.ControllerID) || !BLL->GetController(door.ControllerID, controller)) {
                ShowControllerDoorStates(door.ControllerID, false, status);
                continue;
            }
            if (ConsoleBusy::StopRequested())
                break;
            bool online = false;
            try {
                online = KVBind6100->ConnectAndReadStatus(controller, status);
            } catch (const KVBindStopped&) {
                break; // 停止 while connecting: this door was not reached either
            } catch (const KVBindError&) {
                online = false;
            }
            // The run state is looked up again after the wait, because events ran meanwhile and
            // may have replaced the cache.
            if (TControllerRunState* s = BLL->ControllerRunState(door.ControllerID)) {
                s->Online = online;
                s->Selected = true;
            }
            ShowControllerDoorStates(door.ControllerID, online, status);
        }
        // These buttons go off even when the run was stopped; restoreRunButtons below turns them
        // on again in that case.
        for (const char* name : {"btBaseOP_Upload", "btBaseOP_SwipRecords", "btBaseOP_RealMonitor"})
            button(QLatin1String(name))->setEnabled(false);
        Colour(button(QStringLiteral("btBaseOP_Stop")), "red");
        QPushButton* realSwip = button(QStringLiteral("btBaseOP_RealSwip"));
        realSwip->setText(EditionText("正在提取", "Collecting"));
        Colour(realSwip, "#c0dcc0");
        // A stop during the connection step leaves the run off, so no collection follows and the
        // timer is not started.
        m_main->CollectRunning = !ConsoleBusy::StopRequested(); // 停止 during the connection step
        LogConsole(kRealCollect(), m_main->CollectRunning ? EditionText("提取开始", "Start") : kStoppedWhileConnecting(), 0);
        if (m_main->CollectRunning)
            ExtractSwipeRecords(false);
    } catch (const KvError& e) {
        LogConsole(kRealCollect(), e.message(), 2);
    }
    // A run that is still going on is handed to the timer; otherwise the buttons come back at
    // once.
    if (m_main->CollectRunning) {
        tmr2->start();
    } else {
        restoreRunButtons();
    }
}

void TConsolePage::actBaseOP_StopExecute()
{
    // Both flags are cleared, so whichever run is going on ends at its next check.
    m_main->MonitorRunning = false;
    m_main->CollectRunning = false;
    ConsoleBusy::RequestStop(); // a pass or collection running now gives up its waits
    if (ConsoleBusy::IsBusy())
        return; // the running step ends soon and its timer restores the buttons
    // A timer waiting for its next pass ends now (its tick sees the cleared
    // flag); with none left, the buttons come back now.
    for (ConsolePollTimer* t : {tmr2, tmr3})
        if (t->isActive())
            t->tick();
    if (!tmr2->isActive() && !tmr3->isActive())
        restoreRunButtons();
}

void TConsolePage::actBaseOP_RealMonitorExecute()
{
    // A second press while monitoring goes on does nothing. The flag is set before connecting, so
    // a stop during the connection step can clear it.
    if (m_main->MonitorRunning)
        return;
    m_main->MonitorRunning = true;
    ConsoleBusy::SetStoppable();
    try {
        BLL->LoadControllerCache();
        ClearRunStates();
        const QList<int> doorIDs = selectedDoorIDs();
        int previous = 0;
        TControllerStatus last;
        for (int doorID : doorIDs) {
            ConsoleBusy::ProcessEvents();
            if (ConsoleBusy::StopRequested())
                break; // 停止: the doors not reached keep their icons
            QListWidgetItem* item = doorItemByID(doorID);
            t_b_DoorRecord door;
            if (!item || !BLL->GetDoor(doorID, door) || door.DoorID <= 0)
                continue;
            // A door of the same controller as the door before it reuses that controller's status
            // without connecting again.
            if (previous != 0 && door.ControllerID == previous) {
                const TControllerRunState* s = BLL->ControllerRunState(door.ControllerID);
                setDoorIcon(item, s && s->Online ? StateIcon(door, last) : DoorIcon::Unreachable);
                continue;
            }
            previous = door.ControllerID;
            // Cleared for each new controller so that a failed read never shows the previous
            // controller's status.
            last = TControllerStatus{};
            t_b_ControllerRecord controller;
            TControllerRunState* s = BLL->ControllerRunState(door.ControllerID);
            if (!s || !BLL->GetController(door.ControllerID, controller)) {
                setDoorIcon(item, DoorIcon::Unreachable);
                continue;
            }
            bool online = false;
            try {
                online = KVBind6100->SelectController(controller) && KVBind6100->ReadStatus(last);
            } catch (const KVBindStopped&) {
                break; // 停止 while connecting: this door was not reached either
            } catch (const KVBindError&) {
                online = false;
            }
            if ((s = BLL->ControllerRunState(door.ControllerID))) {
                // Monitoring starts at the controller's current end, so only records added after
                // the start are shown. An offline controller starts at 0.
                s->RecordIndex = online ? last.EndIndex : 0;
                s->Online = online;
                s->Selected = true;
            }
            setDoorIcon(item, online ? StateIcon(door, last) : DoorIcon::Unreachable);
        }
        // The stop button stays on; the monitor button keeps its colour until the run ends.
        for (const char* name : {"btBaseOP_Upload", "btBaseOP_SwipRecords", "btBaseOP_RealSwip"})
            button(QLatin1String(name))->setEnabled(false);
        Colour(button(QStringLiteral("btBaseOP_Stop")), "red");
        Colour(button(QStringLiteral("btBaseOP_RealMonitor")), "rgb(0, 128, 0)");
        // 停止 during the connection step has cleared the flag already.
        LogConsole(kMonitor(), m_main->MonitorRunning ? EditionText("监控开始", "Monitor Start") : kStoppedWhileConnecting(), 0);
    } catch (const KvError& e) {
        LogConsole(kMonitor(), e.message(), 2);
    }
    if (m_main->MonitorRunning)
        tmr3->start();
    else
        restoreRunButtons(); // 停止 during the connection step
}

void TConsolePage::PollMonitoredControllers()
{
    // A copy, as in ExtractSwipeRecords, since events run during the loop.
    const std::vector<t_b_ControllerRecord> controllers = BLL->ControllerList.Items;
    for (const t_b_ControllerRecord& c : controllers) {
        if (!m_main->MonitorRunning)
            break; // 停止
        const TControllerRunState* known = BLL->ControllerRunState(c.ControllerID);
        if (!known || !known->Online)
            continue;
        TControllerStatus status;
        try {
            // A controller that cannot be selected or read is passed over for this tick only; it
            // stays online in its run state.
            if (!KVBind6100->SelectController(c))
                continue;
            ConsoleBusy::ProcessEvents();
            if (!KVBind6100->ReadStatus(status))
                continue;
        } catch (const KVBindError&) {
            continue; // polled again at the next tick
        }
        ConsoleBusy::ProcessEvents();
        ShowControllerDoorStates(c.ControllerID, true, status);
        TControllerRunState* s = BLL->ControllerRunState(c.ControllerID);
        if (!s)
            continue;
        // The controller's records were cleared or it was replaced: start from its end.
        if (status.EndIndex < s->RecordIndex) {
            s->RecordIndex = status.EndIndex;
            continue;
        }
        // At most one new record per controller per tick: RecordIndex 10 and EndIndex 13 read 11
        // now, then 12 and 13 on the next two ticks.
        if (s->RecordIndex >= status.EndIndex)
            continue;
        QString text;
        try {
            text = KVBind6100->BindIntf()->GetRecordText(s->RecordIndex + 1);
        } catch (const KVBindError&) {
            continue;
        }
        // An empty text does not advance the index, so the same record is asked for again at the
        // next tick.
        if (text.isEmpty())
            continue;
        s->RecordIndex += 1;
        t_d_SwipeRecordRecord rec;
        KVBind6100->ParseSwipeRecord(text, rec);
        rec.ControllerSN = c.ControllerSN;
        ConsoleBusy::ProcessEvents();
        t_b_ReaderRecord reader;
        BLL->GetReader(rec.ReaderID, reader);
        const int level = rec.Character == 1 ? 1 : 2;
        // The warning button is shown for level 2 records only while switch 6 of FunctionSwitches
        // is on.
        if (level == 2 && RunValues.FunctionSwitches[6])
            m_main->warningButton()->show();
        QString detail, summary;
        showRecordTexts(rec, level, &detail, &summary);
        // The sequence number of the log row ties the photo message below to that row.
        const int sequence = LogConsole(reader.ReaderName, EditionText("实时监控：%1", "Real-time Monitor: %1").arg(c.ControllerSN), level, summary);
        mmo1->setPlainText(detail);
        const QString photo = PhotoFileOfCard(rec.CardNO);
        ShowPhoto(photo);
        PushPhotoMessage(sequence, detail, photo, level == 1);
    }
}
