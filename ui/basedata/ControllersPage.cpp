/*
 * Base-settings page for controllers. It takes over the main window's controller grid and sits in
 * that grid's place in the client stack. A zone combo filters the grid, and toolbar buttons open
 * the add, modify, search, print and export actions. The add, modify and search dialogs are
 * created lazily and parented to the main window. After each change, the page reloads
 * ControllerRows and refills the grid. InstallBaseData builds one page and binds the main window's
 * actions to it.
 */
#include "ControllersPage.h"
#include "common/EditionTexts.h"
#include "ui_ControllersPage.h"

#include "ControllerSet.h"
#include "ControllerTaskManagerForm.h"
#include "SearchControllerForm.h"

#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/Prompt.h"
#include "settings/PubData.h"
#include "common/ProgramKind.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

TControllersPage::TControllersPage(TMainForm* main)
    : QWidget(main)
    , ui(std::make_unique<Ui::ControllersPage>())
    , m_main(main)
    , gd1Controller(main->controllerGrid())
{
    ui->setupUi(this);
    // Each entry pairs a button with its handler. m_buttons keeps the buttons in this order for
    // lookup by caption.
    const std::pair<QPushButton*, void (TControllersPage::*)()> buttons[] = {
        {ui->btnSearch, &TControllersPage::actSearchControllerExecute},
        {ui->btnAdd, &TControllersPage::actBaseSet_AddExecute},
        {ui->btnModify, &TControllersPage::actBaseSet_ModifyExecute},
        {ui->btnDelete, &TControllersPage::actBaseSet_DeleteExecute},
        {ui->btnPrint, &TControllersPage::actBaseSet_PrintExecute},
        {ui->btnExport, &TControllersPage::actBaseSet_Output2ExcelExecute},
    };
    for (const auto& [b, handler] : buttons) {
        // The init-capture copies the structured binding, which this lambda could not capture by
        // name under C++17.
        connect(b, &QPushButton::clicked, this, [this, handler = handler] { Guarded([this, handler] { (this->*handler)(); }); });
        m_buttons.append(b);
    }

    // The main window's grid moves into this page, which takes its place.
    QStackedWidget* stack = main->clientPages(ClientPage::BaseSet);
    // The index must be read before removeWidget; once the grid is removed, indexOf returns -1.
    const int at = stack->indexOf(gd1Controller);
    stack->removeWidget(gd1Controller);
    ui->pageLayout->addWidget(gd1Controller, 1);
    gd1Controller->show(); // hidden while it was a page of the stack
    // Putting the page at the grid's old index keeps the order of the other stack pages. If the
    // grid was not in the stack, the page is appended.
    if (at >= 0)
        stack->insertWidget(at, this);
    else
        stack->addWidget(this);

    gd1Controller->setSelectionBehavior(QAbstractItemView::SelectRows);
    gd1Controller->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gd1Controller->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The door names, the longest texts, take the width the page has left.
    gd1Controller->horizontalHeader()->setStretchLastSection(true);
    gd1Controller->setContextMenuPolicy(Qt::NoContextMenu);
    gd1Controller->verticalHeader()->setVisible(false);
    connect(gd1Controller, &QTableWidget::cellDoubleClicked, this,
            [this] { Guarded([this] { actBaseSet_ModifyExecute(); }); });
    connect(ui->cbbAreas, &QComboBox::activated, this, [this] { Guarded([this] { LoadControllerList(); }); });
}

TControllersPage::~TControllersPage() = default;

QComboBox* TControllersPage::zoneFilter() const
{
    return ui->cbbAreas;
}

