// Downloads one ZIP archive over HTTP(S) in a thread of its own and unpacks
// one named file from it. The owner polls State, BytesReceived and
// ErrorText from a GUI timer, may Cancel, waits for the end and frees it.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>

// The largest archive and member taken: the FCC's EN.dat of about 1.5
// million lines is a few hundred MB; far more is no licence file, and a
// damaged or hostile archive must not fill the disk.
inline constexpr qint64 cMaxZipMemberBytes = qint64(1) << 30;

class TFccDownload : public QThread
{
public:
    enum { Downloading = 0, Unpacking = 1, Done = 2, Failed = 3 };

    // Not started; TargetDir gets a trailing separator when it lacks one.
    TFccDownload(const QString &url, const QString &zipFile, const QString &targetDir, const QString &fileName);
    ~TFccDownload() override;

    void SetProxy(const QString &host, const QString &port, const QString &user, const QString &password);
    // Asks the thread to stop; a running request fails at once.
    void Cancel() { requestInterruption(); }

    const QString Url;
    const QString ZipFile;
    const QString TargetDir;
    const QString FileName;

    // The limit of the download and of the member; set before the start.
    qint64 MaxBytes = cMaxZipMemberBytes;

    std::atomic<qint64> BytesReceived{0};
    // Moves only 0 -> 1 -> 2, or to 3 from 0 or 1.
    std::atomic<int> State{Downloading};
    // The failure's message; empty until State is 3.
    QString ErrorText() const;

protected:
    void run() override;
    // Between the request and its checks; tests cancel there.
    virtual void AfterRequest() {}

private:
    void Execute();
    void Fail(const QString &text);

    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    QString FErrorText; // written once before State becomes 3
};

// The member named fileName (a plain name at the top of the archive, never
// a path) of the ZIP archive into targetFile, written under a temporary
// name first. False with *error set when the archive cannot be read or
// written or the member is larger than maxBytes (nothing is left then);
// true with *found false and nothing written when the member is not there.
bool ExtractZipMember(const QString &zipFile, const QString &fileName, const QString &targetFile, bool *found,
                      QString *error, qint64 maxBytes = cMaxZipMemberBytes);
