#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class CardFuzzyForm;
}

// Asks for a card number and hands it back.
class TfmCardFuzzyForm final : public QDialog {
    Q_OBJECT
public:
    explicit TfmCardFuzzyForm(QWidget* parent = nullptr);
    ~TfmCardFuzzyForm() override;

    // The typed card number; 0 when cancelled or left empty.
    qint64 ShowDialog();
    qint64 result() const { return m_card; }

    void btnOKClick();

private:
    std::unique_ptr<Ui::CardFuzzyForm> ui;
    qint64 m_card = 0;
};
