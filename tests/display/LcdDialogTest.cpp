#include "bigscreen/SetLCDForm.h"
#include "main/MainForm.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/IniFile.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/BigScreenSettings.h"
#include "settings/RunValues.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A management program started on a new database in a temporary program folder,
// its main window and the dialog.
class LcdDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunValues = TRunValues();
        dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=.\\Vendril5400.mdb\nTitle1=  主标题 \nTitle2=副标题\n"));
        QString error;
        ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error)) << error.toStdString();
        ASSERT_TRUE(core.InitApplicationCore());
        main = std::make_unique<TMainForm>([] { return nullptr; });
        main->startAllDoorsCollection = [this](QString* error) {
            ++collections;
            if (!collectionError.isEmpty())
                *error = collectionError;
            return collectionError.isEmpty();
        };
        dlg = std::make_unique<TfmSetLCDForm>(main.get());
    }
    void TearDown() override
    {
        dlg.reset();
        main.reset();
        core.DoneApplicationCore(false);
    }

    // A stand-in for the big-screen program: it notes how many arguments it got.
    void installStubProgram()
    {
        dir.writeFile("Tavisto", "#!/bin/sh\necho \"$#\" >> started.txt\n");
        QFile::setPermissions(dir.file("Tavisto"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString setting(const char* key) const { return IniFile(dir.file("KVR6100.ini")).readString("DB", key, "<missing>"); }
    QLineEdit* edit(const char* name) const { return dlg->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) const { return dlg->findChild<QPushButton*>(name); }

    TempProgramDir dir;
    RecordingPrompt prompt;
    ApplicationCore core;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TfmSetLCDForm> dlg;
    int collections = 0;
    QString collectionError;
};

} // namespace

TEST_F(LcdDialogTest, OpeningReadsTitlesAndChangesNothing)
{
    const QByteArray before = dir.readFile("KVR6100.ini");
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), "LCD设置");
    EXPECT_EQ(edit("RzEdit1")->text(), "主标题");
    EXPECT_EQ(edit("RzEdit2")->text(), "副标题");
    EXPECT_EQ(button("RzBitBtn3")->text(), "开始LCD监控");
    EXPECT_EQ(button("RzBitBtn4")->text(), "退出");
    EXPECT_EQ(button("RzBitBtn2")->text(), "升级数据库");
    button("RzBitBtn4")->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(dir.readFile("KVR6100.ini"), before); // DBFile untouched
    EXPECT_EQ(collections, 0);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Missing titles give the installation's texts.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\n"));
    dlg->show();
    EXPECT_EQ(edit("RzEdit1")->text(), DefaultBigScreenTitle1());
    EXPECT_EQ(edit("RzEdit2")->text(), DefaultBigScreenTitle2());
}

TEST_F(LcdDialogTest, StartSavesTitlesCollectsAndStartsTheProgramOnce)
{
    installStubProgram();
    dlg->show();
    edit("RzEdit1")->setText("  星河科技园  ");
    edit("RzEdit2")->setText(" 一号门 ");
    button("RzBitBtn3")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.shown.value(0).text.toStdString();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(setting("Title1"), "星河科技园");
    EXPECT_EQ(setting("Title2"), "一号门");
    // The database the management program uses, by its full path.
    EXPECT_EQ(setting("DBFile"), QFileInfo(dir.file("Vendril5400.mdb")).absoluteFilePath());
    EXPECT_EQ(setting("DBFile"), RunValues.DBSettings.resolvedDBFile());
    EXPECT_EQ(collections, 1);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(dir.file("started.txt")); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(dir.readFile("started.txt"), "0\n"); // once, without arguments
}

TEST_F(LcdDialogTest, EmptyTitlesAskFirst)
{
    installStubProgram();
    dlg->show();
    edit("RzEdit2")->setText("   ");
    prompt.answers = {PromptService::Answer::Cancel};
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, "确定要设置为空标题吗?");
    EXPECT_EQ(prompt.shown[0].caption, "提示");
    EXPECT_EQ(prompt.shown[1].text, "主\\副标题为空,请输入标题!");
    EXPECT_EQ(prompt.shown[1].caption, "提示");
    EXPECT_EQ(setting("Title2"), "副标题");
    EXPECT_EQ(setting("DBFile"), ".\\Vendril5400.mdb");
    EXPECT_EQ(collections, 0);
    EXPECT_TRUE(dlg->isVisible());

    prompt.shown.clear();
    prompt.answers = {PromptService::Answer::Ok};
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(setting("Title1"), "主标题");
    EXPECT_EQ(setting("Title2"), "");
    EXPECT_EQ(collections, 1);
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(dir.file("started.txt")); }, 5000));
}

