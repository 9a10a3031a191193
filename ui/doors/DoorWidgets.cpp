/*
 * Builders for the door dialogs. They make labels that show text literally, named buttons and
 * password edits, the row of OK and cancel buttons, a form with two passwords, and a dialog that
 * holds a check-row grid. Errors from an OK handler are shown through RunShowingError, and
 * ReportUnread turns a failed database read into a message.
 */
#include "DoorWidgets.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "CheckRowsModel.h"
#include "bll/KVBLL.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"
#include "common/ProgramKind.h"

QLabel* DoorLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // With plain text, a name that contains markup characters is shown as typed.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* DoorButton(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, Enter in one of the dialog's edits does not press this button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* DoorPasswordEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QHBoxLayout* DoorDialogButtons(QDialog* d, const QString& ok, const QString& cancel, const std::function<void()>& onOk)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* bt1 = DoorButton("bt1", ok, d);
    auto* bt2 = DoorButton("bt2", cancel, d);
    buttons->addWidget(bt1);
    buttons->addWidget(bt2);
    // When onOk is given, bt1 does not close the dialog by itself; the handlers passed here call
    // accept when they succeed, so a failed check leaves the dialog open.
    if (onOk)
        QObject::connect(bt1, &QPushButton::clicked, d, [onOk] { RunShowingError(onOk); });
    else
        QObject::connect(bt1, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(bt2, &QPushButton::clicked, d, &QDialog::reject);
    return buttons;
}

void BuildPasswordPairForm(QDialog* d, QLineEdit* first, const QString& firstLabel, QLineEdit* second,
                           const QString& secondLabel, const std::function<void()>& onOk)
{
    auto* layout = new QGridLayout(d);
    layout->addWidget(DoorLabel(firstLabel, d), 0, 0);
    layout->addWidget(first, 0, 1);
    layout->addWidget(DoorLabel(secondLabel, d), 1, 0);
    layout->addWidget(second, 1, 1);
    // The buttons go in row 2, spanning both columns, under the pair of edits.
    layout->addLayout(DoorDialogButtons(d, QStringLiteral("确定"), QStringLiteral("取消"), onOk), 2, 0, 1, 2);
}

QTableView* BuildGridDialog(QDialog* d, const char* name, const QString& caption, const QSize& size, TCheckRowsModel* rows)
{
    d->setObjectName(QLatin1String(name));
    d->setWindowTitle(caption);
    d->resize(size);
    auto* layout = new QVBoxLayout(d);
    auto* gd1 = new QTableView(d);
    gd1->setObjectName(QStringLiteral("gd1"));
    SetupCheckGrid(gd1, rows);
    // Stretch factor 1 gives the grid all the spare height.
    layout->addWidget(gd1, 1);
    // With no onOk, "确定" accepts and "关闭" rejects, so either button closes the dialog.
    layout->addLayout(DoorDialogButtons(d, QStringLiteral("确定"), QStringLiteral("关闭")));
    return gd1;
}

bool ReportUnread(bool read, const QString& notFound)
{
    if (!read) {
        // The database's reason is read right after the failed read. An empty reason shows
        // notFound instead.
        const QString why = BLL->SQL.LastReadError;
        ShowError(why.isEmpty() ? notFound : why);
    }
    return read;
}
