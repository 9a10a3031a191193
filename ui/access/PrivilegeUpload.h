#pragma once
// Privilege uploads started from the access dialogs and their final report.
#include <QList>
#include <QStringList>

#include "common/UploadReport.h"

struct TDoorUploadResult {
    QStringList notUploaded; // one line per controller: serial number and why
    bool stopped = false;    // the operator chose not to go on
};

// Uploads the controllers of the doors in list order; consecutive doors of
// one controller share one upload (doors A1, A2, B1, A3 upload A, B, A). A
// failed upload, a component failure included, asks whether to go on
// (AskGoOnAfterUploadFailure); No leaves the rest not uploaded.
TDoorUploadResult UploadDoorControllers(const QList<int>& doorIDs);
