/*
 * Loads the resource dictionary in text mode and fills the common texts key by key from its "res"
 * section.
 */
#include "ResTexts.h"

#include "app/CommonStr.h"
#include "app/ResIni.h"

std::unique_ptr<TDictionary> LoadCommonTextsFromDictionary(const QString& fileName)
{
    auto dict = std::make_unique<TDictionary>(FindResFile(fileName), true);
    const QString section = QStringLiteral("res");
    LoadCommonTexts([&dict, &section](const QString& key) { return dict->ReadDictString(section, key, QString()); });
    return dict;
}
