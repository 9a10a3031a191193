#pragma once
// Enter typed into each text field of a dialog as the keyboard gives it, with
// the buttons it presses recorded. A button's work is held back, so the
// dialog stays as it was for the next field.
#include <QList>
#include <QString>
#include <QStringList>

class QDialog;

struct EnterPress {
    QString field;       // class#name of the field
    QStringList pressed; // captions of the buttons Enter pressed
};

// Enter in every shown, enabled, writable text field of dialog (line edits,
// spin boxes and date and time fields, editable combo boxes), those of every
// tab page included; what each pressed. A field that could not get the focus
// is listed with "<no focus>" pressed.
QList<EnterPress> PressEnterInFields(QDialog* dialog);

// Whether a button's caption is that of a dialog's OK button: "确定" or "OK",
// bare or with an accelerator ("确定 [&O]").
bool IsOkCaption(QString caption);
