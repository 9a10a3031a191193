#pragma once
#include <QWidget>
#include <memory>

#include "db/Records.h"

namespace Ui {
class ControllersPage;
}
class QComboBox;
class QPushButton;
class QTableWidget;
class TMainForm;
class TfmControllerSet;
class TfmSearchControllerForm;
class TfmControllerTaskManagerForm;

// The controllers page of the base-settings area: toolbar, zone filter and
// the main window's controller grid.
class TControllersPage : public QWidget {
    Q_OBJECT
public:
    explicit TControllersPage(TMainForm* main);
    ~TControllersPage() override;

    t_b_ControllerRecordList ControllerRows;

    void actBaseSet_ControlExecute();
    void PrepareControllerPage();
    void LoadControllerList();
    void actBaseSet_AddExecute();
    void actBaseSet_ModifyExecute();
    void actBaseSet_DeleteExecute();
    void actBaseSet_PrintExecute();
    void actBaseSet_Output2ExcelExecute();
    void actSearchControllerExecute();

    QTableWidget* grid() const { return gd1Controller; }
    QComboBox* zoneFilter() const;
    QPushButton* button(const QString& caption) const;
    // Dialogs, created on first use.
    TfmControllerSet* controllerSet();
    TfmSearchControllerForm* searchForm();
    // The timed tasks (an access-control page that lives with the controllers).
    TfmControllerTaskManagerForm* taskManager();

private:
    QList<int> selectedRows() const;

    std::unique_ptr<Ui::ControllersPage> ui;
    TMainForm* m_main;
    QTableWidget* gd1Controller;
    QList<QPushButton*> m_buttons;
    TfmControllerSet* m_controllerSet = nullptr;
    TfmSearchControllerForm* m_searchForm = nullptr;
    TfmControllerTaskManagerForm* m_taskManager = nullptr;
};

// Hangs the base-data pages and dialogs on the main window.
void InstallBaseData(TMainForm* main);
