#pragma once
// Small builders shared by the door dialogs.
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

inline QLabel* DoorLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

inline QPushButton* DoorButton(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The current row of a grid with a selection; -1 when nothing is selected.
inline int SelectedGridRow(const QTableView* view)
{
    const QItemSelectionModel* s = view->selectionModel();
    if (!s)
        return -1;
    const QModelIndexList rows = s->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
