/*
 * Parses, edits and writes INI settings text, keeping every untouched line byte for byte.
 * IniDocument splits the text into sections of lines; each line keeps both its original bytes and
 * decoded text, and a line is re-encoded only once an edit clears its read flag. IniFile holds one
 * loaded document plus a queue of pending operations. Each write changes the loaded copy and joins
 * the queue, and reload() replays the queue onto freshly read text. commit() locks the file,
 * re-reads it, replays the queue, writes through QSaveFile, and then adopts the result and empties
 * the queue.
 */
#include "IniFile.h"

#include "Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <limits>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool ParseInt64Strict(const QString& text, qint64* out)
{
    // Surrounding blanks are allowed and the base is fixed at 10: " 42 " gives 42, while "", "42x"
    // and "0x10" fail.
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    qint64 v = t.toLongLong(&ok, 10); // fails on overflow and on trailing text
    if (!ok)
        return false;
    *out = v;
    return true;
}

bool ParseIntStrict(const QString& text, int* out)
{
    qint64 v = 0;
    // "3000000000" fits qint64 but not int, so it fails and *out is left untouched.
    if (!ParseInt64Strict(text, &v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(v);
    return true;
}

// ---- IniDocument ----

IniDocument IniDocument::parse(const QByteArray& gbkBytes)
{
    IniDocument doc;
    // This headerless first section holds the lines before the first [..] line.
    doc.m_sections.append(Section{}); // lines before the first header
    static const QByteArray bom("\xEF\xBB\xBF");
    // The byte-order mark is stripped before splitting and remembered, so serialize() writes it
    // back in front whatever was edited.
    doc.m_bom = gbkBytes.startsWith(bom);
    const QList<QByteArray> pieces = (doc.m_bom ? gbkBytes.mid(bom.size()) : gbkBytes).split('\n');
    bool endKnown = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool last = i == pieces.size() - 1;
        // Splitting "a\n" gives ["a", ""]. The empty last piece is only the final line break, not
        // a line.
        if (last && pieces[i].isEmpty())
            break; // the final line break
        Line l;
        l.read = true;
        l.bytes = pieces[i];
        l.end = last ? QByteArray() : QByteArray("\n");
        // With CR LF endings the "\r" moves from the text into the line end, so keys and values
        // never carry it.
        if (l.bytes.endsWith('\r')) {
            l.bytes.chop(1);
            l.end.prepend('\r');
        }
        // New lines take the end of the first line that has one, e.g. "\n" for a Unix file. A
        // one-line file without a break keeps the CR LF default.
        if (!endKnown && !l.end.isEmpty()) {
            doc.m_end = l.end;
            endKnown = true;
        }
        // Each line is decoded alone, so no byte of one line joins the next.
        l.raw = FromGbk(l.bytes);
        const QString t = l.raw.trimmed();
        // A header is a trimmed line starting with "[" and containing "]". The name lies between
        // "[" and the first "]": "[ Net ] x" gives "Net".
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            s.header = true;
            s.head = l;
            doc.m_sections.append(s);
            continue;
        }
        const int eq = l.raw.indexOf(QLatin1Char('='));
        // A key line needs "=" after its first character and must not be a ";" comment, so "=x"
        // and ";a=b" stay plain lines.
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            l.isKey = true;
            l.key = l.raw.left(eq).trimmed();
            l.value = l.raw.mid(eq + 1).trimmed();
        }
        doc.m_sections.last().lines.append(l);
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    QList<const Line*> all;
    for (const Section& s : m_sections) {
        if (s.header)
            all << &s.head;
        for (const Line& l : s.lines)
            all << &l;
    }
    QByteArray out = m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Line& l = *all[i];
        // Unchanged lines give their original bytes. Edited and new lines are encoded from raw.
        out += l.read ? l.bytes : ToGbk(l.raw);
        // A last line read without an end keeps it that way.
        if (!l.end.isEmpty())
            out += l.end;
        else if (!(l.read && i == all.size() - 1))
            out += m_end;
    }
    return out;
}

IniDocument::Section* IniDocument::findSection(const QString& name)
{
    for (Section& s : m_sections)
        if (s.header && sameName(s.name, name))
            return &s;
    return nullptr;
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const
{
    // The const overload reuses the non-const search, which changes nothing.
    return const_cast<IniDocument*>(this)->findSection(name);
}

bool IniDocument::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniDocument::hasKey(const QString& section, const QString& key) const
{
    bool found = false;
    value(section, key, &found);
    return found;
}

QString IniDocument::value(const QString& section, const QString& key, bool* found) const
{
    if (found)
        *found = false;
    const Section* s = findSection(section);
    if (!s)
        return {};
    // The first matching key wins when a key is duplicated.
    for (const Line& l : s->lines) {
        if (l.isKey && sameName(l.key, key)) {
            if (found)
                *found = true;
            return l.value;
        }
    }
    return {};
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        // A blank line between the old last section and the new one.
        if (!m_sections.isEmpty()) {
            Section& last = m_sections.last();
            // A blank line is added unless the last section is an empty headerless one or already
            // ends in a blank line.
            if ((last.header || !last.lines.isEmpty()) && (last.lines.isEmpty() || !last.lines.last().raw.trimmed().isEmpty()))
                last.lines.append(Line{});
        }
        Section ns;
        ns.name = section;
        ns.header = true;
        ns.head.raw = QLatin1Char('[') + section + QLatin1Char(']');
        m_sections.append(ns);
        s = &m_sections.last();
    }
    // Values are trimmed so what is stored equals what value() later returns.
    const QString v = value.trimmed();
    for (Line& l : s->lines) {
        if (l.isKey && sameName(l.key, key)) {
            // Writing the same value keeps the read flag, so the original bytes are written back.
            if (l.value != v) {
                l.value = v;
                l.raw = l.key + QLatin1Char('=') + v;
                l.read = false;
            }
            return;
        }
    }
    Line l;
    l.isKey = true;
    l.key = key;
    l.value = v;
    l.raw = key + QLatin1Char('=') + v;
    // After the last non-blank line of the section.
    qsizetype at = s->lines.size();
    // The new key goes before trailing blank lines, keeping the gap before the next header.
    while (at > 0 && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, l);
}

