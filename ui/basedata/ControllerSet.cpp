/*
 * Adds (mode 2) or modifies (mode 1) a controller in two steps driven by bt1 and m_step. Step 1
 * validates the number, SN, address and port, checks that the SN is unique and matches the stored
 * door count, copies the values into m_controller, then loads or creates the doors and readers.
 * Step 2 shows the door page for that door count, reads it back into m_doors and m_readers, and
 * saves through the BLL, then refreshes the in/out data and the caches. The three door pages are
 * bound once in the constructor by widget name.
 */
#include "ControllerSet.h"
#include "ui_ControllerSet.h"

#include "ZoneForms.h"

#include "bll/KVBLL.h"
#include "common/EditionTexts.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"
#include "settings/PubData.h"

#include "NumberedMessage.h"
#include "common/ProgramKind.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

// 1 gives 1, 2 gives 2, and any other count gives 3 (the four-door page). Page 0 of pgc is step 1,
// so this value is the pgc index directly and, minus 1, the m_pages index.
int pageOf(int doorCount)
{
    return doorCount == 1 ? 1 : doorCount == 2 ? 2 : 3;
}

// The door a reader belongs to (1-based), by the rows of the door pages.
int doorOfReader(int doorCount, int readerNo)
{
    // With one door, both readers belong to door 1. With two doors, readers 1 and 2 belong to door
    // 1 and readers 3 and 4 to door 2. With four doors, reader n belongs to door n.
    if (doorCount == 1)
        return 1;
    if (doorCount == 2)
        return (readerNo + 1) / 2;
    return readerNo;
}

} // namespace

TfmControllerSet::TfmControllerSet(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ControllerSet>())
{
    ui->setupUi(this);
    // The order 1, 2, 4 matches pageOf minus 1.
    m_pages[0] = bindDoorPage(1);
    m_pages[1] = bindDoorPage(2);
    m_pages[2] = bindDoorPage(4);
    connect(ui->rb1, &QRadioButton::toggled, this, &TfmControllerSet::showIpPanel);
    connect(ui->rb2, &QRadioButton::toggled, this, &TfmControllerSet::showIpPanel);
    connect(ui->bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bt3, &QPushButton::clicked, this, [this] { Guarded([this] { bt3Click(); }); });
}

TfmControllerSet::~TfmControllerSet() = default;

TfmControllerSet::DoorPage TfmControllerSet::bindDoorPage(int doorCount)
{
    DoorPage p;
    p.page = findChild<QWidget*>(QStringLiteral("tsDoors%1").arg(doorCount));
    for (int i = 1; i <= doorCount; ++i) {
        // Widget names end in "<doorCount>_<row>", for example "edtDoor2_1". Button IDs 0, 1 and 2
        // are online, open and closed, as ControlIndex and ControlCode expect.
        const QString row = QStringLiteral("%1_%2").arg(doorCount).arg(i);
        DoorRow d;
        d.name = findChild<QLineEdit*>(QStringLiteral("edtDoor") + row);
        d.control = new QButtonGroup(this);
        d.control->addButton(findChild<QRadioButton*>(QStringLiteral("rbOnline") + row), 0);
        d.control->addButton(findChild<QRadioButton*>(QStringLiteral("rbOpen") + row), 1);
        d.control->addButton(findChild<QRadioButton*>(QStringLiteral("rbClosed") + row), 2);
        d.delay = findChild<QSpinBox*>(QStringLiteral("spnDelay") + row);
        d.enabled = findChild<QCheckBox*>(QStringLiteral("chkDoor") + row);
        p.doors.append(d);
    }
    // A one-door page has two reader rows; the other pages have four.
    const int readers = doorCount == 1 ? 2 : 4;
    for (int j = 1; j <= readers; ++j) {
        const QString row = QStringLiteral("%1_%2").arg(doorCount).arg(j);
        p.readers.append({findChild<QComboBox*>(QStringLiteral("cbbReader") + row),
                          findChild<QCheckBox*>(QStringLiteral("chkAttend") + row)});
    }
    return p;
}

const TfmControllerSet::DoorPage& TfmControllerSet::doorPage(int doorCount) const
{
    return m_pages[pageOf(doorCount) - 1];
}

int TfmControllerSet::ControlIndex(int doorControl)
{
    // Stored control codes 1 and 2 select buttons 1 and 2; any other code, 3 included, selects
    // button 0 (online). ControlCode maps back, with 0 giving 3.
    return doorControl == 1 ? 1 : doorControl == 2 ? 2 : 0;
}

int TfmControllerSet::ControlCode(int index)
{
    return index == 1 ? 1 : index == 2 ? 2 : 3;
}

void TfmControllerSet::showIpPanel()
{
    ui->pnlIP->setVisible(ui->rb2->isChecked());
}

