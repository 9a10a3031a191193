#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class UploadSettingForm;
}
class QCheckBox;
class QPushButton;

// What the console's upload sends: 0 nothing (cancelled or nothing ticked),
// 1 the basic configuration, 2 the privileges, 3 both. The ticks stay from
// one use to the next.
class TfmUploadSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmUploadSettingForm(QWidget* parent = nullptr);
    ~TfmUploadSettingForm() override;

    int ShowDialog();
    int result() const { return m_result; }
    QCheckBox* ckb1() const;
    QCheckBox* ckb2() const;
    QPushButton* bt1() const;
    QPushButton* bt2() const;

public slots:
    void bt1Click();
    void bt2Click();

private:
    std::unique_ptr<Ui::UploadSettingForm> ui;
    int m_result = 0;
};
