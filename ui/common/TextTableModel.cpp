/*
 * Holds a grid of text rows under headings for read-only list views; columns in the check set show
 * as check boxes instead of text. SetupListView gives a view whole-row, multi-row selection
 * without editing, and SelectedRows lists the chosen rows in order.
 */
#include "TextTableModel.h"
#include "common/EditionTexts.h"

#include <QSet>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

TTextTableModel::TTextTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TTextTableModel::setHeadings(const QStringList& headings)
{
    beginResetModel();
    m_headings = headings;
    endResetModel();
}

void TTextTableModel::setCheckColumns(const QSet<int>& columns)
{
    beginResetModel();
    m_checkColumns = columns;
    endResetModel();
}

void TTextTableModel::setRows(QVector<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TTextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TTextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant TTextTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // A cell missing from a short row reads as an empty string.
    const QString text = m_rows[index.row()].value(index.column());
    if (m_checkColumns.contains(index.column())) {
        if (role == Qt::CheckStateRole)
            return (!text.isEmpty() && text != QLatin1String("0")) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole)
        return text;
    return {};
}

QVariant TTextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return EditionCaption(m_headings.value(section));
    return section + 1;
}

void SetupListView(QTableView* view, QAbstractItemModel* model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setVisible(false);
    // Rows are 20 pixels high by default.
    view->verticalHeader()->setDefaultSectionSize(20);
}

QList<int> SelectedRows(const QTableView* view)
{
    if (!view->selectionModel())
        return {};
    QSet<int> seen; // a whole grid of 20,000 rows may be selected
    // selectedIndexes gives one index per cell, so 2 rows by 5 columns yield 10 indexes. The set
    // reduces them to the 2 rows without a quadratic search.
    for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
        seen.insert(i.row());
    QList<int> rows(seen.begin(), seen.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}
