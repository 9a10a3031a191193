/*
 * Builds the console page inside the main form's pnlConsole panel. Above sit a toolbar of command
 * buttons and a zone combo; in the middle, the door icon list with the warning button and a
 * details box; below, the running log grid. The warning button and the grid are taken from the
 * main form. actConsoleExecute shows the page, reloads the controller, zone and door caches, then
 * fills the zone combo and the door list from the database. Bound commands run in two steps, their
 * checks and then their work under a ConsoleBusy guard, with the button disabled throughout. Door
 * icons, kept in an item role, show connection and door state as the connect and status methods
 * set them.
 */
#include "ConsolePage.h"

#include "common/FormHelpers.h"

#include "ConsoleBusy.h"
#include "PhotoShowForm.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "controller/KVBind6100.h"
#include "settings/RunValues.h"

#include "NumberedMessage.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QEvent>
#include <algorithm>
#include <array>

namespace {

constexpr int kDetailColumn = 4;

// Widens the detail column of the running log to the room the grid has beyond
// the other columns, never below its own width.
class TDetailColumnFitter final : public QObject {
public:
    TDetailColumnFitter(QTableView* grid, int others, int least)
        : QObject(grid)
        , m_grid(grid)
        , m_others(others)
        , m_least(least)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The width is max(least, viewport width − others). With build's widths, others is 444: a
        // 1200-pixel viewport gives 756, and an 800-pixel one gives 551, the column's own width.
        if (event->type() == QEvent::Resize)
            m_grid->setColumnWidth(kDetailColumn, std::max(m_least, m_grid->viewport()->width() - m_others));
        // Returning false lets the viewport handle the resize as well.
        return false;
    }

private:
    QTableView* m_grid;
    int m_others;
    int m_least;
};

} // namespace

// The single live page. It is set at the end of the constructor and cleared only by that same
// page's destructor.
TConsolePage* ConsolePage = nullptr;

namespace {

// Each door item stores its door ID and its current DoorIcon under these two roles.
constexpr int kDoorIDRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;

// The four door pictures: grey (not connected), red cross (unreachable),
// green open door, blue closed door.
QIcon DoorPicture(DoorIcon icon)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Colours are indexed by the icon's enum value, in the same order as the cache in
    // DoorPictureCached.
    const QColor colors[] = {QColor(160, 160, 160), QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 70, 200)};
    const QColor c = colors[static_cast<int>(icon)];
    p.setPen(QPen(c.darker(140), 2));
    p.setBrush(c.lighter(icon == DoorIcon::NotConnected ? 120 : 160));
    p.drawRect(7, 3, 18, 26);
    // The open picture draws a swung door panel; the other pictures draw a knob instead.
    if (icon == DoorIcon::Open) {
        p.setBrush(c);
        p.drawPolygon(QPolygon({QPoint(7, 3), QPoint(17, 7), QPoint(17, 31), QPoint(7, 29)}));
    } else {
        p.setBrush(c.darker(140));
        p.drawEllipse(QPoint(21, 17), 2, 2);
    }
    if (icon == DoorIcon::Unreachable) {
        p.setPen(QPen(QColor(200, 0, 0), 3));
        p.drawLine(4, 4, 28, 28);
        p.drawLine(28, 4, 4, 28);
    }
    return QIcon(pm);
}

const QIcon& DoorPictureCached(DoorIcon icon)
{
    // Built once, on the first call, and shared by every item afterwards.
    static const QIcon pictures[] = {DoorPicture(DoorIcon::NotConnected), DoorPicture(DoorIcon::Unreachable),
                                     DoorPicture(DoorIcon::Open), DoorPicture(DoorIcon::Closed)};
    return pictures[static_cast<int>(icon)];
}

} // namespace

TConsolePage::TConsolePage(TMainForm* main)
    : QObject(main)
    , m_main(main)
{
    setObjectName(QStringLiteral("ConsolePage"));
    build();
    // The global is set only after build() has finished.
    ConsolePage = this;
}

TConsolePage::~TConsolePage()
{
    // The global is cleared only while it still points at this page.
    if (ConsolePage == this)
        ConsolePage = nullptr;
}

