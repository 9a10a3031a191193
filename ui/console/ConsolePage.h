#pragma once
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <functional>

#include "ConsoleLog.h"
#include "db/Records.h"

class ConsolePollTimer;
class QComboBox;
class TfmPhotoShowForm;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TMainForm;
struct TControllerStatus;

// Door icons of the console's door list.
enum class DoorIcon { NotConnected = 0, Unreachable = 1, Open = 2, Closed = 3 };

// The operations console on the page "pnlConsole" of the main window: the
// toolbar, the zone filter, the door list with its state icons, the detail
// text, the photo of the last swipe and the running log.
class TConsolePage : public QObject {
    Q_OBJECT
public:
    explicit TConsolePage(TMainForm* main);
    ~TConsolePage() override;

    TMainForm* mainForm() const { return m_main; }
    QWidget* page() const { return m_page; }
    QListWidget* doorList() const { return lv1; }
    QPlainTextEdit* detailText() const { return mmo1; }
    QWidget* photoPanel() const { return pnlUserImage; }
    QLabel* photo() const { return img2; }
    QComboBox* zoneCombo() const { return cbb9; }
    QTableView* logGrid() const { return m_grid; }
    TConsoleLogModel* logModel() const { return m_log; }
    QMenu* gridMenu() const { return m_gridMenu; }
    // The photo window (大屏显示), created on first use; nullptr before.
    TfmPhotoShowForm* photoForm() const { return m_photoForm; }
    void N17Click();
    // A toolbar button by its object name ("btBaseOP_SwipRecords", ...).
    QPushButton* button(const QString& objectName) const;

    // Opens the page (总控制台).
    void actConsoleExecute();
    void LoadDoorList();
    void SelectAllDoors();
    // Adds a row to the running log; the row's sequence number.
    int LogConsole(const QString& title, const QString& content, int level, const QString& detail = {});
    int AddConsoleRow(TControlLogRecord record);
    void ClearLog();

    // Refreshes the icons of the selected doors of one controller.
    void ShowControllerDoorStates(int controllerID, bool reachable, const TControllerStatus& status);
    // Connects the controllers behind the selected doors (run state by
    // controller ID); the number of controllers handled.
    int ConnectSelectedControllers();
    // What the connection step checks first: with an empty door list the run
    // states are cleared, "请选择对应门！" shows and the answer is false.
    bool CheckDoorsListed();

    // Selected door items in list order, and the door of an item.
    QList<QListWidgetItem*> selectedDoorItems() const;
    // Door IDs of the selected items: items may go while events run, IDs stay.
    QList<int> selectedDoorIDs() const;
    // Online and Selected of every cached controller to false.
    void ClearRunStates();
    static int DoorIDOf(const QListWidgetItem* item);
    // The item of a door, or nullptr (the list may have been reloaded).
    QListWidgetItem* doorItemByID(int doorID) const;
    static DoorIcon IconOf(const QListWidgetItem* item);
    void setDoorIcon(QListWidgetItem* item, DoorIcon icon);
    // The icon a door gets from a status that was read: a door number
    // outside 1..4 reads state 0.
    static DoorIcon StateIcon(const t_b_DoorRecord& door, const TControllerStatus& status);

    // Shows the photo file in the photo panel; a missing file hides the panel.
    void ShowPhoto(const QString& file);

    // A console command in two steps. Its checks and questions (no door
    // selected, refusals, "确定要远程开门？", the upload's choices) need no
    // controller: they run without the busy guard, so the passes go on while
    // their boxes show, and give the work on the controllers, or nothing when
    // they ended the command. The work runs under the guard.
    using TCommandWork = std::function<void()>;
    using TCommandChecks = std::function<TCommandWork()>;
    // Runs a console command: nothing when the guard is held (a command never
    // starts inside other work); otherwise its checks, then its work under
    // the guard. The button is disabled meanwhile and enabled again in every
    // case; an error is shown, never thrown. False when the guard was held.
    bool RunCheckedCommand(QPushButton* button, const TCommandChecks& checks);
    // A command without checks: all of it runs under the guard.
    bool RunCommand(QPushButton* button, const std::function<void()>& work);
    // Binds a toolbar button to a command run through RunCheckedCommand (or
    // RunCommand) and enables it. With manageButton false the command enables
    // and disables the button itself.
    void bindCheckedCommand(const QString& buttonName, TCommandChecks checks, bool manageButton = true);
    void bindCommand(const QString& buttonName, std::function<void()> work, bool manageButton = true);
    bool isBound(const QPushButton* button) const { return m_bound.contains(button); }

    // ---- collection and monitoring ----
    struct TExtractResult {
        int Tried = 0;
        int Read = 0;
        bool Failed = false;      // a controller did not answer
        bool StoreFailed = false; // a batch could not be stored
    };
    // One collection pass over the online controllers: per-controller mode
    // writes connection rows and the summary, per-record mode a row per record.
    TExtractResult ExtractSwipeRecords(bool perRecord);
    void actBaseOP_SwipRecordsExecute();  // 提取记录
    void actBaseOP_RealSwipExecute();     // 实时提取
    void actBaseOP_RealMonitorExecute();  // 实时监控
    void actBaseOP_StopExecute();         // 停止
    // One monitoring pass.
    void PollMonitoredControllers();
    ConsolePollTimer* collectTimer() const { return tmr2; }
    ConsolePollTimer* monitorTimer() const { return tmr3; }
    // The photo file of a card: "<card>.jpg" in PHOTO of the program folder,
    // matched without regard to case; empty when there is none.
    static QString PhotoFileOfCard(qint64 card);

    // The zone IDs the filter takes: the chosen zone and every zone below it.
    // zones: (full name, ID) in combo order, without the "(所有区域)" entry.
    static QList<int> ZoneFilterIDs(const QList<QPair<QString, int>>& zones, const QString& chosen);

private:
    void build();
    // The work of a command under the guard, then done; while a pass holds
    // the guard, once it is free.
    void RunCommandWork(const TCommandWork& work, const std::function<void()>& done);
    void buildCollection();
    void restoreRunButtons();
    // Texts of one record for the console, the LED screens and the caption.
    void showRecordTexts(const t_d_SwipeRecordRecord& rec, int level, QString* detail, QString* summary);
    void fillZoneCombo();
    QPushButton* addButton(const QString& name, const QString& caption);

    TMainForm* m_main;
    QWidget* m_page = nullptr;
    QComboBox* cbb9 = nullptr;
    QListWidget* lv1 = nullptr;
    QGroupBox* m_detailGroup = nullptr;
    QPlainTextEdit* mmo1 = nullptr;
    QWidget* pnlUserImage = nullptr;
    QLabel* img2 = nullptr;
    QTableView* m_grid = nullptr;
    TConsoleLogModel* m_log = nullptr;
    QMenu* m_gridMenu = nullptr;
    QList<QPushButton*> m_buttons;
    QSet<const QPushButton*> m_bound;
    t_b_DoorRecordList DoorRows;
    TfmPhotoShowForm* m_photoForm = nullptr;
    ConsolePollTimer* tmr2 = nullptr;
    ConsolePollTimer* tmr3 = nullptr;
};

// The console of the main window (set while it exists).
extern TConsolePage* ConsolePage;

// Hangs the console on the main window.
void InstallConsole(TMainForm* main);
