/*
 * Test base for the console page. SetUp resets the global run values, writes the ini file, and
 * starts the program core on a new database in a temporary folder. It then creates the controller
 * emulator and the main window and installs the feature areas, which must happen before
 * ConsolePage is read. Helpers add zone, controller and door rows through BLL's SQL layer with
 * numbers counting up per test, open the console and select doors by name. TearDown destroys the
 * window, then the emulator, then shuts down the core.
 */
#pragma once
#include "app/Features.h"
#include "console/ConsolePage.h"
#include "main/MainForm.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "kvsim/KvSim.h"
#include "led/LedDefine.h"
#include "settings/RunValues.h"
#include "support/OperationLog.h"
#include "support/ProgramStart.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

// A started program on a new database, its real main window with the feature
// areas installed, and a controller emulator on loopback. Controller calls
// give up quickly.
class ConsoleUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RunValues is global, so it is reset to keep one test's switches and names from reaching
        // the next.
        RunValues = TRunValues();
        dir.writeFile("KVR6100.ini", GbkLines(controllerSettings()));
        ASSERT_TRUE(StartProgramCore(dir, core));
        // LED hosts on loopback before anything could send; output stays off.
        LedConfig.LedIps = QStringLiteral("127.0.0.1");
        LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
        LedConfig.Enabled = false;
        RunValues.OperatorName = QStringLiteral("admin");
        sim = std::make_unique<KvSim>();
        // The lambda calls the virtual at the time the window asks, so a derived test can supply
        // the lock dialog.
        main = std::make_unique<TMainForm>([this] { return makeLockDialog(); });
        InstallFeatures(main.get());
        // ConsolePage is read only after InstallFeatures. The assert stops the test if it is still
        // null.
        console = ConsolePage;
        ASSERT_TRUE(console);
    }
    // The window F10 opens; none unless a test makes it.
    virtual TfmLogin* makeLockDialog() { return nullptr; }
    // Section Controller of KVR6100.ini: calls give up quickly, unless a
    // test takes the component's defaults.
    virtual QString controllerSettings() const
    {
        return QStringLiteral("[Controller]\nTimeoutMs=100\nAttempts=1\nTcpTimeoutMs=3000\n");
    }
    void TearDown() override
    {
        // Teardown runs in the reverse of the order SetUp created these, so the window goes before
        // the emulator it may talk to, and the core is shut last.
        main.reset();
        sim.reset();
        core.DoneApplicationCore(false);
    }

    int addZone(const QString& fullName)
    {
        t_b_Controller_ZoneRecord z;
        // The record is cleared to defaults before fields are set. The save must report one
        // affected row, and the new row's ID is taken from LastInsertID.
        BLL->SQL.ClearControllerZone(z);
        z.RowState = 1;
        z.ZoneName = fullName;
        // Zone numbers count up from 1 within each test.
        z.ZoneNO = ++zoneNo;
        EXPECT_EQ(BLL->SQL.SaveControllerZone(z), 1) << BLL->SQL.LastError.toStdString();
        return BLL->SQL.LastInsertID;
    }
    // A controller row; with emulate it is also a controller of the emulator.
    int addController(quint32 serial, bool emulate, int zoneID = 0, bool enabled = true,
                      const QString& host = QStringLiteral("127.0.0.2"))
    {
        t_b_ControllerRecord c;
        BLL->SQL.ClearController(c);
        c.RowState = 1;
        c.ControllerNO = ++controllerNo;
        c.ControllerSN = static_cast<int>(serial);
        c.Enabled = enabled ? 1 : 0;
        c.IP = host;
        // An emulated controller uses the port the emulator returns for it. Otherwise it gets a
        // port where no answer comes, so connecting to it fails.
        c.PORT = emulate ? sim->addController(serial, host, 0) : unusedPort();
        c.ZoneID = zoneID;
        EXPECT_EQ(BLL->SQL.SaveController(c), 1) << BLL->SQL.LastError.toStdString();
        return BLL->SQL.LastInsertID;
    }
    int addDoor(int controllerID, int doorNo, const QString& name)
    {
        t_b_DoorRecord d;
        BLL->SQL.ClearDoor(d);
        d.RowState = 1;
        d.ControllerID = controllerID;
        d.DoorNO = doorNo;
        d.DoorName = name;
        EXPECT_EQ(BLL->SQL.SaveDoor(d), 1) << BLL->SQL.LastError.toStdString();
        return BLL->SQL.LastInsertID;
    }
    // A loopback UDP port nobody listens on.
    static quint16 unusedPort() { return 9; }

    // Clicking the basic-operation area button brings up the console page.
    void openConsole() { main->areaButton(LeftPage::BaseOp)->click(); }
    QListWidgetItem* doorItem(const QString& name) const
    {
        // This is an exact match; if names repeat, the first item is returned.
        const auto found = console->doorList()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList doorNames() const
    {
        QStringList out;
        for (int i = 0; i < console->doorList()->count(); ++i)
            out << console->doorList()->item(i)->text();
        return out;
    }
    void select(const QStringList& names)
    {
        // Selection is replaced, not added to. An unknown name fails the test and leaves this
        // helper at once.
        console->doorList()->clearSelection();
        for (const QString& n : names) {
            QListWidgetItem* item = doorItem(n);
            ASSERT_TRUE(item) << n.toStdString();
            item->setSelected(true);
        }
    }
    QStringList logTexts() const { return OperationLogTexts(BLL->SQL.Database()); }
    static bool waitFor(const std::function<bool()>& done, int ms) { return WaitFor(done, ms); }

    TempProgramDir dir;
    RecordingPrompt prompt;
    ApplicationCore core;
    std::unique_ptr<KvSim> sim;
    std::unique_ptr<TMainForm> main;
    TConsolePage* console = nullptr;
    // These counters give ZoneNO and ControllerNO the next number for each row added in a test.
    int zoneNo = 0;
    int controllerNo = 0;
};
