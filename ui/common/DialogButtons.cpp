/*
 * Builds the standard "确定"/"取消" button row for a dialog and returns both buttons.
 */
#include "DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

TOkCancel AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& okName, const QString& cancelName)
{
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(okName);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(cancelName);
    // The stretch comes first, which pushes both buttons to the right edge.
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // Only cancel is connected here; the caller decides what OK does.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel};
}
