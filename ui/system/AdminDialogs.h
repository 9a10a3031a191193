#pragma once
// The small dialogs of the tools and help menus: extended-functions password
// and switches, the operator's name and password, the operation log, about.
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QTimer;
class OpLogModel;

namespace Ui {
class ExPasswordForm;
class ExfunForm;
class ModifyPasswordForm;
class OpLogsForm;
class About;
}

class TfmExPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmExPasswordForm(QWidget* parent = nullptr);
    ~TfmExPasswordForm() override;
    // True when the typed text is the extended-functions password, whichever button closed the dialog.
    bool ShowDialog();

    Ui::ExPasswordForm* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::ExPasswordForm> ui;
};

class TfmExfunForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmExfunForm(QWidget* parent = nullptr);
    ~TfmExfunForm() override;
    void ShowDialog();
    void bt1Click();
    void done(int result) override;

    // The check box of switch key (1..26).
    QCheckBox* switchBox(int key) const;
    Ui::ExfunForm* form() const { return ui.get(); }
    // Starts this program again; tests replace it.
    std::function<void()> restartProgram;

private:
    std::unique_ptr<Ui::ExfunForm> ui;
    QCheckBox* m_boxes[26] = {};
};

class TfmModifyPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmModifyPasswordForm(QWidget* parent = nullptr);
    ~TfmModifyPasswordForm() override;
    // True when the name and password were stored.
    bool ShowDialog();
    void bt1Click();
    void bt2Click();

    Ui::ModifyPasswordForm* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::ModifyPasswordForm> ui;
    QString m_storedName;
    bool m_result = false;
};

class TfmOpLogsForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmOpLogsForm(QWidget* parent = nullptr);
    ~TfmOpLogsForm() override;
    void ShowDialog();
    void tmr1Timer();

    Ui::OpLogsForm* form() const { return ui.get(); }
    OpLogModel* model() const { return m_model; }
    QTimer* timer() const { return tmr1; }

private:
    std::unique_ptr<Ui::OpLogsForm> ui;
    OpLogModel* m_model = nullptr;
    QTimer* tmr1 = nullptr;
};

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);
    ~TfmAbout() override;
    Ui::About* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::About> ui;
};
