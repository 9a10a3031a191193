#pragma once
#include <QDialog>
#include <memory>

#include "settings/RunValues.h"

namespace Ui {
class SqalorForm;
}
class TfmBackupForm;

// The database settings: embedded file or SQL Server, connection test,
// database creation, backup and restore, and saving section DB. Depends on
// nothing of the main window, so the set-up tool can run it as its main form.
class TfmSqalorForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSqalorForm(QWidget* parent = nullptr);
    ~TfmSqalorForm() override;

    void ShowDialog();
    void FormCreate();
    void ckb1Click();
    void ckb2Click();
    void bt1Click();
    void bt3Click();
    void bt5Click();
    void bt6Click();
    void bt7Click();
    void bt8Click();
    void bt9Click();

    // The settings as the controls hold them; catalog replaces the database name when given.
    TSqalorInfo ControlsInfo(const QString& catalog = QString()) const;
    Ui::SqalorForm* form() const { return ui.get(); }
    TfmBackupForm* backupForm() const { return m_backup; }

private:
    void loadControls();
    void setKind(bool embedded);
    void openBackup(bool restore);

    std::unique_ptr<Ui::SqalorForm> ui;
    TSqalorInfo m_info;
    TfmBackupForm* m_backup = nullptr;
};
