#pragma once
#include <QDialog>

#include "controller/KVBind6100.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableView;
class QTimer;
class TTextTableModel;

// Network parameters of one controller found by a search.
class TfmModifyNetworkForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmModifyNetworkForm(QWidget* parent = nullptr);
    // True when the parameters were written to the controller.
    bool ShowDialog(const TSearchControllerRecord& record);
    void Prepare(const TSearchControllerRecord& record);
    void bt1Click();
    bool result() const { return m_result; }

private:
    bool m_result = false;
    QLineEdit* edt1 = nullptr; // SN
    QLineEdit* edt2 = nullptr; // MAC
    QLineEdit* edt3 = nullptr; // IP
    QLineEdit* edt4 = nullptr; // mask
    QLineEdit* edt5 = nullptr; // gateway
    QSpinBox* edtSpin1 = nullptr;
    QPushButton* bt1 = nullptr;
    QPushButton* bt2 = nullptr;
};

// Finds the controllers on the network, changes their network parameters and
// adds them to the database.
class TfmSearchControllerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSearchControllerForm(QWidget* parent = nullptr);

    void ShowDialog();
    void Prepare();
    void Search();
    void ModifySelected();
    void AutoAdd();

    const TSearchControllerList& found() const { return m_list; }
    TTextTableModel* model() const { return m_model; }
    QTableView* grid() const { return gd1; }
    QTimer* timer() const { return tmr1; }
    TfmModifyNetworkForm* networkForm();

private:
    TSearchControllerList m_list;
    TTextTableModel* m_model = nullptr;
    QTableView* gd1 = nullptr;
    QPushButton* bt12 = nullptr;
    QPushButton* bt1 = nullptr;
    QPushButton* bt9 = nullptr;
    QPushButton* bt2 = nullptr;
    QCheckBox* ckb1 = nullptr;
    QStatusBar* statusBar = nullptr;
    QTimer* tmr1 = nullptr;
    TfmModifyNetworkForm* m_networkForm = nullptr;
};
