#include "SetLCDForm.h"
#include "ui_SetLCDForm.h"

#include "console/ConsoleBusy.h"
#include "console/ConsolePage.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "settings/BigScreenSettings.h"
#include "settings/RunValues.h"
#include "common/ProgramKind.h"

#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace {

QString BoxCaption()
{
    return EditionText("提示", "Information");
}

} // namespace

TfmSetLCDForm::TfmSetLCDForm(TMainForm* main, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SetLCDForm>())
    , m_main(main)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Starting collection and upgrading the database wait for a running console step.
    ConnectWhenFree(ui->RzBitBtn3, [this] { RzBitBtn3Click(); });
    connect(ui->RzBitBtn4, &QPushButton::clicked, this, &TfmSetLCDForm::RzBitBtn4Click);
    ConnectWhenFree(ui->RzBitBtn2, [this] { RzBitBtn2Click(); });
}

TfmSetLCDForm::~TfmSetLCDForm() = default;

QString TfmSetLCDForm::ProgramFile()
{
    return GetAppPath() + QStringLiteral("Tavisto");
}

void TfmSetLCDForm::ShowDialog()
{
    m_inOwnLoop = true;
    exec();
    m_inOwnLoop = false;
    // The big screen starts once the dialog has closed (see RzBitBtn3Click).
    if (std::exchange(m_startWhenClosed, false))
        StartBigScreenWhenFree();
}

void TfmSetLCDForm::showEvent(QShowEvent* event)
{
    // Opening only reads: the database setting is written when the big screen starts.
    LoadLcdTitles();
    QDialog::showEvent(event);
}

void TfmSetLCDForm::LoadLcdTitles()
{
    QString title1, title2;
    LoadBigScreenTitles(&title1, &title2);
    ui->RzEdit1->setText(title1);
    ui->RzEdit2->setText(title2);
}

int TfmSetLCDForm::SaveLcdTitles()
{
    const QString title1 = ui->RzEdit1->text().trimmed();
    const QString title2 = ui->RzEdit2->text().trimmed();
    if ((title1.isEmpty() || title2.isEmpty())
        && Prompt().question(EditionText("确定要设置为空标题吗?", "Are you sure to set an empty title?"), BoxCaption(), PromptService::Buttons::OkCancel,
                             PromptService::Answer::Cancel)
               != PromptService::Answer::Ok)
        return 0;
    QString error;
    if (!SaveBigScreenTitles(title1, title2, &error)) {
        ShowError(EditionText("保存标题失败：", "Title not saved: ") + error);
        return -1;
    }
    ui->RzEdit1->setText(title1);
    ui->RzEdit2->setText(title2);
    return 100;
}

int TfmSetLCDForm::WriteLcdDatabaseFile()
{
    // The big screen reads the database this program uses; a server database
    // is named by the same section already.
    const TSqalorInfo& db = RunValues.DBSettings;
    if (!db.isEmbedded())
        return 100;
    QString error;
    if (!SaveBigScreenDBFile(db.resolvedDBFile(), &error)) {
        ShowError(EditionText("保存数据库设置失败：", "Database settings not saved: ") + error);
        return 0;
    }
    return 100;
}

bool TfmSetLCDForm::StartAllDoorsCollection(QString* error)
{
    TConsolePage* console = ConsolePage;
    if (!console || console->mainForm() != m_main) {
        *error = EditionText("实时提取不可用：大屏只显示已提取的记录", "Real-time collection is not available: the big screen shows collected records only");
        return false;
    }
    console->SelectAllDoors();
    if (m_main->MonitorRunning) {
        // Monitoring and collection exclude each other: stop it, and let its
        // timer see the cleared flag now so the console's buttons come back.
        console->actBaseOP_StopExecute();
        if (console->monitorTimer()->isActive())
            console->monitorTimer()->tick();
    }
    if (m_main->CollectRunning)
        return true;
    // 停止 clicked while it starts (connecting, or in the first pass) ends
    // the run as the operator asked: that is no failure to start.
    bool stopped = false;
    QObject watch; // the connection ends with it
    connect(console->button(QStringLiteral("btBaseOP_Stop")), &QPushButton::clicked, &watch, [&stopped] { stopped = true; });
    console->button(QStringLiteral("btBaseOP_RealSwip"))->click();
    if (!m_main->CollectRunning && !stopped) {
        *error = EditionText("实时提取未能开始", "Real-time collection did not start");
        return false;
    }
    return true;
}

