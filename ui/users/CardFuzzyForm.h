#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for a card number and hands it back.
class TfmCardFuzzyForm final : public QDialog {
    Q_OBJECT
public:
    explicit TfmCardFuzzyForm(QWidget* parent = nullptr);

    // The typed card number; 0 when cancelled or left empty.
    qint64 ShowDialog();
    qint64 result() const { return m_card; }

    void btnOKClick();

private:
    QLineEdit* edt1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    qint64 m_card = 0;
};
