/*
 * Fills every field listed by KV_COMMON_STR_FIELDS in the global CommonStr, reading each one with
 * its own name as key, by default from the res section of the resource ini.
 */
#include "CommonStr.h"
#include "ResIni.h"

TCommonStr CommonStr;

void LoadCommonTexts()
{
    LoadCommonTexts([](const QString& key) { return ReadResText(key); });
}

void LoadCommonTexts(const std::function<QString(const QString& key)>& read)
{
#define KV_LOAD_FIELD(name) CommonStr.name = read(QStringLiteral(#name));
    KV_COMMON_STR_FIELDS(KV_LOAD_FIELD)
#undef KV_LOAD_FIELD
}
