/*
 * Backs a two-list picker. Each side is a TPickRowsModel of text rows with an ID column and a
 * count of rows per ID, shown in a grid set up by SetupPickGrid. Taking (">>", ">", double-click
 * on the left) builds right rows through Options::take. It skips IDs not above 0 or already
 * chosen, appends the new rows on the right, then removes every requested row from the left,
 * including skipped ones. Giving back (">", "<<", double-click on the right) either appends rows
 * made by Options::giveBack to the left or leaves the rebuild to Options::refill. Each move emits
 * changed.
 */
#include "PickLists.h"
#include "common/EditionTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

// ---- rows ----------------------------------------------------------------------------

TPickRowsModel::TPickRowsModel(const QStringList& headers, int idColumn, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(headers)
    , m_idColumn(idColumn)
{
}

QVariant TPickRowsModel::data(const QModelIndex& index, int role) const
{
    // Only display text is served; a row shorter than the headers shows empty cells.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_rows.size())
        return {};
    const QStringList& r = m_rows.at(index.row());
    return index.column() < r.size() ? r.at(index.column()) : QString();
}

QVariant TPickRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_headers.size() ? EditionCaption(m_headers.at(section)) : QVariant();
    return section + 1;
}

void TPickRowsModel::setHeaders(const QStringList& headers)
{
    beginResetModel();
    m_headers = headers;
    endResetModel();
}

// " 12 " gives 12. "12a", an empty cell or a column outside the row gives 0.
int TPickRowsModel::idOf(const QStringList& row, int column)
{
    if (column < 0 || column >= row.size())
        return 0;
    bool ok = false;
    const int v = row.at(column).trimmed().toInt(&ok);
    return ok ? v : 0;
}

int TPickRowsModel::id(int r) const
{
    return idOf(m_rows.at(r), m_idColumn);
}

QList<int> TPickRowsModel::ids() const
{
    QList<int> out;
    out.reserve(m_rows.size());
    for (const QStringList& r : m_rows)
        out << idOf(r, m_idColumn);
    return out;
}

// m_ids counts how many rows hold each ID, which is what containsID reads. IDs not above 0 are
// never counted, and an entry is dropped when its count falls to 0.
void TPickRowsModel::countIDs(const QStringList& row, int delta)
{
    const int v = idOf(row, m_idColumn);
    if (v <= 0)
        return;
    const int n = m_ids.value(v) + delta;
    if (n > 0)
        m_ids.insert(v, n);
    else
        m_ids.remove(v);
}

void TPickRowsModel::setRows(QVector<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_ids.clear();
    // The counts are rebuilt from scratch along with the rows.
    for (const QStringList& r : m_rows)
        countIDs(r, 1);
    endResetModel();
}

void TPickRowsModel::appendRows(const QVector<QStringList>& rows)
{
    if (rows.isEmpty())
        return;
    // For example, 3 rows added to 5 announce the new rows 5 to 7.
    beginInsertRows({}, m_rows.size(), m_rows.size() + rows.size() - 1);
    for (const QStringList& r : rows) {
        m_rows.append(r);
        countIDs(r, 1);
    }
    endInsertRows();
}

void TPickRowsModel::removeRowSet(QList<int> rows)
{
    if (rows.isEmpty())
        return;
    // Indexes are sorted and de-duplicated, so {4, 1, 4} becomes {1, 4}. The single pass then
    // keeps every row whose index k does not point at; indexes past the end are never matched.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QVector<QStringList> kept;
    kept.reserve(m_rows.size() - rows.size());
    int k = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        if (k < rows.size() && rows[k] == r) {
            ++k;
            continue;
        }
        kept.append(m_rows[r]);
    }
    // This is a full model reset, so selections in the view are dropped and the ID counts are
    // rebuilt.
    setRows(std::move(kept));
}

// ---- the two lists ----------------------------------------------------------------------

void SetupPickGrid(QTableView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
}

