/*
 * Shared pieces of the attendance pages. They cover a grid model that can centre text and show one
 * column as check boxes, and helpers that build combos, date edits, labels, buttons and grids.
 * There is also a cache of cardholder names and groups, and TAttListPage, a page made of a button
 * row, an optional filter row and one grid that it prints or exports.
 */
#include "AttCommon.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "bll/KVBLL.h"
#include "common/ComboItems.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/PickLists.h"
#include "common/TypedDateTime.h"
#include "common/WaitCursor.h"
#include "common/ProgramKind.h"

QVariant TAttGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole && centred)
        return int(Qt::AlignCenter);
    // In checkColumn a cell text of "1" is checked and any other text unchecked. The size check
    // covers rows shorter than that column, which fall through to the base model.
    if (index.column() == checkColumn && index.column() < row(index.row()).size()) {
        const bool on = row(index.row()).at(index.column()) == QLatin1String("1");
        if (role == Qt::CheckStateRole)
            return on ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return {}; // the box alone
    }
    return TPickRowsModel::data(index, role);
}

namespace att {

// Example: number " 12 ", name "X" and card 345 give "(12)-X-345".
QString UserComboText(const t_b_ConsumerRecord& c)
{
    return QStringLiteral("(%1)-%2-%3").arg(c.ConsumerNO.trimmed(), c.ConsumerName.trimmed()).arg(c.CardNO);
}

void FillUserCombo(QComboBox* combo)
{
    // Item 0 is an empty entry with ID 0, so ComboValue reads it as no filter.
    QVector<TComboItem> items{{QString(), 0}};
    if (BLL) {
        items.reserve(BLL->ConsumerList.Count + 1);
        for (const t_b_ConsumerRecord& c : BLL->ConsumerList.Items)
            items.append({UserComboText(c), c.ConsumerID});
    }
    const QSignalBlocker block(combo);
    SetComboItems(combo, std::move(items));
}

void FillGroupCombo(QComboBox* combo, const QString& first)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(first, 0);
    if (!BLL)
        return;
    for (const t_b_GroupRecord& g : BLL->GroupList.Items)
        combo->addItem(g.GroupName, g.GroupID);
}

int ComboValue(const QComboBox* combo)
{
    // Index 0 and no selection (-1) both read as 0.
    return combo->currentIndex() > 0 ? combo->currentData().toInt() : 0;
}

TUserNames::TUserNames()
{
    // Group names are read once, when the object is made, and are not refreshed for later lookups.
    if (BLL)
        m_groups = BLL->GroupNames();
}

const TUserNames::Names& TUserNames::find(int consumerID)
{
    // Each cardholder is read at most once per object. An ID that cannot be read is cached with
    // empty names and is not retried.
    auto it = m_users.constFind(consumerID);
    if (it == m_users.constEnd()) {
        Names n;
        t_b_ConsumerRecord c;
        if (BLL && BLL->GetConsumer(consumerID, c)) {
            n.group = m_groups.value(c.GroupID);
            n.number = c.ConsumerNO.trimmed();
            n.name = c.ConsumerName;
        }
        it = m_users.insert(consumerID, n);
    }
    return *it;
}

QDateEdit* NewDateEdit(const QString& name, QWidget* parent)
{
    auto* e = new TDateField(QDate::currentDate(), parent);
    e->setObjectName(name);
    return e;
}

QLabel* NewLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* NewButton(const QString& name, const QString& caption, QWidget* parent, std::function<void()> click)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The handler runs click inside RunShowingError, and its connection context is parent, so it
    // goes away together with parent.
    QObject::connect(b, &QPushButton::clicked, parent, [click = std::move(click)] { RunShowingError(click); });
    return b;
}

QHBoxLayout* OkCancelButtons(QDialog* dialog, std::function<void()> ok)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(NewButton(QStringLiteral("bt1"), QStringLiteral("确定"), dialog, std::move(ok)));
    row->addWidget(NewButton(QStringLiteral("bt2"), QStringLiteral("取消"), dialog, [dialog] { dialog->reject(); }));
    return row;
}

QTableView* NewGrid(const QString& name, TPickRowsModel* model, QWidget* parent)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setDefaultSectionSize(80);
    return g;
}

QList<int> SelectedRows(const QTableView* grid)
{
    return TPickLists::SelectedRows(grid);
}

QString Amount(double v)
{
    // Zero shows as an empty cell, and other values get one decimal: 8 gives "8.0" and 7.5 gives
    // "7.5".
    return v == 0.0 ? QString() : QString::asprintf("%.1f", v);
}

} // namespace att

TAttListPage::TAttListPage(const QString& objectName, const QStringList& headers, const QString& sheetName, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_buttons(new QHBoxLayout)
    , m_model(new TAttGridModel(headers, 0, this))
    , m_grid(nullptr)
    , m_sheet(sheetName)
{
    setObjectName(objectName);
    // The button row goes in first; buildFilters later inserts the filter row above it at index 0.
    m_layout->addLayout(m_buttons);
    m_grid = att::NewGrid(QString(), m_model, this);
    m_layout->addWidget(m_grid, 1);
}

void TAttListPage::buildFilters(const QString& userName, const QString& groupName, const QString& fromName,
                                const QString& toName)
{
    auto* row = new QHBoxLayout;
    m_user = new QComboBox(this);
    m_user->setObjectName(userName);
    m_user->setMinimumWidth(180);
    m_group = new QComboBox(this);
    m_group->setObjectName(groupName);
    m_group->setMinimumWidth(120);
    m_from = att::NewDateEdit(fromName, this);
    m_to = att::NewDateEdit(toName, this);
    row->addWidget(att::NewLabel(QStringLiteral("姓名："), this));
    row->addWidget(m_user);
    row->addWidget(att::NewLabel(QStringLiteral("部门："), this));
    row->addWidget(m_group);
    row->addWidget(att::NewLabel(QStringLiteral("从："), this));
    row->addWidget(m_from);
    row->addWidget(att::NewLabel(QStringLiteral("到："), this));
    row->addWidget(m_to);
    row->addStretch();
    m_layout->insertLayout(0, row);
}

QPushButton* TAttListPage::addButton(const QString& name, const QString& caption, std::function<void()> click)
{
    QPushButton* b = att::NewButton(name, caption, this, std::move(click));
    m_buttons->addWidget(b);
    return b;
}

QPushButton* TAttListPage::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

void TAttListPage::Print()
{
    PrintList(*m_model, m_sheet, this);
}

void TAttListPage::Export()
{
    ExportListToExcel(*m_model, m_sheet, this);
}

void TAttListPage::ClearCombos()
{
    // The filter combos exist only after buildFilters, so they are null-checked here and in
    // chosenUser and chosenGroup.
    if (m_user)
        m_user->setCurrentIndex(0);
    if (m_group)
        m_group->setCurrentIndex(0);
}

void TAttListPage::FillCombos()
{
    // The caches are reloaded first so that the combos list the current cardholders and groups.
    if (BLL) {
        BLL->LoadConsumerCache();
        BLL->LoadGroupCache();
    }
    att::FillUserCombo(m_user);
    att::FillGroupCombo(m_group);
}

int TAttListPage::chosenUser() const
{
    return m_user ? att::ComboValue(m_user) : 0;
}

int TAttListPage::chosenGroup() const
{
    return m_group ? att::ComboValue(m_group) : 0;
}
