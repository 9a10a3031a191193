// Choices the English edition shows translated: what is stored is what the
// rest of the system reads, whichever edition stored it.
#include "EnglishFixture.h"

#include "app/Features.h"
#include "attendance/ReportPage.h"
#include "basedata/ControllerSet.h"
#include "basedata/ControllersPage.h"
#include "common/EditionTexts.h"
#include "main/MainForm.h"
#include "users/ConsumerModifyForm.h"

#include "support/NextModal.h"
#include "support/Seeding.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableWidget>
#include <QWindow>
#include <functional>

namespace {

// The main window of the program, shown, with its feature areas.
std::unique_ptr<TMainForm> ShownMainWindow()
{
    auto main = std::make_unique<TMainForm>([] { return nullptr; });
    InstallFeatures(main.get());
    main->show();
    EXPECT_TRUE(WaitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    return main;
}

// The readers of a controller as the database file holds them, read through
// a connection of its own: name and f_InOut.
QStringList StoredReaders(const QString& file, int serial)
{
    const QString name = QStringLiteral("stored-readers");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << file.toStdString();
        rows = QueryRows(db, QStringLiteral("select r.f_ReaderName, r.f_InOut from t_b_Reader r join t_b_Controller c "
                                            "on c.f_ControllerID = r.f_ControllerID where c.f_ControllerSN = %1 "
                                            "order by r.f_ReaderNO")
                                 .arg(serial));
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The reader kinds of the dialog's door page as shown: every item of each
// combo, and the chosen ones.
struct ShownKinds {
    QStringList items;
    QStringList chosen;
};

ShownKinds KindsOf(const TfmControllerSet& dlg, int doorCount)
{
    ShownKinds out;
    for (const auto& row : dlg.doorPage(doorCount).readers) {
        for (int i = 0; i < row.nature->count(); ++i)
            out.items << row.nature->itemText(i);
        out.chosen << row.nature->currentText();
    }
    return out;
}

QPushButton* NamedButton(QWidget* parent, const char* name)
{
    auto* b = parent->findChild<QPushButton*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

} // namespace

// A new controller added in the English edition, as a new user would: its
// readers show In and Out preselected as the Chinese edition preselects
// 进门 and 出门, and are stored as "-进门"/"-出门" with f_InOut 进门/出门,
// which the big screen counts.
TEST_F(EnglishTest, NewControllerReadersAreStoredWithTheirStoredKinds)
{
    struct Case {
        int serial;
        int doors;
        int pick;            // the reader the operator changes (-1: none)
        const char* caption; // to this item
        QStringList chosen;  // shown before the change
        QStringList stored;
    };
    const Case cases[] = {
        {123000001, 1, -1, "", {"In", "Out"}, {"m001-1号-进门|进门", "m001-1号-出门|出门"}},
        {223000002, 2, 1, "In", {"In", "Out", "In", "Out"},
         {"m002-1号-进门|进门", "m002-1号-进门|进门", "m002-2号-进门|进门", "m002-2号-出门|出门"}},
        {423000003, 4, 3, "Out", {"In", "In", "In", "In"},
         {"m003-1号-进门|进门", "m003-2号-进门|进门", "m003-3号-进门|进门", "m003-4号-出门|出门"}},
    };
    const std::unique_ptr<TMainForm> main = ShownMainWindow();
    main->action("actController")->trigger();
    auto* page = main->findChild<TControllersPage*>();
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        prompt.shown.clear();
        ShownKinds shown;
        OnNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<TfmControllerSet*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QLineEdit*>("edtControllerSN")->setText(QString::number(c.serial));
            NamedButton(dlg, "bt1")->click(); // Next >>
            ASSERT_EQ(dlg->step(), 2) << prompt.texts().join('|').toStdString();
            shown = KindsOf(*dlg, c.doors);
            if (c.pick >= 0) {
                QComboBox* kind = dlg->doorPage(c.doors).readers[c.pick].nature;
                kind->setCurrentIndex(kind->findText(QString::fromUtf8(c.caption)));
            }
            NamedButton(dlg, "bt1")->click(); // OK
        });
        NamedButton(page, "btnAdd")->click();
        QStringList items;
        for (int i = 0; i < c.chosen.size(); ++i)
            items << "In" << "Out";
        EXPECT_EQ(shown.items, items);
        EXPECT_EQ(shown.chosen, c.chosen);
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
        EXPECT_EQ(StoredReaders(dir.file("Vendril5400.mdb"), c.serial), c.stored);
    }
    main->close();
}

