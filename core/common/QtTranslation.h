#pragma once
#include "common/ProgramKind.h"

#include <QLocale>

// Loads Qt's Chinese translation (qtbase_zh_CN) into the application once, so
// that standard buttons read "确定"/"取消". Whether it is loaded.
bool InstallChineseQtTranslation();

// The locale Qt's own texts of a program follow (the calendars' month and
// day names and first day of the week): Chinese (China) in the Chinese
// programs, English in the English edition.
QLocale EditionLocale(ProgramKind kind);
// Makes EditionLocale(kind) the default locale, whatever the machine's, for
// every widget made from then on. Programs call it once at start.
void UseEditionLocale(ProgramKind kind);
