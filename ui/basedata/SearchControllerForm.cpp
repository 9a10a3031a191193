/*
 * Dialog that searches the network for controllers, lists them in a numbered grid, opens a
 * network-parameter dialog for the chosen one and adds the found controllers to the business
 * layer. Prepare loads the controller cache, sets the grid headings and starts a 500 ms
 * single-shot timer whose timeout runs Search once the console is free. Search refills m_list and
 * the grid together. ModifySelected and AutoAdd both work on m_list, so they act on the results of
 * the last search.
 */
#include "SearchControllerForm.h"
#include "console/ConsoleBusy.h"
#include "ui_SearchControllerForm.h"

#include "ModifyNetworkForm.h"

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/FormHelpers.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/TextTableModel.h"
#include "bll/SearchAutoAdd.h"
#include "settings/PubData.h"

#include "NumberedMessage.h"

#include <QApplication>
#include <QTimer>

TfmSearchControllerForm::TfmSearchControllerForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SearchControllerForm>())
{
    ui->setupUi(this);
    m_model = new TTextTableModel(this);
    SetupListView(ui->gd1, m_model);
    // Single-shot, so each Prepare gives at most one delayed search.
    tmr1 = new QTimer(this);
    tmr1->setSingleShot(true);
    tmr1->setInterval(500);

    // The search waits for work on the controllers that runs now.
    connect(tmr1, &QTimer::timeout, this, [this] {
        tmr1->stop();
        ConsoleBusy::RunWhenFree(this, [this] { Guarded([this] { Search(); }); });
    });
    ConnectWhenFree(ui->bt12, [this] {
        TBusyButton busy(ui->bt12);
        Guarded([this] { Search(); });
    });
    ConnectWhenFree(ui->bt1, [this] {
        TBusyButton busy(ui->bt1);
        Guarded([this] { ModifySelected(); });
    });
    connect(ui->gd1, &QTableView::doubleClicked, this,
            [this] { ConsoleBusy::RunWhenFree(this, [this] { Guarded([this] { ModifySelected(); }); }); });
    ConnectWhenFree(ui->bt9, [this] {
        TBusyButton busy(ui->bt9);
        Guarded([this] { AutoAdd(); });
    });
    // Stops a pending delayed search so it cannot run after the dialog has been closed.
    connect(ui->bt2, &QPushButton::clicked, this, [this] {
        tmr1->stop();
        reject();
    });
    Prepare();
}

TfmSearchControllerForm::~TfmSearchControllerForm() = default;

QTableView* TfmSearchControllerForm::grid() const
{
    return ui->gd1;
}

TfmModifyNetworkForm* TfmSearchControllerForm::networkForm()
{
    if (!m_networkForm)
        m_networkForm = new TfmModifyNetworkForm(this);
    return m_networkForm;
}

void TfmSearchControllerForm::Prepare()
{
    BLL->LoadControllerCache();
    m_model->setHeadings({QString(), QStringLiteral("产品序列号SN"), QStringLiteral("IP"), QStringLiteral("子网掩码"),
                          QStringLiteral("默认网关"), QStringLiteral("PORT"), QStringLiteral("MAC地址"),
                          QStringLiteral("电脑IP地址"), QStringLiteral("备注")});
    tmr1->start();
}

void TfmSearchControllerForm::ShowDialog()
{
    Prepare();
    exec();
    tmr1->stop();
}

void TfmSearchControllerForm::Search()
{
    // The grid and the list are emptied first, so a failed search leaves both empty.
    m_model->clear();
    m_list = TSearchControllerList{};
    ui->statusBar->clearMessage();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        if (!KVBind6100)
            failure = EditionText("控制器组件不可用", "The controller component is not available");
        else
            KVBind6100->SearchControllers(m_list);
    } catch (const KvError& e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    // On failure the grid stays empty, and both the status bar and an error box report it.
    if (!failure.isEmpty()) {
        ui->statusBar->showMessage(EditionText("搜索失败", "Search failed"));
        ShowError(EditionText("搜索失败：%1", "Search failed: %1").arg(failure));
        return;
    }
    QVector<QStringList> rows;
    rows.reserve(m_list.Count);
    for (int i = 0; i < m_list.Count; ++i) {
        const TSearchControllerRecord& r = m_list.Items[i];
        // Column 0 holds the 1-based position in m_list, and ModifySelected reads it back to find
        // the record; for example, row "3" maps to Items[2].
        rows.append({QString::number(i + 1), r.SN, r.IP, r.Mask, r.Gateway, r.Port, r.MAC, r.PCIP, QString()});
    }
    m_model->setRows(std::move(rows));
    ui->gd1->resizeColumnsToContents();
    ui->statusBar->showMessage(EditionText("搜索到%1个控制器", "%1 controller(s) found").arg(m_list.Count));
}

void TfmSearchControllerForm::ModifySelected()
{
    const QList<int> rows = SelectedRows(ui->gd1);
    if (rows.isEmpty())
        return;
    // The number is read from the row's own text, so it still matches if the rows are reordered.
    // Text that is not numeric gives 0, which the range check rejects.
    const int number = m_model->text(rows.first(), 0).toInt();
    if (number < 1 || number > m_list.Count)
        return;
    // When ckb1 is ticked and the dialog reports a change, the code waits 500 ms and searches
    // again so the grid shows the new parameters.
    if (networkForm()->ShowDialog(m_list.Items[number - 1]) && ui->ckb1->isChecked()) {
        Delay(500);
        Search();
    }
}

void TfmSearchControllerForm::AutoAdd()
{
    // The cache is reloaded after adding so that later lookups see the added or updated
    // controllers.
    const TAutoAddResult result = AutoAddSearchedControllers(*BLL, m_list);
    BLL->LoadControllerCache();
    ShowInfoNumbered(0, NumberedFormat(42, QStringLiteral("自动添加或更新:%d个控制器%s%s"), result.Count, QStringLiteral("\r\n"),
                                       result.AddedText())
                            + result.Details());
}