QPushButton* TConsolePage::addButton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, m_page);
    b->setObjectName(name);
    b->setEnabled(false); // enabled when its command is bound
    m_buttons.append(b);
    return b;
}

QPushButton* TConsolePage::button(const QString& objectName) const
{
    // A linear search by object name; a name that addButton never added gives null.
    for (QPushButton* b : m_buttons)
        if (b->objectName() == objectName)
            return b;
    return nullptr;
}

void TConsolePage::build()
{
    // The main form must hold a pnlConsole panel with a QVBoxLayout. The warning button and the
    // grid are taken out of that layout here and added back in their new places below.
    m_page = m_main->findChild<QWidget*>(QStringLiteral("pnlConsole"));
    auto* outer = qobject_cast<QVBoxLayout*>(m_page->layout());
    QPushButton* warning = m_main->warningButton();
    m_grid = m_main->consoleGrid();
    outer->removeWidget(warning);
    outer->removeWidget(m_grid);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    const std::array<const char*, 3> buttons[] = {
        {"btPower_AddDelete", "全选", "Select All"},
        {"btBaseOP_RealMonitor", "实时监控", "Real-time Monitor"},
        {"btBaseOP_Stop", "停止", "Stop"},
        {"btPower_Copy", "检测控制器", "Test Controllers"},
        {"btBaseOP_AdjustmentTime", "校准时间", "Adjust Time"},
        {"btBaseOP_Upload", "上传设置", "Upload"},
        {"btBaseOP_SwipRecords", "提取记录", "Get Records"},
        {"btBaseOP_RealSwip", "实时提取", "Real-time Get Records"},
        {"btBaseOP_RemoteOpen", "远程开门", "Remote Open"},
        {"btBaseOP_Clear", "清空运行信息", "Clear"},
        {"btBaseOP_map", "LED设置", "LED Settings"},
        {"RzBitBtn5", "LCD显示", "LCD Display"},
    };
    // Each triple is object name, Chinese caption and English caption; EditionText picks the
    // caption.
    for (const auto& [name, caption, english] : buttons)
        toolbar->addWidget(addButton(QLatin1String(name), EditionText(caption, english)));
    // The English edition has no big-screen launch.
    button(QStringLiteral("RzBitBtn5"))->setVisible(!IsEnglishEdition());
    cbb9 = new QComboBox(m_page);
    cbb9->setObjectName(QStringLiteral("cbb9"));
    cbb9->setMinimumContentsLength(10);
    cbb9->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    toolbar->addWidget(cbb9);
    toolbar->addStretch();
    outer->addLayout(toolbar);

    auto* middle = new QHBoxLayout;
    lv1 = new QListWidget(m_page);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setViewMode(QListView::IconMode);
    lv1->setIconSize(QSize(32, 32));
    lv1->setResizeMode(QListView::Adjust);
    lv1->setMovement(QListView::Static);
    lv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv1->setGridSize(QSize(96, 60));
    lv1->setWordWrap(true);
    middle->addWidget(lv1, 1);
    auto* right = new QVBoxLayout;
    warning->setStyleSheet(QStringLiteral("QPushButton { color: white; background: red; }"
                                          "QPushButton:flat { background: transparent; color: red; }"));
    right->addWidget(warning);
    m_detailGroup = new QGroupBox(EditionText("详细信息", "Details"), m_page);
    auto* detail = new QHBoxLayout(m_detailGroup);
    mmo1 = new QPlainTextEdit(m_detailGroup);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);
    mmo1->setMinimumWidth(200);
    detail->addWidget(mmo1, 1);
    pnlUserImage = new QWidget(m_detailGroup);
    pnlUserImage->setObjectName(QStringLiteral("pnlUserImage"));
    pnlUserImage->setFixedSize(180, 150);
    img2 = new QLabel(pnlUserImage);
    img2->setObjectName(QStringLiteral("img2"));
    img2->setGeometry(0, 0, 180, 150);
    img2->setScaledContents(true);
    pnlUserImage->setVisible(false);
    detail->addWidget(pnlUserImage);
    right->addWidget(m_detailGroup, 1);
    middle->addLayout(right);
    outer->addLayout(middle, 2);

    m_log = new TConsoleLogModel(this);
    m_grid->setModel(m_log);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    // Fixed row heights and column widths keep a long log cheap.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The starting widths of the six columns; the detail column's 551 is also the least width the
    // fitter keeps.
    const int widths[TConsoleLogModel::kColumns] = {44, 65, 106, 149, 551, 80};
    for (int c = 0; c < TConsoleLogModel::kColumns; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // A wider grid gives its room to "信息"; the empty last column takes
    // whatever is left, so heading and rows reach the right edge.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Sums every column except the detail one; this is the room the fitter subtracts.
    int others = 0;
    for (int c = 0; c < TConsoleLogModel::kColumns; ++c)
        others += c == kDetailColumn ? 0 : widths[c];
    // The fitter is parented to the grid and watches resizes of its viewport.
    m_grid->viewport()->installEventFilter(new TDetailColumnFitter(m_grid, others, widths[kDetailColumn]));
    outer->addWidget(m_grid, 3);

    m_gridMenu = new QMenu(m_grid);
    m_gridMenu->setObjectName(QStringLiteral("pmConsole"));
    QAction* clear = m_gridMenu->addAction(EditionText("清空运行信息", "Clear"));
    clear->setObjectName(QStringLiteral("actBaseOP_Clear"));
    QAction* big = m_gridMenu->addAction(EditionText("大屏显示", "Photo Window"));
    big->setObjectName(QStringLiteral("N17"));
    connect(big, &QAction::triggered, this, &TConsolePage::N17Click);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(at)); });

    // Buttons of this page.
    QPushButton* all = button(QStringLiteral("btPower_AddDelete"));
    // Select All is enabled and connected directly, outside the command guard.
    all->setEnabled(true);
    connect(all, &QPushButton::clicked, this, &TConsolePage::SelectAllDoors);
    QPushButton* clearButton = button(QStringLiteral("btBaseOP_Clear"));
    // Clear goes through the command path, so the context-menu Clear clicks the button and gets
    // the same busy check.
    bindCommand(clearButton->objectName(), [this] { ClearLog(); });
    connect(clear, &QAction::triggered, clearButton, &QPushButton::click);
    // Changing the zone reloads the door list; fillZoneCombo blocks this signal while it refills.
    connect(cbb9, &QComboBox::currentIndexChanged, this, [this] { LoadDoorList(); });
    buildCollection();

    // Buttons the function switches show, through the main window's actions.
    const std::pair<const char*, const char*> switched[] = {{"btBaseOP_RemoteOpen", "actRemoteOpen"},
                                                            {"btBaseOP_map", "actLedSetup"}};
    // A button whose action the main form lacks keeps the disabled state it got from addButton.
    for (const auto& [buttonName, actionName] : switched) {
        QPushButton* b = button(QLatin1String(buttonName));
        QAction* act = m_main->action(QLatin1String(actionName));
        if (!act)
            continue;
        b->setVisible(act->isVisible());
        b->setEnabled(act->isEnabled());
        // The button keeps following the action's visibility and enabled state whenever the action
        // changes.
        connect(act, &QAction::changed, b, [act, b] {
            b->setVisible(act->isVisible());
            b->setEnabled(act->isEnabled());
        });
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
    }
}

