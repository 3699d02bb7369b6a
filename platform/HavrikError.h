#pragma once
// Root of every exception the program raises on purpose.
#include <QString>
#include <stdexcept>

class EHavrikError : public std::runtime_error
{
public:
    explicit EHavrikError(const QString &message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    // The text as the program shows it to the user.
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};
