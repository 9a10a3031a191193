#include "ControllerSet.h"

#include "ZoneForms.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"
#include "settings/PubData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

int pageOf(int doorCount)
{
    return doorCount == 1 ? 1 : doorCount == 2 ? 2 : 3;
}

// The door a reader belongs to (1-based), by the rows of the door pages.
int doorOfReader(int doorCount, int readerNo)
{
    if (doorCount == 1)
        return 1;
    if (doorCount == 2)
        return (readerNo + 1) / 2;
    return readerNo;
}

} // namespace

TfmControllerSet::TfmControllerSet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmControllerSet"));
    setWindowTitle(QStringLiteral("控制器"));
    auto* layout = new QVBoxLayout(this);
    pgc = new QStackedWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    layout->addWidget(pgc, 1);
    buildBasePage();
    m_pages[0] = buildDoorPage(1, QStringLiteral("单门双向控制器"),
                               {QStringLiteral("1号码进门 读卡器"), QStringLiteral("1号门出门 读卡器")});
    m_pages[1] = buildDoorPage(2, QStringLiteral("双门双向控制器"),
                               {QStringLiteral("1号码进门 读卡器"), QStringLiteral("1号门出门 读卡器"),
                                QStringLiteral("2号门进门 读卡器"), QStringLiteral("2号门出门 读卡器")});
    m_pages[2] = buildDoorPage(4, QStringLiteral("四门单向控制器"),
                               {QStringLiteral("1号码进门 读卡器"), QStringLiteral("2号门进门 读卡器"),
                                QStringLiteral("3号门进门 读卡器"), QStringLiteral("4号门进门 读卡器")});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bt1 = AddButton(buttons, this, "bt1", QStringLiteral("下一步》"));
    bt2 = AddButton(buttons, this, "bt2", QStringLiteral("取消"));
    layout->addLayout(buttons);
    connect(bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmControllerSet::~TfmControllerSet() = default;

void TfmControllerSet::buildBasePage()
{
    auto* page = new QWidget(pgc);
    page->setObjectName(QStringLiteral("tsBase"));
    auto* form = new QFormLayout(page);
    edtControllerNo = new QLineEdit(page);
    edtControllerNo->setObjectName(QStringLiteral("edtControllerNo"));
    edtControllerNo->setReadOnly(true);
    form->addRow(PlainLabel(QStringLiteral("*控制器编号："), page), edtControllerNo);
    edtControllerSN = new QLineEdit(page);
    edtControllerSN->setObjectName(QStringLiteral("edtControllerSN"));
    edtControllerSN->setMaxLength(9);
    form->addRow(PlainLabel(QStringLiteral("*产品序列号SN："), page), edtControllerSN);
    chkEnabled = new QCheckBox(QStringLiteral("启用"), page);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    form->addRow(QString(), chkEnabled);
    rb1 = new QRadioButton(QStringLiteral("小型局域网[同一网段]"), page);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("中大型局域网[跨网段]或Internet互联网"), page);
    rb2->setObjectName(QStringLiteral("rb2"));
    form->addRow(QString(), rb1);
    form->addRow(QString(), rb2);
    pnlIP = new QWidget(page);
    pnlIP->setObjectName(QStringLiteral("pnlIP"));
    auto* ipRow = new QHBoxLayout(pnlIP);
    ipRow->setContentsMargins(0, 0, 0, 0);
    edtIP = new QLineEdit(pnlIP);
    edtIP->setObjectName(QStringLiteral("edtIP"));
    edtPort = new QLineEdit(pnlIP);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    ipRow->addWidget(PlainLabel(QStringLiteral("IP:"), pnlIP));
    ipRow->addWidget(edtIP, 1);
    ipRow->addWidget(PlainLabel(QStringLiteral("Port:"), pnlIP));
    ipRow->addWidget(edtPort);
    form->addRow(QString(), pnlIP);
    connect(rb1, &QRadioButton::toggled, this, &TfmControllerSet::showIpPanel);
    connect(rb2, &QRadioButton::toggled, this, &TfmControllerSet::showIpPanel);
    edtNote = new QLineEdit(page);
    edtNote->setObjectName(QStringLiteral("edtNote"));
    form->addRow(PlainLabel(QStringLiteral("说明："), page), edtNote);
    auto* zoneRow = new QHBoxLayout;
    cbbAreas = new QComboBox(page);
    cbbAreas->setObjectName(QStringLiteral("cbbAreas"));
    bt3 = new QPushButton(QStringLiteral("区域管理"), page);
    bt3->setObjectName(QStringLiteral("bt3"));
    zoneRow->addWidget(cbbAreas, 1);
    zoneRow->addWidget(bt3);
    form->addRow(PlainLabel(QStringLiteral("所在区域："), page), zoneRow);
    form->addRow(PlainLabel(QStringLiteral("* 必填"), page));
    connect(bt3, &QPushButton::clicked, this, [this] { Guarded([this] { bt3Click(); }); });
    pgc->addWidget(page);
}

