/*
 * Sets up a running management program for the card-loss tests and gives them helpers to drive it.
 * SetUp writes a controller config that searches only on loopback and shortens time-outs unless
 * realTimeouts is set. It then creates a fresh embedded database, starts the application core,
 * switches on only the operation log, and builds the emulator and the main window with its startup
 * dialogs. The add* helpers write controllers, doors, readers, groups, consumers and privileges,
 * then reload the matching caches so later lookups see them. The SQL helpers read the same
 * database, and selectUser and trigger drive the users page as an operator would. ModalWatch
 * closes any modal dialog that opens while it exists.
 */
#include "CardFixture.h"

#include "app/Features.h"
#include "app/ProgramBlock.h"
#include "users/UsersPage.h"

#include "bll/KVBLL.h"
#include "support/Seeding.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "led/LedDefine.h"
#include "settings/RunValues.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>

#include "common/TextTableModel.h"
#include "support/SqlQueries.h"

ModalWatch::ModalWatch()
{
    // The timer polls every 10 ms. A modal dialog's own event loop also runs it, so a dialog that
    // opens inside a blocking call is still rejected and the call returns.
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Only a visible QDialog counts; any other modal widget, or a hidden dialog, is left alone
        // and does not set seen.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            seen = true;
            d->reject();
        }
    });
    m_timer.start();
}

ModalWatch::~ModalWatch() = default;

void CardTest::SetUp()
{
    SetProgramKind(ProgramKind::Management);
    // Resets the global run values so login state and switches from an earlier test cannot leak
    // into this one.
    RunValues = TRunValues();
    // Searches stay on loopback.
    dir.writeFile("KVR6100.ini", GbkLines("[Controller]\nSearchTargets=127.0.0.1:1\n"
                                          + QString(realTimeouts ? "" : "TimeoutMs=100\nAttempts=1\nTcpTimeoutMs=3000\n")));
    QString error;
    // An ASSERT in SetUp ends it early, so core may never be created; TearDown checks for that.
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error)) << error.toStdString();
    core = std::make_unique<ApplicationCore>();
    ASSERT_TRUE(core->InitApplicationCore());
    LedConfig.LedIps = QStringLiteral("127.0.0.1");
    LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
    LedConfig.Enabled = false;
    RunValues.LoginOK = true;
    RunValues.OperatorName = QStringLiteral("admin");
    RunValues.FunctionSwitches.fill(false);
    // Every function switch is off except index 0, so only the operation log is active and the log
    // assertions see only its entries.
    RunValues.FunctionSwitches[0] = true; // operation log on
    sim = std::make_unique<KvSim>();
    m_main = std::make_unique<TMainForm>([] { return nullptr; });
    InstallFeatures(m_main.get());
    CreateStartupDialogs(m_main.get());
    m_users = m_main->findChild<TUsersPage*>();
    ASSERT_TRUE(m_users);
}

void CardTest::TearDown()
{
    // Teardown runs in reverse of SetUp: the window goes first, then the emulator, then the core
    // is shut down and released.
    m_main.reset();
    sim.reset();
    if (core)
        core->DoneApplicationCore(false);
    core.reset();
}

int CardTest::addController(quint32 serial, const QString& name, bool emulate, bool enabled)
{
    t_b_ControllerRecord c;
    BLL->SQL.ClearController(c);
    // Controller numbers count up from 1 within each test, so the third controller a test adds is
    // number 3; the tests' ControllerCaption(n, serial) calls rely on this.
    c.ControllerNO = ++m_controllerNo;
    c.ControllerSN = static_cast<int>(serial);
    c.Enabled = enabled ? 1 : 0;
    c.IP = QStringLiteral("127.0.0.2");
    // An emulated controller gets the port the emulator returns, while any other gets port 9, so
    // requests to it go unanswered.
    c.PORT = emulate ? sim->addController(serial, c.IP, 0) : 9; // nobody answers on 9
    t_b_DoorRecordList doors;
    t_b_ReaderRecordList readers;
    // Doors and readers 1..4 share the name "<name>-n"; the tests' segment arrays index these door
    // numbers from 0.
    for (int n = 1; n <= 4; ++n) {
        t_b_DoorRecord d;
        BLL->SQL.ClearDoor(d);
        d.DoorNO = n;
        d.DoorName = QStringLiteral("%1-%2").arg(name).arg(n);
        d.DoorEnabled = 1;
        doors.add(d);
        t_b_ReaderRecord r;
        BLL->SQL.ClearReader(r);
        r.ReaderNO = n;
        r.ReaderName = d.DoorName;
        readers.add(r);
    }
    const int id = BLL->AddController(c, doors, readers);
    // This is an EXPECT, not an ASSERT, so the id is returned and the caches are reloaded even
    // when the insert failed.
    EXPECT_GT(id, 0) << BLL->SQL.LastError.toStdString();
    BLL->LoadControllerCache();
    BLL->LoadDoorCache();
    BLL->LoadReaderCache();
    return id;
}

