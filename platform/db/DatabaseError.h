#pragma once
// An error reported by a database engine, or by the database layer itself.
#include "platform/HavrikError.h"

class EDatabaseError : public EHavrikError
{
public:
    // code: the engine's own error number (SQLite extended result code,
    // MySQL/MariaDB errno); 0 for errors of the layer itself.
    EDatabaseError(int code, const QString &message, const QString &sqlState = QString())
        : EHavrikError(message), FErrorCode(code), FSqlState(sqlState) {}
    explicit EDatabaseError(const QString &message) : EDatabaseError(0, message) {}

    int ErrorCode() const noexcept { return FErrorCode; }
    // Five-character SQLSTATE where the engine reports one (MySQL/MariaDB).
    const QString &SqlState() const noexcept { return FSqlState; }

private:
    int FErrorCode;
    QString FSqlState;
};
