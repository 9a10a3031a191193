/*
 * Copies one user's privileges to a chosen set of users. The source lives in the one-row model
 * m_source: ">" takes the first selected available user, "<" puts back a blank row. The user
 * picker excludes the current source from its choices. "复制" is wired through ConnectGuarded.
 * bt1Click does its checks and asks its question without the guard, capturing source and targets
 * as they stand. It returns work that runs under the guard: that work copies target by target,
 * reloads the controller cache, uploads to all controllers, logs the operation and reports the
 * outcome.
 */
#include "PrivilegeCopyForm.h"

#include "AccessWidgets.h"
#include "PrivilegeUpload.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"
#include "common/UserPicker.h"
#include "common/WaitCursor.h"
#include "console/ConsoleBusy.h"

#include "NumberedMessage.h"

TfmPrivilegeCopyForm::TfmPrivilegeCopyForm(QWidget* parent)
    : QDialog(parent)
    , m_users(new TUserPicker({false, false, {}, {}}, this))
    , m_source(new TPickRowsModel(TUserPicker::UserHeaders(), 3, this))
    , gd1(new QTableView(this))
{
    setObjectName(QStringLiteral("fmPrivilegeCopyForm"));
    setWindowTitle(QStringLiteral("复制权限"));
    resize(820, 560);
    gd1->setObjectName(QStringLiteral("gd1"));
    gd1->setModel(m_source);
    SetupPickGrid(gd1);
    // One row is all the source grid holds, so its height is fixed at four font lines plus 12
    // pixels.
    gd1->setFixedHeight(gd1->fontMetrics().height() * 4 + 12);
    // sourceID() is read each time the picker asks, so the exclusion follows the source as it
    // changes. A source of 0 excludes nobody.
    m_users->setExcluded([this](int consumer) { return consumer > 0 && consumer == sourceID(); });

    auto* layout = new QVBoxLayout(this);
    auto* sourceRow = new QHBoxLayout;
    QPushButton* bt7 = NamedButton(QStringLiteral("bt7"), QStringLiteral(">"), this);
    QPushButton* bt8 = NamedButton(QStringLiteral("bt8"), QStringLiteral("<"), this);
    sourceRow->addWidget(bt7);
    sourceRow->addWidget(bt8);
    sourceRow->addWidget(PlainLabel(QStringLiteral("把"), this));
    sourceRow->addWidget(gd1, 1);
    sourceRow->addWidget(PlainLabel(QStringLiteral("的权限复制给下列人"), this));
    layout->addLayout(sourceRow);
    layout->addWidget(m_users, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* bt1 = NamedButton(QStringLiteral("bt1"), QStringLiteral("复制"), this);
    QPushButton* bt2 = NamedButton(QStringLiteral("bt2"), QStringLiteral("取消"), this);
    buttons->addWidget(bt1);
    buttons->addWidget(bt2);
    layout->addLayout(buttons);
    connect(bt7, &QPushButton::clicked, this, &TfmPrivilegeCopyForm::bt7Click);
    connect(bt8, &QPushButton::clicked, this, &TfmPrivilegeCopyForm::bt8Click);
    // A double click on the source does what "<" of the targets does.
    connect(gd1, &QTableView::doubleClicked, m_users->lists(), &TPickLists::GiveBackSelected);
    // bt1Click gives the steps; its empty return ends the action without any guarded work.
    ConnectGuarded(bt1, [this] { return bt1Click(); });
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* TfmPrivilegeCopyForm::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

int TfmPrivilegeCopyForm::sourceID() const
{
    // 0 when the model has no rows. bt1Click treats any value of 0 or less as no source.
    return m_source->rowCount() > 0 ? m_source->id(0) : 0;
}

void TfmPrivilegeCopyForm::ShowDialog()
{
    LoadLists();
    exec();
}

void TfmPrivilegeCopyForm::LoadLists()
{
    {
        // The blocker keeps the department list's change signals quiet while it is refilled.
        const QSignalBlocker b(m_users->groups());
        m_users->LoadDepartments(); // reloads the department cache
    }
    // Each opening starts from a blank four-cell source and no chosen users. The consumer cache is
    // reloaded before the choices are built.
    m_source->setRows({QStringList{QString(), QString(), QString(), QString()}});
    m_users->ClearChosen();
    if (BLL)
        BLL->LoadConsumerCache();
    m_users->LoadUserChoices();
}

void TfmPrivilegeCopyForm::bt7Click()
{
    const QList<int> rows = TPickLists::SelectedRows(m_users->available());
    if (rows.isEmpty())
        return;
    // Copies the first selected available row in whole as the source. Rebuilding the choices then
    // removes it from the available list through the exclusion.
    m_source->setRows({m_users->availableModel()->row(rows.first())});
    m_users->LoadUserChoices();
}

void TfmPrivilegeCopyForm::bt8Click()
{
    // With the source blank again, the former source returns to the available choices on reload.
    m_source->setRows({QStringList{QString(), QString(), QString(), QString()}});
    m_users->LoadUserChoices();
}

TGuardedWork TfmPrivilegeCopyForm::bt1Click()
{
    const int source = sourceID();
    if (source <= 0) {
        ShowInputErrorNumbered(55, QStringLiteral("请选择把谁的权限复制给别人！"));
        return {};
    }
    const TPickRowsModel* chosen = m_users->chosenModel();
    if (chosen->rowCount() == 0) {
        ShowInputErrorNumbered(56, QStringLiteral("请选择需要复制给哪些人？"));
        return {};
    }
    // The source and the targets as they were when the question was asked.
    QList<QPair<int, QString>> targets;
    for (int r = 0; r < chosen->rowCount(); ++r) {
        const QStringList& row = chosen->row(r);
        // Each target is labelled "column 2:column 1" for the messages and the log.
        targets.append({chosen->id(r), row.value(2) + QLatin1Char(':') + row.value(1)});
    }
    const QStringList& s = m_source->row(0);
    const QString sourceName = s.value(2) + QLatin1Char(':') + s.value(1);
    if (!AskYesNo(EditionText("开始权限复制？", "Start copying privileges?"), EditionText("复制权限提示", "Copy Privileges")))
        return {};
    // Everything the work uses is captured by value, so changes to the picker after the question
    // do not reach it.
    return [this, source, sourceName, targets] {
        QString copied;
        QStringList notCopied;
        {
            WaitCursor wait;
            for (const auto& [target, who] : targets) {
                if (target <= 0)
                    continue;
                // Each target in one transaction of its own.
                if (BLL->CopyPrivileges(source, target))
                    copied += who + QLatin1Char(',');
                else
                    notCopied << who;
                // Events are processed between targets so the console's passes go on during a long
                // copy.
                ConsoleBusy::ProcessEvents();
            }
        }
        // The upload to all controllers runs even when some copies failed.
        BLL->LoadControllerCache();
        const QStringList failed = BLL->UploadPrivilegesToAllControllers();
        // The log line lists the copied names, each followed by a comma.
        BLL->WriteOperationLog(EditionText("复制权限：%1 给 %2", "Copy Privileges: %1 To %2").arg(sourceName, copied));
        // When some copies failed, their names are listed and upload failures are reported. The
        // dialog stays open.
        if (!notCopied.isEmpty()) {
            ShowError(EditionText("以下用户的权限没有复制（原有权限未改变）：\n",
                                  "The privileges of these users were not copied (their own stay as they were):\n")
                      + notCopied.join(QLatin1Char('\n')));
            ReportNotUploaded(failed);
            return;
        }
        // The success message depends on ReportNotUploaded's result; the dialog closes either way.
        if (ReportNotUploaded(failed))
            ShowInfo(EditionText("权限复制成功", "Privileges copied"));
        accept();
    };
}