int CardTest::doorID(int controllerID, int doorNO) const
{
    // Scans the door cache, so the door only shows up after addController has reloaded it; an
    // unknown door records a failure and gives 0.
    for (const auto& d : BLL->DoorList.Items)
        if (d.ControllerID == controllerID && d.DoorNO == doorNO)
            return d.DoorID;
    ADD_FAILURE() << "no door " << doorNO << " of controller " << controllerID;
    return 0;
}

int CardTest::addGroup(const QString& fullName)
{
    // The new group takes the next number after the current maximum.
    const int id = SeedGroup(*BLL, fullName, BLL->GetMaxGroupNO() + 1);
    BLL->LoadGroupCache();
    return id;
}

int CardTest::addConsumer(const QString& no, const QString& name, qint64 card)
{
    // Every consumer gets PIN 1357 and a fixed validity window; the tests compare these values
    // with what reaches the emulated controller.
    const int id = SeedConsumer(*BLL, no, name, card, 0, [](t_b_ConsumerRecord& c) {
        c.PIN = 1357;
        c.BeginYMD = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        c.EndYMD = QDateTime(QDate(2028, 2, 29), QTime(0, 0));
    });
    BLL->LoadConsumerCache();
    return id;
}

void CardTest::addPrivilege(int consumerID, int controllerID, int doorNO, int segment)
{
    t_d_PrivilegeRecord p;
    BLL->SQL.ClearPrivilege(p);
    p.RowState = 1;
    p.DoorID = doorID(controllerID, doorNO);
    p.ControlSegID = segment;
    p.ConsumerID = consumerID;
    p.ControllerID = controllerID;
    p.DoorNO = doorNO;
    // SavePrivilege is expected to report one saved row; nothing is uploaded to a controller here.
    EXPECT_EQ(BLL->SQL.SavePrivilege(p), 1) << BLL->SQL.LastError.toStdString();
}

void CardTest::exec(const QString& sql)
{
    ExecSql(BLL->SQL.Database(), sql);
}

QStringList CardTest::column(const QString& sql)
{
    return QueryColumn(BLL->SQL.Database(), sql);
}

QString CardTest::value(const QString& sql)
{
    const QStringList c = column(sql);
    // Gives an empty string when the query returns no rows.
    return c.isEmpty() ? QString() : c.first();
}

int CardTest::count(const QString& sql)
{
    // Wraps the query as a subquery, so "select * from t_b_IDCard_Lost" counts its rows; an empty
    // result reads as 0.
    return value(QStringLiteral("select count(*) from (%1)").arg(sql)).toInt();
}

QStringList CardTest::logTexts()
{
    // Ordered by record ID, so the last element is the most recent entry.
    return column(QStringLiteral("select f_EventDesc from t_s_qvlog order by f_RecID"));
}

QStringList CardTest::messages() const
{
    return prompt.texts();
}

void CardTest::selectUser(const QString& no)
{
    // Reloads the page on each call so consumers seeded after SetUp appear. A row matches when its
    // first column, trimmed, equals the number, and that whole row becomes the only selection.
    m_users->InitUserPage();
    m_users->LoadUserList();
    const TTextTableModel* m = m_users->model();
    QTableView* grid = m_users->grid();
    grid->clearSelection();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->text(r, 0).trimmed() == no) {
            grid->selectionModel()->select(m->index(r, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            EXPECT_EQ(m_users->SelectedConsumers().size(), 1);
            return;
        }
    }
    ADD_FAILURE() << "no row " << no.toStdString();
}

void CardTest::trigger(const char* command)
{
    QAction* a = m_users->command(QLatin1String(command));
    ASSERT_TRUE(a) << command;
    // A disabled command fails here instead of being triggered silently; the ASSERT returns from
    // this helper only, not from the test.
    ASSERT_TRUE(a->isEnabled()) << command;
    a->trigger();
    // Runs the events queued by the command before the caller checks its effects.
    QApplication::processEvents();
}
