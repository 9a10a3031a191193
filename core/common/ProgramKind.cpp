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
