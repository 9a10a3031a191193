/*
 * A privilege list page: filter widgets turn into a TPrivilegeFilter, PrivilegeQuery turns that
 * into a parameterised SQL statement, and QueryPrivileges runs it and fills TPrivilegeModel for
 * the grid. Door and segment names are resolved from the caches instead of being joined in SQL.
 * The three privilege dialogs are created lazily on first use, parented to the top-level window.
 * The list is re-queried after each dialog closes, and print and Excel export read the model.
 */
#include "PrivilegePage.h"
#include "common/EditionTexts.h"

#include "AccessWidgets.h"
#include "PrivilegeCopyForm.h"
#include "PrivilegeManagerForm.h"
#include "UserPrivilegeSetForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"
#include "settings/RunValues.h"
#include "common/ProgramKind.h"

// ---- model ------------------------------------------------------------------------------

QVariant TPrivilegeModel::data(const QModelIndex& index, int role) const
{
    // The row check guards against views asking for rows after a reset. Only display text is
    // given, so every other role returns an empty value.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_rows.size())
        return {};
    const TPrivilegeRow& r = m_rows.at(index.row());
    switch (index.column()) {
    case 0:
        return r.DoorName;
    case 1:
        return r.ConsumerNO;
    case 2:
        return r.ConsumerName;
    case 3:
        return QString::number(r.CardNO);
    case 4:
        return QString::number(r.ControlSegID);
    case 5:
        return r.ControlSegName;
    case 6:
        return QString::number(r.ConsumerID);
    }
    return {};
}

QVariant TPrivilegeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char* const headers[] = {"门", "工号", "姓名", "卡号", "时段号", "时段描述", "用户序号"};
    // The array has seven entries, matching columnCount and the data() columns 0–6. Sections
    // outside that range get no header.
    return section >= 0 && section < 7 ? EditionCaption(QString::fromUtf8(headers[section])) : QVariant();
}

void TPrivilegeModel::setRows(QVector<TPrivilegeRow> rows)
{
    // A full reset is used because every query replaces the whole row set.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---- query ------------------------------------------------------------------------------

namespace {

// A LIKE pattern that matches the text anywhere, its wildcards taken literally (escape "\").
QString containsPattern(const QString& text)
{
    QString p;
    for (QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('['))
            p += QLatin1Char('\\');
        p += ch;
    }
    return QLatin1Char('%') + p + QLatin1Char('%');
}


} // namespace

SqlText PrivilegeQuery(const TPrivilegeFilter& f)
{
    // "where 1 = 1" lets every condition below be appended uniformly as "and …".
    SqlText sql("select p.f_PrivilegeRecID, p.f_DoorID, p.f_ControlSegID, p.f_ConsumerID, c.f_ConsumerNO,"
                " c.f_ConsumerName, c.f_CardNO from t_d_Privilege p inner join t_b_Consumer c"
                " on p.f_ConsumerID = c.f_ConsumerID where 1 = 1");
    bool ok = false;
    const qint64 card = f.cardText.trimmed().toLongLong(&ok);
    // Only a card number that parses as a positive integer filters. Text, empty input or zero
    // leaves the card out.
    if (ok && card > 0)
        sql.add("and c.f_CardNO = ?", card);
    QString user = f.userText.trimmed();
    // Single quotes are removed before the emptiness test, so a user text of only quotes and
    // spaces applies no user condition.
    user.remove(QLatin1Char('\''));
    if (!user.isEmpty()) {
        // Without a matching combo item (userChoice 0), the text is matched as part of the name.
        // With one, the exact consumer ID is used instead.
        if (f.userChoice < 1)
            sql.add("and c.f_ConsumerName like ? escape '\\'", containsPattern(user));
        else
            sql.add("and c.f_ConsumerID = ?", f.consumerID);
    }
    if (!f.groupIDs.isEmpty())
        sql.addIntList("and c.f_GroupID in", f.groupIDs);
    if (f.doorID > 0)
        sql.add("and p.f_DoorID = ?", f.doorID);
    return sql;
}

// ---- page -------------------------------------------------------------------------------

