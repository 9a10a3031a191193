#pragma once
// Door passwords: card plus PIN and card number plus PIN per reader, the
// cardholders' PIN state, super passwords, and one cardholder's PIN.
#include <QDialog>

#include "db/Records.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableView;
class TCheckRowsModel;
class TPickRowsModel;

class TfmModifyPinForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmModifyPinForm(QWidget* parent = nullptr);

    void ShowDialog(int consumerID);
    bool Open(int consumerID);
    void bt1Click();

    t_b_ConsumerRecord consumer;
    QLineEdit* edtPIn1 = nullptr;
    QLineEdit* edtPIn2 = nullptr;
};

class TfmPasswordManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmPasswordManagerForm(QWidget* parent = nullptr);

    void ShowDialog();
    void Load();
    void FillUsers();     // gd2
    void FillPasswords(); // gd3
    // A reader switch of gd1 (column 4) or gd4; false when it was not stored.
    bool SaveReaderSwitch(int readerID, bool inputCardNo, bool on);
    void bt3Click(); // "添加"
    void bt4Click(); // "删除"
    void bt5Click(); // "修改密码"
    TfmModifyPinForm* pinForm();

    QTabWidget* pgc1 = nullptr;
    QComboBox* cbbGroups = nullptr;
    QComboBox* cbbReaders = nullptr;
    QLineEdit* edt1 = nullptr;
    QTableView* gd1 = nullptr;
    QTableView* gd2 = nullptr;
    QTableView* gd3 = nullptr;
    QTableView* gd4 = nullptr;
    TCheckRowsModel* readers = nullptr;    // gd1
    TPickRowsModel* users = nullptr;       // gd2
    TPickRowsModel* passwords = nullptr;   // gd3
    TCheckRowsModel* inputReaders = nullptr; // gd4

private:
    void fillReaders();
    TfmModifyPinForm* m_pin = nullptr;
};
