#pragma once
// A combo box's list set in one step: texts with their IDs, the ID being the
// item data (Qt::UserRole), on a list model kept by the combo box.
#include <QAbstractListModel>
#include <QString>
#include <QVector>

class QComboBox;

struct TComboItem {
    QString text;
    int id = 0;
};

class TComboItemsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Replaces every item at once.
    void setItems(QVector<TComboItem> items);

private:
    QVector<TComboItem> m_items;
};

// Replaces the combo box's items (its model becomes a TComboItemsModel the
// first time) and chooses the first one, as adding to an empty combo box does.
void SetComboItems(QComboBox* combo, QVector<TComboItem> items);
