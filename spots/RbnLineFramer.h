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
    // The RBN login prompt ("Please enter your call:", any letter case) has
    // no line end: it is a line of its own as soon as its text is complete,
    // so whatever follows it in the same packet is read as the next line.
    bool NextLine(QString &line);
    QString Pending() const;
    QByteArray PendingBytes() const { return Buffer; }
    void Reset();

private:
    // The prompt and the blanks after it, when the buffer starts with them.
    qsizetype CallPromptLength() const;

    QByteArray Buffer;
    bool Discarding = false;
    // Blanks after a prompt may come in the next packet.
    bool AfterPrompt = false;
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
