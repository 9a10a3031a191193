#pragma once
// A list cell as printing and Excel export write it.
#include <QAbstractItemModel>
#include <QString>

// The cell's text; a check box without text as "√" when ticked, empty
// otherwise, so a list that shows its boxes alone keeps them on paper.
inline QString ListCellText(const QAbstractItemModel& model, int row, int column)
{
    const QModelIndex index = model.index(row, column);
    const QString text = model.data(index, Qt::DisplayRole).toString();
    if (!text.isEmpty())
        return text;
    const QVariant check = model.data(index, Qt::CheckStateRole);
    return check.isValid() && check.toInt() == Qt::Checked ? QStringLiteral("√") : text;
}
