/*
 * Shows the login dialog and, through ShowLocked, the same dialog as a screen lock. The login
 * button asks the injected backend check for one of three outcomes. A pass logs the login, sets
 * RunValues and accepts. A database error is only reported, and a refusal is logged as a failed
 * attempt and then reported. In lock mode reject, close and minimise are all held back, so only a
 * passed check ends the lock, and Enter logs in only from a non-empty password edit.
 */
#include "LoginDialog.h"
#include "ui_LoginDialog.h"

#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "settings/RunValues.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

TfmLogin::TfmLogin(Backend backend, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LoginDialog>())
    , m_backend(std::move(backend))
{
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint())); // a single border: not resizable
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    if (IsEnglishEdition()) {
        ui->lblAccount->setText(QStringLiteral("User"));
        ui->lblPassword->setText(QStringLiteral("Password"));
        ui->btn2->setText(QStringLiteral("Login"));
    }
    connect(ui->btn2, &QPushButton::clicked, this, &TfmLogin::rzbtbtnLoginClick);
    // The filter lets Enter in the password edit start the login directly.
    ui->edtPassword->installEventFilter(this);
    // With no default button, Enter never reaches the login button through QDialog; keyPressEvent
    // and the event filter decide what Enter does.
    ui->btn2->setAutoDefault(false);
    ui->btn2->setDefault(false);
}

TfmLogin::~TfmLogin() = default;

QString TfmLogin::versionText()
{
    return IsEnglishEdition() ? QStringLiteral("V1.01.003 Build 2015.11.16") : QStringLiteral("V1.01.014 Build 2016.12.23");
}

void TfmLogin::rzbtbtnLoginClick()
{
    const QString account = ui->edtAccount->text();
    const QString password = ui->edtPassword->text();
    QString error;
    // A backend without a check function is handled as a database error, so it can never pass.
    const LoginCheck result = m_backend.check ? m_backend.check(account, password, &error) : LoginCheck::DatabaseError;
    const bool english = IsEnglishEdition();
    if (result == LoginCheck::Passed) {
        if (m_backend.writeLog) {
            m_backend.writeLog(account, english ? QStringLiteral("Login Successed: Version %1,Account:%2  ").arg(versionText(), account)
                                                : QStringLiteral("登录成功: 专业Quorvale,%1,管理员:%2  ").arg(versionText(), account));
        }
        // LoginOK later decides whose name goes into failed-attempt rows; lock mode is cleared so
        // later rejects and closes act normally.
        RunValues.LoginOK = true;
        RunValues.OperatorName = account;
        m_lockMode = false;
        accept();
        return;
    }
    if (result == LoginCheck::DatabaseError) {
        // Nothing about the operator is known: no log row, and never an unlock.
        Prompt().message(english ? QStringLiteral("The database cannot be reached: %1").arg(error)
                                 : EditionText("无法连接数据库：%1", "Cannot connect to the database: %1").arg(error),
                         english ? QStringLiteral("Information") : EditionText("登录失败", "Login Failed"),
                         PromptService::Icon::Error);
        ui->edtAccount->setFocus();
        return;
    }
    // A refused account is nobody's: the row names the operator already
    // logged in (a failed unlock), before the first login none.
    if (m_backend.writeLog)
        m_backend.writeLog(RunValues.LoginOK ? RunValues.OperatorName : QString(),
                           (english ? QStringLiteral("Login Error: ") : QStringLiteral("登录失败: ")) + account
                               + QLatin1Char(' '));
    Prompt().message(english ? QStringLiteral("Incorrect User or password. Please input again!!")
                             : EditionText("用户名或密码错误", "Wrong user name or password"),
                     english ? QStringLiteral("Information") : EditionText("登录失败", "Login Failed"), PromptService::Icon::Error);
    // After each refusal focus returns to the account edit, and the entered password is kept.
    ui->edtAccount->setFocus();
}

void TfmLogin::ShowLocked()
{
    // Set before exec so reject, closeEvent and changeEvent hold the dialog open from the start.
    m_lockMode = true;
    // The check compares nothing with this prefilled name, so a passed check for whatever account
    // is entered unlocks and becomes OperatorName.
    ui->edtAccount->setText(RunValues.OperatorName);
    ui->edtPassword->clear();
    // No close box, no system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(IsEnglishEdition() ? QStringLiteral("Interface Lock ...")
                                      : QStringLiteral("界面锁定，请输入密码解锁..."));
    ui->edtPassword->setFocus();
    // Returns only after a passed check, since every other way out is held back.
    exec();
    // Only the title is restored; the lock window flags stay in place.
    setWindowTitle(QStringLiteral("Quorvale"));
}

void TfmLogin::reject()
{
    if (m_lockMode)
        return; // Esc and the like never unlock
    QDialog::reject();
}

void TfmLogin::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A minimised lock would leave the blocked main window with no way back.
    if (m_lockMode && event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] {
            if (m_lockMode)
                setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        });
}

void TfmLogin::closeEvent(QCloseEvent* event)
{
    if (m_lockMode) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmLogin::keyPressEvent(QKeyEvent* event)
{
    // Enter in the account edit must not log in by default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ui->edtPassword->hasFocus()) {
        // Accepting the event stops it here, so QDialog does not act on it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edtPassword && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter with an empty password is passed on and does nothing, since there is no default
        // button.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !ui->edtPassword->text().isEmpty()) {
            rzbtbtnLoginClick();
            // Returning true keeps the key from also reaching the edit and the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
