#pragma once
// The new-version check: asks the releases API of the program's repository
// for its latest release in a worker of its own and, on the GUI thread,
// announces a newer one (or, on request, says that there is none or why
// the check failed). The workers free themselves; nobody waits for them.
#include <QString>
#include <QThread>

#include <atomic>

struct TReleaseInfo
{
    QString TagName;
    QString Name;
    QString HtmlUrl;     // the release page
    QString PublishedAt; // "YYYY-MM-DD"
    QString Body;        // release notes, CR LF line ends
    int Major = 0;
    int Minor = 0;
    int Patch = 0;
};

// Where the check asks, read from [Program] on the GUI thread: ReleaseApiHost
// ("host" or "host:port", asked over https; no default, as no site is
// published yet), ReleaseOwner and ReleaseRepository, and the proxy.
struct TReleaseSource
{
    QString ApiHost;
    QString Owner;
    QString Repository;
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
};
TReleaseSource ReleaseSourceFromSettings();
// "https://<host>/repos/<owner>/<repository>/releases/latest"; empty
// without a host.
QString LatestReleaseUrl(const TReleaseSource &source);

// Request and parse; on false the error text says why.
bool FetchLatestRelease(const TReleaseSource &source, TReleaseInfo &info, QString &errorText);
// Up to three numbers of a tag such as "v3.4.1"; false without any.
bool ParseVersionTag(const QString &tag, int &major, int &minor, int &patch);
// Whether the numbers are above the running version's.
bool IsNewerThanRunning(int major, int minor, int patch);

// [Program] VersionCheckSkipped; an empty tag deletes the key. Nothing
// without a settings store.
QString GetSkippedVersion();
void SetSkippedVersion(const QString &tag);

// Whether a release-page address may be handed to the browser: https on
// the host of [Program] ReleasePageHost ("host" or "host:port"; no default),
// nothing else that an answer from the network might carry.
bool IsReleasePageUrl(const QString &url);

class TVersionCheckThread : public QThread
{
    Q_OBJECT
public:
    explicit TVersionCheckThread(bool manual);

    TReleaseInfo Info;
    QString ErrorText;
    bool Success = false;
    bool Manual = false;

    // Workers not finished yet.
    static inline std::atomic<int> Running{0};

protected:
    void run() override;

private:
    // GUI thread: the window or the boxes.
    void ShowVersionResult();

    // Read on the GUI thread before the worker starts.
    TReleaseSource Source;
    int DebugLevel = 0;
};

// Starts one check (4 MiB stack, frees itself). An automatic check without
// a release host asks nobody.
void StartVersionCheck(bool manual);
