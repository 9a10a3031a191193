#pragma once
// The card-loss dialog: the cardholder keeps everything but gets a new card.
#include <QDialog>
#include <memory>

namespace Ui {
class CardLostForm;
}
class QLineEdit;
class QPushButton;

class TfmCardLostForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmCardLostForm(QWidget* parent = nullptr);
    ~TfmCardLostForm() override;

    // Runs the dialog for the cardholder; a cardholder without a card is
    // refused without opening it. True when the new card was stored.
    bool ShowDialog(int consumerID, const QString& name, qint64 oldCard);

    QLineEdit* edt1() const;
    QLineEdit* edt2() const;
    QLineEdit* edt3() const;
    QPushButton* btnOK() const;
    QPushButton* btnCancel() const;

public slots:
    void btnOKClick();

private:
    std::unique_ptr<Ui::CardLostForm> ui;
    int m_consumerID = 0;
    qint64 m_oldCard = 0;
};

// The card-loss dialog under the main window, made on the first call.
class TMainForm;
TfmCardLostForm* CreateCardLostForm(TMainForm* main);
