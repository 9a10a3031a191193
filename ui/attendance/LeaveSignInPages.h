/*
 * Declares the leave and sign-in list pages and their entry dialogs. Each page creates its dialog
 * on the first click and keeps it in m_add. The dialogs keep their widgets public for the page
 * code.
 */
#pragma once
// Leave and business trips ("请假出差") and manual sign-ins ("签到"): their
// pages and entry dialogs.
#include <QDialog>

#include "AttCommon.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class TUserPicker;

// The dialog stays alive between openings, so its 关闭 handler clears the chosen users instead of
// the dialog being rebuilt.
class TfmLeaveAddForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmLeaveAddForm(QWidget* parent = nullptr);
    // Fills the lists; run once, when the dialog is created.
    void LoadDialog();
    void bt13Click(); // "添加"
    void bt2Click();  // "关闭"

    QComboBox *cbb1, *cbb2, *cbb3;
    QDateEdit *edt3, *edt2;
    QLineEdit* edt1;
    TUserPicker* picker;
};

class TfmManualCardAddForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmManualCardAddForm(QWidget* parent = nullptr);
    void LoadDialog();
    void bt13Click();
    void bt2Click();

    QDateEdit* edt3;
    QTimeEdit* edtTime1;
    QLineEdit* edt1;
    TUserPicker* picker;
};

class TLeavePage : public TAttListPage {
    Q_OBJECT
public:
    explicit TLeavePage(QWidget* parent = nullptr);
    void InitLeavePage();
    void QueryLeave();
    void btAcc3_AddClick();
    void btAcc3_DeleteClick();
    void btAcc3_ClearClick();
    TfmLeaveAddForm* addForm();

private:
    // Null until addForm first creates the dialog, which is parented to the page's window.
    TfmLeaveAddForm* m_add = nullptr;
};

class TSignInPage : public TAttListPage {
    Q_OBJECT
public:
    explicit TSignInPage(QWidget* parent = nullptr);
    void InitSignInPage();
    void QuerySignIns();
    void btAcc4_AddClick();
    void btAcc4_DeleteClick();
    void btAcc4_ClearClick();
    TfmManualCardAddForm* addForm();

private:
    // Null until addForm first creates the dialog.
    TfmManualCardAddForm* m_add = nullptr;
};
