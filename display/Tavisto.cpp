/*
 * Pins the local time zone, starts the Qt application, then runs the big-screen program with a
 * display prompt.
 */
#include "BigScreenStart.h"
#include "DisplayPrompt.h"

#include <QApplication>

#include "common/LocalTimeZone.h"

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QApplication app(argc, argv);
    DisplayPrompt prompt;
    return RunBigScreenProgram(prompt);
}
