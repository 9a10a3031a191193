#include "CardFuzzyForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CardText.h"
#include "common/DialogButtons.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"

TfmCardFuzzyForm::TfmCardFuzzyForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCardFuzzyForm"));
    setWindowTitle(QStringLiteral("卡号模糊查找"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("卡号："), this));
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setMaxLength(10);
    row->addWidget(edt1);
    layout->addLayout(row);
    const TOkCancel buttons = AddOkCancelRow(this, layout, QStringLiteral("btnOK"), QStringLiteral("btnCancel"));
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
}

qint64 TfmCardFuzzyForm::ShowDialog()
{
    m_card = 0;
    edt1->setFocus();
    if (exec() != QDialog::Accepted)
        m_card = 0;
    return m_card;
}

void TfmCardFuzzyForm::btnOKClick()
{
    qint64 card = 0;
    if (!ParseCardText(edt1->text(), card)) {
        ShowError(BadCardText());
        edt1->setFocus();
        return;
    }
    m_card = card;
    accept();
}