void TConsolePage::actConsoleExecute()
{
    // 1., 2.
    m_log->clear();
    // The log is cleared before the page is shown.
    m_main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::BaseOp));
    m_main->clientPages(ClientPage::BaseOp)->setCurrentWidget(m_page);
    m_main->HighlightLeftButton(m_main->action(QStringLiteral("actConsole")));
    // 3.
    BLL->LoadControllerCache();
    BLL->LoadZoneCache();
    BLL->LoadDoorCache();
    // 4., 5.
    fillZoneCombo();
    LoadDoorList();
}

void TConsolePage::fillZoneCombo()
{
    // Signals are blocked, so refilling the combo does not trigger a door-list reload for each
    // item.
    const QSignalBlocker block(cbb9);
    cbb9->clear();
    // Item 0 carries ID 0 and stands for all zones.
    cbb9->addItem(EditionText("(所有区域)", "(All Zones)"), 0);
    for (const t_b_Controller_ZoneRecord& z : BLL->ZoneList.Items)
        cbb9->addItem(z.ZoneName, z.ZoneID);
    cbb9->setCurrentIndex(0);
}

QList<int> TConsolePage::ZoneFilterIDs(const QList<QPair<QString, int>>& zones, const QString& chosen)
{
    return TKVBLL::ZoneFilterIDs(zones, chosen);
}

