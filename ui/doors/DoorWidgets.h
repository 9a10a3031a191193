#pragma once
// Small builders shared by the door dialogs.
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <functional>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class TCheckRowsModel;

QLabel* DoorLabel(const QString& text, QWidget* parent);
QPushButton* DoorButton(const char* name, const QString& text, QWidget* parent);
// An edit that shows "*" for each character.
QLineEdit* DoorPasswordEdit(const char* name, QWidget* parent);

// "bt1" and "bt2" at the right of a row: bt1 runs onOk, its errors shown
// (accepts when onOk is empty); bt2 rejects.
QHBoxLayout* DoorDialogButtons(QDialog* d, const QString& ok, const QString& cancel,
                               const std::function<void()>& onOk = {});

// Two password edits under their labels, with "确定" (onOk) and "取消".
void BuildPasswordPairForm(QDialog* d, QLineEdit* first, const QString& firstLabel, QLineEdit* second,
                           const QString& secondLabel, const std::function<void()>& onOk);

// A dialog holding the grid "gd1" over the rows, with "确定" and "关闭" closing it.
QTableView* BuildGridDialog(QDialog* d, const char* name, const QString& caption, const QSize& size,
                            TCheckRowsModel* rows);

// Shows why a row was not read (the database's reason, else notFound); read passes through.
bool ReportUnread(bool read, const QString& notFound);

// The current row of a grid with a selection; -1 when nothing is selected.
inline int SelectedGridRow(const QTableView* view)
{
    const QItemSelectionModel* s = view->selectionModel();
    if (!s)
        return -1;
    const QModelIndexList rows = s->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