void TfmSetLCDForm::RzBitBtn3Click()
{
    const int saved = SaveLcdTitles();
    if (saved < 0)
        return;
    if (saved == 0) {
        Prompt().message(EditionText("主\\副标题为空,请输入标题!", "The title or subtitle is empty, please enter it!"), BoxCaption(), PromptService::Icon::Information);
        return;
    }
    // The dialog closes before the collection starts: its first pass may read
    // a long backlog, and the console's 停止, which this modal dialog would
    // block, must act during it. Shown by ShowDialog, the start waits until
    // its event loop has returned; shown on its own, it follows at once.
    accept();
    if (m_inOwnLoop)
        m_startWhenClosed = true;
    else
        StartBigScreenWhenFree();
}

void TfmSetLCDForm::StartBigScreenWhenFree()
{
    // Work on the controllers: it takes its turn among the input kept for the
    // console, and the dialog, hidden now, cannot call it off.
    ConsoleBusy::RunWhenFree(this, [this] { StartBigScreen(); });
}

void TfmSetLCDForm::StartBigScreen()
{
    QString error;
    if (!StartAllDoorsCollection(&error))
        ShowError(error);
    if (WriteLcdDatabaseFile() > 0) {
        const QString program = ProgramFile();
        if (!QProcess::startDetached(program, {}, GetAppPath()))
            ShowError(EditionText("无法启动大屏程序：", "Cannot start the big-screen program: ") + program);
    }
}

void TfmSetLCDForm::RzBitBtn4Click()
{
    reject();
}

void TfmSetLCDForm::RzBitBtn2Click()
{
    QString error;
    if (!BLL) {
        error = EditionText("数据库未打开", "The database is not open");
    } else {
        TKVSQL& sql = BLL->SQL;
        if (sql.AddMissingColumn(QStringLiteral("t_d_SwipeRecord"), QStringLiteral("f_SwipePic")) < 0
            || sql.AddMissingColumn(QStringLiteral("t_b_Reader"), QStringLiteral("f_InOut")) < 0
            || sql.SetReaderInOutFromNames() < 0 || !sql.AddMissingIndexes())
            error = sql.LastError;
    }
    if (error.isEmpty())
        Prompt().message(EditionText("升级数据成功！", "Data upgraded!"), BoxCaption(), PromptService::Icon::Information);
    else
        Prompt().message(EditionText("升级数据失败！\n", "Data upgrade failed!\n") + error, BoxCaption(), PromptService::Icon::Error);
}

namespace {

// The console's "LCD显示" opens the dialog; it is made on first use and kept.
bool bindLcdButton(TMainForm* main)
{
    auto* button = main->findChild<QPushButton*>(QStringLiteral("RzBitBtn5"));
    if (!button)
        return false;
    auto dialog = std::make_shared<QPointer<TfmSetLCDForm>>();
    QObject::connect(button, &QPushButton::clicked, main, [main, dialog] {
        try {
            if (!*dialog)
                *dialog = new TfmSetLCDForm(main, main);
            (*dialog)->ShowDialog();
        } catch (const KvError& e) {
            ShowError(e.message());
        }
    });
    button->setEnabled(true);
    return true;
}

} // namespace

void InstallBigScreen(TMainForm* main)
{
    // The console may be installed after this area: then bind once the features are all in.
    if (!bindLcdButton(main))
        QTimer::singleShot(0, main, [main] { bindLcdButton(main); });
}