TPrivilegePage::TPrivilegePage(QWidget* parent)
    : QWidget(parent)
    , m_model(new TPrivilegeModel(this))
    , gd1Privilege(new QTableView(this))
    , cbbPrivilege_Doors(new QComboBox(this))
    , cbbPrivilege_Users(new QComboBox(this))
    , cbbPrivilege_Groups(new QComboBox(this))
    , edtControllerSet_CardNo(new QLineEdit(this))
{
    setObjectName(QStringLiteral("tabPrivilege"));
    gd1Privilege->setObjectName(QStringLiteral("gd1Privilege"));
    cbbPrivilege_Doors->setObjectName(QStringLiteral("cbbPrivilege_Doors"));
    cbbPrivilege_Users->setObjectName(QStringLiteral("cbbPrivilege_Users"));
    // The user combo is editable so a name fragment can be typed. NoInsert keeps typed text from
    // being added as a new item.
    cbbPrivilege_Users->setEditable(true);
    cbbPrivilege_Users->setInsertPolicy(QComboBox::NoInsert);
    cbbPrivilege_Groups->setObjectName(QStringLiteral("cbbPrivilege_Groups"));
    edtControllerSet_CardNo->setObjectName(QStringLiteral("edtControllerSet_CardNo"));
    // Ten characters limit the card number input.
    edtControllerSet_CardNo->setMaxLength(10);

    gd1Privilege->setModel(m_model);
    gd1Privilege->setSelectionBehavior(QAbstractItemView::SelectRows);
    gd1Privilege->setSelectionMode(QAbstractItemView::ContiguousSelection);
    gd1Privilege->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gd1Privilege->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gd1Privilege->verticalHeader()->setDefaultSectionSize(gd1Privilege->fontMetrics().height() + 6);
    gd1Privilege->verticalHeader()->hide();
    gd1Privilege->horizontalHeader()->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    filters->addWidget(PlainLabel(QStringLiteral("门"), this));
    filters->addWidget(cbbPrivilege_Doors, 1);
    filters->addWidget(PlainLabel(QStringLiteral("姓名"), this));
    filters->addWidget(cbbPrivilege_Users, 1);
    filters->addWidget(PlainLabel(QStringLiteral("卡号"), this));
    filters->addWidget(edtControllerSet_CardNo);
    filters->addWidget(PlainLabel(QStringLiteral("部门"), this));
    filters->addWidget(cbbPrivilege_Groups, 1);
    layout->addLayout(filters);
    auto* buttons = new QHBoxLayout;
    AddPageButtons<TPrivilegePage>(buttons, this,
                                   {
                                       {"btControllerSet_Inq", "查询", &TPrivilegePage::QueryPrivileges},
                                       {"btControlSet_Privilege_Clear", "清空条件", &TPrivilegePage::ClearConditions},
                                       {"btControlSet_PrivilegeManage", "添加删除权限", &TPrivilegePage::btControlSet_PrivilegeManageClick},
                                       {"btnControllerSet_Copy", "复制权限", &TPrivilegePage::btnControllerSet_CopyClick},
                                       {"btnControllerSet_ModifyPrivilege", "更改单用户权限",
                                        &TPrivilegePage::btnControllerSet_ModifyPrivilegeClick},
                                       {"btnPower_Print", "打印", &TPrivilegePage::actPower_PrintExecute},
                                       {"btnPower_Excel", "导出Excel", &TPrivilegePage::actPower_ExcelExecute},
                                   });
    layout->addLayout(buttons);
    layout->addWidget(gd1Privilege, 1);
}

QPushButton* TPrivilegePage::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

void TPrivilegePage::InitPrivilegePage()
{
    // Each cache is used below or by QueryPrivileges for door names and segment names.
    if (BLL) {
        BLL->LoadGroupCache();
        BLL->LoadDoorCache();
        BLL->LoadConsumerCache();
        BLL->LoadControlSegCache(); // the segment names of the rows
    }
    cbbPrivilege_Doors->clear();
    // Each combo starts with an empty item carrying 0, which Conditions treats as "no condition".
    cbbPrivilege_Doors->addItem(QString(), 0);
    cbbPrivilege_Users->clear();
    cbbPrivilege_Users->addItem(QString(), 0);
    cbbPrivilege_Groups->clear();
    cbbPrivilege_Groups->addItem(QString(), 0);
    if (BLL) {
        for (const t_b_DoorRecord& d : BLL->DoorList.Items)
            cbbPrivilege_Doors->addItem(d.DoorName, d.DoorID);
        for (const t_b_ConsumerRecord& c : BLL->ConsumerList.Items)
            cbbPrivilege_Users->addItem(QStringLiteral("(%1)-%2-%3")
                                            .arg(c.ConsumerNO.trimmed(), c.ConsumerName.trimmed())
                                            .arg(c.CardNO),
                                        c.ConsumerID);
        for (const t_b_GroupRecord& g : BLL->GroupList.Items)
            cbbPrivilege_Groups->addItem(g.GroupName, g.GroupID);
    }
    // All three combos return to their empty first item and the card box is cleared.
    ClearConditions();
}

void TPrivilegePage::ClearConditions()
{
    cbbPrivilege_Doors->setCurrentIndex(0);
    cbbPrivilege_Users->setCurrentIndex(0);
    cbbPrivilege_Groups->setCurrentIndex(0);
    edtControllerSet_CardNo->clear();
}

