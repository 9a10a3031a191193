#include "BigScreenStart.h"
#include "DisplayPrompt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DisplayPrompt prompt;
    return RunBigScreenProgram(prompt);
}
