#pragma once
#include "Dictionary.h"

#include <QString>
#include <memory>

// Loads Res.ini or ResEn.ini (current folder first, then the program folder)
// in text mode and fills CommonStr from its section "res" (a missing key
// gives an empty text). The dictionary is returned for the life of the run.
std::unique_ptr<TDictionary> LoadCommonTextsFromDictionary(const QString& fileName);