TPrivilegeFilter TPrivilegePage::Conditions() const
{
    TPrivilegeFilter f;
    f.cardText = edtControllerSet_CardNo->text();
    f.userText = cbbPrivilege_Users->currentText();
    // A typed text that is not the chosen item's counts as no choice.
    const int index = cbbPrivilege_Users->currentIndex();
    // The item counts as chosen only while the edit text still equals that item's text. If the
    // user edits it, userChoice stays 0 and the text becomes a name pattern.
    if (index >= 1 && cbbPrivilege_Users->itemText(index) == cbbPrivilege_Users->currentText()) {
        f.userChoice = index;
        f.consumerID = cbbPrivilege_Users->itemData(index).toInt();
    }
    if (cbbPrivilege_Groups->currentIndex() > 0) {
        // Sub-departments are found by name prefix with a trailing backslash. Choosing "Sales"
        // collects "Sales" and "Sales\East" but not "Salesman".
        const QString prefix = cbbPrivilege_Groups->currentText() + QLatin1Char('\\');
        for (int i = 1; i < cbbPrivilege_Groups->count(); ++i)
            if ((cbbPrivilege_Groups->itemText(i) + QLatin1Char('\\')).startsWith(prefix))
                f.groupIDs << cbbPrivilege_Groups->itemData(i).toInt();
    }
    if (cbbPrivilege_Doors->currentIndex() > 0)
        f.doorID = cbbPrivilege_Doors->currentData().toInt();
    return f;
}

void TPrivilegePage::QueryPrivileges()
{
    WaitCursor wait;
    if (!BLL) {
        m_model->setRows({});
        return;
    }
    // Query2 is the shared auxiliary query that OpenAuxQuery opens, and it is closed on both the
    // failure and success paths.
    TAuxQuery& q = BLL->SQL.Query2;
    if (!BLL->SQL.OpenAuxQuery(PrivilegeQuery(Conditions()))) {
        m_model->setRows({});
        q.close();
        ShowError(EditionText("查询权限失败：%1", "Privileges not read: %1").arg(BLL->SQL.LastReadError));
        return;
    }
    // Names looked up once per query.
    QHash<int, QString> doorNames, segNames;
    // Door names come from the door cache. A door missing from it shows an empty name.
    for (const t_b_DoorRecord& d : BLL->DoorList.Items)
        doorNames.insert(d.DoorID, d.DoorName);
    QVector<TPrivilegeRow> rows;
    rows.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        TPrivilegeRow r;
        r.DoorName = doorNames.value(q.toInt(QStringLiteral("f_DoorID")));
        r.ConsumerNO = q.text(QStringLiteral("f_ConsumerNO")).trimmed();
        r.ConsumerName = q.text(QStringLiteral("f_ConsumerName"));
        r.CardNO = q.value(QStringLiteral("f_CardNO")).toLongLong();
        r.ControlSegID = q.toInt(QStringLiteral("f_ControlSegID"));
        // Each segment ID's name is fetched from BLL once per query and then reused from segNames.
        auto seg = segNames.find(r.ControlSegID);
        if (seg == segNames.end())
            seg = segNames.insert(r.ControlSegID, BLL->GetControlSegName(r.ControlSegID));
        r.ControlSegName = *seg;
        r.ConsumerID = q.toInt(QStringLiteral("f_ConsumerID"));
        rows.append(std::move(r));
    }
    q.close();
    m_model->setRows(std::move(rows));
}

TfmPrivilegeManagerForm* TPrivilegePage::managerForm()
{
    // The dialog is built once and kept, so its later ShowDialog calls reuse it. ShowDialog
    // reloads its lists each time.
    if (!m_manager)
        m_manager = new TfmPrivilegeManagerForm(window());
    return m_manager;
}

TfmPrivilegeCopyForm* TPrivilegePage::copyForm()
{
    if (!m_copy)
        m_copy = new TfmPrivilegeCopyForm(window());
    return m_copy;
}

TfmUserPrivilegeSetForm* TPrivilegePage::userPrivilegeForm()
{
    if (!m_userSet)
        m_userSet = new TfmUserPrivilegeSetForm(window());
    return m_userSet;
}

void TPrivilegePage::btControlSet_PrivilegeManageClick()
{
    managerForm()->ShowDialog();
    // The page re-queries after the modal dialog closes, so changes made in it appear in the grid.
    QueryPrivileges();
}

void TPrivilegePage::btnControllerSet_CopyClick()
{
    copyForm()->ShowDialog();
    QueryPrivileges();
}

void TPrivilegePage::btnControllerSet_ModifyPrivilegeClick()
{
    const QModelIndexList rows = gd1Privilege->selectionModel()->selectedRows();
    // This acts only when exactly one row is selected. With none or several, nothing happens.
    if (rows.size() != 1 || !BLL)
        return;
    const int consumerID = m_model->row(rows.first().row()).ConsumerID;
    if (consumerID == 0)
        return;
    t_b_ConsumerRecord c;
    // The cardholder is read fresh from the database by ID instead of from the row, because the
    // form needs the full consumer record.
    BLL->SQL.GetConsumerByID(consumerID, c);
    userPrivilegeForm()->ShowDialog(c);
    QueryPrivileges();
}

void TPrivilegePage::actPower_PrintExecute()
{
    // The printout shows the model's current rows, which are the results of the last query.
    PrintList(*m_model, QString::fromUtf8(kSheetName), this);
}

void TPrivilegePage::actPower_ExcelExecute()
{
    ExportListToExcel(*m_model, QString::fromUtf8(kSheetName), this);
}
