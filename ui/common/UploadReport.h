#pragma once
// What the upload dialogs ask and show when controllers were not uploaded,
// in the program's language.
#include <QString>
#include <QStringList>

struct TUploadOutcome;

// After a controller was not uploaded: go on with the others? A failure of
// the database gets its own question with its reason; every other failure
// asks "控制器通讯失败，是否继续下面操作？".
bool AskGoOnAfterUploadFailure(const TUploadOutcome& outcome);

// "<serial> <what>：<why>" (what may be empty), one line of the final report.
QString NotUploadedLine(int serial, const QString& what, const QString& why);
// The why of a controller left out when the operator stopped.
QString NotDoneText();

// Shows the controllers not uploaded (the database changes stay); false when
// there were any, true when there was nothing to show.
bool ReportNotUploaded(const QStringList& notUploaded);
