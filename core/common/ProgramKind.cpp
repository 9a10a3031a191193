/*
 * Keeps the program kind in one file-level variable, Management until SetProgramKind is called,
 * and picks edition text from it.
 */
#include "ProgramKind.h"

namespace {
ProgramKind g_kind = ProgramKind::Management;
}

void SetProgramKind(ProgramKind kind)
{
    g_kind = kind;
}

ProgramKind CurrentProgramKind()
{
    return g_kind;
}

QString EditionText(const char* chinese, const char* english)
{
    return QString::fromUtf8(IsEnglishEdition() ? english : chinese);
}
