/*
 * Turns a list of door IDs into controller uploads. The first loop collapses runs of consecutive
 * doors on one controller, and the second uploads each run's controller and records every failure
 * as a report line. When the operator declines to go on after a failure, each remaining controller
 * is listed as not done and the loop stops.
 */
#include "PrivilegeUpload.h"

#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "console/ConsoleBusy.h"

TDoorUploadResult UploadDoorControllers(const QList<int>& doorIDs)
{
    TDoorUploadResult out;
    // The runs of consecutive doors of one controller, in order.
    QList<int> controllers;
    int previous = 0;
    bool first = true;
    for (int doorID : doorIDs) {
        t_b_DoorRecord door;
        // A door that cannot be read, or reads back under another ID, is skipped without touching
        // previous, so the run around it continues.
        if (!BLL->SQL.GetDoorByID(doorID, door) || door.DoorID != doorID)
            continue;
        if (first || door.ControllerID != previous)
            controllers << door.ControllerID;
        first = false;
        previous = door.ControllerID;
    }
    for (int i = 0; i < controllers.size(); ++i) {
        ConsoleBusy::ProcessEvents();
        t_b_ControllerRecord c;
        BLL->SQL.ClearController(c);
        TUploadOutcome r;
        if (!BLL->GetController(controllers[i], c)) {
            r.why = EditionText("控制器%1不在列表中", "Controller %1 is not in the list").arg(controllers[i]);
        } else {
            r = BLL->TryUploadPrivileges(c);
            if (r.ok)
                continue;
        }
        out.notUploaded << NotUploadedLine(c.ControllerSN, QString(), r.why);
        if (!AskGoOnAfterUploadFailure(r)) {
            out.stopped = true;
            for (int k = i + 1; k < controllers.size(); ++k) {
                t_b_ControllerRecord rest;
                BLL->SQL.ClearController(rest);
                BLL->GetController(controllers[k], rest);
                out.notUploaded << NotUploadedLine(rest.ControllerSN, QString(), NotDoneText());
            }
            break;
        }
    }
    return out;
}
