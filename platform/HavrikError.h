#pragma once
// Root of every exception the program raises on purpose.
#include <QString>
#include <stdexcept>
#include <vector>

class EHavrikError : public std::runtime_error
{
public:
    // Records the return addresses of the stack at the point of
    // construction (addresses only, no symbol lookup, so it stays cheap).
    explicit EHavrikError(const QString &message);
    // Takes the given frames as they are; an empty list is a valid
    // "no stack known" (a rethrown foreign error, tests).
    EHavrikError(const QString &message, std::vector<void *> frames);

    // The text as the program shows it to the user.
    const QString &Message() const noexcept { return FMessage; }
    // Innermost first. The first frame lies in the code that built the
    // exception (for a derived class, possibly its constructor).
    const std::vector<void *> &StackFrames() const noexcept { return FFrames; }
    // Where it was raised: the first frame, or null when there are none.
    void *ThrowAddress() const noexcept { return FFrames.empty() ? nullptr : FFrames.front(); }

private:
    QString FMessage;
    std::vector<void *> FFrames;
};

// The text to show for any exception: the program's own message, or what().
inline QString ExceptionMessage(const std::exception &e)
{
    const auto *own = dynamic_cast<const EHavrikError *>(&e);
    return own ? own->Message() : QString::fromUtf8(e.what());
}
