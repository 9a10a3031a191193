#pragma once
#include <QDialog>
#include <memory>

class QPushButton;
class QTableView;
class TTextTableModel;
class TfmAddTaskForm;
struct TTaskInputs;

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

    TTaskInputs& inputs() const { return *m_inputs; }
    TTextTableModel* model() const { return m_model; }
    QTableView* grid() const { return gd1; }
    TfmAddTaskForm* editForm();

private:
    std::unique_ptr<TTaskInputs> m_inputs;
    TTextTableModel* m_model = nullptr;
    QTableView* gd1 = nullptr;
    QPushButton* bt1 = nullptr;
    QPushButton* bt2 = nullptr;
    QPushButton* bt3 = nullptr;
    QPushButton* bt4 = nullptr;
    TfmAddTaskForm* m_editForm = nullptr;
};
