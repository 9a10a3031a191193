#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// An INI document in memory with the rules of the classic profile functions:
// sections and keys match without regard to case, values are trimmed, the
// first of duplicate sections or keys wins, unknown lines keep their place.
// Lines are read as GBK; a line nobody changed is written back with the
// bytes and line end it was read with, whatever its encoding. A UTF-8
// byte-order mark belongs to the document, not to its first line: it is
// written first whatever is edited.
class IniDocument {
public:
    static IniDocument parse(const QByteArray& gbkBytes);
    QByteArray serialize() const; // changed and new lines in GBK

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    // Returns false in *found when the key is absent.
    QString value(const QString& section, const QString& key, bool* found = nullptr) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);
    QStringList sections() const;
    QStringList keys(const QString& section) const;

private:
    struct Line {
        bool isKey = false;
        QString raw;       // the text of a new or changed line
        bool read = false; // unchanged since read: bytes are written
        QByteArray bytes;  // the line as read, without its end
        QByteArray end;    // its line end as read; empty on a last line without one
        QString key;
        QString value;
    };
    struct Section {
        QString name; // empty for lines before the first section
        bool header = false;
        Line head;    // the header line
        QList<Line> lines;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    QList<Section> m_sections;
    QByteArray m_end = "\r\n"; // line end of new lines: the file's first, or CR LF
    bool m_bom = false;        // the text began with a UTF-8 byte-order mark
};

// A settings file. Reads come from the copy loaded at construction (or at
// reload()); writes change that copy and are kept until commit(), which
// re-reads the file under a lock, applies them, writes a temporary file,
// flushes it and renames it over the file.
class IniFile {
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool fileExists() const;
    void reload();

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    qint64 readInt64(const QString& section, const QString& key, qint64 def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSection(const QString& section) const; // key names
    QStringList readSections() const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, qint64 value);
    void writeBool(const QString& section, const QString& key, bool value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    bool hasPendingWrites() const { return !m_ops.isEmpty(); }
    // Writes the pending changes; on failure they stay pending and *error says why.
    bool commit(QString* error = nullptr);

private:
    struct Op {
        enum Kind { Set, RemoveKey, EraseSection } kind;
        QString section, key, value;
    };
    void apply(IniDocument& doc, const Op& op) const;
    QString m_path;
    IniDocument m_doc;
    QList<Op> m_ops;
};

// Whole-text integer parse: optional sign and decimal digits, no overflow.
bool ParseInt64Strict(const QString& text, qint64* out);
bool ParseIntStrict(const QString& text, int* out);
