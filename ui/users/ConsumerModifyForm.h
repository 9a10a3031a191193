#pragma once
#include <QDialog>
#include <QImage>
#include <QList>
#include <memory>

#include "db/Records.h"

class QLineEdit;

namespace Ui {
class ConsumerModifyForm;
}

// Adds or changes one cardholder with its detail row and photo.
class TfmConsumerModifyForm final : public QDialog {
    Q_OBJECT
public:
    explicit TfmConsumerModifyForm(QWidget* parent = nullptr);
    ~TfmConsumerModifyForm() override;

    // mode 1 modifies the cardholder of the number, 2 adds one.
    int ShowDialog(int mode, const QString& consumerNO = {});
    // Fills the dialog as ShowDialog does, without running it; false when
    // the cardholder to modify is not there (the reason was shown).
    bool Prepare(int mode, const QString& consumerNO = {});

    void bt1Click();  // 确定
    void bt3Click();  // 选相片

    const t_b_ConsumerRecord& consumer() const { return m_consumer; }
    QLineEdit* edit(const char* name) const;
    // The photo chosen but not yet written.
    const QImage& stagedPhoto() const { return m_staged; }

private:
    void fillControls();
    void showPhoto(const QImage& image);
    void cardEditingFinished();
    // Writes the staged photo or moves the old card's photo to the new card.
    void commitPhoto(qint64 oldCard, qint64 newCard);

    struct OtherField {
        QLineEdit* edit;
        QString t_b_Consumer_OtherRecord::*field;
    };

    int m_mode = 0;
    t_b_ConsumerRecord m_consumer;
    t_b_Consumer_OtherRecord m_other;
    QImage m_staged;

    std::unique_ptr<Ui::ConsumerModifyForm> ui;
    QList<OtherField> m_otherFields;
};