void TfmControllerSet::LoadZoneChoices()
{
    BLL->LoadZoneCache();
    ui->cbbAreas->clear();
    ui->cbbAreas->addItem(QString(), 0);
    for (const auto& z : BLL->ZoneList.Items)
        ui->cbbAreas->addItem(z.ZoneName, z.ZoneID);
    ui->cbbAreas->setCurrentIndex(0);
}

void TfmControllerSet::Prepare(int mode, int controllerNO)
{
    m_mode = mode;
    m_step = 1;
    m_doorCount = 0;
    ui->bt1->setText(EditionText("下一步》", "Next >>"));
    ui->pgc->setCurrentIndex(0);
    m_doors.clear();
    m_readers.clear();
    // A new controller is offered the highest controller number plus one. Other modes read the
    // stored controller by number.
    if (mode == 2) {
        BLL->SQL.ClearController(m_controller);
        m_controller.ControllerNO = BLL->GetMaxControllerNO() + 1;
    } else {
        BLL->SQL.GetController(SqlText("where f_ControllerNO = ?", controllerNO), m_controller);
    }
    ui->edtControllerNo->setText(QString::number(m_controller.ControllerNO));
    ui->edtControllerSN->setText(m_controller.ControllerSN == 0 ? QString() : QString::number(m_controller.ControllerSN));
    ui->chkEnabled->setChecked(m_controller.Enabled == 1);
    // The address panel is shown only when an IP is stored.
    if (!m_controller.IP.isEmpty())
        ui->rb2->setChecked(true);
    else
        ui->rb1->setChecked(true);
    showIpPanel();
    ui->edtIP->setText(m_controller.IP);
    ui->edtPort->setText(QString::number(m_controller.PORT));
    ui->edtNote->setText(m_controller.Note);
    LoadZoneChoices();
    // A zone that is not in the list leaves the blank first entry selected.
    if (m_controller.ZoneID > 0) {
        const int i = ui->cbbAreas->findData(m_controller.ZoneID);
        if (i >= 0)
            ui->cbbAreas->setCurrentIndex(i);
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
    const int number = ui->edtControllerNo->text().trimmed().toInt(&ok);
    if (!ok || number <= 0) {
        WarnInput(ui->edtControllerNo, EditionText("控制器编号输入错误", "Wrong controller number"));
        return false;
    }
    const int serial = ui->edtControllerSN->text().trimmed().toInt();
    // A door count of 0 means the SN is not accepted.
    const int doorCount = DoorCountBySN(serial);
    if (doorCount == 0) {
        WarnInputOr(ui->edtControllerSN, EditionText("控制器序列号SN输入错误(9位数字)", "Wrong controller SN (9 digits)"),
                    [] { ShowInfoNumbered(83, QStringLiteral("Controller SN Error")); });
        return false;
    }
    QString ip;
    // Without an address, the IP is stored empty and the port keeps its stored value.
    int port = m_controller.PORT;
    if (ui->rb2->isChecked()) {
        ip = ui->edtIP->text().trimmed();
        if (!IsIPv4Address(ip) && !IsDomainName(ip)) {
            WarnInputOr(ui->edtIP, EditionText("请输入正确的IP地址", "Please enter a valid IP address"),
                        [] { ShowInfoNumbered(84, QStringLiteral("请输入正确的IP地址")); });
            return false;
        }
        port = ui->edtPort->text().trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            WarnInput(ui->edtPort, EditionText("请输入正确的端口(1-65535)", "Please enter a valid port (1-65535)"));
            return false;
        }
    }
    // Another controller with this serial number (modify: any but this one).
    const int holder = BLL->SQL.GetFieldInt(
        SqlText("select f_ControllerID from t_b_Controller where f_ControllerSN = ? and f_ControllerID <> ?", serial,
                m_mode == 1 ? m_controller.ControllerID : 0),
        QStringLiteral("f_ControllerID"));
    // On add, the excluded ID is 0, so any controller holding the SN blocks the save.
    if (holder > 0) {
        WarnInput(ui->edtControllerSN, EditionText("此控制器序列号SN已存在！", "This controller SN already exists!"));
        return false;
    }
    if (m_mode == 1) {
        const int storedCount = DoorCountBySN(m_controller.ControllerSN);
        // A stored SN whose door count is 0 (unknown) does not block the change.
        if (storedCount != 0 && storedCount != doorCount) {
            WarnInput(ui->edtControllerSN,
                      EditionText("此序列号SN是%1门控制器，原控制器是%2门控制器，门、读卡器和权限将不再对应，不能修改。"
                                  "请删除原控制器后再添加。",
                                  "This SN is a controller of %1 doors, the stored one has %2 doors: doors, readers and "
                                  "privileges would no longer match, so it cannot be changed. Please delete the stored "
                                  "controller and add this one.")
                          .arg(doorCount)
                          .arg(storedCount));
            return false;
        }
    }

    m_controller.ControllerNO = number;
    m_controller.ControllerSN = serial;
    m_controller.IP = ip;
    m_controller.PORT = port;
    m_controller.Note = ui->edtNote->text();
    m_controller.ZoneID = ui->cbbAreas->currentData().toInt();
    m_controller.Enabled = ui->chkEnabled->isChecked() ? 1 : 0;

    if (m_mode == 1) {
        BLL->SQL.GetDoorList(SqlText("where f_ControllerID = ?", m_controller.ControllerID), "order by f_DoorNo",
                             m_doors);
        BLL->SQL.GetReaderList(SqlText("where f_ControllerID = ?", m_controller.ControllerID), "order by f_ReaderNo",
                               m_readers);
        if (m_doors.ReadFailed || m_readers.ReadFailed) {
            ShowError(EditionText("读取门和读卡器失败：%1", "Doors and readers not read: %1").arg(BLL->SQL.LastReadError));
            return false;
        }
    } else {
        // On add, the number is taken again as the highest plus one and written back, so the
        // number typed in is replaced.
        m_controller.ControllerNO = BLL->GetMaxControllerNO() + 1;
        ui->edtControllerNo->setText(QString::number(m_controller.ControllerNO));
        BLL->MakeDefaultDoors(m_controller.ControllerNO, doorCount, m_doors, m_readers);
    }
    // Step 2 reads the page for this count.
    m_doorCount = doorCount;
    m_step = 2;
    ui->bt1->setText(EditionText("确定", "OK"));
    ui->pgc->setCurrentIndex(pageOf(doorCount));
    ShowDoorPage(doorCount);
    return true;
}