void IniDocument::removeKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    // Only the first match is removed; a duplicate key below it becomes the visible one.
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        if (s->lines[i].isKey && sameName(s->lines[i].key, key)) {
            s->lines.removeAt(i);
            return;
        }
    }
}

void IniDocument::eraseSection(const QString& section)
{
    // Only the first section with this name is erased.
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].header && sameName(m_sections[i].name, section)) {
            m_sections.removeAt(i);
            return;
        }
    }
}

QStringList IniDocument::sections() const
{
    QStringList out;
    for (const Section& s : m_sections)
        if (s.header)
            out << s.name;
    return out;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (l.isKey && !out.contains(l.key, Qt::CaseInsensitive))
                out << l.key;
    return out;
}

// ---- IniFile ----

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    reload();
}

bool IniFile::fileExists() const
{
    return QFileInfo::exists(m_path);
}

void IniFile::reload()
{
    QFile f(m_path);
    // A missing or unreadable file gives an empty document.
    if (f.open(QIODevice::ReadOnly))
        m_doc = IniDocument::parse(f.readAll());
    else
        m_doc = IniDocument();
    // Replaying the queue keeps changes that are not yet committed across a reload.
    for (const Op& op : std::as_const(m_ops))
        apply(m_doc, op);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    bool found = false;
    QString v = m_doc.value(section, key, &found);
    return found ? v : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    int v = 0;
    // A missing key reads as "", which fails the parse, so def is returned, as it is for "abc".
    return ParseIntStrict(readString(section, key), &v) ? v : def;
}

qint64 IniFile::readInt64(const QString& section, const QString& key, qint64 def) const
{
    qint64 v = 0;
    return ParseInt64Strict(readString(section, key), &v) ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    qint64 v = 0;
    // Any nonzero integer is true. "yes" or "true" gives def.
    return ParseInt64Strict(readString(section, key), &v) ? v != 0 : def;
}

bool IniFile::sectionExists(const QString& section) const
{
    return m_doc.hasSection(section);
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return m_doc.hasKey(section, key);
}

QStringList IniFile::readSection(const QString& section) const
{
    return m_doc.keys(section);
}

QStringList IniFile::readSections() const
{
    return m_doc.sections();
}

void IniFile::apply(IniDocument& doc, const Op& op) const
{
    switch (op.kind) {
    case Op::Set:
        doc.setValue(op.section, op.key, op.value);
        break;
    case Op::RemoveKey:
        doc.removeKey(op.section, op.key);
        break;
    case Op::EraseSection:
        doc.eraseSection(op.section);
        break;
    }
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Op op{Op::Set, section, key, value};
    // The change is applied now for reads and also queued, so commit() can replay it onto whatever
    // the file holds then.
    apply(m_doc, op);
    m_ops.append(op);
}

void IniFile::writeInteger(const QString& section, const QString& key, qint64 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    Op op{Op::RemoveKey, section, key, {}};
    apply(m_doc, op);
    m_ops.append(op);
}

void IniFile::eraseSection(const QString& section)
{
    Op op{Op::EraseSection, section, {}, {}};
    apply(m_doc, op);
    m_ops.append(op);
}

bool IniFile::commit(QString* error)
{
    // With nothing pending the file is not touched, not even locked.
    if (m_ops.isEmpty())
        return true;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // A lock older than 30 s is taken as stale, and locking waits at most 5 s.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(5000))
        return fail(QStringLiteral("cannot lock %1").arg(m_path));

    IniDocument merged;
    {
        QFile f(m_path);
        // An absent file starts from an empty document and is created by the write.
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString()));
            merged = IniDocument::parse(f.readAll());
        }
    }
    // Replaying onto fresh text keeps changes that other writers made since this copy was loaded.
    for (const Op& op : std::as_const(m_ops))
        apply(merged, op);

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, out.errorString()));
    const QByteArray bytes = merged.serialize();
    if (out.write(bytes) != bytes.size()) {
        // Cancelling drops the temporary file, so the file on disk stays as it was.
        out.cancelWriting();
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, out.errorString()));
    }
    if (!out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, out.errorString()));
    // Only a successful write replaces the loaded copy and clears the queue. On every failure path
    // both stay as they were.
    m_doc = merged;
    m_ops.clear();
    return true;
}
