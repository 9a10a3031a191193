#pragma once
#include <QString>

// True when the text holds a high surrogate without its low one, or a low one alone.
bool HasLoneSurrogate(const QString& text);
// The text with every lone surrogate replaced by U+FFFD.
QString ReplaceLoneSurrogates(const QString& text);