TPickLists::TPickLists(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_leftModel(new TPickRowsModel(m_options.leftHeaders, m_options.leftIdColumn, this))
    , m_rightModel(new TPickRowsModel(m_options.rightHeaders, m_options.rightIdColumn, this))
    , m_left(new QTableView(this))
    , m_right(new QTableView(this))
    , m_all(new QPushButton(QStringLiteral(">>"), this))
    , m_one(new QPushButton(QStringLiteral(">"), this))
    , m_back(new QPushButton(QStringLiteral("<"), this))
    , m_allBack(new QPushButton(QStringLiteral("<<"), this))
{
    m_left->setModel(m_leftModel);
    m_right->setModel(m_rightModel);
    SetupPickGrid(m_left);
    SetupPickGrid(m_right);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_left, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_all, m_one, m_back, m_allBack}) {
        b->setFixedWidth(40);
        // Inside a dialog these buttons then do not become the default button that Enter presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_right, 1);

    connect(m_all, &QPushButton::clicked, this, &TPickLists::TakeAll);
    connect(m_one, &QPushButton::clicked, this, &TPickLists::TakeSelected);
    connect(m_back, &QPushButton::clicked, this, &TPickLists::GiveBackSelected);
    connect(m_allBack, &QPushButton::clicked, this, &TPickLists::GiveBackAll);
    // A double-click selects the row first, so the selection-based moves act on it.
    connect(m_left, &QTableView::doubleClicked, this, &TPickLists::TakeSelected);
    connect(m_right, &QTableView::doubleClicked, this, &TPickLists::GiveBackSelected);
}

void TPickLists::setButtonNames(const QString& all, const QString& one, const QString& back, const QString& allBack)
{
    // This sets only the object names; the shown texts stay ">>", ">", "<", "<<".
    m_all->setObjectName(all);
    m_one->setObjectName(one);
    m_back->setObjectName(back);
    m_allBack->setObjectName(allBack);
}

QList<int> TPickLists::SelectedRows(const QTableView* view)
{
    QList<int> rows;
    if (!view->selectionModel())
        return rows;
    // selectedRows reports only rows selected in every column, which whole-row selection gives.
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPickLists::take(const QList<int>& rows)
{
    QVector<QStringList> added;
    // addedIDs stops two left rows with the same ID from both going right in one move.
    QHash<int, bool> addedIDs;
    for (int r : rows) {
        const int id = m_leftModel->id(r);
        if (id <= 0 || m_rightModel->containsID(id) || addedIDs.contains(id))
            continue;
        QStringList right = m_leftModel->row(r);
        if (m_options.take && !m_options.take(m_leftModel->row(r), right))
            continue;
        added.append(right);
        addedIDs.insert(id, true);
    }
    m_rightModel->appendRows(added);
    // All requested rows leave the left list, even those passed over above.
    m_leftModel->removeRowSet(rows);
    emit changed();
}

void TPickLists::TakeAll()
{
    QList<int> rows;
    const int n = m_leftModel->rowCount();
    rows.reserve(n);
    // The order decides the order in which rows arrive on the right. With 3 rows, the default
    // gives 2, 1, 0, so the bottom row comes first.
    if (m_options.allFromTop)
        for (int r = 0; r < n; ++r)
            rows << r;
    else
        for (int r = n - 1; r >= 0; --r)
            rows << r;
    take(rows);
}

void TPickLists::TakeSelected()
{
    QList<int> rows = SelectedRows(m_left);
    if (rows.isEmpty())
        return;
    std::reverse(rows.begin(), rows.end()); // from the last selected upwards
    take(rows);
}

void TPickLists::giveBack(const QList<int>& rows)
{
    if (!m_options.refill) {
        QVector<QStringList> back;
        for (int r : rows)
            back.append(m_options.giveBack ? m_options.giveBack(m_rightModel->row(r)) : m_rightModel->row(r));
        m_leftModel->appendRows(back);
    }
    // The right rows are removed before refill runs, so refill sees the reduced chosen list.
    m_rightModel->removeRowSet(rows);
    if (m_options.refill)
        m_options.refill();
    emit changed();
}

void TPickLists::GiveBackSelected()
{
    QList<int> rows = SelectedRows(m_right);
    if (rows.isEmpty())
        return;
    // The left list receives the rows last-first.
    std::reverse(rows.begin(), rows.end());
    giveBack(rows);
}

void TPickLists::GiveBackAll()
{
    QList<int> rows;
    // Unlike the default ">>", "<<" hands rows back from the top down.
    for (int r = 0; r < m_rightModel->rowCount(); ++r)
        rows << r;
    giveBack(rows);
}
