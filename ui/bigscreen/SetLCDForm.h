#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class SetLCDForm;
}
class TMainForm;

// Starts the big-screen program beside the management program: keeps its two
// titles, points it at this program's database, starts real-time collection
// on every console door and runs the program. Also adds the columns the big
// screen needs to an older database.
class TfmSetLCDForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetLCDForm(TMainForm* main, QWidget* parent = nullptr);
    ~TfmSetLCDForm() override;

    // The big-screen program of the program folder.
    static QString ProgramFile();

    void ShowDialog();
    void LoadLcdTitles();
    // 100 when written, 0 when not.
    int SaveLcdTitles();
    // 100 when written, 0 when not (the reason has been shown).
    int WriteLcdDatabaseFile();

    // Selects every console door and starts real-time collection, stopping
    // monitoring first; false with the reason when it could not start (not
    // when 停止 ended it while it started).
    bool StartAllDoorsCollection(QString* error);

    // 开始LCD监控: saves the titles and closes the dialog; then, with the
    // dialog closed, StartBigScreen.
    void RzBitBtn3Click();
    void RzBitBtn4Click(); // 退出
    void RzBitBtn2Click(); // 升级数据库

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Starts collection on every door, writes the database setting and runs
    // the program, each failure shown.
    void StartBigScreen();
    void StartBigScreenWhenFree();

    std::unique_ptr<Ui::SetLCDForm> ui;
    TMainForm* m_main;
    bool m_inOwnLoop = false;       // ShowDialog's exec runs
    bool m_startWhenClosed = false; // 开始LCD监控 was clicked in it
};

// Opens the dialog from the console's "LCD显示".
void InstallBigScreen(TMainForm* main);
