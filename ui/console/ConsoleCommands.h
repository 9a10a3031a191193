#pragma once
#include <functional>
#include <QObject>
#include <QString>
#include <QStringList>

class TConsolePage;
class TfmUploadSettingForm;
struct t_b_ControllerRecord;

// The work of a console command on the controllers.
using TCommandWork = std::function<void()>;

// The console commands that act on the controllers behind the selected
// doors: test, clock, remote opening and the upload. Each reports per
// controller in the running log; a controller that fails never stops the
// others.
class TConsoleCommands : public QObject {
    Q_OBJECT
public:
    explicit TConsoleCommands(TConsolePage* console);
    ~TConsoleCommands() override;

    // Each command's checks and questions (TConsolePage::RunCheckedCommand
    // runs them without the guard): the work on the controllers, or nothing
    // when they ended the command.
    TCommandWork actBaseOP_TestControllerExecute();
    TCommandWork actBaseOP_AdjustmentTimeExecute();
    TCommandWork actBaseOP_RemoteOpenExecute();
    TCommandWork actBaseOP_UploadExecute();

    // The upload options dialog (made at its first use).
    TfmUploadSettingForm* uploadSettingForm();

    // The status text of the test from the controller's status fields.
    static QString StatusText(const QStringList& fields);

private:
    // The door IDs of the selected items, in list order; empty after the
    // shared guards refused (their message shown).
    QList<int> guardedSelection(const std::function<void()>& refuseWhileCollecting);
    // The work of each command on the controllers (the upload's choice as
    // the options dialog gives it).
    void testControllers(const QList<int>& doorIDs);
    void adjustTime(const QList<int>& doorIDs);
    void openDoors(const QList<int>& doorIDs);
    void upload(int choice);
    TConsolePage* m_console;
    TfmUploadSettingForm* m_uploadForm = nullptr;
};

// Binds the commands to the console's buttons.
void InstallConsoleCommands(TConsolePage* console);
