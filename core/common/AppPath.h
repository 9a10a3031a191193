#pragma once
#include <QString>

// The running program's file ("/proc/self/exe").
QString GetModuleFullName();
// The program folder, ending in "/". Every file "beside the program" is here.
QString GetAppPath();
// Test seam: makes GetAppPath() answer dir (with a trailing "/") until reset
// with an empty text. Tests use it to keep their files in a temporary folder.
void SetAppPathOverride(const QString& dir);
// A stored path as used on this system: "\" becomes "/", and a relative path is
// taken from the program folder.
QString ResolveProgramPath(const QString& stored);
// A stored path as an operator reads it on this system: "\" becomes "/"
// (".\Vendril5400.mdb" shows as "./Vendril5400.mdb"); nothing else changes.
QString ShownPath(const QString& stored);
