// A small tmpfs mounted on a folder for one test, to see what the program
// does on a full disk. Mounting needs root; where it is refused, Error()
// says why and the test skips. The mount goes when the object does, also
// after a failed assertion; a lazy unmount lets go even of open files.
#pragma once

#include <QString>

class TSmallFileSystem
{
public:
    // Creates the folder when missing and mounts `bytes` of tmpfs on it,
    // private to the user (mode 0700).
    TSmallFileSystem(const QString &folder, qint64 bytes);
    ~TSmallFileSystem();
    TSmallFileSystem(const TSmallFileSystem &) = delete;
    TSmallFileSystem &operator=(const TSmallFileSystem &) = delete;

    bool Mounted() const { return mounted_; }
    // Why the mount was refused; empty when mounted.
    QString Error() const { return error_; }

    // Takes every free byte with a filler file, so the next write that
    // needs room fails with "no space left".
    void Fill();
    // Gives the room back.
    void Free();
    qint64 FreeBytes() const;
    // Remounts it read-only (or writable again): even root cannot write then.
    bool SetReadOnly(bool readOnly);

private:
    QString folder_;
    QString error_;
    bool mounted_ = false;
};

// Use in a test body or SetUp after making the file system.
#define HAVRIK_REQUIRE_MOUNTED(fs)                                                                  \
    do {                                                                                            \
        if (!(fs).Mounted())                                                                        \
            GTEST_SKIP() << "cannot mount a small file system here: " << (fs).Error().toStdString(); \
    } while (false)
