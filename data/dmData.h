#pragma once
// The main data module: the engine of the run, the five connections, the
// program's folders and the shared objects of the data layer. Its log
// operations (catalogue, opening, QSO save, backups ...) join it as the
// data layer grows.
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>

class QProcess;
class QRegularExpression;
class TDataSetModel;
class TIniFile;
class TRbnLogCache;
class TScpIndex;
class TSQLConnection;
class TSQLQuery;
class TSQLTransaction;

class TdmData : public QObject
{
    Q_OBJECT
public:
    // arguments: the program's command line (program name first).
    explicit TdmData(const QStringList &arguments, QObject *owner = nullptr);
    ~TdmData() override;

    void DataModuleCreate();
    void DataModuleDestroy();

    int GetDebugLevelOption() const;
    void CreateConnections();
    void ChooseBackend();
    void AskBackend(TIniFile &loginFile);
    TSQLConnection *CreateConnection();
    void PrepareFolders();
    void CopyXplanetConfig();
    void CopyVoiceKeyerScript();
    void DeleteTempConfigFiles();
    void RemoveStaleServerFiles(bool wait);

    // The spot log cache's answers.
    QString RbnWorkedInfo(const QString &call, const QString &band, const QString &mode);
    int RbnDxccStatus(quint16 adif, const QString &band, const QString &mode);
    QString RbnMemberInfo(const QString &call, const QString &date);

    // Answers of the first-start storage dialog: true when the user chose
    // MySQL/MariaDB and confirmed, with *confirmed telling whether anything
    // was confirmed at all. Set by the program when the dialog exists.
    static inline std::function<bool(bool *confirmed)> AskBackendDialog;

    QStringList Arguments;
    int DebugLevel = 0;
    QString ProgramVersion;
    QString HomeDir;
    QString DataDir;
    QString UserHomeDir;
    QString ShareDir;
    QString MembersDir;
    QString ShareMembersDir;
    QString ZipCodeDir;
    QString HelpDir;
    QString SqliteFile;
    bool SqliteFileFromCommandLine = false;
    QString LogDatabase;
    bool QsoListFiltered = false;

    std::unique_ptr<TScpIndex> ScpIndex;
    std::unique_ptr<TRbnLogCache> RbnLogCache;
    QProcess *MysqldProcess = nullptr;
    std::unique_ptr<std::mutex> BandMapLock;
    std::unique_ptr<std::mutex> RbnMonLock;
    std::unique_ptr<std::mutex> EqslUsersLock;
    std::unique_ptr<QRegularExpression> SharedRegExp;

    TSQLConnection *MainCon = nullptr;
    TSQLConnection *BandMapCon = nullptr;
    TSQLConnection *RbnMonCon = nullptr;
    TSQLConnection *LogUploadCon = nullptr;
    TSQLConnection *dbDXC = nullptr;

    TSQLQuery *qHAVRIK, *mQ, *Q, *Q1, *Q2, *CQ, *W, *W1, *qLogList, *qSQLConsole, *qQSLMgr, *qCallBook,
        *qProfiles, *qIOTAList, *qWorkedContests, *qDXClusters, *qComment, *qException, *qQSOBefore, *qFreqMem,
        *qFreqMemGrid, *qFreqs, *qBandMapFil, *qRbnMon;
    TSQLTransaction *trHAVRIK, *trmQ, *trQ, *trQ1, *trQ2, *trCQ, *trW, *trW1, *trLogList, *trSQLConsole, *trQSLMgr,
        *trCallBook, *trProfiles, *trIOTAList, *trWorkedContests, *trDXClusters, *trComment, *trException,
        *trQSOBefore, *trFreqMem, *trFreqMemGrid, *trFreqs, *trBandMapFil, *trRbnMon;
    TDataSetModel *dsrMain, *dsrmQ, *dsrLogList, *dsrSQLConsole, *dsrQSLMgr, *dsrProfiles, *dsrWorkedContests,
        *dsrDXCluster, *dsrQSOBefore, *dsrFreqs, *dsrImport;

    QTimer *tmrDBPing;
    void tmrDBPingTimer();

private:
    void CreateComponents();
    void WriteBanner();
    void WriteFolderListing();
    void EchoSql(TSQLQuery *query);
    QString ProgramDir() const;
};

extern TdmData *dmData;

// The operating system's version line for the console banner.
QString GetWindowsVersionText();
// Loads a MySQL client library shipped beside the program; the connector is
// linked in here, so there is never one to load and the result is empty.
QString LoadMysqlClientLibrary();
// The per-user configuration folder of the program, ending with "/".
QString HavrikHomeDir();
