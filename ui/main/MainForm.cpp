/*
 * Builds and runs the application's main window, and publishes it through the global MainForm
 * pointer. The constructor builds the frame, the left button pages and the bottom menus, fills the
 * grids' headings, loads business caches, applies the function switches and starts a half-second
 * clock timer. Each navigation entry is a named QAction kept in m_actions. It starts disabled
 * until setActionHandler stores a handler for its name, and when triggered its handler runs
 * through runAction or callHandler. Left actions also own a checkable button on their left page,
 * which restackLeftPage lays out by visibility and HighlightLeftButton marks as pressed. Area
 * buttons switch pgcLeft and pgc1 together.
 */
#include "MainForm.h"

#include "common/EditionTexts.h"
#include "common/FormHelpers.h"
#include "login/LoginDialog.h"

#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"
#include "common/Prompt.h"
#include "settings/KQDefine.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QShowEvent>
#include <QSysInfo>
#include <QTableView>
#include <QTableWidget>
#include <QScreen>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

// Null except while a TMainForm exists; the constructor sets it and the destructor clears it.
TMainForm* MainForm = nullptr;

namespace {

// Left buttons are wider in the English edition, whose captions are longer.
int leftButtonWidth()
{
    // Both widths feed the left buttons' geometry and, with 20 added, the fixed width of the left
    // panel: 170 or 200 pixels.
    return IsEnglishEdition() ? 180 : 150;
}

// The text is shown as plain text, so captions with '<' or '&' are never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Read-only grid that selects whole rows; an empty heading list gives zero columns, which
// SetGridHeadings later fills in.
QTableWidget* grid(QWidget* parent, const QStringList& headings)
{
    auto* g = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    g->setHorizontalHeaderLabels(headings);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

} // namespace

TMainForm::TMainForm(LoginFactory loginFactory, QWidget* parent)
    : QMainWindow(parent)
    , m_loginFactory(std::move(loginFactory))
{
    // The global is set first, so it already points here while the rest of construction runs.
    MainForm = this;
    InstallEnglishCaptions();
    setObjectName(QStringLiteral("MainForm"));
    // The default beep; beepHook can be replaced, and tmr1Timer calls it on each tick while the
    // alarm button shows.
    beepHook = [] { QApplication::beep(); };
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    // 1. Folders beside the program.
    QDir().mkpath(GetAppPath() + QStringLiteral("PHOTO"));
    // mkpath succeeds when the folder already exists, so this runs on every start without harm.
    QDir().mkpath(GetAppPath() + QStringLiteral("BACKUP"));
    // 2.
    setWindowTitle(QStringLiteral("Quorvale V6.18"));
    // 3.
    RunValues.RestartRequested = false;
    // Clears the restart request and the log counter for this session.
    LogCounter = 0;

    // Order matters: buildFrame creates pgcLeft, the grids and the bottom buttons that
    // buildLeftPages, buildMenus, SetGridHeadings and the first timer tick all use.
    buildFrame();
    // Left actions must exist before ApplyFunctionSwitches and HighlightLeftButton look them up by
    // name.
    buildLeftPages();
    // buildMenus connects btnToolsMenu and btnHelpsMenu, so it must follow buildFrame.
    buildMenus();
    // The screen's available size, also where nothing honours maximising.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());

    // 4.
    SelectTopButton(btnWelcome);
    // Index 0 of both stacks is the Getting Started area: the client stack shows the BaseSet page,
    // whose inner index 0 is the welcome label.
    pgc1->setCurrentIndex(0);
    pgcLeft->setCurrentIndex(0);
    // 6.
    SetGridHeadings();
    // 7.
    lblAccountVersion->setText(EditionText("高级管理员：%1 | SQL:AccessData - %2  ", "Administrator: %1 | SQL:AccessData - %2  ")
                                   .arg(RunValues.OperatorName, QStringLiteral(" SQL:AccessData Ver 6.18    2017-06-18")));
    // 8. Business caches.
    if (BLL) {
        // Orphan doors and readers are deleted before the caches load, so the caches never hold
        // them.
        BLL->DeleteOrphanDoorsAndReaders();
        BLL->LoadGroupCache();
        BLL->LoadControllerCache();
        BLL->LoadConsumerCache();
    }
    // 9. The LED sender.
    if (LedConfig.Enabled)
        StartLedSendThread();
    // 10.
    ApplyFunctionSwitches();
    // 11.
    ensureDefaultDepartment();

    // Ticks every 500 ms; each tick redraws the clock and, while the alarm shows, beeps and flips
    // its look.
    tmr1 = new QTimer(this);
    tmr1->setInterval(500);
    connect(tmr1, &QTimer::timeout, this, &TMainForm::tmr1Timer);
    tmr1->start();
    // One tick runs at once, so the clock label is filled before the first 500 ms pass.
    tmr1Timer();
}

TMainForm::~TMainForm()
{
    // The global is cleared only if it still points here, so a newer window's pointer is kept.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildFrame()
{
    // Layout from top to bottom: the area button row, then the left panel beside the client pages,
    // then the bottom status line.
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* pnlLeftMenus = new QWidget(central);
    pnlLeftMenus->setObjectName(QStringLiteral("pnlLeftMenus"));
    auto* areaRow = new QHBoxLayout(pnlLeftMenus);
    // Each area button gets the object name it is found by and at least 40 pixels of height.
    auto area = [&](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, pnlLeftMenus);
        b->setObjectName(name);
        b->setMinimumHeight(40);
        // The same width in every state, and room for the caption.
        b->setMinimumWidth(std::max(80, b->fontMetrics().horizontalAdvance(caption) + 16));
        areaRow->addWidget(b);
        return b;
    };
    // Five area buttons in LeftPage order; SelectTopButton and areaButton rely on these members.
    btnWelcome = area(QStringLiteral("btnWelcome"), EditionText("入门指南", "Getting Started"));
    btnBaseSet = area(QStringLiteral("btnBaseSet"), EditionText("基本设置", "Basic Settings"));
    btnControlSet = area(QStringLiteral("btnControlSet"), EditionText("门禁设置", "Access Control"));
    btnBaseOp = area(QStringLiteral("btnBaseOp"), EditionText("基本操作", "Operations"));
    btnAcc = area(QStringLiteral("btnAcc"), EditionText("考勤", "Attendance"));
    areaRow->addStretch();
    // The current area's button is disabled: it looks current, not greyed.
    pnlLeftMenus->setStyleSheet(QStringLiteral(
        "QPushButton:disabled { color: white; background-color: #2f5f9f; border: 1px solid #1f3f6f; }"));
    // Each area click switches both stacks and runs that area's first action.
    connect(btnWelcome, &QPushButton::clicked, this, &TMainForm::btnWelcomeClick);
    connect(btnBaseSet, &QPushButton::clicked, this, &TMainForm::btnBaseSetClick);
    connect(btnControlSet, &QPushButton::clicked, this, &TMainForm::btnControlSetClick);
    connect(btnBaseOp, &QPushButton::clicked, this, &TMainForm::btnBaseOpClick);
    connect(btnAcc, &QPushButton::clicked, this, &TMainForm::btnAccClick);
    outer->addWidget(pnlLeftMenus);

    auto* middle = new QHBoxLayout;
    auto* pnlLeft = new QWidget(central);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // The panel is 20 pixels wider than a left button, leaving room for the 4-pixel layout margins
    // on each side.
    pnlLeft->setFixedWidth(leftButtonWidth() + 20);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    // One page widget per LeftPage; buildLeftPages adds them in enum order, so a LeftPage value is
    // its index here.
    pgcLeft = new QStackedWidget(pnlLeft);
    pgcLeft->setObjectName(QStringLiteral("pgcLeft"));
    // Pressed, enabled and disabled left buttons each look like themselves.
    pgcLeft->setStyleSheet(QStringLiteral(
        "QPushButton { color: black; background-color: #f0f0f0; border: 1px solid #a0a0a0; }"
        "QPushButton:hover { background-color: #e0e8f4; }"
        "QPushButton:checked { color: white; background-color: #2f5f9f; border: 1px solid #1f3f6f; }"
        "QPushButton:disabled { color: #a0a0a0; background-color: #f8f8f8; border: 1px dashed #c8c8c8; }"));
    leftLayout->addWidget(pgcLeft);
    middle->addWidget(pnlLeft);

    auto* pnlClient = new QWidget(central);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* clientLayout = new QVBoxLayout(pnlClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    pgc1 = new QStackedWidget(pnlClient);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    // One inner stack per ClientPage, in enum order, so addClientPage and clientPages can index
    // m_clientInner by the enum value.
    const char* const clientNames[] = {"tabBaseSet", "tabControlSet", "tabBaseOp", "tabAcc"};
    for (const char* n : clientNames) {
        auto* inner = new QStackedWidget(pgc1);
        inner->setObjectName(QLatin1String(n));
        pgc1->addWidget(inner);
        m_clientInner.append(inner);
    }
    clientLayout->addWidget(pgc1);
    middle->addWidget(pnlClient, 1);
    outer->addLayout(middle, 1);

    // Getting-started pages of the base-settings and access-control areas.
    auto* welcome = plainLabel(EditionText("入门指南\n\n1. 搜索、添加控制器\n2. 通过刷卡添加用户\n3. 添加权限、并上传",
                                             "Getting Started\n\n1. Search and Add Controllers\n2. Add Users by Swiping\n"
                                             "3. Add Privileges and Upload"),
                                 this);
    // Added first to the BaseSet inner stack, so it sits at index 0 there, where
    // actBaseSet_WelcomeExecute and showEvent expect the welcome page.
    welcome->setObjectName(QStringLiteral("imgWelcomeBaseSet"));
    welcome->setAlignment(Qt::AlignCenter);
    // This returns 0 and the controllers grid below gets 1; adding another page before this one
    // would shift these indexes.
    addClientPage(ClientPage::BaseSet, welcome);
    auto* welcome2 = plainLabel(EditionText("门禁设置", "Access Control"), this);
    welcome2->setObjectName(QStringLiteral("imgWelcomeControlSet"));
    welcome2->setAlignment(Qt::AlignCenter);
    addClientPage(ClientPage::ControlSet, welcome2);

    // Grids whose pages the feature areas fill in.
    grdControllers = grid(this, {});
    // Gets no headings here; SetGridHeadings gives it 8 columns after construction.
    grdControllers->setObjectName(QStringLiteral("grdControllers"));
    addClientPage(ClientPage::BaseSet, grdControllers);
    grdControlSeg = grid(this, {});
    grdControlSeg->setObjectName(QStringLiteral("grdControlSeg"));
    addClientPage(ClientPage::ControlSet, grdControlSeg);
    // The console page holds the alarm button above the console grid; it becomes the first page of
    // the BaseOp stack.
    auto* console = new QWidget(this);
    console->setObjectName(QStringLiteral("pnlConsole"));
    auto* consoleLayout = new QVBoxLayout(console);
    // Hidden until something shows it; while shown, tmr1Timer beeps and toggles it on every tick.
    btnWarning = new QPushButton(EditionText("有报警，点击确认", "Alarm! Click to Confirm"), console);
    btnWarning->setObjectName(QStringLiteral("btnWarning"));
    btnWarning->setVisible(false);
    // "Tag" holds the blink phase, 0 or 1, that tmr1Timer flips.
    btnWarning->setProperty("Tag", 0);
    // A click only hides it, and that alone stops the beeping, since tmr1Timer checks isHidden.
    connect(btnWarning, &QPushButton::clicked, btnWarning, &QWidget::hide);
    consoleLayout->addWidget(btnWarning, 0, Qt::AlignLeft);
    grdConsole = new QTableView(console);
    grdConsole->setObjectName(QStringLiteral("grdConsole"));
    consoleLayout->addWidget(grdConsole);
    addClientPage(ClientPage::BaseOp, console);

    auto* pnlBottom = new QWidget(central);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    // Filled in by the constructor with the operator name; lblTimer is filled by tmr1Timer.
    lblAccountVersion = plainLabel({}, pnlBottom);
    lblAccountVersion->setObjectName(QStringLiteral("lblAccountVersion"));
    lblTimer = plainLabel({}, pnlBottom);
    lblTimer->setObjectName(QStringLiteral("lblTimer"));
    btnToolsMenu = new QPushButton(EditionText("设置", "Settings"), pnlBottom);
    btnToolsMenu->setObjectName(QStringLiteral("btnToolsMenu"));
    btnHelpsMenu = new QPushButton(EditionText("帮助", "Help"), pnlBottom);
    btnHelpsMenu->setObjectName(QStringLiteral("btnHelpsMenu"));
    bottom->addWidget(lblAccountVersion);
    bottom->addStretch();
    bottom->addWidget(lblTimer);
    bottom->addWidget(btnToolsMenu);
    bottom->addWidget(btnHelpsMenu);
    outer->addWidget(pnlBottom);

    // The window takes ownership of the whole tree.
    setCentralWidget(central);
}

// Creates a named action and its checkable left button on the given page, records both in m_left,
// and returns the action.
QAction* TMainForm::addLeftAction(LeftPage page, int tag, const QString& name, const QString& caption)
{
    auto* act = new QAction(caption, this);
    act->setObjectName(name);
    act->setEnabled(false); // enabled when its page or dialog binds a handler
    m_actions.insert(name, act);
    QWidget* host = m_leftPageWidgets[static_cast<int>(page)];
    auto* button = new QPushButton(caption, host);
    // The button name swaps the three-letter prefix: "actController" gives "btnController".
    button->setObjectName(QStringLiteral("btn") + name.mid(3));
    button->setProperty("Tag", tag);
    // Every left button is leftButtonWidth() wide and 55 high; restackLeftPage later sets its
    // vertical position.
    button->setGeometry(0, 0, leftButtonWidth(), 55);
    button->setCheckable(true);
    button->setEnabled(false);
    // The action is the source of truth: hiding, enabling or renaming it is copied to its button,
    // so callers never need to touch the button.
    connect(act, &QAction::changed, button, [act, button] {
        button->setVisible(act->isVisible());
        button->setEnabled(act->isEnabled());
        button->setText(act->text());
    });
    // A click triggers the action, which routes through runAction and so also updates the pressed
    // state.
    connect(button, &QPushButton::clicked, act, &QAction::trigger);
    // Captures the name, not the pointer, so runAction looks the action up again and finds the
    // handler stored under that name.
    connect(act, &QAction::triggered, this, [this, name] { runAction(name); });
    m_left.append({page, tag, act, button});
    return act;
}

void TMainForm::buildLeftPages()
{
    // One page widget per area, in LeftPage order; each keeps its edition's title in the "Caption"
    // property.
    const std::pair<const char*, const char*> titles[] = {{"入门指南", "Getting Started"},
                                                          {"基本设置", "Basic Settings"},
                                                          {"门禁设置", "Access Control"},
                                                          {"基本操作", "Operations"},
                                                          {"考勤", "Attendance"}};
    // Each widget's index in pgcLeft and in m_leftPageWidgets is its LeftPage value.
    for (const auto& [chinese, english] : titles) {
        auto* w = new QWidget(pgcLeft);
        w->setProperty("Caption", EditionText(chinese, english));
        pgcLeft->addWidget(w);
        m_leftPageWidgets.append(w);
    }
    struct Def {
        LeftPage page;
        int tag;
        const char* name;
        const char* caption;
        const char* english; // the English edition's caption
    };
    // Tags number the buttons within each page from 1; HighlightLeftButton matches on page and
    // tag, and tag 0 matches no button.
    static const Def defs[] = {
        {LeftPage::Welcome, 1, "actSearchController", "1. 搜索、添加控制器", "1. Search, Add Controllers"},
        {LeftPage::Welcome, 2, "actAutoAddUser", "2. 通过刷卡添加用户", "2. Add Users by Swiping"},
        {LeftPage::Welcome, 3, "actPrivilegeManager", "3. 添加权限、并上传", "3. Add Privileges, Upload"},
        {LeftPage::BaseSet, 1, "actController", "控制器", "Controllers"},
        {LeftPage::BaseSet, 2, "actDepartment", "部门", "Departments"},
        {LeftPage::BaseSet, 3, "actConsumer", "用户", "Users"},
        {LeftPage::ControlSet, 1, "actPrivilege", "权限", "Privileges"},
        {LeftPage::ControlSet, 2, "actControlSeg", "时段", "Time Segments"},
        {LeftPage::ControlSet, 3, "actPeripheral", "报警消防防盗联动", "Alarm Linkage"},
        {LeftPage::ControlSet, 4, "actPasswordManage", "密码管理", "Passwords"},
        {LeftPage::ControlSet, 5, "actAntiBack", "反潜回", "Anti-passback"},
        {LeftPage::ControlSet, 6, "actInterLock", "多门互锁", "Interlock"},
        {LeftPage::ControlSet, 7, "actMoreCards", "多卡开门", "Multi-card Opening"},
        {LeftPage::ControlSet, 8, "actFirstCard", "首卡开门", "First Card Opening"},
        {LeftPage::ControlSet, 9, "actTaskList", "定时任务", "Timed Tasks"},
        {LeftPage::BaseOp, 1, "actConsole", "总控制台", "Console"},
        {LeftPage::BaseOp, 2, "actCardRecords", "查询原始记录", "Swipe Records"},
        {LeftPage::Acc, 1, "actAttReport", "考勤报表", "Attendance Report"},
        {LeftPage::Acc, 2, "actShiftNormal", "正常班设置", "Normal Shift"},
        {LeftPage::Acc, 3, "actShiftSet", "倒班设置", "Shift Settings"},
        {LeftPage::Acc, 4, "actShiftRule", "倒班班次", "Shifts"},
        {LeftPage::Acc, 5, "actShiftArrange", "倒班排班", "Shift Schedule"},
        {LeftPage::Acc, 6, "actHoliday", "节假日", "Holidays"},
        {LeftPage::Acc, 7, "actLeave", "请假出差", "Leave"},
        {LeftPage::Acc, 8, "actSignIn", "签到", "Sign-in"},
    };
    // Each action starts disabled until a feature area binds its handler.
    for (const Def& d : defs)
        addLeftAction(d.page, d.tag, QLatin1String(d.name), EditionText(d.caption, d.english));
    // First layout of all five pages; at this point every action is still visible.
    for (int p = 0; p < m_leftPageWidgets.size(); ++p)
        restackLeftPage(static_cast<LeftPage>(p));

    // The welcome action has no button.
    auto* welcome = new QAction(EditionText("欢迎页", "Welcome"), this);
    // This action is not in m_left, so HighlightLeftButton special-cases its name to clear the
    // BaseSet page's pressed button.
    welcome->setObjectName(QStringLiteral("actBaseSet_Welcome"));
    connect(welcome, &QAction::triggered, this, &TMainForm::actBaseSet_WelcomeExecute);
    m_actions.insert(welcome->objectName(), welcome);

    // Console buttons that the switches show or hide.
    const std::array<const char*, 3> console[] = {{"actRemoteOpen", "远程开门", "Remote Open"},
                                                  {"actLedSetup", "LED设置", "LED Settings"}};
    // These actions have no button and skip runAction, so triggering them never changes the
    // pressed button.
    for (const auto& [name, caption, english] : console) {
        auto* act = new QAction(EditionText(caption, english), this);
        act->setObjectName(QLatin1String(name));
        act->setEnabled(false);
        m_actions.insert(act->objectName(), act);
        connect(act, &QAction::triggered, this, [this, n = act->objectName()] { callHandler(n); });
    }
}

void TMainForm::buildMenus()
{
    // Every menu action is stored by name and, when triggered, looks its handler up at that
    // moment; the handlers inserted below after make() are therefore found.
    auto make = [this](const QString& name, const QString& caption, bool enabled) {
        auto* act = new QAction(caption, this);
        act->setObjectName(name);
        act->setEnabled(enabled);
        m_actions.insert(name, act);
        connect(act, &QAction::triggered, this, [this, name] { callHandler(name); });
        return act;
    };
    // Items that start disabled wait for setActionHandler; lock, exit, readme, system info and
    // show-welcome have their handlers bound here.
    mnuTools = new QMenu(this);
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuTools->addAction(make(QStringLiteral("actModifyPassword"), EditionText("修改登录用户名和密码", "Modify User Name and Password"), false));
    mnuTools->addAction(make(QStringLiteral("actBackup"), EditionText("备份/压缩数据库", "Backup Database"), false));
    mnuTools->addSeparator();
    mnuTools->addAction(make(QStringLiteral("actExFunctions"), EditionText("扩展功能", "Extended Functions"), false));
    mnuTools->addAction(make(QStringLiteral("NOpLogs"), EditionText("操作日志", "Operation Log"), false));
    mnuTools->addSeparator();
    QAction* lock = make(QStringLiteral("actLock"), EditionText("锁定界面", "Lock"), true);
    lock->setShortcut(QKeySequence(Qt::Key_F10));
    lock->setShortcutContext(Qt::WindowShortcut);
    // Without being added to the window, the shortcut would only work while the menu is open.
    addAction(lock); // F10 anywhere in the window
    m_handlers.insert(lock->objectName(), [this] { actLockExecute(); });
    mnuTools->addAction(lock);
    mnuTools->addSeparator();
    QAction* exit = make(QStringLiteral("actExit"), EditionText("退出", "Exit"), true);
    // Exit goes through close(), so closeEvent still writes the log row and stops the LED thread.
    m_handlers.insert(exit->objectName(), [this] { close(); });
    mnuTools->addAction(exit);

    mnuHelp = new QMenu(this);
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addAction(make(QStringLiteral("actAbout"), EditionText("关于 [&A]", "About [&A]"), false));
    QAction* readme = make(QStringLiteral("actReadme"), EditionText("使用说明书  [&R]", "Manual  [&R]"), true);
    m_handlers.insert(readme->objectName(), [this] { actReadmeExecute(); });
    mnuHelp->addAction(readme);
    QAction* sys = make(QStringLiteral("actSystemInfo"), EditionText("系统特性 [&S]", "System Info [&S]"), true);
    m_handlers.insert(sys->objectName(), [this] { actSystemInfoExecute(); });
    mnuHelp->addAction(sys);
    mnuHelp->addSeparator();
    QAction* welcome = make(QStringLiteral("actShowWelcome"), EditionText("显示入门指南 [&W]", "Show Getting Started [&W]"), true);
    m_handlers.insert(welcome->objectName(), [this] { actShowWelcomeExecute(); });
    mnuHelp->addAction(welcome);

    // Above their buttons: no item under the pointer, so a double click
    // on "设置" never meets "退出".
    connect(btnToolsMenu, &QPushButton::clicked, this, [this] { PopupMenuFrom(mnuTools, btnToolsMenu); });
    connect(btnHelpsMenu, &QPushButton::clicked, this, [this] { PopupMenuFrom(mnuHelp, btnHelpsMenu); });
}

// Returns null for an unknown name, since QHash::value gives a default-constructed pointer.
QAction* TMainForm::action(const QString& name) const
{
    return m_actions.value(name);
}

// Linear search of the left entries; returns null for menu actions, console actions and the
// welcome action, which have no left button.
QPushButton* TMainForm::leftButton(const QString& actionName) const
{
    for (const LeftEntry& e : m_left)
        if (e.action->objectName() == actionName)
            return e.button;
    return nullptr;
}

// A later call for the same name replaces the earlier handler; an unknown name stores the handler
// but enables nothing.
void TMainForm::setActionHandler(const QString& actionName, std::function<void()> handler)
{
    m_handlers.insert(actionName, std::move(handler));
    if (QAction* a = action(actionName))
        a->setEnabled(true);
}

// The enum value indexes m_clientInner directly, so it must be one of the four ClientPage values;
// the result is the page's index in that inner stack.
int TMainForm::addClientPage(ClientPage page, QWidget* widget)
{
    return m_clientInner[static_cast<int>(page)]->addWidget(widget);
}

QStackedWidget* TMainForm::clientPages(ClientPage page) const
{
    return m_clientInner[static_cast<int>(page)];
}

// Returns null only for a value outside the five LeftPage members.
QPushButton* TMainForm::areaButton(LeftPage page) const
{
    switch (page) {
    case LeftPage::Welcome:
        return btnWelcome;
    case LeftPage::BaseSet:
        return btnBaseSet;
    case LeftPage::ControlSet:
        return btnControlSet;
    case LeftPage::BaseOp:
        return btnBaseOp;
    case LeftPage::Acc:
        return btnAcc;
    }
    return nullptr;
}

// Unknown names do nothing. Left buttons of the BaseOp page are never marked pressed by this path;
// other left actions update the pressed state before their handler runs.
void TMainForm::runAction(const QString& name)
{
    QAction* act = action(name);
    if (!act)
        return;
    for (const LeftEntry& e : m_left)
        if (e.action == act && e.page != LeftPage::BaseOp)
            HighlightLeftButton(act);
    callHandler(name);
}

// A name with no handler, or with an empty one, is ignored, so disabled-by-default actions do
// nothing if triggered.
void TMainForm::callHandler(const QString& name)
{
    const auto handler = m_handlers.value(name);
    if (!handler)
        return;
    // Nothing a page raises may cross the event loop.
    Guarded(handler);
}

// Switch keys are 1-based: on(3) reads sw[2]. Most switches show or hide an action, while keys 11
// and 12 hide whole area buttons when on.
void TMainForm::ApplyFunctionSwitches()
{
    const TFunctionSwitches& sw = RunValues.FunctionSwitches;
    auto on = [&sw](int key) { return sw[key - 1]; };
    auto show = [this](const char* name, bool visible) {
        if (QAction* a = action(QLatin1String(name)))
            a->setVisible(visible);
    };
    show("NOpLogs", on(3));
    show("actControlSeg", on(4));
    show("actRemoteOpen", on(5));
    show("actPasswordManage", on(6));
    show("actPeripheral", on(7));
    // Inverted on purpose in the code: switch 11 on hides the access-control area, and switch 12
    // on hides attendance.
    btnControlSet->setVisible(!on(11));
    btnAcc->setVisible(!on(12));
    show("actShiftSet", on(13));
    show("actShiftRule", on(13));
    show("actShiftArrange", on(13));
    show("actTaskList", on(20));
    show("actAntiBack", on(21));
    show("actInterLock", on(22));
    show("actMoreCards", on(23));
    show("actFirstCard", on(24));
    show("actLedSetup", on(26));
    // Runs after the switches, so in the English edition these two stay hidden whatever switches 7
    // and 26 say.
    if (IsEnglishEdition()) {
        // The English edition has no LED screens and no alarm settings.
        show("actPeripheral", false);
        show("actLedSetup", false);
    }
    // Only these two left pages hold left actions that the switches hide or show, so only they
    // need new positions.
    restackLeftPage(LeftPage::ControlSet);
    restackLeftPage(LeftPage::Acc);
}

// Packs the visible buttons of one page from the top with no gaps; hidden buttons keep no slot.
void TMainForm::restackLeftPage(LeftPage page)
{
    int row = 0;
    for (const LeftEntry& e : m_left) {
        if (e.page != page)
            continue;
        e.button->setVisible(e.action->isVisible());
        if (!e.action->isVisible())
            continue;
        // With a pitch of 59 and buttons 55 high, each gap is 4 pixels: the third visible button
        // sits at y = 118.
        e.button->move(0, row * kLeftButtonPitch);
        ++row;
    }
    // The window never gets so low that a button of the page is cut off.
    m_leftPageWidgets[static_cast<int>(page)]->setMinimumHeight(row > 0 ? (row - 1) * kLeftButtonPitch + 55 : 0);
}

// Both editions set 17 columns for time segments and 8 for controllers, so code that fills the
// grids reads the same column positions in either edition.
void TMainForm::SetGridHeadings()
{
    if (IsEnglishEdition()) {
        grdControlSeg->setColumnCount(17);
        grdControlSeg->setHorizontalHeaderLabels(
            {QStringLiteral("Segment"), QStringLiteral("Mon."), QStringLiteral("Tues."), QStringLiteral("Wed."),
             QStringLiteral("Thur."), QStringLiteral("Fri."), QStringLiteral("Sat."), QStringLiteral("Sun."),
             QStringLiteral("Zone1 Start"), QStringLiteral("Zone1 End"), QStringLiteral("Zone2 Start"),
             QStringLiteral("Zone2 End"), QStringLiteral("Zone3 Start"), QStringLiteral("Zone3 End"),
             QStringLiteral("Next Segment"), QStringLiteral("Start Date"), QStringLiteral("End Date")});
        grdControllers->setColumnCount(8);
        grdControllers->setHorizontalHeaderLabels({QStringLiteral("Controller No"), QStringLiteral("SN"),
                                                   QStringLiteral("Enabled"), QStringLiteral("IP"),
                                                   QStringLiteral("PORT"), QStringLiteral("Zone"),
                                                   QStringLiteral("Note"), QStringLiteral("Doors")});
        return;
    }
    grdControlSeg->setColumnCount(17);
    grdControlSeg->setHorizontalHeaderLabels({QStringLiteral("时段号"), QStringLiteral("星期一"), QStringLiteral("二"),
                                              QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"),
                                              QStringLiteral("六"), QStringLiteral("日"), QStringLiteral("时区1起始"),
                                              QStringLiteral("1终止"), QStringLiteral("时区2起始"), QStringLiteral("2终止"),
                                              QStringLiteral("时区3起始"), QStringLiteral("3终止"),
                                              QStringLiteral("下一个链接时段"), QStringLiteral("起始日期"),
                                              QStringLiteral("截止日期")});
    grdControllers->setColumnCount(8);
    grdControllers->setHorizontalHeaderLabels({QStringLiteral("控制器编号"), QStringLiteral("产品序列号SN"),
                                               QStringLiteral("启用"), QStringLiteral("IP"), QStringLiteral("PORT"),
                                               QStringLiteral("所在区域"), QStringLiteral("说明"),
                                               QStringLiteral("所控制的门")});
}

// The clicked button is disabled, which the style sheet draws as the current area; a null argument
// enables all five.
void TMainForm::SelectTopButton(QPushButton* clicked)
{
    for (QPushButton* b : {btnWelcome, btnBaseSet, btnControlSet, btnBaseOp, btnAcc})
        b->setEnabled(b != clicked);
}

// Finds the action's page and tag, then checks the button with that tag on that page and unchecks
// the rest.
void TMainForm::HighlightLeftButton(QAction* act)
{
    LeftPage page = LeftPage::Welcome;
    int tag = 0;
    bool found = false;
    for (const LeftEntry& e : m_left) {
        if (e.action == act) {
            page = e.page;
            tag = e.tag;
            found = true;
        }
    }
    // The welcome action has no entry; mapping it to BaseSet with tag 0 unchecks every BaseSet
    // button, as no tag there is 0.
    if (!found && act && act->objectName() == QLatin1String("actBaseSet_Welcome"))
        page = LeftPage::BaseSet, found = true;
    if (!found)
        return;
    for (const LeftEntry& e : m_left) {
        if (e.page != page || !e.action->isVisible()) // shown by the switches, whatever page is on top
            continue;
        // Exactly one visible button of the page ends checked when the tag matches, since tags are
        // unique per page.
        const bool pressed = e.tag == tag;
        e.button->setChecked(pressed); // the left pages' style sheet draws it pressed
    }
}

// Used by the area clicks other than BaseOp, which leaves both flags as they are.
void TMainForm::clearRunFlags()
{
    MonitorRunning = false;
    CollectRunning = false;
}

// Shows Getting Started: both stacks at index 0, then the welcome page and no pressed BaseSet
// button.
void TMainForm::btnWelcomeClick()
{
    SelectTopButton(btnWelcome);
    clearRunFlags();
    pgc1->setCurrentIndex(0);
    pgcLeft->setCurrentIndex(0);
    actBaseSet_WelcomeExecute();
}

// Opens the controllers action; its handler decides which BaseSet inner page shows.
void TMainForm::btnBaseSetClick()
{
    SelectTopButton(btnBaseSet);
    clearRunFlags();
    pgc1->setCurrentIndex(0);
    pgcLeft->setCurrentIndex(1);
    runAction(QStringLiteral("actController"));
}

// Client index 1 against left index 2: the client stack has no Welcome page, so each ClientPage is
// one below the matching LeftPage.
void TMainForm::btnControlSetClick()
{
    SelectTopButton(btnControlSet);
    clearRunFlags();
    pgcLeft->setCurrentIndex(2);
    pgc1->setCurrentIndex(1);
    runAction(QStringLiteral("actPrivilege"));
}

// Reloads the controller cache before the console opens, so the console sees current controllers.
void TMainForm::btnBaseOpClick()
{
    SelectTopButton(btnBaseOp);
    if (BLL)
        BLL->LoadControllerCache();
    pgc1->setCurrentIndex(2);
    pgcLeft->setCurrentIndex(3);
    runAction(QStringLiteral("actConsole"));
}

// Clears the run flags before switching, as the other non-console areas do.
void TMainForm::btnAccClick()
{
    clearRunFlags();
    SelectTopButton(btnAcc);
    pgc1->setCurrentIndex(3);
    pgcLeft->setCurrentIndex(4);
    runAction(QStringLiteral("actAttReport"));
}

// Shows index 0 of the BaseSet inner stack, the Getting Started label added first in buildFrame.
void TMainForm::actBaseSet_WelcomeExecute()
{
    HighlightLeftButton(action(QStringLiteral("actBaseSet_Welcome")));
    clientPages(ClientPage::BaseSet)->setCurrentIndex(0);
}

void TMainForm::tmr1Timer()
{
    // Two spaces keep the clock text off the Settings button.
    lblTimer->setText(DateTimeWeekText(QDateTime::currentDateTime()) + QStringLiteral("  "));
    CheckLedTimeSync();
    // Its own shown flag: the alarm stays on while another page is on top.
    if (!btnWarning->isHidden()) {
        if (beepHook)
            beepHook();
        // Flips the phase 0 to 1 and back; flat on phase 1, so one full blink takes two ticks, or
        // one second.
        const int tag = btnWarning->property("Tag").toInt() == 1 ? 0 : 1;
        btnWarning->setProperty("Tag", tag);
        btnWarning->setFlat(tag == 1);
    }
}

// The factory runs on the first lock only; the dialog is kept in m_login and reused, so text typed
// into it stays.
void TMainForm::actLockExecute()
{
    if (m_locked)
        return; // locked already: the lock window keeps what is typed in it
    // A factory that returns null leaves the window unlocked and lets a later F10 try again.
    if (!m_login)
        m_login = m_loginFactory();
    if (!m_login)
        return;
    // m_locked stays true until ShowLocked returns, so a second lock request during that call
    // returns at once instead of showing the dialog again.
    m_locked = true;
    m_login->ShowLocked();
    m_locked = false;
}

// Looks in the current working directory, not the program folder; a missing file does nothing.
void TMainForm::actReadmeExecute()
{
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("Readme.Doc"));
    if (QFileInfo::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Collects the information lines and shows them joined by newlines in one information prompt.
void TMainForm::actSystemInfoExecute()
{
    QStringList lines;
    lines << EditionText("支持 .Net Framework 2.0.50727", "Supports .Net Framework 2.0.50727");
    lines << EditionText("系统:", "System:") + QString(24, QLatin1Char(' '));
    lines << QSysInfo::prettyProductName();
    lines << QStringLiteral("Quorvale");
    lines << QStringLiteral("Ver 6.18  ");
    lines << QStringLiteral("Quorvale");
    lines << EditionText("计算机名: ", "Computer Name: ") + QHostInfo::localHostName();
    lines << QString(45, QLatin1Char('-')) + QLatin1Char(' ');
    lines << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    lines << QString();
    Prompt().message(lines.join(QLatin1Char('\n')), EditionText("系统特性", "System Info"), PromptService::Icon::Information);
}

// Sets the flag so Getting Started shows again; a save failure is reported but the flag stays set
// in memory.
void TMainForm::actShowWelcomeExecute()
{
    RunValues.ShowWelcome = true;
    QString error;
    if (!SaveRunValues(RunValues, &error))
        ShowError(error);
}

// Creates the default department only when no row of that name exists, numbering it one above the
// highest group number.
void TMainForm::ensureDefaultDepartment()
{
    if (!BLL)
        return;
    try {
        // A name made only of spaces counts as missing.
        const QString name = BLL->SQL.GetFieldText(
            SqlText("SELECT f_GroupName FROM t_b_Group WHERE f_GroupName = ?", QStringLiteral("默认部门")),
            QStringLiteral("f_GroupName"));
        if (!name.trimmed().isEmpty())
            return;
    } catch (const KvError&) {
        return; // the gateway keeps the error; the window opens in any case
    }
    // COALESCE gives 0 for an empty table, so the first group gets number 1; with groups up to 7,
    // the new one gets 8.
    const int next = BLL->SQL.GetFieldInt(
        SqlText("SELECT COALESCE(MAX(f_GroupNO), 0) AS f_GroupNO2 FROM t_b_Group"), QStringLiteral("f_GroupNO2"));
    BLL->SQL.ExecSQL(SqlText("INSERT INTO t_b_Group (f_GroupName, f_GroupNO) VALUES (?, ?)",
                             QStringLiteral("默认部门"), next + 1));
}

// Every show the program asks for resets the window to Getting Started.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return; // a restore by the window manager keeps the current page
    // Both stacks go to index 0 before the welcome action runs, as in btnWelcomeClick.
    pgc1->setCurrentIndex(0);
    pgcLeft->setCurrentIndex(0);
    actBaseSet_WelcomeExecute();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (BLL)
        BLL->WriteOperationLog(EditionText("退出", "Exit"));
    // The LED sender stops before the base handler accepts the close event, which is never ignored
    // here.
    StopLedSendThread();
    QMainWindow::closeEvent(event);
}
