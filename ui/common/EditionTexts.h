#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>

class QComboBox;
class QWidget;

// Chinese caption and its English one.
using EnglishCaption = std::pair<const char*, const char*>;

// In the English edition, replaces every caption of root and its children
// (window title, buttons, labels, group boxes, combo items, tab titles,
// placeholders, list headings, menu entries) that equals a Chinese caption of
// the list by its English one. Does nothing in the Chinese programs.
void ApplyEnglishCaptions(QWidget* root, std::initializer_list<EnglishCaption> captions);

// The caption of this edition: in the English edition the English one of the
// shared caption table (ui/common/EnglishCaptions.cpp), else the text itself.
QString EditionCaption(const QString& chinese);
// The same for each caption of a list (headings).
QStringList EditionCaptions(QStringList chinese);

// In the English edition, puts the shared table's English captions on every
// widget as it is polished or shown, so that pages and dialogs built with
// Chinese captions show English ones. Does nothing in the Chinese programs;
// installing twice is harmless.
void InstallEnglishCaptions();

// The captions of one widget (not its children) passed through tr. A combo
// item it translates keeps its Chinese text as its data (ChoiceValue).
void TranslateWidgetCaptions(QWidget* w, const std::function<QString(const QString&)>& tr);

// Choice lists whose items are stored as their Chinese texts ("进门", "出门"):
// the English edition shows an item's caption and keeps that text as the
// item's data. The stored value of the chosen item: its text data, else its
// text; empty when nothing is chosen.
QString ChoiceValue(const QComboBox* combo);
// The item whose stored value, shown text or English caption is value (so a
// value stored in either edition's words is found in both); -1 when none.
int FindChoice(const QComboBox* combo, const QString& value);
