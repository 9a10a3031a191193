/*
 * Dialog that writes new network parameters to one controller found by a search. Prepare fills the
 * fields from the search record and clears the result. bt1Click checks the addresses and port,
 * then sends them through KVBind6100. The operation log is written only after the controller
 * accepts the values. ShowDialog returns true only after such a successful write.
 */
#include "ModifyNetworkForm.h"
#include "console/ConsoleBusy.h"
#include "ui_ModifyNetworkForm.h"

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/FormHelpers.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"

#include "NumberedMessage.h"

TfmModifyNetworkForm::TfmModifyNetworkForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ModifyNetworkForm>())
{
    ui->setupUi(this);
    ConnectWhenFree(ui->bt1, [this] { Guarded([this] { bt1Click(); }); });
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmModifyNetworkForm::~TfmModifyNetworkForm() = default;

void TfmModifyNetworkForm::Prepare(const TSearchControllerRecord& r)
{
    // Cleared on every Prepare, so an earlier success cannot carry over to this showing.
    m_result = false;
    ui->edt1->setText(r.SN);
    ui->edt2->setText(r.MAC);
    ui->edt3->setText(r.IP);
    ui->edt4->setText(r.Mask);
    ui->edt5->setText(r.Gateway);
    bool ok = false;
    // The port text is trimmed before parsing. " 8080 " gives 8080, while empty or non-numeric
    // text falls back to 60000.
    const int port = r.Port.trimmed().toInt(&ok);
    ui->edtSpin1->setValue(ok ? port : 60000);
}

bool TfmModifyNetworkForm::ShowDialog(const TSearchControllerRecord& record)
{
    Prepare(record);
    exec();
    return m_result;
}

void TfmModifyNetworkForm::bt1Click()
{
    TBusyButton busy(ui->bt1);
    TSearchControllerRecord r;
    // SN and MAC are taken as shown. IP, mask and gateway are trimmed before they are checked.
    r.SN = ui->edt1->text();
    r.MAC = ui->edt2->text();
    r.IP = ui->edt3->text().trimmed();
    r.Mask = ui->edt4->text().trimmed();
    r.Gateway = ui->edt5->text().trimmed();
    r.Port = ui->edtSpin1->text();
    // The checks run in order, and the first failure warns on its field and leaves the dialog open
    // without sending anything.
    if (!IsIPv4Address(r.IP))
        return WarnInputOr(ui->edt3, QStringLiteral("请输入正确的IP地址"),
                           [] { ShowInfoNumbered(84, QStringLiteral("请输入正确的IP地址")); });
    if (!IsIPv4Address(r.Mask))
        return WarnInput(ui->edt4, EditionText("请输入正确的子网掩码", "Please enter a valid subnet mask"));
    if (!IsIPv4Address(r.Gateway))
        return WarnInput(ui->edt5, EditionText("请输入正确的默认网关", "Please enter a valid default gateway"));
    if (ui->edtSpin1->value() < 1 || ui->edtSpin1->value() > 65535)
        return WarnInput(ui->edtSpin1, EditionText("请输入正确的端口(1-65535)", "Please enter a valid port (1-65535)"));

    QString failure;
    try {
        // A missing KVBind6100 and a false return both give the generic message. A thrown KvError
        // supplies its own message instead.
        if (!KVBind6100 || !KVBind6100->SetNetworkParams(r))
            failure = EditionText("控制器没有接受新的网络参数", "The controller did not accept the new network parameters");
    } catch (const KvError& e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        ShowError(EditionText("修改网络参数失败：%1", "Modifying the network parameters failed: %1").arg(failure));
        return;
    }
    BLL->WriteOperationLog(EditionText("修改网络参数: SN:%1, Mac:%2, IP:%3, Mask:%4, Port:%5 ",
                                       "Modify Network Parameters: SN:%1, Mac:%2, IP:%3, Mask:%4, Port:%5 ")
                               .arg(r.SN, r.MAC, r.IP, r.Mask, r.Port));
    // The result is set before accept, so ShowDialog returns true after exec ends.
    m_result = true;
    accept();
}
