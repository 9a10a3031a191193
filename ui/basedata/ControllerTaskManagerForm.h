/*
 * Declares the timed-task dialog. The list and the add inputs share one window, and editing goes
 * to a separate dialog that is created on first use. Accessors expose the input panel, the grid
 * and its model.
 */
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class ControllerTaskManagerForm;
}
class QTableView;
class TTextTableModel;
class TfmAddTaskForm;
class TTaskInputs;

// Timed tasks: the list, and the inputs for adding one.
class TfmControllerTaskManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmControllerTaskManagerForm(QWidget* parent = nullptr);
    ~TfmControllerTaskManagerForm() override;

    void ShowDialog();
    void ResetInputs();
    void LoadTasks();
    void bt3Click(); // 添加
    void bt4Click(); // 删除
    void bt1Click(); // 修改（可多选）
    void gd1DblClick();

    // Returns the panel that ui owns; it stays valid only as long as this dialog exists.
    TTaskInputs& inputs() const;
    TTextTableModel* model() const { return m_model; }
    QTableView* grid() const;
    TfmAddTaskForm* editForm();

private:
    std::unique_ptr<Ui::ControllerTaskManagerForm> ui;
    // The model is owned by the dialog through Qt parenting and is set in the constructor.
    TTextTableModel* m_model = nullptr;
    TfmAddTaskForm* m_editForm = nullptr;
};