TfmControllerSet::DoorPage TfmControllerSet::buildDoorPage(int doorCount, const QString& title,
                                                          const QStringList& readerCaptions)
{
    DoorPage p;
    p.page = new QWidget(pgc);
    p.page->setObjectName(QStringLiteral("tsDoors%1").arg(doorCount));
    auto* v = new QVBoxLayout(p.page);
    v->addWidget(PlainLabel(title, p.page));
    auto* doorBox = new QGroupBox(p.page);
    auto* g = new QGridLayout(doorBox);
    g->addWidget(PlainLabel(QStringLiteral("门名称"), doorBox), 0, 0);
    g->addWidget(PlainLabel(QStringLiteral("控制方式"), doorBox), 0, 1);
    g->addWidget(PlainLabel(QStringLiteral("开门延时（秒）"), doorBox), 0, 2);
    for (int i = 0; i < doorCount; ++i) {
        DoorRow row;
        row.name = new QLineEdit(doorBox);
        row.name->setObjectName(QStringLiteral("edtDoorName%1").arg(i + 1));
        auto* radios = new QWidget(doorBox);
        auto* rl = new QHBoxLayout(radios);
        rl->setContentsMargins(0, 0, 0, 0);
        row.control = new QButtonGroup(radios);
        const QStringList captions = {QStringLiteral("在线"), QStringLiteral("常开"), QStringLiteral("常闭")};
        for (int k = 0; k < captions.size(); ++k) {
            auto* rb = new QRadioButton(captions[k], radios);
            rb->setObjectName(QStringLiteral("rbDoor%1Control%2").arg(i + 1).arg(k));
            row.control->addButton(rb, k);
            rl->addWidget(rb);
        }
        row.delay = new QSpinBox(doorBox);
        row.delay->setObjectName(QStringLiteral("spnDoorDelay%1").arg(i + 1));
        row.delay->setRange(0, 100);
        row.delay->setValue(3);
        row.enabled = new QCheckBox(QStringLiteral("启用"), doorBox);
        row.enabled->setObjectName(QStringLiteral("chkDoorEnabled%1").arg(i + 1));
        g->addWidget(row.name, i + 1, 0);
        g->addWidget(radios, i + 1, 1);
        g->addWidget(row.delay, i + 1, 2);
        g->addWidget(row.enabled, i + 1, 3);
        p.doors.append(row);
    }
    v->addWidget(doorBox);
    auto* readerBox = new QGroupBox(p.page);
    auto* rg = new QGridLayout(readerBox);
    rg->addWidget(PlainLabel(QStringLiteral("读卡器性质"), readerBox), 0, 1);
    for (int j = 0; j < readerCaptions.size(); ++j) {
        ReaderRow row;
        row.nature = new QComboBox(readerBox);
        row.nature->setObjectName(QStringLiteral("cbbReaderNature%1").arg(j + 1));
        row.nature->addItems({QStringLiteral("进门"), QStringLiteral("出门")});
        row.attend = new QCheckBox(QStringLiteral("作考勤"), readerBox);
        row.attend->setObjectName(QStringLiteral("chkReaderAttend%1").arg(j + 1));
        rg->addWidget(PlainLabel(readerCaptions[j], readerBox), j + 1, 0);
        rg->addWidget(row.nature, j + 1, 1);
        rg->addWidget(row.attend, j + 1, 2);
        p.readers.append(row);
    }
    v->addWidget(readerBox);
    v->addStretch();
    pgc->addWidget(p.page);
    return p;
}

const TfmControllerSet::DoorPage& TfmControllerSet::doorPage(int doorCount) const
{
    return m_pages[pageOf(doorCount) - 1];
}

int TfmControllerSet::ControlIndex(int doorControl)
{
    return doorControl == 1 ? 1 : doorControl == 2 ? 2 : 0;
}

int TfmControllerSet::ControlCode(int index)
{
    return index == 1 ? 1 : index == 2 ? 2 : 3;
}

void TfmControllerSet::showIpPanel()
{
    pnlIP->setVisible(rb2->isChecked());
}

