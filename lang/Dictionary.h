#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// One section of a dictionary: names and values of equal length, entry i of
// both forming one entry, in file order.
struct TDictionaryRecord {
    QString Section;
    QStringList Names;
    QStringList Values;
};

// A settings-format text file held in memory, looked up by section and name
// without regard to the case of Latin letters. The text is decoded (GBK)
// before it is parsed, so a trail byte is never taken for a bracket.
class TDictionary {
public:
    // Stores the name and loads the file: text mode uses the dictionary's own
    // parser, otherwise the settings-file split (no trimming).
    TDictionary(const QString& fileName, bool textMode);

    void LoadDictFile(bool textMode);
    int IndexOfSection(const QString& name) const;
    int IndexOfKey(const TDictionaryRecord& section, const QString& name) const;
    QString ReadRowValue(int sectionIndex, const QString& name, const QString& def) const;
    // The one lookup the program uses.
    QString ReadDictString(const QString& section, const QString& name, const QString& def) const;

    QString FileName;
    std::vector<TDictionaryRecord> Sections;
};

// String routines of the text-mode loader.
namespace dicttext {
// The whole file decoded; empty when it is missing or cannot be read.
QString LoadFileText(const QString& fileName);
// Every non-overlapping match, from left to right.
QString ReplaceAllFast(const QString& pattern, const QString& replacement, const QString& text);
// Every span from a start marker to the next end marker (both included)
// becomes the replacement; a start marker without an end marker after it is
// dropped and the rest kept.
QString ReplaceSpans(const QString& text, const QString& startMarker, const QString& endMarker,
                     const QString& replacement);
// The text between the first start marker and the next end marker; empty when either is missing.
QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker);
// Every non-empty text between a start marker and the next end marker.
void CollectBetween(const QString& text, const QString& startMarker, const QString& endMarker, QStringList& out);
// CR CR becomes CR LF; then runs of CR LF CR LF shrink until none is left.
QString NormalizeLineBreaks(const QString& text);
// Parses a decoded text the way the text-mode loader does.
std::vector<TDictionaryRecord> ParseDictText(const QString& text);
} // namespace dicttext