// Compares against each button's current displayed text and returns the first match, or nullptr if
// no button matches.
QPushButton* TControllersPage::button(const QString& caption) const
{
    for (QPushButton* b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

TfmControllerSet* TControllersPage::controllerSet()
{
    if (!m_controllerSet)
        m_controllerSet = new TfmControllerSet(m_main);
    return m_controllerSet;
}

TfmControllerTaskManagerForm* TControllersPage::taskManager()
{
    if (!m_taskManager)
        m_taskManager = new TfmControllerTaskManagerForm(m_main);
    return m_taskManager;
}

TfmSearchControllerForm* TControllersPage::searchForm()
{
    if (!m_searchForm)
        m_searchForm = new TfmSearchControllerForm(m_main);
    return m_searchForm;
}

void TControllersPage::actBaseSet_ControlExecute()
{
    // Shows the page before filling it. PrepareControllerPage must come before LoadControllerList,
    // because the load reads the zone combo it rebuilds.
    m_main->clientArea()->setCurrentIndex(static_cast<int>(ClientPage::BaseSet));
    m_main->clientPages(ClientPage::BaseSet)->setCurrentWidget(this);
    PrepareControllerPage();
    LoadControllerList();
}

void TControllersPage::PrepareControllerPage()
{
    // There are eight columns, one for each cell LoadControllerList fills per row.
    gd1Controller->setColumnCount(8);
    gd1Controller->setHorizontalHeaderLabels(EditionCaptions({QStringLiteral("控制器编号"), QStringLiteral("产品序列号SN"),
                                                              QStringLiteral("启用"), QStringLiteral("IP"), QStringLiteral("PORT"),
                                                              QStringLiteral("所在区域"), QStringLiteral("说明"),
                                                              QStringLiteral("所控制的门")}));
    BLL->LoadZoneCache();
    ui->cbbAreas->clear();
    // Item 0 is the all-zones entry with data 0. Real zones follow in ZoneList order, each
    // carrying its ZoneID. Resetting to index 0 drops any earlier filter.
    ui->cbbAreas->addItem(EditionText("(所有区域)", "(All Zones)"), 0);
    for (const auto& z : BLL->ZoneList.Items)
        ui->cbbAreas->addItem(z.ZoneName, z.ZoneID);
    ui->cbbAreas->setCurrentIndex(0);
}

void TControllersPage::LoadControllerList()
{
    SqlText where;
    // Index 0 means no filter and no where clause. Otherwise every zone's name and id, excluding
    // item 0, goes to ZoneFilterIDs together with the chosen name, and the ids it returns form the
    // in list.
    if (ui->cbbAreas->currentIndex() > 0) {
        QList<QPair<QString, int>> zones;
        for (int i = 1; i < ui->cbbAreas->count(); ++i)
            zones.append({ui->cbbAreas->itemText(i), ui->cbbAreas->itemData(i).toInt()});
        where.addIntList("where f_ZoneId in", TKVBLL::ZoneFilterIDs(zones, ui->cbbAreas->currentText()));
    }
    BLL->SQL.GetControllerList(where, "order by F_ControllerNo", ControllerRows);
    // A read failure is shown, but the grid is still refilled from the rows that are held.
    if (ControllerRows.ReadFailed)
        ShowError(EditionText("读取控制器失败：%1", "Controllers not read: %1").arg(ControllerRows.ReadError));
    // Setting the count to 0 first drops all old items, so no stale cells survive the resize.
    gd1Controller->setRowCount(0);
    gd1Controller->setRowCount(ControllerRows.Count);
    auto cell = [this](int row, int col, const QString& text) {
        gd1Controller->setItem(row, col, new QTableWidgetItem(text));
    };
    for (int i = 0; i < ControllerRows.Count; ++i) {
        const t_b_ControllerRecord& c = ControllerRows.Items[i];
        t_b_Controller_ZoneRecord z;
        // The zone column stays empty when ZoneID is 0 or less, or when GetZone finds nothing.
        const QString zoneName = c.ZoneID > 0 && BLL->GetZone(c.ZoneID, z) ? z.ZoneName : QString();
        cell(i, 0, QString::number(c.ControllerNO));
        cell(i, 1, QString::number(c.ControllerSN));
        cell(i, 2, YesNoText(c.Enabled));
        cell(i, 3, c.IP);
        cell(i, 4, QString::number(c.PORT));
        cell(i, 5, zoneName);
        cell(i, 6, c.Note);
        cell(i, 7, c.DoorNames);
    }
}

QList<int> TControllersPage::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : gd1Controller->selectionModel()->selectedRows())
        rows.append(i.row());
    // Selection order follows the clicks, so sorting makes rows.first() the topmost selected row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TControllersPage::actBaseSet_AddExecute()
{
    controllerSet()->ShowDialog(2, 0);
    // After an add, the zone list is rebuilt, which also resets the filter to all zones. Modify
    // keeps the current filter.
    PrepareControllerPage();
    LoadControllerList();
}

void TControllersPage::actBaseSet_ModifyExecute()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Only the topmost selected row is edited, identified by the controller number in column 0.
    const int number = gd1Controller->item(rows.first(), 0)->text().toInt();
    controllerSet()->ShowDialog(1, number);
    LoadControllerList();
}

void TControllersPage::actBaseSet_DeleteExecute()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const auto answer = Prompt().question(EditionText("确定需要删除【%1】条记录吗？", "Are you sure to delete [%1] records?").arg(rows.size()),
                                          EditionText("删除确认", "Confirm Delete"), PromptService::Buttons::YesNo,
                                          PromptService::Answer::No);
    if (answer == PromptService::Answer::Yes) {
        QStringList failed;
        for (int r : rows) {
            const int number = gd1Controller->item(r, 0)->text().toInt();
            // Failed numbers are collected so one message lists them all. LastError is shown once,
            // after the whole loop has run.
            if (!BLL->DeleteControllerByNO(number))
                failed << QString::number(number);
        }
        if (!failed.isEmpty())
            ShowError(EditionText("删除控制器失败：%1\n%2", "Controllers not deleted: %1\n%2").arg(failed.join(QLatin1Char(' ')), BLL->SQL.LastError));
    }
    // The cache and the grid are reloaded even when the answer was No.
    BLL->LoadControllerCache();
    LoadControllerList();
}

void TControllersPage::actBaseSet_PrintExecute()
{
    PrintList(*gd1Controller->model(), QStringLiteral("控制器列表"), this);
}

void TControllersPage::actBaseSet_Output2ExcelExecute()
{
    ExportListToExcel(*gd1Controller->model(), QStringLiteral("控制器列表"), this);
}

void TControllersPage::actSearchControllerExecute()
{
    searchForm()->ShowDialog();
    LoadControllerList();
}

void InstallBaseData(TMainForm* main)
{
    // Parented to main through the constructor. Each handler captures this one page.
    auto* page = new TControllersPage(main);
    main->setActionHandler(QStringLiteral("actController"), [page] { page->actBaseSet_ControlExecute(); });
    main->setActionHandler(QStringLiteral("actSearchController"), [page] {
        // The headings and zone combo are prepared without switching to the page, because the
        // search dialog reloads the grid afterwards.
        page->PrepareControllerPage();
        page->actSearchControllerExecute();
    });
    main->setActionHandler(QStringLiteral("actTaskList"), [page] { page->taskManager()->ShowDialog(); });
}
