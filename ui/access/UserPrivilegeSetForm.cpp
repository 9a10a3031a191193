/*
 * Dialog that edits the doors one cardholder may pass. A pair of pick lists holds the available
 * doors on the left and the chosen door and segment rows on the right. LoadConsumer fills the
 * right side from the stored privileges, then LoadDoorChoices fills the left side for the chosen
 * zone, leaving out doors already chosen. The take and giveBack callbacks convert rows between the
 * two shapes, and bt1Click turns the right side into (door, segment) pairs that replace the
 * cardholder's privileges and are then uploaded to all controllers.
 */
#include "UserPrivilegeSetForm.h"

#include "AccessWidgets.h"
#include "PrivilegeUpload.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/PickLists.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"
#include "console/ConsoleBusy.h"

#include "NumberedMessage.h"


TfmUserPrivilegeSetForm::TfmUserPrivilegeSetForm(QWidget* parent)
    : QDialog(parent)
    , cbbAreas(new QComboBox(this))
    , cbb1(new QComboBox(this))
    , lblMessage1(PlainLabel(QStringLiteral("0"), this))
    , lblMessage2(PlainLabel(QStringLiteral("0"), this))
{
    setObjectName(QStringLiteral("fmUserPrivilegeSetForm"));
    setWindowTitle(QStringLiteral("用户权限"));
    resize(820, 560);
    cbbAreas->setObjectName(QStringLiteral("cbbAreas"));
    cbb1->setObjectName(QStringLiteral("cbb1"));
    lblMessage1->setObjectName(QStringLiteral("lblMessage1"));
    lblMessage2->setObjectName(QStringLiteral("lblMessage2"));

    TPickLists::Options o;
    // Left rows are [name, door ID] and right rows are [door name, segment ID, segment name, door
    // ID]. The ID columns 1 and 3 say where each side keeps the door ID, and bt1Click reads
    // columns 3 and 1 back.
    o.leftHeaders = {QStringLiteral("可选门"), QStringLiteral("序号")};
    o.leftIdColumn = 1;
    o.rightHeaders = {QStringLiteral("已选门"), QStringLiteral("时段号"), QStringLiteral("时段描述"), QStringLiteral("门序号")};
    o.rightIdColumn = 3;
    o.allFromTop = true;
    // take builds a right row from a left row. A door ID that is not positive or no longer reads
    // back refuses the move, and the segment is the one chosen in cbb1, or 1 when its data is not
    // a number.
    o.take = [this](const QStringList& left, QStringList& right) {
        const int doorID = left.value(1).trimmed().toInt();
        t_b_DoorRecord door;
        if (doorID <= 0 || !BLL || !BLL->SQL.GetDoorByID(doorID, door) || door.DoorID != doorID)
            return false;
        bool ok = false;
        int seg = cbb1->currentData().toInt(&ok);
        if (!ok)
            seg = 1;
        right = {BLL->GetDoorName(doorID), QString::number(seg), BLL->GetControlSegName(seg), QString::number(doorID)};
        return true;
    };
    // Returned doors go back whatever the zone filter.
    o.giveBack = [](const QStringList& right) { return QStringList{right.value(0), right.value(3)}; };
    m_doors = new TPickLists(std::move(o), this);
    m_doors->setButtonNames(QStringLiteral("bt3"), QStringLiteral("bt4"), QStringLiteral("bt5"), QStringLiteral("bt6"));
    m_doors->available()->setObjectName(QStringLiteral("gd1Doors"));
    m_doors->chosen()->setObjectName(QStringLiteral("gd1Privileges"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(PlainLabel(QStringLiteral("区域："), this));
    top->addWidget(cbbAreas, 1);
    top->addWidget(PlainLabel(QStringLiteral("为要添加的门指定时段"), this));
    top->addWidget(cbb1, 1);
    layout->addLayout(top);
    layout->addWidget(m_doors, 1);
    auto* counts = new QHBoxLayout;
    counts->addWidget(lblMessage1);
    counts->addStretch();
    counts->addWidget(lblMessage2);
    layout->addLayout(counts);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* bt1 = NamedButton(QStringLiteral("bt1"), QStringLiteral("确定 并 上传"), this);
    QPushButton* bt2 = NamedButton(QStringLiteral("bt2"), QStringLiteral("取消"), this);
    buttons->addWidget(bt1);
    buttons->addWidget(bt2);
    layout->addLayout(buttons);

    ConnectGuarded(bt1, [this] { return bt1Click(); });
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbbAreas, &QComboBox::currentIndexChanged, this, [this] { LoadDoorChoices(); });
    connect(m_doors, &TPickLists::changed, this, [this] { updateCounts(); });
}

QPushButton* TfmUserPrivilegeSetForm::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

void TfmUserPrivilegeSetForm::updateCounts()
{
    lblMessage1->setText(QString::number(m_doors->availableModel()->rowCount()));
    lblMessage2->setText(QString::number(m_doors->chosenModel()->rowCount()));
}

void TfmUserPrivilegeSetForm::ShowDialog(const t_b_ConsumerRecord& consumer)
{
    if (LoadConsumer(consumer))
        exec();
}

bool TfmUserPrivilegeSetForm::LoadConsumer(const t_b_ConsumerRecord& consumer)
{
    m_consumerID = consumer.ConsumerID;
    setWindowTitle(EditionText("%1.%2 -- 用户权限", "%1.%2 -- User Privileges").arg(consumer.ConsumerNO.trimmed(), consumer.ConsumerName));
    // Both lists are emptied before any read, so a failed load leaves them empty and ShowDialog
    // does not run the dialog.
    m_doors->availableModel()->clear();
    m_doors->chosenModel()->clear();
    updateCounts();
    if (!BLL)
        return false;
    // Every row of the cardholder: what "确定 并 上传" replaces is what is shown.
    t_d_PrivilegeRecordList own;
    BLL->SQL.GetPrivilegeList(SqlText("where f_ConsumerID = ?", m_consumerID), {}, own);
    // A list that reaches Capacity is refused like a failed read, because the dialog could not
    // then show every row it would replace.
    if (own.ReadFailed || own.Count >= t_d_PrivilegeRecordList::Capacity) {
        ShowError(EditionText("读取用户权限失败：%1", "User privileges not read: %1").arg(own.ReadFailed ? own.ReadError : EditionText("权限过多", "too many privileges")));
        return false;
    }
    // These caches feed the segment and zone lists and the door and segment names used below.
    BLL->LoadZoneCache();
    BLL->LoadControllerCache();
    BLL->LoadControlSegCache();
    BLL->LoadDoorCache();
    {
        // Signals are blocked during the refill so that cbbAreas does not run LoadDoorChoices
        // halfway through. It runs once at the end, after the chosen rows are set.
        const QSignalBlocker b1(cbb1), b2(cbbAreas);
        cbb1->clear();
        // Item 0 is segment 1 with its own caption, followed by the cached segments as "ID name".
        cbb1->addItem(EditionText("任意时间有效", "Free Time"), 1);
        for (const t_b_ControlSegRecord& s : BLL->ControlSegList.Items)
            cbb1->addItem(QStringLiteral("%1 %2").arg(s.ControlSegID).arg(s.ControlSegName), s.ControlSegID);
        cbbAreas->clear();
        cbbAreas->addItem(EditionText("(所有区域)", "(All Zones)"), 0);
        for (const t_b_Controller_ZoneRecord& z : BLL->ZoneList.Items)
            cbbAreas->addItem(z.ZoneName, z.ZoneID);
        cbb1->setCurrentIndex(0);
        cbbAreas->setCurrentIndex(0);
    }
    QVector<QStringList> chosen;
    for (const t_d_PrivilegeRecord& p : own.Items)
        chosen.append({BLL->GetDoorName(p.DoorID), QString::number(p.ControlSegID), BLL->GetControlSegName(p.ControlSegID),
                       QString::number(p.DoorID)});
    // The chosen rows must be in place before LoadDoorChoices, which leaves out every door already
    // chosen.
    m_doors->chosenModel()->setRows(std::move(chosen));
    LoadDoorChoices();
    return true;
}

void TfmUserPrivilegeSetForm::LoadDoorChoices()
{
    QVector<QStringList> rows;
    if (BLL) {
        // The doors of controllers of the zone (zone 0: of any controller), from the database.
        const int zone = cbbAreas->currentIndex() > 0 ? cbbAreas->currentData().toInt() : 0;
        t_b_DoorRecordList doors;
        if (zone > 0)
            BLL->SQL.GetDoorList(SqlText("where f_ControllerID in (select f_ControllerID from t_b_Controller where f_ZoneID = ?)", zone),
                                 {}, doors);
        else
            BLL->SQL.GetDoorList(SqlText("where f_ControllerID in (select f_ControllerID from t_b_Controller)"), {}, doors);
        // A failed read is reported, and the list still gets whatever rows were read, possibly
        // none.
        if (doors.ReadFailed)
            ShowError(EditionText("读取门列表失败：%1", "Doors not read: %1").arg(doors.ReadError));
        const TPickRowsModel* chosen = m_doors->chosenModel();
        for (const t_b_DoorRecord& d : doors.Items)
            if (!chosen->containsID(d.DoorID))
                rows.append({d.DoorName, QString::number(d.DoorID)});
    }
    m_doors->availableModel()->setRows(std::move(rows));
    updateCounts();
}

TGuardedWork TfmUserPrivilegeSetForm::bt1Click()
{
    // The list as the question counts it.
    QList<QPair<int, int>> doorSegments;
    // Each chosen row gives the pair (door ID from column 3, segment ID from column 1).
    for (const QStringList& r : m_doors->chosenModel()->rows())
        doorSegments.append({r.value(3).trimmed().toInt(), r.value(1).trimmed().toInt()});
    // Any answer other than Yes returns an empty function, so nothing is saved or uploaded.
    if (!AskYesNo(EditionText("允许有%1扇门通行权限,确定吗？", "Allow %1 Doors Privilege, Are You Sure?").arg(doorSegments.size()), EditionText("权限管理", "Privilege Manager")))
        return {};
    // The pairs and the cardholder ID are captured by value, so the work uses exactly the list the
    // question counted.
    return [this, doorSegments, consumerID = m_consumerID] {
        // If the replacement fails, nothing is uploaded.
        if (!BLL->ReplaceConsumerPrivileges(consumerID, doorSegments)) {
            ShowError(EditionText("保存权限失败，权限没有改变：%1", "The privileges were not saved and stay as they were: %1")
                          .arg(BLL->SQL.LastError));
            return;
        }
        // The controller cache is reloaded before the upload. The success message appears only
        // when ReportNotUploaded returns true for the failed list.
        BLL->LoadControllerCache();
        const QStringList failed = BLL->UploadPrivilegesToAllControllers();
        if (ReportNotUploaded(failed))
            ShowInfoNumbered(8, QStringLiteral("处理成功"));
    };
}