void TConsolePage::LoadDoorList()
{
    // Only doors of controllers with f_Enabled = 1 are listed. The subquery is left open so the
    // zone filter can join it, and it is closed below in both cases.
    SqlText where("WHERE f_ControllerID IN (SELECT f_ControllerID FROM t_b_Controller WHERE f_Enabled = 1");
    // For a chosen zone, the zone items from index 1 on and the chosen name go to ZoneFilterIDs,
    // and the IDs it returns limit the controllers.
    if (cbb9->currentIndex() > 0) {
        QList<QPair<QString, int>> zones;
        for (int i = 1; i < cbb9->count(); ++i)
            zones.append({cbb9->itemText(i), cbb9->itemData(i).toInt()});
        where.addIntList("AND f_ZoneID IN", ZoneFilterIDs(zones, cbb9->currentText()));
    }
    where.add(")");
    BLL->SQL.GetDoorList(where, SqlText("ORDER BY f_DoorID"), DoorRows);
    // A failed read shows its error, and the list is still rebuilt from DoorRows.
    if (DoorRows.ReadFailed)
        ShowError(DoorRows.ReadError);
    lv1->clear();
    for (const t_b_DoorRecord& d : DoorRows.Items) {
        auto* item = new QListWidgetItem(d.DoorName, lv1);
        item->setData(kDoorIDRole, d.DoorID);
        // Every newly listed door starts as not connected.
        setDoorIcon(item, DoorIcon::NotConnected);
    }
}

void TConsolePage::SelectAllDoors()
{
    lv1->selectAll();
}

int TConsolePage::LogConsole(const QString& title, const QString& content, int level, const QString& detail)
{
    TControlLogRecord r;
    r.Title = title;
    r.Time = QDateTime::currentDateTime();
    r.Content = content;
    r.Detail = detail;
    r.Level = level;
    const int sequence = AddConsoleRow(r);
    // With function switch 1 on, each console row is also written to the operation log as
    // title:content,detail.
    if (RunValues.FunctionSwitches[1] && BLL)
        BLL->WriteOperationLog(QStringLiteral("%1:%2,%3").arg(title, content, detail), true);
    return sequence;
}

int TConsolePage::AddConsoleRow(TControlLogRecord record)
{
    // The counter lives on the main form, so sequence numbers keep rising after the log is
    // cleared.
    record.Sequence = ++m_main->LogCounter;
    m_log->append(record);
    // The fourth row and every later one becomes the current row, without
    // being selected: its level colour stays visible.
    const int rows = m_log->rowCount();
    if (rows + 1 > 4) {
        const QModelIndex current = m_log->index(rows - 1, 0);
        m_grid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        // scrollTo keeps the newest row in view.
        m_grid->scrollTo(current);
    }
    return record.Sequence;
}

void TConsolePage::ClearLog()
{
    m_log->clear();
    mmo1->clear();
}

QList<QListWidgetItem*> TConsolePage::selectedDoorItems() const
{
    // Items are returned in list order, which the commands then follow.
    QList<QListWidgetItem*> out;
    for (int i = 0; i < lv1->count(); ++i)
        if (lv1->item(i)->isSelected())
            out.append(lv1->item(i));
    return out;
}

QList<int> TConsolePage::selectedDoorIDs() const
{
    QList<int> ids;
    for (QListWidgetItem* item : selectedDoorItems())
        ids.append(DoorIDOf(item));
    return ids;
}

void TConsolePage::ClearRunStates()
{
    // Only controllers in the cache that have a run state are reset.
    for (const t_b_ControllerRecord& c : BLL->ControllerList.Items) {
        if (TControllerRunState* s = BLL->ControllerRunState(c.ControllerID)) {
            s->Online = false;
            s->Selected = false;
        }
    }
}

