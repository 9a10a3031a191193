#pragma once
// Enter typed into the fields and onto the buttons of a dialog as the
// keyboard gives it, with the buttons it presses recorded. A button's work is
// held back, so the dialog stays as it was for the next key.
#include <QList>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

struct ProbedButton {
    QString name;    // object name
    QString caption; // text as shown
    bool operator==(const ProbedButton&) const = default;
};

struct EnterPress {
    QString field;                // class#name of the widget Enter was typed into
    QString fieldName;            // its object name
    QList<ProbedButton> pressed;  // the buttons Enter pressed
    QList<ProbedButton> shown;    // the dialog's own shown, enabled buttons then
};

// Enter in every shown, enabled, writable field of dialog (line edits, spin
// boxes and date and time fields, combo boxes), those of every tab page
// included; what each pressed. typed is typed first into the fields named in
// typeInto (each must take text), and their texts are put back afterwards. A
// field that could not get the focus, or not the typed text, is listed with
// a button named "<no focus>" or "<not typed>" pressed.
QList<EnterPress> PressEnterInFields(QDialog* dialog, const QStringList& typeInto = {}, const QString& typed = {});

// Enter on target (a button for one), its tab page brought to the front.
EnterPress PressEnterOn(QWidget* target);

// Whether a button's caption is that of a dialog's OK button: "确定" or "OK",
// bare or with an accelerator ("确定 [&O]").
bool IsOkCaption(QString caption);

// "caption (name)" of each button, comma-separated; "nothing" for none.
QString Listed(const QList<ProbedButton>& buttons);
