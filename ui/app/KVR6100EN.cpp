/*
 * Starts the English management program after pinning the local time zone.
 */
#include "ProgramBlock.h"

#include <QApplication>

#include "common/LocalTimeZone.h"

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QApplication app(argc, argv);
    return RunManagementProgram(ProgramKind::ManagementEnglish);
}
