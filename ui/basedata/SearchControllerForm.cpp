#include "SearchControllerForm.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"
#include "common/TextTableModel.h"
#include "controller/SearchAutoAdd.h"
#include "settings/PubData.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

} // namespace

// ---- network parameters ----------------------------------------------------------

TfmModifyNetworkForm::TfmModifyNetworkForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmModifyNetworkForm"));
    setWindowTitle(QStringLiteral("IP配置"));
    auto* form = new QFormLayout(this);
    auto edit = [&](const char* name, const QString& caption, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        form->addRow(PlainLabel(caption, this), e);
        return e;
    };
    edt1 = edit("edt1", QStringLiteral("产品序列号SN："), true);
    edt2 = edit("edt2", QStringLiteral("MAC地址："), true);
    edt3 = edit("edt3", QStringLiteral("IP地址："), false);
    edt4 = edit("edt4", QStringLiteral("子网掩码："), false);
    edt5 = edit("edt5", QStringLiteral("默认网关："), false);
    edtSpin1 = new QSpinBox(this);
    edtSpin1->setObjectName(QStringLiteral("edtSpin1"));
    edtSpin1->setRange(0, 65535);
    form->addRow(PlainLabel(QStringLiteral("默认端口："), this), edtSpin1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bt1 = AddButton(buttons, this, "bt1", QStringLiteral("确定"));
    bt2 = AddButton(buttons, this, "bt2", QStringLiteral("取消"));
    form->addRow(buttons);
    connect(bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmModifyNetworkForm::Prepare(const TSearchControllerRecord& r)
{
    m_result = false;
    edt1->setText(r.SN);
    edt2->setText(r.MAC);
    edt3->setText(r.IP);
    edt4->setText(r.Mask);
    edt5->setText(r.Gateway);
    bool ok = false;
    const int port = r.Port.trimmed().toInt(&ok);
    edtSpin1->setValue(ok ? port : 60000);
}

bool TfmModifyNetworkForm::ShowDialog(const TSearchControllerRecord& record)
{
    Prepare(record);
    exec();
    return m_result;
}

void TfmModifyNetworkForm::bt1Click()
{
    TBusyButton busy(bt1);
    TSearchControllerRecord r;
    r.SN = edt1->text();
    r.MAC = edt2->text();
    r.IP = edt3->text().trimmed();
    r.Mask = edt4->text().trimmed();
    r.Gateway = edt5->text().trimmed();
    r.Port = edtSpin1->text();
    if (!IsIPv4Address(r.IP))
        return WarnInput(edt3, QStringLiteral("请输入正确的IP地址"));
    if (!IsIPv4Address(r.Mask))
        return WarnInput(edt4, QStringLiteral("请输入正确的子网掩码"));
    if (!IsIPv4Address(r.Gateway))
        return WarnInput(edt5, QStringLiteral("请输入正确的默认网关"));
    if (edtSpin1->value() < 1 || edtSpin1->value() > 65535)
        return WarnInput(edtSpin1, QStringLiteral("请输入正确的端口(1-65535)"));

    QString failure;
    try {
        if (!KVBind6100 || !KVBind6100->SetNetworkParams(r))
            failure = QStringLiteral("控制器没有接受新的网络参数");
    } catch (const KvError& e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        ShowError(QStringLiteral("修改网络参数失败：%1").arg(failure));
        return;
    }
    BLL->WriteOperationLog(QStringLiteral("修改网络参数: SN:%1, Mac:%2, IP:%3, Mask:%4, Port:%5 ")
                               .arg(r.SN, r.MAC, r.IP, r.Mask, r.Port));
    m_result = true;
    accept();
}

// ---- search -----------------------------------------------------------------------

TfmSearchControllerForm::TfmSearchControllerForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSearchControllerForm"));
    setWindowTitle(QStringLiteral("搜索控制器"));
    resize(820, 400);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bt12 = AddButton(bar, this, "bt12", QStringLiteral("搜索同网段内的控制器"));
    bt1 = AddButton(bar, this, "bt1", QStringLiteral("修改该控制器网络参数"));
    bt9 = AddButton(bar, this, "bt9", QStringLiteral("自动添加搜索到的控制器"));
    ckb1 = new QCheckBox(QStringLiteral("修改后，立即重新搜索"), this);
    ckb1->setObjectName(QStringLiteral("ckb1"));
    ckb1->setChecked(true);
    bar->addWidget(ckb1);
    bar->addStretch();
    bt2 = AddButton(bar, this, "bt2", QStringLiteral("关闭"));
    layout->addLayout(bar);
    gd1 = new QTableView(this);
    gd1->setObjectName(QStringLiteral("gd1"));
    m_model = new TTextTableModel(this);
    SetupListView(gd1, m_model);
    layout->addWidget(gd1, 1);
    statusBar = new QStatusBar(this);
    layout->addWidget(statusBar);
    tmr1 = new QTimer(this);
    tmr1->setSingleShot(true);
    tmr1->setInterval(500);

    connect(tmr1, &QTimer::timeout, this, [this] {
        tmr1->stop();
        Guarded([this] { Search(); });
    });
    connect(bt12, &QPushButton::clicked, this, [this] {
        TBusyButton busy(bt12);
        Guarded([this] { Search(); });
    });
    connect(bt1, &QPushButton::clicked, this, [this] {
        TBusyButton busy(bt1);
        Guarded([this] { ModifySelected(); });
    });
    connect(gd1, &QTableView::doubleClicked, this, [this] { Guarded([this] { ModifySelected(); }); });
    connect(bt9, &QPushButton::clicked, this, [this] {
        TBusyButton busy(bt9);
        Guarded([this] { AutoAdd(); });
    });
    connect(bt2, &QPushButton::clicked, this, [this] {
        tmr1->stop();
        reject();
    });
    Prepare();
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
    m_model->clear();
    m_list = TSearchControllerList{};
    statusBar->clearMessage();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        if (!KVBind6100)
            failure = QStringLiteral("控制器组件不可用");
        else
            KVBind6100->SearchControllers(m_list);
    } catch (const KvError& e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        statusBar->showMessage(QStringLiteral("搜索失败"));
        ShowError(QStringLiteral("搜索失败：%1").arg(failure));
        return;
    }
    QVector<QStringList> rows;
    rows.reserve(m_list.Count);
    for (int i = 0; i < m_list.Count; ++i) {
        const TSearchControllerRecord& r = m_list.Items[i];
        rows.append({QString::number(i + 1), r.SN, r.IP, r.Mask, r.Gateway, r.Port, r.MAC, r.PCIP, QString()});
    }
    m_model->setRows(std::move(rows));
    statusBar->showMessage(QStringLiteral("搜索到%1个控制器").arg(m_list.Count));
}

void TfmSearchControllerForm::ModifySelected()
{
    const QList<int> rows = SelectedRows(gd1);
    if (rows.isEmpty())
        return;
    const int number = m_model->text(rows.first(), 0).toInt();
    if (number < 1 || number > m_list.Count)
        return;
    if (networkForm()->ShowDialog(m_list.Items[number - 1]) && ckb1->isChecked()) {
        Delay(500);
        Search();
    }
}

void TfmSearchControllerForm::AutoAdd()
{
    const TAutoAddResult result = AutoAddSearchedControllers(*BLL, m_list);
    BLL->LoadControllerCache();
    ShowInfo(result.message());
}
