#pragma once
// Small pieces every dialog uses.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QApplication;
class QMenu;
class QPoint;
class QPushButton;
class QRect;
class QSize;
class QTableView;
class QWidget;

// A warning box titled "输入错误"; the focus goes to the field.
void WarnInput(QWidget* field, const QString& text);
// An input check the English edition shows with a numbered box of its own:
// english() there, WarnInput(field, chinese) in the Chinese programs. The
// focus goes to the field.
void WarnInputOr(QWidget* field, const QString& chinese, const std::function<void()>& english);
// Runs a button's work; an error raised inside is shown, never passed to the event loop.
void Guarded(const std::function<void()>& work);

// Paints a window dark grey (red, green and blue 35) with white labels. Spin
// boxes and time fields draw their arrows in the text colour on a light face,
// so they keep the ordinary text colour: call it once the controls exist.
void PaintDarkGrey(QWidget* window);

// From the next shown dialog on, every dialog of the program keeps the size it
// opens with (at least what its contents need): a window manager then draws no
// resize handle under it. Qt's own dialogs (files, printing) stay resizable.
void KeepDialogSizes(QApplication* app);

// From the next shown dialog on, Enter in a dialog of ours presses, by the
// widget that has the focus: a button, that button; a field paired with its
// own button (EnterPresses), that button; any other widget, the dialog's main
// action: its shown "确定"/"OK" button (with an accelerator or not, "确定 [&O]"),
// else its one shown "查询", "搜索", "添加" or "下一步" ("Query", "Search",
// "Add", "Next", arrows after the caption or not), else nothing. While text
// typed into a paired field waits for its button, Enter outside the paired
// fields presses nothing. That button is shown as the default one. Fields
// that take Enter themselves keep it; Qt's own dialogs keep their ways.
void RouteEnterInDialogs(QApplication* app);

// Enter in field (or in any widget inside it) presses button, the one that
// takes the field's text: "添加" beside the text of a list's new row. Text
// typed into field waits for button until it is pressed. Call it once the
// field is built (a combo box made editable before).
void EnterPresses(QWidget* field, QPushButton* button);

// A button's caption without its accelerator ("确定 [&O]", "OK (O)") and
// the arrows after it ("下一步》", "Next >").
QString PlainCaption(QString caption);

// Enter (either key, no modifier) in field gives the focus to next and goes
// no further: no button of the dialog takes it.
void EnterMovesFocus(QWidget* field, QWidget* next);

// Widens the columns of a grid so that each sample text and every cell they
// hold shows whole, measured in the grid's font as its cells are drawn
// (margins and grid line included); a column is never narrowed. Call it when
// the grid is filled: the samples stand for rows still to come.
void WidenColumnsToTexts(QTableView* view, const QList<int>& columns, const QStringList& samples);

// Where a menu of size menu opens for a button (both global) inside screen:
// above the button with their left edges in line, moved left to stay on the
// screen; below the button when there is no room above; beside it when there
// is room neither above nor below. The menu never lies over the button, so
// no item is under the pointer that clicked it.
QPoint MenuPositionFor(const QSize& menu, const QRect& button, const QRect& screen);
// Opens menu from button at MenuPositionFor on the button's screen.
void PopupMenuFrom(QMenu* menu, QWidget* button);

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