TEST_F(LcdDialogTest, FailuresAreReported)
{
    // No program in the folder, and a console that cannot collect.
    collectionError = "没有可连接的控制器";
    dlg->show();
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, "没有可连接的控制器");
    EXPECT_EQ(prompt.shown[1].text, "无法启动大屏程序：" + dir.file("Tavisto"));
    EXPECT_EQ(prompt.shown[1].icon, PromptService::Icon::Error);

    // A main window without collection says so and still starts the display.
    installStubProgram();
    prompt.shown.clear();
    main->startAllDoorsCollection = nullptr;
    dlg->show();
    button("RzBitBtn3")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("实时提取不可用"));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(dir.file("started.txt")); }, 5000));
}

TEST_F(LcdDialogTest, UpgradeAddsMissingColumnsOnce)
{
    auto columns = [](const char* table) {
        QStringList names;
        const QSqlRecord r = BLL->SQL.Database().record(table);
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i);
        return names;
    };
    // An older database: neither column.
    BLL->SQL.ExecSQL(SqlText("ALTER TABLE t_d_SwipeRecord DROP COLUMN f_SwipePic"));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();
    BLL->SQL.ExecSQL(SqlText("ALTER TABLE t_b_Reader DROP COLUMN f_InOut"));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();
    ASSERT_FALSE(columns("t_b_Reader").contains("f_InOut"));
    BLL->SQL.ExecSQL(SqlText("INSERT INTO t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) VALUES (1, 1, ?), (1, 2, ?)",
                             QStringLiteral("大门进门"), QStringLiteral("大门出门")));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();

    dlg->show();
    for (int run = 0; run < 2; ++run) {
        prompt.shown.clear();
        button("RzBitBtn2")->click();
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, "升级数据成功！") << run;
        EXPECT_EQ(prompt.shown[0].caption, "提示");
        EXPECT_EQ(columns("t_d_SwipeRecord").count("f_SwipePic"), 1);
        EXPECT_EQ(columns("t_b_Reader").count("f_InOut"), 1);
    }
    ASSERT_TRUE(BLL->SQL.OpenAuxQuery(SqlText("SELECT f_InOut FROM t_b_Reader ORDER BY f_ReaderNO")));
    QStringList directions;
    for (BLL->SQL.Query2.first(); !BLL->SQL.Query2.eof(); BLL->SQL.Query2.next())
        directions << BLL->SQL.Query2.text("f_InOut");
    EXPECT_EQ(directions, QStringList({"进门", "出门"}));
    // A reader added after the upgrade gets the column's default.
    BLL->SQL.ExecSQL(SqlText("INSERT INTO t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) VALUES (1, 3, ?)", QStringLiteral("侧门")));
    EXPECT_EQ(BLL->SQL.GetFieldText(SqlText("SELECT f_InOut FROM t_b_Reader WHERE f_ReaderNO = 3"), "f_InOut"), "进门");

    // A statement that fails is reported, never as success.
    BLL->SQL.ExecSQL(SqlText("DROP TABLE t_b_Reader"));
    ASSERT_TRUE(BLL->SQL.LastError.isEmpty()) << BLL->SQL.LastError.toStdString();
    prompt.shown.clear();
    button("RzBitBtn2")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("升级数据失败！")) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains("t_b_Reader"));
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
}

TEST_F(LcdDialogTest, ConsoleButtonOpensTheDialogWhicheverAreaComesFirst)
{
    for (bool consoleFirst : {true, false}) {
        TMainForm window([] { return nullptr; });
        QPushButton* lcd = nullptr;
        auto addConsoleButton = [&] {
            lcd = new QPushButton(QStringLiteral("LCD显示"), &window);
            lcd->setObjectName(QStringLiteral("RzBitBtn5"));
            lcd->setEnabled(false);
        };
        if (consoleFirst)
            addConsoleButton();
        InstallBigScreen(&window);
        if (!consoleFirst)
            addConsoleButton();
        QCoreApplication::processEvents();
        ASSERT_TRUE(lcd->isEnabled()) << consoleFirst;

        QString shownTitle, shownText;
        for (int time = 0; time < 2; ++time) { // made once, shown each time
            QTimer::singleShot(0, [&] {
                auto* open = qobject_cast<TfmSetLCDForm*>(QApplication::activeModalWidget());
                ASSERT_NE(open, nullptr);
                shownTitle = open->windowTitle();
                shownText = open->findChild<QLineEdit*>("RzEdit1")->text();
                open->findChild<QPushButton*>("RzBitBtn4")->click();
            });
            lcd->click();
            EXPECT_EQ(shownTitle, "LCD设置");
            EXPECT_EQ(shownText, "主标题");
            EXPECT_EQ(window.findChildren<TfmSetLCDForm*>().size(), 1);
        }
    }
    EXPECT_EQ(setting("DBFile"), ".\\Vendril5400.mdb");
}