// A controller stored with "-进门"/"-出门" readers (the Chinese edition), or
// with "-In"/"-Out" ones (the English edition before), modified and saved as
// it is: the kinds show preselected, and the readers are stored (or mended)
// as "-进门"/"-出门" with f_InOut 进门/出门.
TEST_F(EnglishTest, ModifiedControllerReadersOfEitherEditionAreStoredWithTheirStoredKinds)
{
    struct Case {
        Edition edition;
        const char* in;  // the ends of the stored names
        const char* out;
        QStringList inOutBefore; // f_InOut as the names gave it
        QStringList chosen;
    };
    const Case cases[] = {
        {Edition::English, "进门", "出门", {"进门", "出门", "进门", "出门"}, {"In", "Out", "In", "Out"}},
        {Edition::English, "In", "Out", {"In", "ut", "In", "ut"}, {"In", "Out", "In", "Out"}},
        {Edition::Chinese, "In", "Out", {"In", "ut", "In", "ut"}, {"进门", "出门", "进门", "出门"}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EditionName(c.edition)) + ", readers -" + c.in + "/-" + c.out);
        const auto english = qScopeGuard([] { UseEdition(Edition::English); });
        UseEdition(c.edition);
        ++number;
        const int serial = 223000000 + number;
        t_b_ControllerRecord controller;
        BLL->SQL.ClearController(controller);
        controller.ControllerNO = number;
        controller.ControllerSN = serial;
        t_b_DoorRecordList doors;
        t_b_ReaderRecordList readers;
        BLL->MakeDefaultDoors(number, 2, doors, readers);
        for (t_b_ReaderRecord& r : readers.Items)
            r.ReaderName = doors.Items[(r.ReaderNO - 1) / 2].DoorName + "-"
                + QString::fromUtf8(r.ReaderNO % 2 == 1 ? c.in : c.out);
        controller.DoorNames = TKVBLL::DoorNamesText(doors);
        ASSERT_GT(BLL->AddController(controller, doors, readers), 0) << BLL->SQL.LastError.toStdString();
        ASSERT_TRUE(BLL->UpdateReaderInOut());
        QStringList before;
        for (const QString& row : StoredReaders(dir.file("Vendril5400.mdb"), serial))
            before << row.section('|', 1);
        ASSERT_EQ(before, c.inOutBefore);

        prompt.shown.clear();
        const std::unique_ptr<TMainForm> main = ShownMainWindow();
        main->action("actController")->trigger();
        auto* page = main->findChild<TControllersPage*>();
        ASSERT_NE(page, nullptr);
        QTableWidget* grid = main->controllerGrid();
        const QList<QTableWidgetItem*> found = grid->findItems(QString::number(serial), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        grid->selectRow(found[0]->row());
        ShownKinds shown;
        OnNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<TfmControllerSet*>(w);
            ASSERT_NE(dlg, nullptr);
            NamedButton(dlg, "bt1")->click();
            ASSERT_EQ(dlg->step(), 2) << prompt.texts().join('|').toStdString();
            shown = KindsOf(*dlg, 2);
            NamedButton(dlg, "bt1")->click();
        });
        NamedButton(page, "btnModify")->click();
        EXPECT_EQ(shown.chosen, c.chosen);
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
        const QString door = QStringLiteral("m%1-").arg(number, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(StoredReaders(dir.file("Vendril5400.mdb"), serial),
                  QStringList({door + "1号-进门|进门", door + "1号-出门|出门", door + "2号-进门|进门",
                               door + "2号-出门|出门"}));
        main->close();
    }
}

namespace {

// A user with a statistics row of March 2024, the range of the last report.
int SeedReportedUser()
{
    const int dept = SeedGroup(*BLL, QStringLiteral("R&D"), 1);
    const int user = SeedConsumer(*BLL, "7", "Zhang", 1007, dept, [](t_b_ConsumerRecord& c) { c.AttendEnabled = 1; });
    EXPECT_TRUE(BLL->SetAttendenceValue(QStringLiteral("LogCreateReport"), QStringLiteral("2024-03-01--2024-03-31")));
    t_d_shift_AttStatisticRecord s;
    BLL->SQL.ClearShiftAttStatistic(s);
    s.RowState = 1;
    s.ConsumerID = user;
    EXPECT_EQ(BLL->SQL.SaveShiftAttStatistic(s), 1) << BLL->SQL.LastError.toStdString();
    return user;
}

} // namespace

