/*
 * A privilege dialog where chosen users are allowed on, or forbidden from, chosen doors for one
 * time segment, with or without uploading the doors' controllers afterwards. LoadLists refills the
 * caches, both combo boxes and both pickers, and the zone choice narrows the doors offered. Each
 * action button goes through connectAction and changePrivileges. The checks and the yes/no
 * question run first, and the returned work then calls allow or forbid, optionally uploads and
 * logs, and reports counts. The progress bar rg1 is shared by every action and is hidden again
 * when an action ends.
 */
#include "PrivilegeManagerForm.h"

#include "AccessWidgets.h"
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
#include "common/ProgramKind.h"
#include "console/ConsoleBusy.h"

#include "NumberedMessage.h"


TfmPrivilegeManagerForm::TfmPrivilegeManagerForm(QWidget* parent)
    : QDialog(parent)
    , m_users(new TUserPicker({true, true, {}, {}}, this))
    , cbb1(new QComboBox(this))
    , cbbAreas(new QComboBox(this))
    , rg1(new QProgressBar(this))
{
    setObjectName(QStringLiteral("fmPrivilegeManagerForm"));
    setWindowTitle(EditionText("权限管理", "Privilege Manager"));
    resize(900, 640);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbbAreas->setObjectName(QStringLiteral("cbbAreas"));
    rg1->setObjectName(QStringLiteral("rg1"));

    TPickLists::Options d;
    d.leftHeaders = {QStringLiteral("门名称"), QStringLiteral("门序号")};
    d.leftIdColumn = 1;
    d.rightHeaders = d.leftHeaders;
    d.rightIdColumn = 1;
    // The picker calls this whenever it needs its available list rebuilt, so doors already moved
    // to the chosen side drop out of the available side.
    d.refill = [this] { LoadDoorChoices(); };
    // Column 1 (门序号) holds the door ID that chosenModel()->ids() and containsID read.
    m_doors = new TPickLists(std::move(d), this);
    m_doors->setButtonNames(QStringLiteral("bt9"), QStringLiteral("bt10"), QStringLiteral("bt11"), QStringLiteral("bt12"));
    m_doors->available()->setObjectName(QStringLiteral("gd1Doors"));
    m_doors->chosen()->setObjectName(QStringLiteral("gd1"));

    auto* layout = new QVBoxLayout(this);
    auto* segRow = new QHBoxLayout;
    segRow->addWidget(PlainLabel(QStringLiteral("时段"), this));
    segRow->addWidget(cbb1, 1);
    segRow->addStretch(1);
    layout->addLayout(segRow);
    layout->addWidget(m_users, 1);
    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(PlainLabel(QStringLiteral("区域"), this));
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
        buttons->addWidget(NamedButton(QLatin1String(name), QString::fromUtf8(caption), this));
    }
    layout->addLayout(buttons);

    // The lambdas return the click handlers' work objects, so connectAction can tell a declined or
    // failed check (empty work) from work to run.
    connectAction(button("bt1"), [this] { return bt1Click(); });
    connectAction(button("bt13"), [this] { return bt13Click(); });
    connectAction(button("bt7"), [this] { return bt7Click(); });
    connectAction(button("bt14"), [this] { return bt14Click(); });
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
        // Signals are blocked while the combos are cleared and refilled, so the index-changed
        // handlers do not reload the choices once per added item; the explicit reloads at the end
        // do it once.
        const QSignalBlocker b1(cbb1), b2(cbbAreas);
        cbbAreas->clear();
        // Item 0 carries zone 0, the value LoadDoorChoices passes for the "all zones" entry.
        cbbAreas->addItem(EditionText("(所有区域)", "(All Zones)"), 0);
        cbb1->clear();
        // The first segment item carries segment ID 1, and the cached segments follow it with
        // their own IDs.
        cbb1->addItem(EditionText("任意时间有效", "Free Time"), 1);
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
    // The chosen doors are cleared before LoadDoorChoices, so every door of the current zone is
    // offered again.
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
        // Index 0 always maps to zone 0, whatever its item data holds.
        const int zone = cbbAreas->currentIndex() > 0 ? cbbAreas->currentData().toInt() : 0;
        const TPickRowsModel* chosen = m_doors->chosenModel();
        for (const t_b_DoorRecord& d : BLL->DoorList.Items) {
            // A door is offered only when it is not already chosen and its controller passes
            // IsControllerInZone for the selected zone.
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
        ShowInputErrorNumbered(45, QStringLiteral("请选择哪些用户？"));
        return false;
    }
    if (m_doors->chosenModel()->rowCount() == 0) {
        ShowInputErrorNumbered(46, QStringLiteral("请选择哪些门？"));
        return false;
    }
    return true;
}

void TfmPrivilegeManagerForm::connectAction(QPushButton* b, const std::function<TGuardedWork()>& steps)
{
    // The progress bar is hidden again however the action ends.
    struct HideAtEnd {
        QWidget* bar;
        ~HideAtEnd()
        {
            if (bar)
                bar->hide();
        }
    };
    // The outer HideAtEnd hides the bar when steps() ends without work, for example after the user
    // answers no to a question that showed the bar. Once work is returned, its pointer is cleared
    // so the bar stays visible, and the inner HideAtEnd hides it when the work itself finishes.
    // Because these are destructors, they also run during stack unwinding.
    ConnectGuarded(b, [this, steps]() -> TGuardedWork {
        HideAtEnd hide{rg1};
        const TGuardedWork work = steps();
        if (!work)
            return {};
        hide.bar = nullptr; // it shows on through the work
        return [this, work] {
            HideAtEnd hide{rg1};
            work();
        };
    });
}

