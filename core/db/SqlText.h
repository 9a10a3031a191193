#pragma once
// A statement fragment built from fixed templates: the text comes only from
// string literals (and integers the program formats itself); every other
// value is a parameter bound in order to the "?" marks of the text.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstddef>
#include <type_traits>

class SqlText {
public:
    SqlText() = default;

    template <std::size_t N, class... A>
    SqlText(const char (&literal)[N], const A&... values)
    {
        add(literal, values...);
    }

    // Appends a blank, the literal and its values.
    template <std::size_t N, class... A>
    SqlText& add(const char (&literal)[N], const A&... values)
    {
        appendText(QString::fromUtf8(literal, qstrnlen(literal, N)));
        (m_values.append(toVariant(values)), ...);
        return *this;
    }

    // Appends another fragment with its values.
    SqlText& add(const SqlText& other)
    {
        appendText(other.m_text);
        m_values.append(other.m_values);
        return *this;
    }

    // Appends the literal and " (a,b,c)"; an empty list gives "(NULL)", which
    // matches nothing and stays valid SQL.
    template <std::size_t N>
    SqlText& addIntList(const char (&literal)[N], const QList<int>& ids)
    {
        QString list;
        for (int id : ids) {
            if (!list.isEmpty())
                list += QLatin1Char(',');
            list += QString::number(id);
        }
        appendText(QString::fromUtf8(literal, qstrnlen(literal, N)) + QStringLiteral(" (")
                   + (list.isEmpty() ? QStringLiteral("NULL") : list) + QLatin1Char(')'));
        return *this;
    }

    // Appends the literal and " (?,?,?)" with each value bound; an empty
    // list gives "(NULL)". Callers keep lists short (SQL Server takes 2100
    // parameters at most).
    template <std::size_t N>
    SqlText& addValueList(const char (&literal)[N], const QStringList& values)
    {
        QString marks;
        for (const QString& v : values) {
            if (!marks.isEmpty())
                marks += QLatin1Char(',');
            marks += QLatin1Char('?');
            m_values.append(QVariant(v));
        }
        appendText(QString::fromUtf8(literal, qstrnlen(literal, N)) + QStringLiteral(" (")
                   + (marks.isEmpty() ? QStringLiteral("NULL") : marks) + QLatin1Char(')'));
        return *this;
    }

    const QString& text() const { return m_text; }
    const QVariantList& values() const { return m_values; }
    bool isEmpty() const { return m_text.trimmed().isEmpty(); }

private:
    friend class TKVSQL;
    // Text from the schema (table and column names), never from outside.
    static SqlText fromSchema(const QString& text, const QVariantList& values = {})
    {
        SqlText t;
        t.m_text = text;
        t.m_values = values;
        return t;
    }
    void appendText(const QString& t)
    {
        if (t.isEmpty())
            return;
        if (!m_text.isEmpty())
            m_text += QLatin1Char(' ');
        m_text += t;
    }
    template <class T>
    static QVariant toVariant(const T& v)
    {
        if constexpr (std::is_same_v<T, QVariant>)
            return v;
        else if constexpr (std::is_convertible_v<T, QString> && !std::is_arithmetic_v<T>)
            return QVariant(QString(v));
        else if constexpr (std::is_same_v<T, bool>)
            return QVariant(v ? 1 : 0);
        else if constexpr (std::is_integral_v<T> && (sizeof(T) > 4 || (std::is_unsigned_v<T> && sizeof(T) == 4)))
            return QVariant(static_cast<qlonglong>(v)); // an unsigned 32-bit card stays positive
        else if constexpr (std::is_integral_v<T>)
            return QVariant(static_cast<int>(v));
        else
            return QVariant::fromValue(v);
    }

    QString m_text;
    QVariantList m_values;
};

// A LIKE pattern that finds the text anywhere, its wildcards taken literally;
// use it with " escape '\\'" after the bound pattern.
inline QString LikeContainsPattern(const QString& text, bool sqlServer)
{
    QString p;
    p.reserve(text.size() + 2);
    p += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_') || (sqlServer && c == QLatin1Char('[')))
            p += QLatin1Char('\\');
        p += c;
    }
    p += QLatin1Char('%');
    return p;
}
