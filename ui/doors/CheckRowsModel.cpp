/*
 * The table model behind the door grids. Each row holds its text cells and one check state per
 * column, and only cells whose state is not NoBox show a box and accept a change. A change from
 * the operator goes through setData, which asks onToggle first and stores the new state only when
 * the handler agrees; setCheck stores a state without asking. setRows swaps in all rows at once
 * inside a model reset, and SetupCheckGrid attaches a model to a view with whole-row single
 * selection and no text editing.
 */
#include "CheckRowsModel.h"
#include "common/EditionTexts.h"

#include <QHeaderView>
#include <QTableView>

TCheckRowsModel::TCheckRowsModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(headers)
{
}

// A box placed past the last text cell grows both lists so the row stays rectangular. For example,
// three cells with a box at column 4 give five cells (two of them empty) and the checks NoBox,
// NoBox, NoBox, NoBox and then 1 or 0.
TCheckRowsModel::Row TCheckRowsModel::MakeRow(const QStringList& cells, const QList<QPair<int, bool>>& boxes)
{
    Row r;
    r.cells = cells;
    r.checks.fill(NoBox, cells.size());
    for (const auto& [column, on] : boxes) {
        if (column >= r.checks.size()) {
            r.checks.resize(column + 1, NoBox);
            while (r.cells.size() <= column)
                r.cells << QString();
        }
        r.checks[column] = on ? 1 : 0;
    }
    return r;
}

QVariant TCheckRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // check returns NoBox for any row or column out of range, so the role tests below need no
    // bounds checks of their own.
    const int c = check(index.row(), index.column());
    if (role == Qt::CheckStateRole)
        return c == NoBox ? QVariant() : QVariant(c ? Qt::Checked : Qt::Unchecked);
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    return {};
}

bool TCheckRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only check-state changes to cells that have a box are accepted; text cells cannot be written
    // through this path.
    if (!index.isValid() || role != Qt::CheckStateRole || check(index.row(), index.column()) == NoBox)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    // Setting a box to the state it already has succeeds without calling the handler or emitting a
    // change.
    if (on == (check(index.row(), index.column()) == 1))
        return true;
    // The handler runs before the state changes. When it returns false, the box keeps its old
    // state and the view is told that the edit failed.
    if (onToggle && !onToggle(index.row(), index.column(), on))
        return false;
    setCheck(index.row(), index.column(), on);
    return true;
}

Qt::ItemFlags TCheckRowsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without setEditable(true) the boxes are drawn but are not user-checkable, so clicks never
    // reach setData.
    if (m_editable && index.isValid() && check(index.row(), index.column()) != NoBox)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TCheckRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_headers.size() ? EditionCaption(m_headers.at(section)) : QVariant();
    // Vertical sections are numbered from 1.
    return section + 1;
}

void TCheckRowsModel::setRows(QVector<Row> rows)
{
    // The reset makes attached views drop their selection and any indexes into the old rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QString TCheckRowsModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    return m_rows[row].cells.value(column);
}

int TCheckRowsModel::cellInt(int row, int column) const
{
    bool ok = false;
    const int v = cell(row, column).trimmed().toInt(&ok);
    // For example, " 12 " gives 12, while "" or "abc" give 0.
    return ok ? v : 0;
}

int TCheckRowsModel::check(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].checks.size())
        return NoBox;
    return m_rows[row].checks[column];
}

void TCheckRowsModel::setCheck(int row, int column, bool on)
{
    if (check(row, column) == NoBox)
        return;
    m_rows[row].checks[column] = on ? 1 : 0;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void SetupCheckGrid(QTableView* view, TCheckRowsModel* model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font: the text height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
}