void TfmControllerSet::LoadZoneChoices()
{
    BLL->LoadZoneCache();
    cbbAreas->clear();
    cbbAreas->addItem(QString(), 0);
    for (const auto& z : BLL->ZoneList.Items)
        cbbAreas->addItem(z.ZoneName, z.ZoneID);
    cbbAreas->setCurrentIndex(0);
}

void TfmControllerSet::Prepare(int mode, int controllerNO)
{
    m_mode = mode;
    m_step = 1;
    m_doorCount = 0;
    bt1->setText(QStringLiteral("下一步》"));
    pgc->setCurrentIndex(0);
    m_doors.clear();
    m_readers.clear();
    if (mode == 2) {
        BLL->SQL.ClearController(m_controller);
        m_controller.ControllerNO = BLL->GetMaxControllerNO() + 1;
    } else {
        BLL->SQL.GetController(SqlText("where f_ControllerNO = ?", controllerNO), m_controller);
    }
    edtControllerNo->setText(QString::number(m_controller.ControllerNO));
    edtControllerSN->setText(m_controller.ControllerSN == 0 ? QString() : QString::number(m_controller.ControllerSN));
    chkEnabled->setChecked(m_controller.Enabled == 1);
    if (!m_controller.IP.isEmpty())
        rb2->setChecked(true);
    else
        rb1->setChecked(true);
    showIpPanel();
    edtIP->setText(m_controller.IP);
    edtPort->setText(QString::number(m_controller.PORT));
    edtNote->setText(m_controller.Note);
    LoadZoneChoices();
    if (m_controller.ZoneID > 0) {
        const int i = cbbAreas->findData(m_controller.ZoneID);
        if (i >= 0)
            cbbAreas->setCurrentIndex(i);
    }
}

int TfmControllerSet::ShowDialog(int mode, int controllerNO)
{
    Prepare(mode, controllerNO);
    return exec();
}

void TfmControllerSet::bt1Click()
{
    if (m_step == 1)
        step1();
    else
        step2();
}

bool TfmControllerSet::step1()
{
    bool ok = false;
    const int number = edtControllerNo->text().trimmed().toInt(&ok);
    if (!ok || number <= 0) {
        WarnInput(edtControllerNo, QStringLiteral("控制器编号输入错误"));
        return false;
    }
    const int serial = edtControllerSN->text().trimmed().toInt();
    const int doorCount = DoorCountBySN(serial);
    if (doorCount == 0) {
        WarnInput(edtControllerSN, QStringLiteral("控制器序列号SN输入错误(9位数字)"));
        return false;
    }
    QString ip;
    int port = m_controller.PORT;
    if (rb2->isChecked()) {
        ip = edtIP->text().trimmed();
        if (!IsIPv4Address(ip) && !IsDomainName(ip)) {
            WarnInput(edtIP, QStringLiteral("请输入正确的IP地址"));
            return false;
        }
        port = edtPort->text().trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            WarnInput(edtPort, QStringLiteral("请输入正确的端口(1-65535)"));
            return false;
        }
    }
    // Another controller with this serial number (modify: any but this one).
    const int holder = BLL->SQL.GetFieldInt(
        SqlText("select f_ControllerID from t_b_Controller where f_ControllerSN = ? and f_ControllerID <> ?", serial,
                m_mode == 1 ? m_controller.ControllerID : 0),
        QStringLiteral("f_ControllerID"));
    if (holder > 0) {
        WarnInput(edtControllerSN, QStringLiteral("此控制器序列号SN已存在！"));
        return false;
    }
    if (m_mode == 1) {
        const int storedCount = DoorCountBySN(m_controller.ControllerSN);
        if (storedCount != 0 && storedCount != doorCount) {
            WarnInput(edtControllerSN,
                      QStringLiteral("此序列号SN是%1门控制器，原控制器是%2门控制器，门、读卡器和权限将不再对应，不能修改。"
                                     "请删除原控制器后再添加。")
                          .arg(doorCount)
                          .arg(storedCount));
            return false;
        }
    }

    m_controller.ControllerNO = number;
    m_controller.ControllerSN = serial;
    m_controller.IP = ip;
    m_controller.PORT = port;
    m_controller.Note = edtNote->text();
    m_controller.ZoneID = cbbAreas->currentData().toInt();
    m_controller.Enabled = chkEnabled->isChecked() ? 1 : 0;

    if (m_mode == 1) {
        BLL->SQL.GetDoorList(SqlText("where f_ControllerID = ?", m_controller.ControllerID), "order by f_DoorNo",
                             m_doors);
        BLL->SQL.GetReaderList(SqlText("where f_ControllerID = ?", m_controller.ControllerID), "order by f_ReaderNo",
                               m_readers);
        if (m_doors.ReadFailed || m_readers.ReadFailed) {
            ShowError(QStringLiteral("读取门和读卡器失败：%1").arg(BLL->SQL.LastReadError));
            return false;
        }
    } else {
        m_controller.ControllerNO = BLL->GetMaxControllerNO() + 1;
        edtControllerNo->setText(QString::number(m_controller.ControllerNO));
        BLL->MakeDefaultDoors(m_controller.ControllerNO, doorCount, m_doors, m_readers);
    }
    m_doorCount = doorCount;
    m_step = 2;
    bt1->setText(QStringLiteral("确定"));
    pgc->setCurrentIndex(pageOf(doorCount));
    ShowDoorPage(doorCount);
    return true;
}

