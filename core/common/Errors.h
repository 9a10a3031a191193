#pragma once
#include <QString>
#include <stdexcept>

// The error type core raises where a routine cannot give a result.
class KvError : public std::runtime_error {
public:
    explicit KvError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
