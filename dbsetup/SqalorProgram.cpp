#include "SqalorProgram.h"

#include "ResTexts.h"
#include "app/ProgramBlock.h"
#include "common/FormHelpers.h"
#include "common/WidgetPrompt.h"
#include "system/SqalorForm.h"

#include "app/ApplicationCore.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/QtTranslation.h"
#include "fonts/FontSetup.h"

#include <QApplication>

namespace {
TfmSqalorForm* g_form = nullptr;
}

TfmSqalorForm* SqalorMainForm()
{
    return g_form;
}

int RunDatabaseSetupProgram()
{
    SetProgramKind(ProgramKind::DatabaseSetup);
    UseEditionLocale(ProgramKind::DatabaseSetup);
    InstallQtTranslation(ProgramKind::DatabaseSetup);
    SetupFontSubstitutions();
    KeepDialogSizes(qApp);
    RouteEnterInDialogs(qApp);
    WidgetPrompt prompt;
    SetPromptService(&prompt);

    std::unique_ptr<TDictionary> resTexts; // Res.ini, kept for the run
    ApplicationCore::Options options;
    options.ledUnits = false;
    options.loadCommonTexts = [&resTexts] { resTexts = LoadCommonTextsFromDictionary(QStringLiteral("Res.ini")); };
    ApplicationCore core(options);
    try {
        // Without the controller component nothing is loaded: the dialog
        // opens empty and a save writes what was typed.
        core.InitApplicationCore();
    } catch (const KvError& e) {
        Prompt().message(e.message(), QStringLiteral("系统出错"), PromptService::Icon::Error);
    }

    {
        TfmSqalorForm form;
        g_form = &form;
        QFont font = form.font();
        font.setPixelSize(14); // the set-up tool is drawn larger
        form.setFont(font);
        // "保存配置" and "退出" both close it; closing ends the program.
        form.exec();
        g_form = nullptr;
    }
    core.DoneApplicationCore(true);
    SetPromptService(nullptr);
    return 0;
}
