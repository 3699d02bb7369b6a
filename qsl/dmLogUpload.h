#pragma once
// The online-log upload module: its queries and transactions on the data
// module's upload connection; the change triggers that feed the journal,
// the marks that declare the journal delivered, and the requests of an
// upload run (built, sent and judged here, on the upload thread).
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

class TSQLQuery;
class TSQLTransaction;

// The values of one journal row that the requests carry.
struct TUploadChange
{
    bool Found = false;
    QString QsoDate, TimeOn, Callsign, Band, Mode;
    double Freq = 0;
    QString OldQsoDate, OldTimeOn, OldCallsign, OldBand, OldMode;
    double OldFreq = 0;
};

class TdmLogUpload : public QObject
{
    Q_OBJECT
public:
    explicit TdmLogUpload(QObject *owner = nullptr);

    // True when any of the OnlineLog switches ZoUp, ClUp, HrUp, UdUp is set.
    bool LogUploadEnabled() const;

    // The change triggers, on the main connection through a query and a
    // transaction of their own; GUI thread only. Both keep all or nothing
    // of their work. A failed drop is silent; a failed creation is written
    // to the console as "EnableOnlineLogSupport:" and the error.
    void DisableOnlineLogSupport();
    // ClearJournal: empty upload_status and log_changes first (nothing is
    // created when that fails) and seed the journal again afterwards.
    void EnableOnlineLogSupport(bool ClearJournal);
    // True when the OnlineLog option OptionName is on and an upload is
    // enabled: the job keeps its own changes out of the journal (deleting
    // their rows before its commit) and leaves the triggers alone.
    bool KeepsOutOfJournal(const QString &OptionName) const;

    // Everything journaled so far counts as delivered: to every online log
    // (the older journal rows are deleted), or to the one named (the rows
    // stay for the others). On Q under QueryLock; a failure is shown in an
    // error box, leaves the positions as they were and gives false.
    bool MarkAllAsUploaded();
    bool MarkAsUploaded(const QString &LogName);

    // ---- The upload run (upload thread; dmLogUpload_Requests.cpp, _Udp.cpp) ----
    // Service index: 0 Zorvan, 1 ClubLog, 2 HRDLog, 3 UDPLog.
    static QString LogName(int Service);
    unsigned GetLogUploadColor(int Service) const;
    // Empty when the service's credentials are set, else the line to show.
    QString CheckUserUploadSettings(int Service) const;
    // Journal writes on Q2, each in its own transaction; a failure goes to
    // the console and the run goes on.
    void SaveLastId(const QString &LogName, int Id);
    // Records that Service has deleted the old version of an edited QSO.
    void ClearUpdDeleted(int ChangeId, int Service);
    // True when the old version of the edit is gone from Service's log
    // (upddeleted 0, or 2 + a mask holding the service's bit).
    static bool OldVersionDeleted(int UpdDeleted, int Service);

    void PrepareUserInfoHeader(int Service, QStringList &data) const;
    void PrepareInsertHeader(int Service, int ChangeId, int QsoId, QStringList &data);
    void PrepareDeleteHeader(int Service, int ChangeId, int QsoId, QStringList &data);
    // The QSO's fields after the journal fields, "<EOR>" included.
    QString GetQSOInAdif(int QsoId);
    // True when the request was performed and an answer came.
    bool SendData(int Service, const QString &Method, const QStringList &data, QString &Response, int &ResultCode);
    QString GetUploadUrl(int Service, const QString &Method) const;
    // UrlSetting names where the address is set, for a refusal to send the
    // form's secret in clear.
    bool PostMultipartForm(const QString &Url, const QStringList &data, QString &Response, int &ResultCode,
                           const QString &UrlSetting);
    bool SendToZorvan(const QString &Method, const QStringList &data, QString &Response, int &ResultCode);
    bool SendUdpContact(const QString &Method, const QStringList &data, QString &Response, int &ResultCode);
    void AddQsoKeyValue(int QsoId, QStringList &data);

    // Result 0 delivered, 1 stop the run, 2 report and go on.
    static void GetResultMessage(int Service, const QString &Response, int ResultCode, QString &Message, int &Result);
    static int ParseHrdLogError(const QString &Response, QString &Message);
    static QString AdifTag(const QString &Name, const QString &Value);
    static QString BandDigits(const QString &Band);
    static QString BandToMHz(const QString &Band);
    // The multipart form body of the request lines under Boundary.
    static QByteArray MultipartBody(const QStringList &data, const QString &Boundary);
    // The request lines fit for the console: credentials left out.
    static QStringList PrintableRequest(const QStringList &data);
    // The text with every stored upload secret and the token replaced by
    // "***", for console lines that carry a service's answer.
    QString MaskSecrets(const QString &text) const;

    // Limit of one upload request, in ms; 0: [OnlineLog] UploadTimeout
    // seconds (default 60).
    int RequestTimeoutMs = 0;
    int RequestTimeout() const;
    // The satellite mode of a QSO's frequencies; set by the program (the
    // satellite module); without it no SAT_MODE is written.
    std::function<QString(const QString &txFreq, const QString &rxFreq)> SatMode;

    TSQLQuery *Q;
    TSQLTransaction *trQ;
    TSQLQuery *Q1;
    TSQLTransaction *trQ1;
    TSQLQuery *Q2;
    TSQLTransaction *trQ2;
    std::mutex QueryLock;
    // The Zorvan login token, kept for the program run; upload thread only.
    QString SessionToken;

    // Statement echo of the three queries at debug level above 0: closes
    // the query, sets the statement and opens (or runs) it.
    static void OpenEchoed(TSQLQuery &q, const QString &sql);

private:
    // Q1 or Q2 in a fresh transaction of its own.
    static void Restart(TSQLQuery &q, TSQLTransaction &t);
    static void Finish(TSQLQuery &q, TSQLTransaction &t);
    void ExecJournalWrite(const QString &sql);
    // QSO QsoId on Q1, in a transaction of its own, handed to read; when it
    // does not exist, "<who>: QSO not found in the log. ID:" at debug level
    // above 0 and false.
    bool ReadQso(int QsoId, const char *who, const std::function<void(const TSQLQuery &)> &read);
    // Journal row ChangeId on Q2; Found false when it does not exist.
    TUploadChange ReadChange(int ChangeId);
    void AddUdpInsertLines(const TUploadChange &c, int QsoId, QStringList &data);
    void AddUdpDeleteLines(const TUploadChange &c, int QsoId, QStringList &data) const;
    // An empty name marks every online log.
    bool Mark(const QString &logName);
};

extern TdmLogUpload *dmLogUpload;
