#pragma once
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QShowEvent;
class QWidget;
class TfmLogin;

// The left pages of the navigation, in page order.
enum class LeftPage { Welcome = 0, BaseSet = 1, ControlSet = 2, BaseOp = 3, Acc = 4 };
// The client pages (pgc1).
enum class ClientPage { BaseSet = 0, ControlSet = 1, BaseOp = 2, Acc = 3 };

// The main window: area buttons, a left page of buttons per area, client pages,
// the status line with clock and menus. Pages of the feature areas plug in with
// setActionHandler() and addClientPage().
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    using LoginFactory = std::function<TfmLogin*()>;

    explicit TMainForm(LoginFactory loginFactory, QWidget* parent = nullptr);
    ~TMainForm() override;

    bool MonitorRunning = false;
    bool CollectRunning = false;
    int LogCounter = 0;

    // Left-page action by its object name ("actController", ...).
    QAction* action(const QString& name) const;
    QPushButton* leftButton(const QString& actionName) const;
    // Binds a handler to a left-page or menu action and enables it.
    void setActionHandler(const QString& actionName, std::function<void()> handler);
    // Adds an inner page under a client page; returns its index there.
    int addClientPage(ClientPage page, QWidget* widget);
    QStackedWidget* clientPages(ClientPage page) const;

    QPushButton* areaButton(LeftPage page) const;
    QStackedWidget* leftPages() const { return pgcLeft; }
    QStackedWidget* clientArea() const { return pgc1; }
    QLabel* accountLabel() const { return lblAccountVersion; }
    QLabel* timerLabel() const { return lblTimer; }
    QPushButton* warningButton() const { return btnWarning; }
    QMenu* toolsMenu() const { return mnuTools; }
    QMenu* helpMenu() const { return mnuHelp; }
    QTableWidget* controlSegGrid() const { return grdControlSeg; }
    QTableView* consoleGrid() const { return grdConsole; }
    QTableWidget* controllerGrid() const { return grdControllers; }

    // Called on every alarm beep; tests replace it to count beeps.
    std::function<void()> beepHook;

    void ApplyFunctionSwitches();
    void SetGridHeadings();
    void SelectTopButton(QPushButton* clicked);
    void HighlightLeftButton(QAction* action);
    void tmr1Timer();
    void actLockExecute();
    void actSystemInfoExecute();
    void actShowWelcomeExecute();
    void actReadmeExecute();
    void actBaseSet_WelcomeExecute();

    void btnWelcomeClick();
    void btnBaseSetClick();
    void btnControlSetClick();
    void btnBaseOpClick();
    void btnAccClick();

    static constexpr int kLeftButtonPitch = 59;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct LeftEntry {
        LeftPage page;
        int tag;
        QAction* action;
        QPushButton* button;
    };
    void buildFrame();
    void buildLeftPages();
    void buildMenus();
    void restackLeftPage(LeftPage page);
    QAction* addLeftAction(LeftPage page, int tag, const QString& name, const QString& caption);
    void runAction(const QString& name);
    void callHandler(const QString& name);
    void ensureDefaultDepartment();
    void clearRunFlags();

    LoginFactory m_loginFactory;
    TfmLogin* m_login = nullptr;
    bool m_locked = false; // the lock window shows

    QPushButton* btnWelcome = nullptr;
    QPushButton* btnBaseSet = nullptr;
    QPushButton* btnControlSet = nullptr;
    QPushButton* btnBaseOp = nullptr;
    QPushButton* btnAcc = nullptr;
    QStackedWidget* pgcLeft = nullptr;
    QStackedWidget* pgc1 = nullptr;
    QList<QStackedWidget*> m_clientInner;
    QList<QWidget*> m_leftPageWidgets;
    QLabel* lblAccountVersion = nullptr;
    QLabel* lblTimer = nullptr;
    QPushButton* btnToolsMenu = nullptr;
    QPushButton* btnHelpsMenu = nullptr;
    QPushButton* btnWarning = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuHelp = nullptr;
    QTableWidget* grdControlSeg = nullptr;
    QTableView* grdConsole = nullptr; // its model comes with the console page
    QTableWidget* grdControllers = nullptr;
    QTimer* tmr1 = nullptr;
    QList<LeftEntry> m_left;
    QHash<QString, QAction*> m_actions;
    QHash<QString, std::function<void()>> m_handlers;
};

// The main window of this process (set while it exists).
extern TMainForm* MainForm;