void TfmControllerSet::ShowDoorPage(int doorCount)
{
    const DoorPage& p = doorPage(doorCount);
    for (int i = 0; i < p.doors.size(); ++i) {
        const DoorRow& row = p.doors[i];
        if (i >= m_doors.Count) {
            row.name->clear();
            continue;
        }
        const t_b_DoorRecord& d = m_doors.Items[i];
        row.name->setText(d.DoorName);
        row.control->button(ControlIndex(d.DoorControl))->setChecked(true);
        row.enabled->setChecked(d.DoorEnabled == 1);
        row.delay->setValue(d.DoorDelay);
    }
    for (int j = 0; j < p.readers.size(); ++j) {
        const ReaderRow& row = p.readers[j];
        if (j >= m_readers.Count) {
            row.nature->setCurrentIndex(-1);
            continue;
        }
        const t_b_ReaderRecord& r = m_readers.Items[j];
        row.nature->setCurrentIndex(row.nature->findText(LastDashItem(r.ReaderName)));
        row.attend->setChecked(r.Attend == 1);
    }
}

bool TfmControllerSet::ReadDoorPage(int doorCount)
{
    const DoorPage& p = doorPage(doorCount);
    const int doors = std::min<int>(p.doors.size(), m_doors.Count);
    const int readers = std::min<int>(p.readers.size(), m_readers.Count);
    for (int i = 0; i < doors; ++i) {
        if (p.doors[i].name->text().trimmed().isEmpty()) {
            WarnInput(p.doors[i].name, QStringLiteral("门名称，不能为空"));
            return false;
        }
    }
    for (int j = 0; j < readers; ++j) {
        if (p.readers[j].nature->currentText().trimmed().isEmpty()) {
            WarnInput(p.readers[j].nature, QStringLiteral("读卡器性质，不能为空"));
            return false;
        }
    }
    for (int i = 0; i < doors; ++i) {
        t_b_DoorRecord& d = m_doors.Items[i];
        const DoorRow& row = p.doors[i];
        d.DoorName = row.name->text().trimmed();
        d.DoorEnabled = row.enabled->isChecked() ? 1 : 0;
        d.DoorControl = ControlCode(row.control->checkedId());
        d.DoorDelay = row.delay->value();
    }
    for (int j = 0; j < readers; ++j) {
        t_b_ReaderRecord& r = m_readers.Items[j];
        const ReaderRow& row = p.readers[j];
        const int door = doorOfReader(doorCount, j + 1);
        const QString doorName = door <= doors ? m_doors.Items[door - 1].DoorName : QString();
        r.ReaderName = doorName + QLatin1Char('-') + row.nature->currentText().trimmed();
        r.Attend = row.attend->isChecked() ? 1 : 0;
    }
    return true;
}

bool TfmControllerSet::step2()
{
    if (!ReadDoorPage(m_doorCount))
        return false;
    m_controller.DoorNames = TKVBLL::DoorNamesText(m_doors);
    bool saved = false;
    if (m_mode == 1) {
        saved = BLL->UpdateController(m_controller, m_doors, m_readers);
    } else {
        const int id = BLL->AddController(m_controller, m_doors, m_readers);
        saved = id > 0;
        if (saved)
            m_controller.ControllerID = id;
    }
    if (!saved) {
        ShowError(QStringLiteral("保存控制器失败：%1").arg(BLL->SQL.LastError));
        return false;
    }
    BLL->UpdateReaderInOut();
    BLL->LoadControllerCache();
    BLL->LoadDoorCache();
    BLL->LoadReaderCache();
    accept();
    return true;
}

void TfmControllerSet::bt3Click()
{
    if (!m_zoneManager)
        m_zoneManager = new TfmZoneManagerForm(this);
    m_zoneManager->exec();
    LoadZoneChoices();
}
