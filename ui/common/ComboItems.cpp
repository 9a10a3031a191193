/*
 * Provides a flat list model that gives each item's text for display and edit and its ID as
 * Qt::UserRole. SetComboItems installs that model on a combo box once and then swaps its items.
 */
#include "ComboItems.h"

#include <QComboBox>
#include <QSignalBlocker>

int TComboItemsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant TComboItemsModel::data(const QModelIndex& index, int role) const
{
    // A row past the end yields an empty QVariant instead of reading out of range.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const TComboItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item.text;
    case Qt::UserRole:
        return item.id;
    default:
        return {};
    }
}

void TComboItemsModel::setItems(QVector<TComboItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void SetComboItems(QComboBox* combo, QVector<TComboItem> items)
{
    auto* model = qobject_cast<TComboItemsModel*>(combo->model());
    if (!model) {
        model = new TComboItemsModel(combo);
        combo->setModel(model);
    }
    // Read before the move below leaves items empty.
    const bool empty = items.isEmpty();
    {
        // The reset and the choice below make one change for listeners.
        const QSignalBlocker block(combo);
        model->setItems(std::move(items));
        // Dropping to -1 while signals are blocked makes the later switch to 0 a real change. For
        // example, if the index was 0 before, it goes 0 to -1 silently and then -1 to 0, and
        // listeners see exactly one change.
        combo->setCurrentIndex(-1);
    }
    combo->setCurrentIndex(empty ? -1 : 0);
}
