#pragma once
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class LoginDialog;
}

// Result of an operator check against the database.
enum class LoginCheck { Passed, Refused, DatabaseError };

// The login dialog; in lock mode it can only be left by a passing check.
class TfmLogin : public QDialog {
    Q_OBJECT
public:
    struct Backend {
        // account and password are trimmed by the check itself; error is set on DatabaseError.
        std::function<LoginCheck(const QString& account, const QString& password, QString* error)> check;
        // An operation-log row under operatorName (empty: no operator).
        std::function<void(const QString& operatorName, const QString& text)> writeLog;
    };

    TfmLogin(Backend backend, QWidget* parent = nullptr);
    ~TfmLogin() override;

    void ShowLocked();
    bool lockMode() const { return m_lockMode; }

    static QString versionText();

public slots:
    void rzbtbtnLoginClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::LoginDialog> ui;
    Backend m_backend;
    bool m_lockMode = false;
};