// Leave is stored with the type name and the halves the entering edition
// shows: the statistics of either edition count it under its type.
TEST_F(EnglishTest, LeaveOfEitherEditionIsCountedUnderItsType)
{
    struct Case {
        Edition edition;
        const char* type; // as stored
        const char* from; // halves as stored
        const char* to;
        const char* column; // the type's column in this edition
        const char* days;
    };
    const Case cases[] = {
        {Edition::English, "病假", "上午", "下午", "Sick Leave", "2.0"},
        {Edition::English, "Sick Leave", "AM", "PM", "Sick Leave", "2.0"},
        {Edition::English, "出差", "下午", "上午", "Business Trip", "1.0"},
        {Edition::English, "事假", "上午", "上午", "Private Leave", "1.5"},
        {Edition::Chinese, "Sick Leave", "AM", "PM", "病假", "2.0"},
        {Edition::Chinese, "Business Trip", "PM", "AM", "出差", "1.0"},
        {Edition::Chinese, "Private Leave", "AM", "AM", "事假", "1.5"},
    };
    const int user = SeedReportedUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EditionName(c.edition)) + ", leave stored as " + c.type);
        const auto english = qScopeGuard([] { UseEdition(Edition::English); });
        UseEdition(c.edition);
        ASSERT_TRUE(ExecSql(BLL->SQL.Database(), "delete from t_d_Leave"));
        ASSERT_TRUE(ExecSql(BLL->SQL.Database(),
                            QStringLiteral("insert into t_d_Leave (f_ConsumerID, f_Value, f_Value1, f_Value2, f_Value3, "
                                           "f_HolidayType) values (%1, '2024-03-04', '%2', '2024-03-05', '%3', '%4')")
                                .arg(user)
                                .arg(QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.type))));
        TfmShowAttStatisticForm form;
        QStringList headings, cells;
        OnNextModal([&](QWidget*) {
            headings = Headings(form.model);
            if (form.model->rowCount() > 0)
                for (int col = 0; col < form.model->columnCount(); ++col)
                    cells << form.model->index(0, col).data().toString();
        });
        form.ShowDialog();
        const qsizetype column = headings.indexOf(QString::fromUtf8(c.column));
        ASSERT_GE(column, 13) << headings.join('|').toStdString();
        ASSERT_EQ(cells.size(), headings.size());
        // Counted under its type, and under no other.
        QStringList leave;
        for (qsizetype col = 13; col < cells.size(); ++col)
            leave << (col == column ? QString::fromUtf8(c.days) : QStringLiteral("0.0"));
        EXPECT_EQ(cells.mid(13), leave) << headings.mid(13).join('|').toStdString();
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
    }
}

// A report holds the words of the edition that made it: the advanced query
// of either edition finds a chosen word stored in either.
TEST_F(EnglishTest, AdvancedQueryFindsReportWordsOfEitherEdition)
{
    struct Case {
        Edition edition;
        const char* stored;  // in the off-duty description of the second pair
        int box;             // 0 迟到, 1 早退, 2 旷工, 3 签到, 4 未刷卡, 5 加班
        const char* caption; // the box as shown
        bool found;
    };
    const Case cases[] = {
        {Edition::English, "迟到", 0, "Late", true},
        {Edition::English, "Late", 0, "Late", true},
        {Edition::English, "早退", 1, "Leave Early", true},
        {Edition::English, "旷工", 2, "Absence", true},
        {Edition::English, "未刷卡", 4, "No Swipe", true},
        {Edition::English, "加班", 5, "Overtime", true},
        {Edition::Chinese, "Leave Early", 1, "早退", true},
        {Edition::Chinese, "Absence", 2, "旷工", true},
        {Edition::Chinese, "No Swipe", 4, "未刷卡", true},
        {Edition::Chinese, "Overtime", 5, "加班", true},
        {Edition::Chinese, "迟到", 0, "迟到", true},
        {Edition::English, "迟到", 1, "Leave Early", false},
        {Edition::Chinese, "Late", 5, "加班", false},
        // No report word is a sign-in: the caption is never looked for.
        {Edition::English, "Sign-in", 3, "Sign-in", false},
    };
    const int user = SeedReportedUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EditionName(c.edition)) + ", box " + std::to_string(c.box) + ", stored " + c.stored);
        const auto english = qScopeGuard([] { UseEdition(Edition::English); });
        UseEdition(c.edition);
        ASSERT_TRUE(ExecSql(BLL->SQL.Database(), "delete from t_d_shift_AttReport"));
        t_d_shift_AttReportRecord row;
        BLL->SQL.ClearShiftAttReport(row);
        row.RowState = 1;
        row.ConsumerID = user;
        row.ShiftDate = QDateTime(QDate(2024, 3, 4), QTime(0, 0));
        row.ReadTimes = 4;
        row.OffDuty2AttDesc = QString::fromUtf8(c.stored);
        ASSERT_TRUE(BLL->SQL.BeginTransaction());
        ASSERT_EQ(BLL->SQL.InsertRows(std::vector<t_d_shift_AttReportRecord>{row}), 1) << BLL->SQL.LastError.toStdString();
        ASSERT_TRUE(BLL->SQL.CommitTransaction());

        const std::unique_ptr<TMainForm> main = ShownMainWindow();
        main->action("actAttReport")->trigger();
        auto* page = main->findChild<TReportPage*>();
        ASSERT_NE(page, nullptr);
        page->fromDate()->setDate(QDate(2024, 3, 1));
        page->toDate()->setDate(QDate(2024, 3, 31));
        QString caption;
        OnNextModal([&](QWidget* w) {
            auto* form = qobject_cast<TfmSuperQueryForm*>(w);
            ASSERT_NE(form, nullptr);
            caption = form->boxes[c.box]->text();
            form->boxes[c.box]->click();
            NamedButton(form, "bt1")->click(); // Query
        });
        NamedButton(page, "btAcc1_SuperInq")->click();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(page->model()->rowCount(), c.found ? 1 : 0);
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
        main->close();
    }
}

