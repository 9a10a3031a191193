#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class BackupForm;
}

// Backup and restore of the embedded database file. The business layer
// stays; its connection is closed for a restore and its caches reloaded.
class TfmBackupForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Backup, Restore };

    explicit TfmBackupForm(QWidget* parent = nullptr);
    ~TfmBackupForm() override;

    void ShowDialog(Mode mode);
    void bt1Click();
    Mode mode() const { return m_mode; }
    Ui::BackupForm* form() const { return ui.get(); }

    // The backup file for a database file at the given time (in BACKUP of the program folder).
    static QString BackupFileName(const QString& dbFile, const QDateTime& time);
    // The actions without the dialog; true on success (messages shown).
    bool RunBackup();
    bool RunRestore();

private:
    bool progress(int percent);

    std::unique_ptr<Ui::BackupForm> ui;
    Mode m_mode = Mode::Backup;
};
