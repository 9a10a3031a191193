/*
 * Asks for one card number in a modal dialog: ShowDialog clears the result and runs the dialog,
 * btnOKClick parses the text and stores it before accepting, and any other close returns 0. A
 * refused text keeps the dialog open with the field focused.
 */
#include "CardFuzzyForm.h"

#include "ui_CardFuzzyForm.h"

#include <QLineEdit>
#include <QPushButton>

#include "CardText.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"

TfmCardFuzzyForm::TfmCardFuzzyForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CardFuzzyForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmCardFuzzyForm"));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmCardFuzzyForm::~TfmCardFuzzyForm() = default;

qint64 TfmCardFuzzyForm::ShowDialog()
{
    m_card = 0;
    ui->edt1->setFocus();
    if (exec() != QDialog::Accepted)
        m_card = 0;
    return m_card;
}

void TfmCardFuzzyForm::btnOKClick()
{
    qint64 card = 0;
    if (!ParseCardText(ui->edt1->text(), card)) {
        ShowError(BadCardText());
        ui->edt1->setFocus();
        return;
    }
    m_card = card;
    accept();
}