// The cardholder's sex is a typed text with a list to choose from: each
// edition stores what it shows ("男" or "Male"), and a sex stored by the
// other edition, or none, stays as it was when the cardholder is saved
// untouched, also once the list has taken its English captions.
TEST_F(EnglishTest, CardholderSexIsStoredAsShownAndKeptAsStored)
{
    struct Case {
        Edition edition;
        const char* before; // as stored
        int pick;           // the list item chosen (-1: none)
        const char* shown;  // the list as shown
        const char* after;
    };
    const Case cases[] = {
        {Edition::English, "男", -1, "Male|Female", "男"},
        {Edition::English, "", -1, "Male|Female", ""},
        {Edition::English, "女", 0, "Male|Female", "Male"},
        {Edition::English, "", 1, "Male|Female", "Female"},
        {Edition::Chinese, "Male", -1, "男|女", "Male"},
        {Edition::Chinese, "", 0, "男|女", "男"},
    };
    InstallEnglishCaptions(); // as the English edition's main window does
    int card = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EditionName(c.edition)) + ", stored " + c.before + ", item " + std::to_string(c.pick));
        const auto english = qScopeGuard([] { UseEdition(Edition::English); });
        UseEdition(c.edition);
        const QString no = QString::number(++card);
        const int id = SeedConsumer(*BLL, no, "Wang", card);
        ASSERT_TRUE(ExecSql(BLL->SQL.Database(),
                            QStringLiteral("insert into t_b_Consumer_Other (f_ConsumerID, f_Sex) values (%1, '%2')")
                                .arg(id)
                                .arg(QString::fromUtf8(c.before))));
        prompt.shown.clear();
        TfmConsumerModifyForm form;
        QStringList items;
        QString edited;
        OnNextModal([&](QWidget*) {
            auto* sex = form.findChild<QComboBox*>("cbb1");
            ASSERT_NE(sex, nullptr);
            // The operator turns to the tab of the field.
            auto* tabs = form.findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            for (int t = 0; t < tabs->count(); ++t)
                if (tabs->widget(t)->isAncestorOf(sex))
                    tabs->setCurrentIndex(t);
            ASSERT_TRUE(sex->isVisible());
            for (int i = 0; i < sex->count(); ++i)
                items << sex->itemText(i);
            edited = sex->currentText();
            if (c.pick >= 0)
                sex->setCurrentIndex(c.pick);
            NamedButton(&form, "bt1")->click(); // OK
        });
        EXPECT_EQ(form.ShowDialog(1, no), QDialog::Accepted) << prompt.texts().join('|').toStdString();
        EXPECT_EQ(items.join('|'), QString::fromUtf8(c.shown));
        EXPECT_EQ(edited, QString::fromUtf8(c.before));
        EXPECT_EQ(QueryRows(BLL->SQL.Database(),
                            QStringLiteral("select f_Sex from t_b_Consumer_Other where f_ConsumerID = %1").arg(id)),
                  QStringList({QString::fromUtf8(c.after)}));
    }
}