int TConsolePage::DoorIDOf(const QListWidgetItem* item)
{
    // A null item gives door ID 0.
    return item ? item->data(kDoorIDRole).toInt() : 0;
}

QListWidgetItem* TConsolePage::doorItemByID(int doorID) const
{
    for (int i = 0; i < lv1->count(); ++i)
        if (DoorIDOf(lv1->item(i)) == doorID)
            return lv1->item(i);
    return nullptr;
}

DoorIcon TConsolePage::IconOf(const QListWidgetItem* item)
{
    return static_cast<DoorIcon>(item ? item->data(kIconRole).toInt() : 0);
}

void TConsolePage::setDoorIcon(QListWidgetItem* item, DoorIcon icon)
{
    item->setData(kIconRole, static_cast<int>(icon));
    item->setIcon(DoorPictureCached(icon));
}

DoorIcon TConsolePage::StateIcon(const t_b_DoorRecord& door, const TControllerStatus& status)
{
    // Only door numbers 1 to 4 read DoorStates. Any other number, or a state of 0 or less, shows
    // Closed. Example: DoorNO 2 with DoorStates[1] = 1 gives Open.
    const int state = door.DoorNO >= 1 && door.DoorNO <= 4 ? status.DoorStates[static_cast<size_t>(door.DoorNO - 1)] : 0;
    return state > 0 ? DoorIcon::Open : DoorIcon::Closed;
}

void TConsolePage::ShowControllerDoorStates(int controllerID, bool reachable, const TControllerStatus& status)
{
    // Items are looked up by door ID after each pump: the list may have been
    // reloaded meanwhile.
    const QList<int> doorIDs = selectedDoorIDs();
    for (int doorID : doorIDs) {
        ConsoleBusy::ProcessEvents();
        t_b_DoorRecord door;
        // Reads the door cache, and touches only doors of this controller whose items are still
        // selected.
        if (!BLL->GetDoor(doorID, door) || door.DoorID <= 0 || door.ControllerID != controllerID)
            continue;
        for (int i = 0; i < lv1->count(); ++i) {
            QListWidgetItem* item = lv1->item(i);
            if (item->isSelected() && DoorIDOf(item) == doorID)
                setDoorIcon(item, reachable ? StateIcon(door, status) : DoorIcon::Unreachable);
        }
    }
}

bool TConsolePage::CheckDoorsListed()
{
    if (lv1->count() > 0)
        return true;
    // With no doors listed, the controller cache is loaded if empty and every run state is
    // cleared, so no controller stays marked Selected for an upload.
    if (BLL->ControllerList.Count == 0)
        BLL->LoadControllerCache();
    ClearRunStates();
    ShowInfoNumbered(0, EditionText("请选择对应门！", "Please select the doors!"));
    return false;
}

int TConsolePage::ConnectSelectedControllers()
{
    if (!CheckDoorsListed())
        return 0;
    if (BLL->ControllerList.Count == 0)
        BLL->LoadControllerCache();
    // Run states are cleared first, so only controllers tried in this pass end up Selected.
    ClearRunStates();

    int count = 0;
    int previous = 0;
    TControllerRunState* previousState = nullptr;
    const QList<int> doorIDs = selectedDoorIDs();
    for (int doorID : doorIDs) {
        ConsoleBusy::ProcessEvents();
        QListWidgetItem* item = doorItemByID(doorID);
        if (!item)
            continue; // the list was reloaded meanwhile
        t_b_DoorRecord door;
        if (!BLL->GetDoor(doorID, door) || door.DoorID <= 0)
            continue;
        // A door on the same controller as the door before it takes that controller's result
        // without another connect. Open here means online, not the door's real state.
        if (previous != 0 && door.ControllerID == previous) {
            setDoorIcon(item, previousState && previousState->Online ? DoorIcon::Open : DoorIcon::Unreachable);
            continue;
        }
        previous = door.ControllerID;
        previousState = BLL->ControllerRunState(door.ControllerID);
        t_b_ControllerRecord controller;
        // A door whose controller has no run state or no cache entry is shown unreachable and not
        // counted.
        if (!previousState || !BLL->GetController(door.ControllerID, controller)) {
            setDoorIcon(item, DoorIcon::Unreachable); // its controller is not cached
            continue;
        }
        // count counts controllers tried, online or not; it stays 0 when no selected door got this
        // far.
        ++count;
        bool online = false;
        try {
            TControllerStatus status;
            // SelectController and then ReadStatus. The status itself is discarded; only success
            // counts.
            online = KVBind6100 && KVBind6100->SelectController(controller) && KVBind6100->ReadStatus(status);
        } catch (const KvError&) {
            online = false;
        }
        previousState = BLL->ControllerRunState(door.ControllerID); // the cache may have been reloaded
        if (previousState) {
            previousState->Online = online;
            previousState->Selected = true;
        }
        setDoorIcon(item, online ? DoorIcon::Open : DoorIcon::Unreachable);
    }
    return count;
}

