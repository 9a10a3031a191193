/*
 * Starts and ends a management program. RunManagementProgram sets up the edition, translation,
 * fonts and prompt service, starts the application core, keeps a single running instance, shows
 * the login and, after a successful login, runs the main window. CreateLoginDialog supplies the
 * operator check, which tells a refused login apart from a database error. The prompt service is a
 * local object, so each exit path clears it before returning.
 */
#include "ProgramBlock.h"

#include "app/Features.h"
#include "cards/CardLostForm.h"
#include "common/FormHelpers.h"
#include "common/SingleInstance.h"
#include "common/WidgetPrompt.h"
#include "login/LoginDialog.h"
#include "main/MainForm.h"
#include "system/SystemFeatures.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/Prompt.h"
#include "common/QtTranslation.h"
#include "fonts/FontSetup.h"
#include "settings/RunValues.h"

#include "ResTexts.h"
#include "common/ProgramKind.h"

#include <QApplication>
#include <QThread>
#include <cstdio>

TfmLogin* CreateLoginDialog()
{
    TfmLogin::Backend backend;
    backend.check = [](const QString& account, const QString& password, QString* error) {
        if (!BLL)
            return LoginCheck::DatabaseError;
        if (BLL->CheckOperatorLogin(account, password))
            return LoginCheck::Passed;
        // A refusal only counts when the operator row could be read.
        const QString readError = BLL->SQL.LastReadError;
        if (!readError.isEmpty()) {
            if (error)
                *error = readError;
            return LoginCheck::DatabaseError;
        }
        // A refusal with no read error still becomes a database error when the connection test
        // fails, reporting LastError or, if that is empty, LastReadError.
        if (!BLL->SQL.TestConnection()) {
            if (error)
                *error = BLL->SQL.LastError.isEmpty() ? BLL->SQL.LastReadError : BLL->SQL.LastError;
            return LoginCheck::DatabaseError;
        }
        return LoginCheck::Refused;
    };
    backend.writeLog = [](const QString& operatorName, const QString& text) {
        if (BLL)
            BLL->WriteOperationLogAs(operatorName, text);
    };
    return new TfmLogin(std::move(backend));
}

bool InstallQtTranslation(ProgramKind kind)
{
    // The English edition and the LED board tool keep Qt's untranslated texts.
    if (kind == ProgramKind::ManagementEnglish || kind == ProgramKind::LedBoardTool)
        return false;
    return InstallChineseQtTranslation();
}

void CreateStartupDialogs(TMainForm* main)
{
    CreateAboutBox(main);
    if (!IsEnglishEdition())
        CreateCardLostForm(main);
}

int RunManagementProgram(ProgramKind kind)
{
    SetProgramKind(kind);
    UseEditionLocale(kind);
    InstallQtTranslation(kind);
    SetupFontSubstitutions();
    KeepDialogSizes(qApp);
    RouteEnterInDialogs(qApp);
    WidgetPrompt prompt;
    SetPromptService(&prompt);

    ApplicationCore::Options options;
    options.ledUnits = kind == ProgramKind::Management;
    std::unique_ptr<TDictionary> resTexts; // ResEn.ini, kept for the run
    if (kind == ProgramKind::ManagementEnglish)
        options.loadCommonTexts = [&resTexts] { resTexts = LoadCommonTextsFromDictionary(QStringLiteral("ResEn.ini")); };
    ApplicationCore core(options);
    bool started = false;
    try {
        started = core.InitApplicationCore();
    } catch (const KvError& e) {
        // Creating the component failed after all: its reason, then the end.
        Prompt().message(e.message(), EditionText("系统出错", "System Error"), PromptService::Icon::Error);
        SetPromptService(nullptr);
        return 1;
    }

    // The newest copy of this program file is the only one running.
    SingleInstance instance(QApplication::applicationFilePath());
    if (instance.terminateOtherInstances() > 0)
        QThread::msleep(500);
    bool endedByNewer = false;
    // A newer copy ends this one through this callback. endedByNewer then skips the main window,
    // and its negation is passed to DoneApplicationCore.
    instance.listen([&endedByNewer] {
        endedByNewer = true;
        QApplication::exit(0);
    });

    // The single-instance step runs before this check, so older copies are ended even when the
    // start fails.
    if (!started) {
        Prompt().message(EditionText("对不起，当前操作系统没有安装Net FrameWork，请先安装！", "Sorry, .Net Framework is not installed, please install it first!"),
                         EditionText("系统出错", "System Error"), PromptService::Icon::Warning);
        SetPromptService(nullptr);
        return 1;
    }

    TfmLogin* login = CreateLoginDialog();
    login->exec();
    int code = 0;
    if (RunValues.LoginOK && !endedByNewer) {
        // A database made by an older program gets the indexes it lacks.
        if (BLL && !BLL->SQL.AddMissingIndexes())
            std::fprintf(stderr, "%s\n", BLL->SQL.LastError.toLocal8Bit().constData());
        // The main window reaches the login dialog through a function, which is why login is
        // deleted only after the main window.
        auto* main = new TMainForm([login] { return login; });
        InstallFeatures(main);
        CreateStartupDialogs(main);
        main->showMaximized();
        code = QApplication::exec();
        delete main;
    }
    delete login;
    core.DoneApplicationCore(!endedByNewer);
    SetPromptService(nullptr);
    return code;
}
