#pragma once
// Line cutting for the telnet clients of the spot windows: received bytes
// come in chunks of any size; complete lines go out one by one and the
// unterminated rest, where a server's prompt waits, stays readable. Also the
// login-prompt test and the once-per-connection answer latch of the RBN
// connection. Plain data handling, used on the GUI thread by its owner.
#include <QByteArray>
#include <QString>

class TRbnLineFramer
{
public:
    // An unterminated line may grow to this many bytes; a longer one is
    // dropped up to and including its line feed.
    static constexpr qsizetype MaxPendingBytes = 1024;

    void Feed(const QByteArray &data);
    // The next complete line that is not blank, without its LF and one CR.
    bool NextLine(QString &line);
    QString Pending() const;
    QByteArray PendingBytes() const { return Buffer; }
    void Reset();

private:
    QByteArray Buffer;
    bool Discarding = false;
};

// "login" or "please enter your call" anywhere, ASCII letter case ignored.
bool IsLoginPrompt(const QString &line);

struct TRbnLoginPrompt
{
    bool Answered = false;

    void Reset() { Answered = false; }
    // True once per connection, for the first line that is a login prompt.
    bool TryAnswer(const QString &line);
};