void TConsolePage::ShowPhoto(const QString& file)
{
    QPixmap pm;
    // A missing, non-regular or unloadable file hides the panel and clears the picture, if it was
    // shown.
    if (!file.isEmpty() && QFileInfo(file).isFile() && pm.load(file)) {
        img2->setPixmap(pm);
        pnlUserImage->show();
        return;
    }
    if (!pnlUserImage->isHidden()) {
        img2->clear();
        pnlUserImage->hide();
    }
}

bool TConsolePage::RunCommand(QPushButton* b, const std::function<void()>& work)
{
    // The work is wrapped as checks that always return it, so it runs whenever no other command is
    // busy.
    return RunCheckedCommand(b, [&work] { return work; });
}

bool TConsolePage::RunCheckedCommand(QPushButton* b, const TCommandChecks& checks)
{
    // While another command is busy, the press is dropped: the button is not touched and false is
    // returned.
    if (ConsoleBusy::IsBusy())
        return false;
    const bool wasEnabled = b && b->isEnabled();
    if (b)
        b->setEnabled(false);
    // The button is re-enabled only if it was enabled before and still exists, which the QPointer
    // checks.
    const auto done = [b = QPointer<QPushButton>(b), wasEnabled] {
        if (b && wasEnabled)
            b->setEnabled(true);
    };
    // Its boxes show without the guard: the passes go on under them.
    TCommandWork work;
    Guarded([&] { work = checks(); });
    // Empty work means the checks ended the command, and the button is restored at once.
    if (work)
        RunCommandWork(work, done);
    else
        done();
    return true;
}

void TConsolePage::RunCommandWork(const TCommandWork& work, const std::function<void()>& done)
{
    ConsoleBusy busy(m_main);
    if (!busy) {
        // Should other work hold the guard once the checks are over, this
        // work waits for it.
        ConsoleBusy::RunWhenFree(this, [this, work, done] { RunCommandWork(work, done); }, done);
        return;
    }
    Guarded(work);
    // done runs after the work and re-enables the button.
    done();
}

void TConsolePage::bindCommand(const QString& buttonName, std::function<void()> work, bool manageButton)
{
    bindCheckedCommand(buttonName, [work = std::move(work)] { return work; }, manageButton);
}

void TConsolePage::bindCheckedCommand(const QString& buttonName, TCommandChecks checks, bool manageButton)
{
    QPushButton* b = button(buttonName);
    if (!b)
        return;
    // Drops this button's earlier connections to the page, so binding again replaces the command
    // instead of adding a second one.
    b->disconnect(this);
    connect(b, &QPushButton::clicked, this,
            [this, b, manageButton, checks = std::move(checks)] { RunCheckedCommand(manageButton ? b : nullptr, checks); });
    m_bound.insert(b);
    // A bound button is enabled, undoing addButton's default.
    b->setEnabled(true);
}

void TConsolePage::N17Click()
{
    // Created on first use and kept; it is parented to the main form.
    if (!m_photoForm)
        m_photoForm = new TfmPhotoShowForm(m_main);
    m_photoForm->ShowDialog();
}

void InstallConsole(TMainForm* main)
{
    auto* console = new TConsolePage(main);
    // The page is parented to the main form; the actConsole action shows and reloads it.
    main->setActionHandler(QStringLiteral("actConsole"), [console] { console->actConsoleExecute(); });
}
