// One running copy of the program per configuration folder: two copies on
// one folder would overwrite each other's settings and delete each other's
// working files.
#pragma once

#include <QLockFile>
#include <QString>

inline constexpr char cAlreadyRunning[] = "HAVRIK is already running with this configuration folder.";

class TInstanceLock
{
public:
    // Tries the lock file "havrik.lock" in the folder at once. A lock left
    // by a run that ended without letting go (killed, crashed) is taken over.
    explicit TInstanceLock(const QString &configFolder);
    TInstanceLock(const TInstanceLock &) = delete;
    TInstanceLock &operator=(const TInstanceLock &) = delete;

    // Another running copy holds the folder. A lock that cannot be made at
    // all (read-only or full folder) refuses nobody: that copy runs unlocked.
    bool HeldByOther() const { return FHeldByOther; }
    bool Held() const { return FLock.isLocked(); }

private:
    QLockFile FLock;
    bool FHeldByOther = false;
};

// Shows the refusal box and returns false when another copy holds the lock.
bool CheckSingleCopy(const TInstanceLock &lock);
