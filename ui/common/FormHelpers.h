#pragma once
// Small pieces every dialog uses.
#include <QString>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// A warning box titled "输入错误"; the focus goes to the field.
void WarnInput(QWidget* field, const QString& text);
// Runs a button's work; an error raised inside is shown, never passed to the event loop.
void Guarded(const std::function<void()>& work);
// A label that shows its text as plain text.
QLabel* PlainLabel(const QString& text, QWidget* parent);
// A push button with an object name, added to the layout.
QPushButton* AddButton(QBoxLayout* layout, QWidget* parent, const char* name, const QString& caption);

// Disables a button while it lives; it is enabled again however the work ends.
class TBusyButton {
public:
    explicit TBusyButton(QWidget* button);
    ~TBusyButton();
    TBusyButton(const TBusyButton&) = delete;
    TBusyButton& operator=(const TBusyButton&) = delete;

private:
    QWidget* m_button;
};
