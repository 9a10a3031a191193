#pragma once
#include <QDialog>
#include <memory>

#include "controller/KVBind6100.h"

namespace Ui {
class ModifyNetworkForm;
}

// Network parameters of one controller found by a search.
class TfmModifyNetworkForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmModifyNetworkForm(QWidget* parent = nullptr);
    ~TfmModifyNetworkForm() override;

    // True when the parameters were written to the controller.
    bool ShowDialog(const TSearchControllerRecord& record);
    void Prepare(const TSearchControllerRecord& record);
    void bt1Click();
    bool result() const { return m_result; }

private:
    std::unique_ptr<Ui::ModifyNetworkForm> ui;
    bool m_result = false;
};
