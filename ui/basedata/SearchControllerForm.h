/*
 * Declares the controller search dialog, whose accessors expose its result list, grid model, grid,
 * delayed-search timer and network form.
 */
#pragma once
#include <QDialog>
#include <memory>

#include "controller/KVBind6100.h"

namespace Ui {
class SearchControllerForm;
}
class QTableView;
class QTimer;
class TTextTableModel;
class TfmModifyNetworkForm;

// Finds the controllers on the network, changes their network parameters and
// adds them to the database.
class TfmSearchControllerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSearchControllerForm(QWidget* parent = nullptr);
    ~TfmSearchControllerForm() override;

    void ShowDialog();
    void Prepare();
    void Search();
    void ModifySelected();
    void AutoAdd();

    const TSearchControllerList& found() const { return m_list; }
    TTextTableModel* model() const { return m_model; }
    QTableView* grid() const;
    QTimer* timer() const { return tmr1; }
    TfmModifyNetworkForm* networkForm();

private:
    std::unique_ptr<Ui::SearchControllerForm> ui;
    // Results of the last Search, in the order the grid numbers them from 1.
    TSearchControllerList m_list;
    TTextTableModel* m_model = nullptr;
    QTimer* tmr1 = nullptr;
    // Created on the first networkForm call and parented to this dialog.
    TfmModifyNetworkForm* m_networkForm = nullptr;
};
