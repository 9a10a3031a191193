#pragma once
// Privilege uploads started from the access dialogs and their final report.
#include <QList>
#include <QStringList>

struct TDoorUploadResult {
    QStringList notUploaded; // one line per controller: serial number and why
    bool stopped = false;    // the operator chose not to go on
};

// Uploads the controllers of the doors in list order; consecutive doors of
// one controller share one upload (doors A1, A2, B1, A3 upload A, B, A). A
// failed upload, a component failure included, asks
// "控制器通讯失败，是否继续下面操作？"; No leaves the rest not uploaded.
TDoorUploadResult UploadDoorControllers(const QList<int>& doorIDs);

// Shows the controllers not uploaded (the database changes stay); false when
// there were any, true when there was nothing to show.
bool ReportNotUploaded(const QStringList& notUploaded);