// Each door's privilege rows are read once, and users who already hold this segment on the door
// are skipped, so no duplicate is written. Only failed SetDoorPrivilege calls are counted. The
// progress bar advances once per user-door pair, skipped pairs included, which matches the range
// of users × doors set in changePrivileges.
int TfmPrivilegeManagerForm::allow(const QList<int>& users, const QList<int>& doors, int segment, bool withProgress)
{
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

// One DeletePrivilege call is made per user-door pair, and only the calls that report success are
// counted. This result is the "deleted" number shown to the user.
int TfmPrivilegeManagerForm::forbid(const QList<int>& users, const QList<int>& doors, int segment, bool withProgress)
{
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
    // Zero gives an empty string, so the success message carries no extra line.
    return notSaved > 0 ? EditionText("\n%1条权限未能保存", "\n%1 privileges not saved").arg(notSaved) : QString();
}

} // namespace

// The four actions: selection check and question, asked without the guard;
// then, under it, the changes and (with upload) the caches, the upload of the
// chosen doors' controllers and the log.
TGuardedWork TfmPrivilegeManagerForm::changePrivileges(bool allowing, bool withUpload, const QString& question)
{
    if (!CheckSelection())
        return {};
    // The choice as the question counts it.
    const QList<int> users = m_users->ChosenIDs();
    const QList<int> doors = m_doors->chosenModel()->ids();
    const int segment = cbb1->currentData().toInt();
    const int u = m_users->ChosenCount();
    const int d = m_doors->chosenModel()->rowCount();
    // The bar is used for every allow and for forbid with upload. A plain forbid shows no
    // progress.
    const bool withProgress = allowing || withUpload;
    if (withProgress) {
        // For example, 3 users and 4 doors give a range of 0..12, one step per pair in allow or
        // forbid.
        rg1->setRange(0, u * d);
        rg1->setValue(0);
        rg1->show();
    }
    // The bar is already shown when the question appears. On "no", the empty return lets
    // connectAction's HideAtEnd hide it again.
    if (!AskYesNo(FormatTemplate(question, {u, d}), EditionText("权限管理", "Privilege")))
        return {};
    // The lists, segment and counts are captured by value, so the work acts on the choice the
    // question described, even if the pickers change before it runs.
    return [=, this] {
        const int count = allowing ? allow(users, doors, segment, withProgress) : forbid(users, doors, segment, withProgress);
        const QString detail = allowing ? notSavedText(count) : EditionText("，删除了%1条权限", ", %1 privileges deleted").arg(count);
        if (!withUpload) {
            rg1->setValue(rg1->maximum());
            ShowInfoNumbered(0, (allowing ? NumberedMessage(8, QStringLiteral("保存成功")) : NumberedMessage(8, QStringLiteral("处理成功")))
                                    + detail);
            return;
        }
        // The consumer and controller caches are reloaded before uploading, so the upload sees the
        // privilege changes just written.
        BLL->LoadConsumerCache();
        BLL->LoadControllerCache();
        const TDoorUploadResult up = UploadDoorControllers(doors);
        rg1->setValue(rg1->maximum());
        BLL->WriteOperationLog(allowing ? NumberedFormat(47, QStringLiteral("添加删除权限：允许%d个用户有%d扇门通行权限"), u, d)
                                        : NumberedFormat(50, QStringLiteral("添加删除权限：禁止%d个用户有%d扇门通行权限"), u, d));
        // The final success message appears only when ReportNotUploaded returns true and the
        // upload was not stopped. Otherwise, whatever ReportNotUploaded shows is the only report.
        if (ReportNotUploaded(up.notUploaded) && !up.stopped)
            ShowInfoNumbered(0, NumberedMessage(8, QStringLiteral("处理成功")) + detail);
    };
}

TGuardedWork TfmPrivilegeManagerForm::bt1Click()
{
    // The English edition asks the question of "允许".
    return changePrivileges(true, true,
                     IsEnglishEdition() ? NumberedMessage(51, QStringLiteral("允许\r\n%d个用户\r\n%d扇门\r\n通行权限,确定吗？"))
                                        : QStringLiteral("允许%d个用户有%d扇门通行权限,确定吗？"));
}

// Same as bt1Click but without the cache reload, upload or log. The result is shown at once.
TGuardedWork TfmPrivilegeManagerForm::bt13Click()
{
    return changePrivileges(true, false, NumberedMessage(51, QStringLiteral("允许\r\n%d个用户\r\n%d扇门\r\n通行权限,确定吗？")));
}

// A forbid without upload uses no progress bar, because withProgress is false.
TGuardedWork TfmPrivilegeManagerForm::bt7Click()
{
    return changePrivileges(false, false, NumberedMessage(48, QStringLiteral("禁止 %d个用户 %d扇门 通行权限,确定吗？")));
}

TGuardedWork TfmPrivilegeManagerForm::bt14Click()
{
    return changePrivileges(false, true, NumberedMessage(48, QStringLiteral("禁止 %d个用户 %d扇门 通行权限,确定吗？")));
}
