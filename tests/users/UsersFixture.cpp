/*
 * Gives every users test a fresh program: a new embedded database in the temporary folder, a
 * started application core, the admin operator logged in with only the first function switch on,
 * and the main window with its features installed, from which the departments and users pages are
 * looked up. The helpers read and change that database through BLL's connection and drive the
 * users page by its named commands. TearDown destroys the window before shutting the core down.
 */
#include "UsersFixture.h"

#include "app/Features.h"
#include "main/MainForm.h"
#include "users/DepartmentsPage.h"
#include "users/UsersPage.h"

#include "bll/KVBLL.h"
#include "support/Seeding.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"

#include <QAction>
#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include "common/TextTableModel.h"

void UsersTest::SetUp()
{
    // RunValues is shared global state, so it is reset to keep one test's login and switches from
    // reaching the next.
    RunValues = TRunValues();
    QString error;
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error)) << error.toStdString();
    core = std::make_unique<ApplicationCore>();
    ASSERT_TRUE(core->InitApplicationCore());
    RunValues.LoginOK = true;
    RunValues.OperatorName = QStringLiteral("admin");
    RunValues.FunctionSwitches.fill(false);
    RunValues.FunctionSwitches[0] = true; // operation log on
    m_main = std::make_unique<TMainForm>([] { return nullptr; });
    InstallFeatures(m_main.get());
    area.departments = m_main->findChild<TDepartmentsPage*>();
    area.users = m_main->findChild<TUsersPage*>();
    ASSERT_TRUE(area.departments && area.users);
}

void UsersTest::TearDown()
{
    m_main.reset();
    // core is null when SetUp stopped before creating it.
    if (core)
        core->DoneApplicationCore(false);
    core.reset();
}

int UsersTest::addGroup(const QString& fullName)
{
    // The next free group number is used, and the cache is reloaded so pages and imports see the
    // new group at once.
    const int id = SeedGroup(*BLL, fullName, BLL->GetMaxGroupNO() + 1);
    BLL->LoadGroupCache();
    return id;
}

int UsersTest::addConsumer(const QString& no, const QString& name, qint64 card, int group)
{
    return SeedConsumer(*BLL, no, name, card, group);
}

QStringList UsersTest::column(const QString& sql)
{
    QSqlQuery q(BLL->SQL.Database());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

int UsersTest::count(const QString& sql)
{
    const QStringList c = column(QStringLiteral("select count(*) from (%1)").arg(sql));
    // -1 marks a failed query, for which column returns no rows.
    return c.isEmpty() ? -1 : c.first().toInt();
}

void UsersTest::exec(const QString& sql)
{
    QSqlQuery q(BLL->SQL.Database());
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
}

QStringList UsersTest::messages() const
{
    return prompt.texts();
}

void UsersTest::trigger(const char* command)
{
    QAction* a = area.users->command(QLatin1String(command));
    ASSERT_TRUE(a) << command;
    a->trigger();
    // Lets queued work from the action finish before the test looks at the page.
    QApplication::processEvents();
}

QStringList UsersTest::gridNumbers() const
{
    QStringList out;
    const TTextTableModel* m = area.users->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->text(r, 0);
    return out;
}
