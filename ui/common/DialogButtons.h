#pragma once
#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

struct TOkCancel {
    QPushButton* ok;
    QPushButton* cancel;
};

// Adds a row with "确定" and "取消" at its right to layout; "取消" rejects the dialog.
TOkCancel AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& okName, const QString& cancelName);
