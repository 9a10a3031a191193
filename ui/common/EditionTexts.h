#pragma once
#include <initializer_list>
#include <utility>

class QWidget;

// Chinese caption and its English one.
using EnglishCaption = std::pair<const char*, const char*>;

// In the English edition, replaces every caption of root and its children
// (window title, buttons, labels, group boxes, combo items, tab titles) that
// equals a Chinese caption of the list by its English one. Does nothing in
// the Chinese programs.
void ApplyEnglishCaptions(QWidget* root, std::initializer_list<EnglishCaption> captions);
