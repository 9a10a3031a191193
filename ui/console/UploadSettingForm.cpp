/*
 * Asks which parts the console's upload sends and answers them as bits. ShowDialog runs the dialog
 * modally and returns the code that bt1 or bt2 set.
 */
#include "UploadSettingForm.h"

#include "ui_UploadSettingForm.h"

TfmUploadSettingForm::TfmUploadSettingForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::UploadSettingForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->bt1, &QPushButton::clicked, this, &TfmUploadSettingForm::bt1Click);
    connect(ui->bt2, &QPushButton::clicked, this, &TfmUploadSettingForm::bt2Click);
}

TfmUploadSettingForm::~TfmUploadSettingForm() = default;

QCheckBox* TfmUploadSettingForm::ckb1() const { return ui->ckb1; }
QCheckBox* TfmUploadSettingForm::ckb2() const { return ui->ckb2; }
QPushButton* TfmUploadSettingForm::bt1() const { return ui->bt1; }
QPushButton* TfmUploadSettingForm::bt2() const { return ui->bt2; }

int TfmUploadSettingForm::ShowDialog()
{
    // Reset before each run, so a window closed without a button answers 0 and not the previous
    // choice.
    m_result = 0; // closing the window answers nothing
    exec();
    return m_result;
}

void TfmUploadSettingForm::bt1Click()
{
    // Both ticked gives 1 + 2 = 3; neither ticked gives 0, the same answer as cancelling.
    m_result = (ui->ckb1->isChecked() ? 1 : 0) + (ui->ckb2->isChecked() ? 2 : 0);
    accept();
}

void TfmUploadSettingForm::bt2Click()
{
    m_result = 0;
    reject();
}
