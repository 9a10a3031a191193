#include "PrivilegeManagerForm.h"

#include "PrivilegeUpload.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "common/UserPicker.h"
#include "console/ConsoleBusy.h"

namespace {

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TfmPrivilegeManagerForm::TfmPrivilegeManagerForm(QWidget* parent)
    : QDialog(parent)
    , m_users(new TUserPicker({true, true, {}, {}}, this))
    , cbb1(new QComboBox(this))
    , cbbAreas(new QComboBox(this))
    , rg1(new QProgressBar(this))
{
    setObjectName(QStringLiteral("fmPrivilegeManagerForm"));
    setWindowTitle(QStringLiteral("权限管理"));
    resize(900, 640);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbbAreas->setObjectName(QStringLiteral("cbbAreas"));
    rg1->setObjectName(QStringLiteral("rg1"));

    TPickLists::Options d;
    d.leftHeaders = {QStringLiteral("门名称"), QStringLiteral("门序号")};
    d.leftIdColumn = 1;
    d.rightHeaders = d.leftHeaders;
    d.rightIdColumn = 1;
    d.refill = [this] { LoadDoorChoices(); };
    m_doors = new TPickLists(std::move(d), this);
    m_doors->setButtonNames(QStringLiteral("bt9"), QStringLiteral("bt10"), QStringLiteral("bt11"), QStringLiteral("bt12"));
    m_doors->available()->setObjectName(QStringLiteral("gd1Doors"));
    m_doors->chosen()->setObjectName(QStringLiteral("gd1"));

    auto* layout = new QVBoxLayout(this);
    auto* segRow = new QHBoxLayout;
    segRow->addWidget(label(QStringLiteral("时段"), this));
    segRow->addWidget(cbb1, 1);
    segRow->addStretch(1);
    layout->addLayout(segRow);
    layout->addWidget(m_users, 1);
    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(label(QStringLiteral("区域"), this));
    zoneRow->addWidget(cbbAreas, 1);
    zoneRow->addStretch(1);
    layout->addLayout(zoneRow);
    layout->addWidget(m_doors, 1);
    layout->addWidget(rg1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const std::pair<const char*, const char*> defs[] = {
        {"bt7", "禁止"}, {"bt14", "禁止并上传"}, {"bt13", "允许"}, {"bt1", "允许 并 上传"}, {"bt2", "退出"}};
    for (const auto& [name, caption] : defs) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(button("bt1"), &QPushButton::clicked, this, [this] { runAction(button("bt1"), [this] { bt1Click(); }); });
    connect(button("bt13"), &QPushButton::clicked, this, [this] { runAction(button("bt13"), [this] { bt13Click(); }); });
    connect(button("bt7"), &QPushButton::clicked, this, [this] { runAction(button("bt7"), [this] { bt7Click(); }); });
    connect(button("bt14"), &QPushButton::clicked, this, [this] { runAction(button("bt14"), [this] { bt14Click(); }); });
    connect(button("bt2"), &QPushButton::clicked, this, &QDialog::reject);
    // The segment choice shares the department's handler.
    connect(cbb1, &QComboBox::currentIndexChanged, this, [this] { LoadUserChoices(); });
    connect(cbbAreas, &QComboBox::currentIndexChanged, this, [this] { LoadDoorChoices(); });

    LoadLists();
}

QPushButton* TfmPrivilegeManagerForm::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

void TfmPrivilegeManagerForm::ShowDialog()
{
    LoadLists();
    exec();
}

void TfmPrivilegeManagerForm::LoadLists()
{
    if (BLL) {
        BLL->LoadControllerCache();
        BLL->LoadDoorCache();
        BLL->LoadZoneCache();
        BLL->LoadControlSegCache();
        BLL->LoadConsumerCache();
    }
    {
        const QSignalBlocker b1(cbb1), b2(cbbAreas);
        cbbAreas->clear();
        cbbAreas->addItem(QStringLiteral("(所有区域)"), 0);
        cbb1->clear();
        cbb1->addItem(QStringLiteral("任意时间有效"), 1);
        if (BLL) {
            for (const t_b_Controller_ZoneRecord& z : BLL->ZoneList.Items)
                cbbAreas->addItem(z.ZoneName, z.ZoneID);
            for (const t_b_ControlSegRecord& s : BLL->ControlSegList.Items)
                cbb1->addItem(QStringLiteral("%1 %2").arg(s.ControlSegID).arg(s.ControlSegName), s.ControlSegID);
        }
        cbbAreas->setCurrentIndex(0);
        cbb1->setCurrentIndex(0);
    }
    {
        const QSignalBlocker b(m_users->groups());
        m_users->LoadDepartments(); // reloads the department cache
    }
    m_users->ClearChosen();
    m_doors->chosenModel()->clear();
    rg1->hide();
    LoadUserChoices();
    LoadDoorChoices();
}

void TfmPrivilegeManagerForm::LoadUserChoices()
{
    m_users->LoadUserChoices();
}

void TfmPrivilegeManagerForm::LoadDoorChoices()
{
    QVector<QStringList> rows;
    if (BLL) {
        const int zone = cbbAreas->currentIndex() > 0 ? cbbAreas->currentData().toInt() : 0;
        const TPickRowsModel* chosen = m_doors->chosenModel();
        for (const t_b_DoorRecord& d : BLL->DoorList.Items) {
            if (chosen->containsID(d.DoorID) || !BLL->IsControllerInZone(d.ControllerID, zone))
                continue;
            rows.append({d.DoorName, QString::number(d.DoorID)});
        }
    }
    m_doors->availableModel()->setRows(std::move(rows));
}

bool TfmPrivilegeManagerForm::CheckSelection()
{
    if (m_users->ChosenCount() == 0) {
        ShowError(QStringLiteral("请选择哪些用户？"));
        return false;
    }
    if (m_doors->chosenModel()->rowCount() == 0) {
        ShowError(QStringLiteral("请选择哪些门？"));
        return false;
    }
    return true;
}

void TfmPrivilegeManagerForm::runAction(QPushButton* b, const std::function<void()>& work)
{
    ConsoleBusy busy;
    if (!busy)
        return; // a controller operation is running
    b->setEnabled(false);
    try {
        work();
    } catch (const KvError& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    rg1->hide();
    b->setEnabled(true);
}

int TfmPrivilegeManagerForm::allow(int segment, bool withProgress)
{
    const QList<int> users = m_users->ChosenIDs();
    const QList<int> doors = m_doors->chosenModel()->ids();
    int notSaved = 0;
    for (int door : doors) {
        // The door's rows, read once for all users.
        t_d_PrivilegeRecordList rows;
        BLL->SQL.GetPrivilegeList(SqlText("where f_DoorID = ?", door), SqlText("order by f_ConsumerID"), rows);
        QSet<int> hasSegment;
        for (const t_d_PrivilegeRecord& p : rows.Items)
            if (p.ControlSegID == segment)
                hasSegment.insert(p.ConsumerID);
        for (int user : users) {
            if (!hasSegment.contains(user) && !BLL->SetDoorPrivilege(user, door, segment))
                ++notSaved;
            if (withProgress) {
                rg1->setValue(rg1->value() + 1);
                ConsoleBusy::ProcessEvents();
            }
        }
    }
    return notSaved;
}

int TfmPrivilegeManagerForm::forbid(int segment, bool withProgress)
{
    const QList<int> users = m_users->ChosenIDs();
    const QList<int> doors = m_doors->chosenModel()->ids();
    int removed = 0;
    for (int user : users) {
        for (int door : doors) {
            if (BLL->DeletePrivilege(user, door, segment))
                ++removed;
            if (withProgress) {
                rg1->setValue(rg1->value() + 1);
                ConsoleBusy::ProcessEvents();
            }
        }
    }
    return removed;
}

namespace {

QString notSavedText(int notSaved)
{
    return notSaved > 0 ? QStringLiteral("\n%1条权限未能保存").arg(notSaved) : QString();
}

} // namespace

void TfmPrivilegeManagerForm::bt1Click()
{
    if (!CheckSelection())
        return;
    const int u = m_users->ChosenCount();
    const int d = m_doors->chosenModel()->rowCount();
    rg1->setRange(0, u * d);
    rg1->setValue(0);
    rg1->show();
    if (!AskYesNo(QStringLiteral("允许%1个用户有%2扇门通行权限,确定吗？").arg(u).arg(d), QStringLiteral("权限管理")))
        return;
    const int notSaved = allow(cbb1->currentData().toInt(), true);
    BLL->LoadConsumerCache();
    BLL->LoadControllerCache();
    const TDoorUploadResult up = UploadDoorControllers(m_doors->chosenModel()->ids());
    rg1->setValue(rg1->maximum());
    BLL->WriteOperationLog(QStringLiteral("添加删除权限：允许%1个用户有%2扇门通行权限").arg(u).arg(d));
    if (ReportNotUploaded(up.notUploaded) && !up.stopped)
        ShowInfo(QStringLiteral("处理成功") + notSavedText(notSaved));
}

void TfmPrivilegeManagerForm::bt13Click()
{
    if (!CheckSelection())
        return;
    const int u = m_users->ChosenCount();
    const int d = m_doors->chosenModel()->rowCount();
    rg1->setRange(0, u * d);
    rg1->setValue(0);
    rg1->show();
    if (!AskYesNo(QStringLiteral("允许\r\n%1个用户\r\n%2扇门\r\n通行权限,确定吗？").arg(u).arg(d), QStringLiteral("权限管理")))
        return;
    const int notSaved = allow(cbb1->currentData().toInt(), true);
    rg1->setValue(rg1->maximum());
    ShowInfo(QStringLiteral("保存成功") + notSavedText(notSaved));
}

void TfmPrivilegeManagerForm::bt7Click()
{
    if (!CheckSelection())
        return;
    const int u = m_users->ChosenCount();
    const int d = m_doors->chosenModel()->rowCount();
    if (!AskYesNo(QStringLiteral("禁止 %1个用户 %2扇门 通行权限,确定吗？").arg(u).arg(d), QStringLiteral("权限管理")))
        return;
    const int removed = forbid(cbb1->currentData().toInt(), false);
    ShowInfo(QStringLiteral("处理成功，删除了%1条权限").arg(removed));
}

void TfmPrivilegeManagerForm::bt14Click()
{
    if (!CheckSelection())
        return;
    const int u = m_users->ChosenCount();
    const int d = m_doors->chosenModel()->rowCount();
    rg1->setRange(0, u * d);
    rg1->setValue(0);
    rg1->show();
    if (!AskYesNo(QStringLiteral("禁止 %1个用户 %2扇门 通行权限,确定吗？").arg(u).arg(d), QStringLiteral("权限管理")))
        return;
    const int removed = forbid(cbb1->currentData().toInt(), true);
    BLL->LoadConsumerCache();
    BLL->LoadControllerCache();
    const TDoorUploadResult up = UploadDoorControllers(m_doors->chosenModel()->ids());
    rg1->setValue(rg1->maximum());
    BLL->WriteOperationLog(QStringLiteral("添加删除权限：禁止%1个用户有%2扇门通行权限").arg(u).arg(d));
    if (ReportNotUploaded(up.notUploaded))
        ShowInfo(QStringLiteral("处理成功，删除了%1条权限").arg(removed));
}