void TfmControllerSet::ShowDoorPage(int doorCount)
{
    const DoorPage& p = doorPage(doorCount);
    for (int i = 0; i < p.doors.size(); ++i) {
        const DoorRow& row = p.doors[i];
        // Rows beyond the loaded doors or readers are cleared rather than left showing old values.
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
        // The kind is the end of the name: "进门"/"出门", or "In"/"Out" as the
        // English edition once stored it (saved back as "进门"/"出门").
        row.nature->setCurrentIndex(FindChoice(row.nature, LastDashItem(r.ReaderName).trimmed()));
        row.attend->setChecked(r.Attend == 1);
    }
}

bool TfmControllerSet::ReadDoorPage(int doorCount)
{
    const DoorPage& p = doorPage(doorCount);
    // Only rows that have both a widget and a record are read. Every check runs before any record
    // changes, so a rejected page leaves m_doors and m_readers as they were.
    const int doors = std::min<int>(p.doors.size(), m_doors.Count);
    const int readers = std::min<int>(p.readers.size(), m_readers.Count);
    for (int i = 0; i < doors; ++i) {
        if (p.doors[i].name->text().trimmed().isEmpty()) {
            WarnInput(p.doors[i].name, EditionText("门名称，不能为空", "The door name must not be empty"));
            return false;
        }
    }
    for (int j = 0; j < readers; ++j) {
        if (ChoiceValue(p.readers[j].nature).trimmed().isEmpty()) {
            WarnInput(p.readers[j].nature, EditionText("读卡器性质，不能为空", "The reader kind must not be empty"));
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
        // A reader whose door is not among the records gets an empty door part, for example "-进门".
        // Otherwise the name is like "Door1-进门".
        const QString doorName = door <= doors ? m_doors.Items[door - 1].DoorName : QString();
        // The stored kind whatever the edition shows, so f_InOut reads 进门/出门.
        r.ReaderName = doorName + QLatin1Char('-') + ChoiceValue(row.nature).trimmed();
        r.Attend = row.attend->isChecked() ? 1 : 0;
    }
    return true;
}

bool TfmControllerSet::step2()
{
    if (!ReadDoorPage(m_doorCount))
        return false;
    // Built from the door names just read from the page.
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
        ShowError(EditionText("保存控制器失败：%1", "Controller not saved: %1").arg(BLL->SQL.LastError));
        return false;
    }
    // In/out data is updated after the save and before the caches reload, so the reloaded readers
    // reflect it.
    BLL->UpdateReaderInOut();
    BLL->LoadControllerCache();
    BLL->LoadDoorCache();
    BLL->LoadReaderCache();
    accept();
    return true;
}

void TfmControllerSet::bt3Click()
{
    // Created once as a child of this dialog. Reloading the choices afterwards shows new zones but
    // resets the selection to the blank entry.
    if (!m_zoneManager)
        m_zoneManager = new TfmZoneManagerForm(this);
    m_zoneManager->exec();
    LoadZoneChoices();
}
