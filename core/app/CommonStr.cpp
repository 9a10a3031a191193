#include "CommonStr.h"
#include "ResIni.h"

TCommonStr CommonStr;

void LoadCommonTexts()
{
#define KV_LOAD_FIELD(name) CommonStr.name = ReadResText(QStringLiteral(#name));
    KV_COMMON_STR_FIELDS(KV_LOAD_FIELD)
#undef KV_LOAD_FIELD
}
