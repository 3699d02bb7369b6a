#pragma once
// The main data module: the engine of the run, the five connections, the
// program's folders and the shared objects of the data layer. Its log
// operations (catalogue, opening, QSO save, backups ...) join it as the
// data layer grows.
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <functional>
#include <memory>
#include <mutex>

#include "data/LogBackup.h"
#include "data/LogCatalogue.h"
#include "qsl/Club.h"

#include <array>
#include <atomic>
#include <vector>

class QComboBox;
class QTableWidget;
class QDate;
class QProcess;
class TDataSet;
class TFixed4;
class TMemDataset;
class QRegularExpression;
class TDataSetModel;
class TIniFile;
class TRbnLogCache;
struct TRbnSource;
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
    // ShareDir and HelpDir, from where the program is installed.
    void SetShareFolders();
    void CopyXplanetConfig();
    void CopyVoiceKeyerScript();
    // Deletes the working copies of per-log settings, but not KeptConfigFile.
    void DeleteTempConfigFiles();
    // Frees ConfigIni after a last write; when that write fails, keeps the
    // working copy of a log that does not hold its text and says so.
    void CloseConfigStore();
    void RemoveStaleServerFiles(bool wait);

    // ---- Private local database server (dmData_Server.cpp) ----
    // Finds, configures and starts the private server, then waits until
    // MainCon can connect; leaves MainCon disconnected either way.
    void StartMysqldProcess();
    QString FindMysqld() const;
    void PrepareMysqlConfig();
    // The text of "mysql.cnf"; as root one more [mysqld] line "user=root".
    static QString scMySQLConfig();
    // The private server's TCP port and the password of its account
    // "havrik", both kept in the login file ([Login] LocalServerPort,
    // default DefaultPrivateServerPort; LocalServerPass in the protected
    // form). The password is made when the data folder is prepared; empty
    // until then. The port moves when another program holds it.
    QString PrivateServerPort() const;
    QString PrivateServerPassword() const;
    static constexpr int cPrivateServerPort = 64000;
    // The port used while the login file names none; tests set their own.
    static inline int DefaultPrivateServerPort = cPrivateServerPort;
    // The server's own temporary folder, inside the data folder: a server
    // deletes the "#sql*" files of its temporary folder when it starts, so
    // a folder shared with other servers loses their temporary tables.
    QString PrivateServerTmpDir() const { return DataDir + QStringLiteral("tmp"); }
    static inline const QString cPrivateServerUser = QStringLiteral("havrik");
    // Initialises an empty data folder (mariadb-install-db) and gives the
    // account "havrik" a new random password; false with *error on failure.
    bool PrepareMysqlDataDir(const QString &serverPath, QString *error);
    // Stores a free loopback port in place of the taken one, says so on the
    // console and returns it (the taken one when none could be found).
    QString MovePrivateServerPort(const QString &takenPort);
    // Tried in this order by FindMysqld.
    static inline QStringList MysqldCandidatePaths = {
        QStringLiteral("/usr/sbin/mariadbd"), QStringLiteral("/usr/sbin/mysqld"),
        QStringLiteral("/usr/bin/mysqld_safe"), QStringLiteral("/usr/bin/mariadbd-safe"),
        QStringLiteral("/usr/libexec/mariadbd"), QStringLiteral("/usr/bin/mariadbd"),
        QStringLiteral("/usr/bin/mysqld")};
    // Pause between two connection attempts to a starting server.
    static inline int MysqldConnectPauseMs = 1000;
    // Shows the modal TfrmDbError after a failed start; tests replace it.
    static inline std::function<void(const QString &serverPath, const QString &startError, bool errorLogFresh)>
        ShowDbError;
    // Process id of the server started last (0: none); it is not a child
    // of the program and keeps running after it.
    qint64 MysqldProcessId = 0;
    bool MysqldStarting = false;
    // Whether the process is this program's running server: a number above
    // 1, a live process of mariadbd or mysqld whose command line names this
    // data folder. Such a server outlives the program and is left alone.
    bool IsMysqldProcess(const QString &pid) const;
    // The process id of this program's server when its pid file names one
    // that runs, else 0.
    qint64 RunningServerPid() const;

    // ---- Keep-alive and reconnection (dmData_KeepAlive.cpp) ----
    // True when the connection answers or could be reconnected; reconnected
    // tells whether a reconnect happened (and worked). Never raises.
    bool PingConnection(TSQLConnection *connection, const QString &name, bool &reconnected);
    bool CheckConnection(TSQLConnection *connection, const QString &name);
    // Reopens the connection with its SQL mode and the open log selected.
    // A failure's text goes to error, or to LastReconnectError without one.
    bool ReconnectConnection(TSQLConnection *connection, const QString &name, QString *error = nullptr);
    // The failure text of the last failed reconnect of the GUI thread's
    // connections; the other threads' reconnects keep theirs.
    QString LastReconnectError;
    // MainCon's handler of a session found gone before a statement runs:
    // reconnects within LostReconnectMs (attempts bounded by what is left);
    // raises with a message for the user when the server stays away.
    bool ReconnectLostMainCon();
    int LostReconnectMs = 10000;
    // Once that bounded reconnect failed the server is "away": statements
    // on MainCon fail at once (EServerAway), the keep-alive leaves MainCon
    // alone, and tmrMainConBack tries every MainConBackMs, each attempt
    // bounded by MainConBackTimeoutS, until the server is back.
    bool MainConAway = false;
    QString MainConAwayReason;
    QTimer *tmrMainConBack = nullptr;
    int MainConBackMs = 3000;
    int MainConBackTimeoutS = 2;
    void MarkMainConAway(const QString &reason);
    // Leaves the away state without a word (the log was closed or switched).
    void EndMainConAway();
    void tmrMainConBackTimer();
    // Puts the server's state in the QSO window's status line; set by it.
    static inline std::function<void(const QString &)> ShowServerState;
    // ReconnectConnection tried again until it works or LostReconnectMs is
    // used up, each attempt's connect time-out cut to what is left.
    bool ReconnectWithinBound(TSQLConnection *connection, const QString &name, QString &error);
    // The handler of a session found gone on BandMapCon, RbnMonCon and
    // LogUploadCon: runs on the thread of the statement, which holds the
    // connection's lock, and reconnects within LostReconnectMs. After a
    // failed try the connection's next ones fail at once for
    // LostRetryPauseMs, so a thread asking many times a second (a spot
    // flood) does not hold its lock through one bounded try after another.
    // failedAt is the connection's own (ms of the steady clock, -1: none).
    // Never raises.
    bool ReconnectLostConnection(TSQLConnection *connection, const QString &name, std::atomic<qint64> &failedAt);
    int LostRetryPauseMs = 5000;
    // CheckConnection of RbnMonCon under RbnMonLock.
    bool CheckRbnMonConnection();
    // The RBN monitor's recovery after a database error: under RbnMonLock
    // closes qRbnMon and reconnects RbnMonCon. Never raises.
    bool ReconnectRbnMonCon();
    // The log window, for the reopening of its QSO list after MainCon came
    // back; set by the program once the window exists.
    static inline std::function<bool()> LogWindowVisible;
    static inline std::function<void()> LogWindowCancelFilter; // frmMain.acCancelFilter

    // Connects the five connections to a server; false after a failure,
    // which has then been shown to the user.
    bool ConnectToMySQL(const QString &host, const QString &port, const QString &user, const QString &password);
    void DisconnectAll();
    void SetMySqlParams(const QString &host, const QString &port, const QString &user, const QString &password,
                        bool requireTls);
    void ConnectAll();

    // ---- Country files (dmData_CountryFiles.cpp) ----
    // The shipped reference files into the home "ctyfiles" (once) and the
    // home folder; then "dxcc_data" built from them unless it has a
    // "country.tab". Every country table is checked before it replaces
    // anything: a shipped set that fails is not copied (the home copy
    // stays, and the copy is tried again at the next start), and the build
    // raises, writing nothing, when a source file is missing or fails.
    void CopyShippedCtyFiles();
    void BuildDxccDataFiles();
    // What the two steps found wrong at start-up, one text per file; the
    // DXCC data module shows them with its own findings.
    QStringList CountryFileProblems;
    // When set, the shipped read-only folder (with its trailing "/") in
    // place of the one beside the program.
    static inline QString ShareDirOverride;

    // ---- Log catalogue (dmData_Catalogue.cpp) ----
    QString GetSqliteLogDir() const;
    QString GetLogDatabaseName(int logNr) const;
    QString GetUniqueLogName(const QString &wanted);
    int GetFreeLogNr();
    void RefreshSqliteLogList(const QString &file);
    void RefreshLogList(int logNr);
    TDataSet *GetLogList();
    QString GetSqliteLogFile(int logNr) const;
    bool LogExists(int logNr);
    int GetCurrentLogNr() const;
    QString GetLogName(int logNr);
    void RenameLog(int logNr, const QString &name);
    void RenameSqliteLog(int logNr, const QString &name);
    void DeleteLog(int logNr);
    void DeleteSqliteLog(int logNr);
    void ClearLog(int logNr);
    TSqliteLogs SqliteLogs;
    TMemDataset *SqliteLogList = nullptr;

    // ---- Creating logs and the common database (dmData_Create.cpp) ----
    void PrepareCommonDatabase();
    void CreateLog(int logNr, const QString &name);
    void CreateViews();
    QString CreateSqliteLog(const QString &name, int settingsFromLogNr);
    void ImportReferenceData();
    void SelectOpenLogDatabase();
    void InsertDefaultBands();
    void InsertDefaultDxClusters();
    void InitUploadJournal(TSQLQuery *query, TSQLTransaction *transaction);
    QStringList UploadJournalSeedSql() const;
    // Whether the open log has any trigger but the kept count's
    // (dmData_Journal.cpp).
    bool OnlineLogTriggersExist();
    // The job window's reference imports (1 reference tables, 4 QSL
    // managers); set by the program once the job window exists.
    static inline std::function<void(int importType, const QString &comment, const QString &directory,
                                     const QString &fileName)>
        RunImportJob;

    // ---- Backup and restore (dmData_Backup.cpp) ----
    // Section "Backup" of the settings store.
    void GetFullBackupSettings(TFullBackupSettings &settings);
    // The backup of log logNr on the engine of the run; raises on every
    // failure. report: the source columns the backup does not hold.
    void WriteCompleteLogBackup(QString &report, int logNr, const QString &target, bool compress,
                                const TTableCopyProgress &progress);
    // The file a backup of SQLite log logNr reads; raises when there is none.
    QString SqliteLogFileToBackUp(int logNr);
    // Restores a checked work file (LogRestore.h) into a new log; the new number.
    int RestoreLog(const QString &workFile, const QString &name, bool hasTriggers, const TTableCopyProgress &progress);
    // The log's database exists on the server (connection: MainCon when none).
    bool MysqlLogDatabaseExists(int logNr, TSQLConnection *connection = nullptr);
    // The online-log change triggers on the connection's current database.
    void RunOnlineLogTriggerScript(TSQLConnection *connection);

    // ---- QSO save and edit (dmData_Qso.cpp) ----
    // A new QSO: names, QTH, county, award and remarks cut of blanks, texts
    // cut to their columns, locators normalised, band from the frequency, 0
    // zones and a 0 receive frequency stored as NULL. Drops the spot log
    // cache's answers about the call first.
    void SaveQSO(const QDate &date, const QString &time_on, const QString &time_off, const QString &call,
                 TFixed4 freq, const QString &mode, const QString &rst_s, const QString &rst_r, const QString &name,
                 const QString &qth, const QString &qsl_s, const QString &qsl_r, const QString &qsl_via,
                 const QString &iota, const QString &pwr, qint32 itu, qint32 waz, const QString &loc,
                 const QString &my_loc, const QString &county, const QString &award, const QString &remarks,
                 qint32 adif, const QString &idcall, const QString &state, const QString &dok, const QString &cont,
                 bool qso_dxcc, qint32 profile, const QString &club_nr1, const QString &club_nr2,
                 const QString &club_nr3, const QString &club_nr4, const QString &club_nr5,
                 const QString &prop_mode, const QString &satellite, TFixed4 rxfreq, const QString &srx,
                 const QString &stx, const QString &srx_string, const QString &stx_string,
                 const QString &contestname, const QString &operator_);
    // Rewrites QSO id; club numbers stay, locators, qsl_via, county and award
    // are stored as passed. Journaled when the change triggers exist.
    void EditQSO(const QDate &date, const QString &time_on, const QString &time_off, const QString &call,
                 TFixed4 freq, const QString &mode, const QString &rst_s, const QString &rst_r, const QString &name,
                 const QString &qth, const QString &qsl_s, const QString &qsl_r, const QString &qsl_via,
                 const QString &iota, const QString &pwr, qint32 itu, qint32 waz, const QString &loc,
                 const QString &my_loc, const QString &county, const QString &award, const QString &remarks,
                 quint16 adif, const QString &idcall, const QString &state, const QString &dok, const QString &cont,
                 bool qso_dxcc, qint32 profile, const QString &prop_mode, const QString &satellite, TFixed4 rxfreq,
                 qint32 id, const QString &srx, const QString &stx, const QString &srx_string,
                 const QString &stx_string, const QString &contestname, const QString &operator_);
    // Mark QSO id as not sent to eQSL / LoTW; the journal row of the change
    // is deleted in its own transaction (the triggers stay), so the journal
    // never sees it.
    void ReseteQSLQSLSent(qint32 id);
    void ResetLoTWQSLSent(qint32 id);

    // ---- Opening a log file and the settings text (dmData_Open.cpp) ----
    void OpenSqliteLogFile(const QString &file);
    bool ConnectAllToSqliteFile(const QString &file);
    // Stores the open log's settings as they stand in memory, then raises
    // the error of a settings file that could not be written.
    void SaveConfigToDatabase();
    void StoreConfigText(const QString &database, const QString &text);
    // In one transaction: the log's settings text as it is now, with this
    // run's changes from base to text applied (other stations sharing the
    // log keep theirs; a key both changed gets this write's value).
    void StoreConfigChanges(const QString &database, const QString &base, const QString &text);
    // The settings text as this run last had it in step with the log: the
    // log's text at the opening, this run's text at every store since. The
    // changes from it are what the next store applies.
    QString StoredConfigText;
    // A working copy kept at exit because the log could not take it.
    QString KeptConfigFile;
    // Working copies of this run that could not be removed at a log switch:
    // not to be taken for copies an earlier run kept.
    QStringList LeftWorkingCopies;
    void OpenLog(int logNr);
    // The prefix of a log's two settings files in HomeDir: "sqlite-" + name +
    // "-" on SQLite, the number on MySQL. The local file stays on this computer.
    QString SettingsFilePrefix(int logNr) const;
    QString LocalSettingsFile(int logNr) const;
    // After one log's configuration was copied into another on this computer.
    void CopyComputerBoundSettings(int fromLogNr, int toLogNr) const;
    void UseLogDatabaseEverywhere();
    void CheckSqliteLogVersion();
    void CloseLogDatasets();
    bool Utf8mb4NoticeShown = false;

    // What opening a log asks of other parts of the program; each is set by
    // the part once it exists.
    struct TLogOpenHooks
    {
        std::function<void()> StopUpload;        // stops a running online upload and waits
        std::function<void()> SettingsLoaded;    // the utility module re-reads its cached settings
        std::function<void()> LoadDxccRefArray;  // the DXCC module reloads its entities
        std::function<void()> RebuildEnabledBands;
        std::function<void()> InitRig;           // the rig window re-reads its rig
        std::function<void()> InitRotator;
    };
    static inline TLogOpenHooks LogOpenHooks;

    // Schema upgrades and maintenance of MySQL/MariaDB logs (dmData_Upgrade.cpp).
    void UpgradeMainDatabase(int version);
    void UpgradeCommonDatabase(int version);
    void UpgradeSqliteLog(const QStringList &steps);
    void MysqlLogMaintenance();
    // SQLite logs: adds the QSO table's indexes a log made by an older
    // version lacks; run at every open, a no-op when all are there.
    void SqliteLogMaintenance();
    // Per-log caches reloaded when a log opens.
    void OpenFreqMemories(const QString &mode);
    void LoadClubSettings();
    void MigrateRbnSources();
    void LoadZipCodeSettings();
    void LoadQSOColorSettings();

    // ---- Upgrade (dmData_Upgrade.cpp) ----
    // The three open-time operations above catch every error, show it and
    // let the open go on; the others let errors reach the caller.
    void ConvertToUtf8mb4(const QString &database);
    QStringList ListNonUtf8mb4Tables(const QString &database);
    void RepairTables(int logNr);
    void CreateQSLExportTable();
    // Probes of the open log database (LogDatabase), on a query and
    // transaction of their own over MainCon.
    bool MysqlTableExists(const QString &table);
    bool MysqlColumnExists(const QString &table, const QString &column);
    bool MysqlConstraintExists(const QString &table, const QString &constraint);

    // ---- Worked-before and status answers (dmData_Answers.cpp) ----
    // Spot answers: BandMapWorkedBefore on BandMapCon under BandMapLock (the
    // band-map refresher), the next three on RbnMonCon under RbnMonLock (the
    // spot log cache, which calls them outside its own lock). Each holds its
    // lock for its whole run; database errors reach the caller after the
    // query is closed, its transaction rolled back and the lock left.
    // A QSO of call, band and mode whose "qsodate time_on" is later than
    // date ("yyyy-mm-dd") + " " + time ("hh:mm"); the same moment is not later.
    bool BandMapWorkedBefore(const QString &call, const QString &band, const QString &mode, const QString &date,
                             const QString &time);
    // "yyyy-mm-dd hh:mm" of the newest QSO of call, band and mode; empty for none.
    QString RbnWorkedInfo(const QString &call, const QString &band, const QString &mode);
    // Spot DXCC status; numbered apart from TdmSqlStat::DxccBandModeStatus.
    // Only a paper QSL confirms; adif 0 (unknown entity) reads nothing.
    enum : int {
        cSpotDxccConfirmed = 0, // confirmed on band and mode, or unknown entity
        cSpotDxccNewEntity = 1,
        cSpotDxccNewBand = 2,
        cSpotDxccNewMode = 3,
        cSpotDxccQslNeeded = 4, // worked on band and mode, not confirmed
    };
    int RbnDxccStatus(quint16 adif, const QString &band, const QString &mode);
    // The same on qRbnMon; the caller holds RbnMonLock.
    int GetSpotDxccStatus(quint16 adif, const QString &band, const QString &mode);
    // Short names of the clubs (MainFields "idcall" only) whose list holds
    // the call's base call on date ("yyyy-mm-dd"), joined by ", ".
    QString RbnMemberInfo(const QString &call, const QString &date);
    // LoadClubSettings (above) reads the five definitions from the settings
    // store ([Clubs] First .. Fifth and [FirstClub] .. [FifthClub]), turns
    // MainFields "call" into "idcall", swaps them in under RbnMonLock and
    // then drops the cache's club answers. GetClub copies one (slot 1 .. 5;
    // defaults outside) under RbnMonLock.
    static constexpr int cClubSlots = 5;
    TClub GetClub(int slot) const;
    // GUI thread, MainCon. Zones: 0 invalid, 1 new, 2 new on the band, 3
    // worked on the band, 4 confirmed there (WAZ: paper, LoTW or eQSL; ITU:
    // paper or LoTW). freq: MHz text. IOTA: 0 invalid, 1 new, 2 worked, 3
    // confirmed by paper QSL. The texts are empty for 0 and unknown values.
    int GetWAZStatus(const QString &zone, const QString &freq);
    int GetITUStatus(const QString &zone, const QString &freq);
    QString GetWAZStatusText(int status) const;
    QString GetITUStatusText(int status) const;
    int GetIOTAStatus(const QString &iota);
    QString GetIOTAStatusText(int status) const;
    // Island name; empty for an invalid or unknown reference.
    QString GetIOTAName(const QString &iota);
    // Fills combo with the IOTA references of the entity and selects the one
    // whose prefix pattern matches call (else the text it had); false for
    // an empty, "!", "#" or "?" entity (text kept) or no reference.
    bool GetIOTAForDXCC(const QString &call, const QString &dxcc_ref, QComboBox *combo);
    // Band and mode of a spot frequency in kHz ("14025"); false, outputs
    // untouched, for a text that is no number or a frequency in no band.
    bool BandModFromFreq(const QString &freq_khz, QString &mode, QString &band);
    // The club definitions; guarded by RbnMonLock (read them with GetClub).
    std::array<TClub, cClubSlots> Clubs;

    // Answers of the first-start storage dialog: true when the user chose
    // MySQL/MariaDB and confirmed, with *confirmed telling whether anything
    // was confirmed at all. Set by the program when the dialog exists. The
    // dialog runs before the data module is published, so it is handed the
    // help folder for its help link.
    static inline std::function<bool(const QString &helpDir, bool *confirmed)> AskBackendDialog;

    // ---- Log-table utilities (dmData_Tables.cpp) ----
    // GUI thread, MainCon; database errors reach the caller. The indexes of
    // havrik_main, in their fixed order, through Q and trQ (on MySQL a
    // missing index makes the drop fail before its commit).
    void DropMainIndexes();
    void CreateMainIndexes();
    // The same inside the caller's own transaction, which keeps them: on
    // SQLite, where DDL is transactional, a run killed before its commit
    // leaves the log with every index.
    static void DropMainIndexes(TSQLTransaction *within);
    static void CreateMainIndexes(TSQLTransaction *within);
    // Their statements, for a job that runs them on a connection of its own.
    static QStringList MainIndexDropStatements();
    static QStringList MainIndexCreateStatements();
    void UpdateBand(const QString &band, TFixed4 b_begin, TFixed4 b_end, TFixed4 cw, TFixed4 rtty, TFixed4 ssb,
                    TFixed4 rx_offset, TFixed4 tx_offset);
    // Both 0 when no band holds the frequency.
    void GetBandOffsets(TFixed4 freq, TFixed4 &rx_offset, TFixed4 &tx_offset);
    // "host" or "host:port" (port 7000 when missing or no port number); the
    // call upper case without blanks around it. (MigrateRbnSources, called
    // when a log opens, seeds rbn_sources from the old settings only while
    // the table is empty.)
    TRbnSource MakeRbnSource(const QString &name, const QString &server_text, const QString &call) const;
    // Moves to the first record whose field, as upper-case text, equals the
    // value's (exact) or begins with it; false, after the last record, when
    // none does. disable_controls holds back the scroll notices meanwhile.
    bool LocateRecord(TDataSet *dataset, const QString &field_name, const QString &value, bool disable_controls,
                      bool exact);
    // Shows the modal working window through WorkingWindow (id: the QSO to
    // show after the reload, 0 none); nothing while no window is set.
    void RunWorkingWindow(int id);
    static inline std::function<void(int id)> WorkingWindow;
    // Of the log, or of the log window's filter (qHAVRIK's statement) while
    // IsFilter is set. total: km times QSOs over every locator pair;
    // longest: the longest pair; squares: distinct worked grid squares.
    int GetQSOCount();
    // The kept count of the open log (data/QsoCount.h, dmData_QsoCount.cpp):
    // made ready at every open; while KeptQsoCountOn is false (a server
    // refused its triggers) GetQSOCount counts afresh.
    void PrepareKeptQsoCount();
    bool KeptQsoCountOn = false;
    // The same for the log database MainCon is in; whether it can be used.
    bool MakeKeptQsoCountReady();
    // SQLite, inside the caller's write transaction on MainCon: the count's
    // triggers go for a bulk insert (each would give every insert a
    // statement journal) and come back with a recount; a rollback brings
    // them back as they were.
    void SuspendKeptQsoCount();
    void ResumeKeptQsoCount();
    void GetDistanceStatistics(qint64 &total, qint32 &longest, qint32 &squares);
    // The distinct non-empty contest names of the log, ascending, read on
    // qWorkedContests, which is closed again in every case.
    QStringList LoggedContestNames();

    // ---- Frequency memories (dmData_FreqMem.cpp) ----
    // GUI thread, MainCon; database errors reach the caller. OpenFreqMemories
    // (above) leaves qFreqMem open on its last row. Up walks towards smaller
    // ids, down towards larger ones, both wrapping; freq is in kHz, and an
    // empty list gives 0, "CW", bandwidth 0 and info unchanged.
    void NextFreqMemory(double &freq, QString &mode, int &bandwidth, QString &info);
    void PreviousFreqMemory(double &freq, QString &mode, int &bandwidth, QString &info);
    void ShowCurrentFreqMemory(double &freq, QString &mode, int &bandwidth, QString &info);
    // The grid's header stands for its fixed first row; every table row is
    // one memory: freq with three decimals, mode, bandwidth, info. Saving
    // replaces all memories in one transaction (a cell that is no number
    // raises and keeps the stored ones) and reopens the stepping query.
    void LoadFreqMemories(QTableWidget *grid);
    void SaveFreqMemories(QTableWidget *grid);
    qint32 FreqMemCount = 0;
    QVector<qint32> FreqMemIds; // ids in stepping order, one spare slot
    qint32 FreqMemFirstId = 0;
    qint32 FreqMemLastId = 0;
    // What the memories need of the rig window; set by it once it exists.
    struct TFreqMemRigHooks
    {
        std::function<QString()> GetRawMode;                       // empty without a rig
        std::function<void(const QString &text, bool red)> ShowMemNr; // edtMemNr text and colour
        std::function<void(qint32 value)> SetMemDisplayCounter;    // 1 after every recall
    };
    static inline TFreqMemRigHooks FreqMemRigHooks;

    // ---- Reference lists (dmData_RefLists.cpp) ----
    // The LoTW and eQSL user lists are read from any thread: UsesLoTW and
    // UseseQSL hold the list's lock while they search, a reload builds the
    // new list aside and swaps it in under the same lock. The rest runs on
    // the GUI thread; database errors reach the caller.
    void LoadLoTWUsers();
    void LoadeQSLUsers();
    void LoadSCPCalls();
    // The call's base call, upper case, in the sorted "lotw1.txt" list.
    bool UsesLoTW(const QString &call);
    // The call exactly as passed (no upper-casing) in the eQSL list.
    bool UseseQSL(const QString &call);
    // " " + the calls holding partial, joined by " "; empty for none.
    QString GetSCPCalls(const QString &partial);
    // The manager of the latest entry valid on date ("yyyy-mm-dd").
    bool FindQSLManager(const QString &call, const QString &date, QString &via);
    struct TZipCodeRule
    {
        QString Name;
        QString SaveTo; // QSO field that receives the county
        qint32 Pos = 0; // word of the QTH holding the ZIP code (ExtractZipCode)
        QString DXCC;   // entity prefixes, each followed by ";"
    };
    struct TZipCodeRules
    {
        TZipCodeRule First, Second, Third;
    };
    TZipCodeRules ZipCodeRules;
    // The county of the rule's ZIP code in qth, read on dataset when one is
    // given (a worker's own query), else on the reference module; empty,
    // save_to untouched, when the rule does not cover dxcc_ref.
    QString LookupZipCode1(const QString &qth, const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset = nullptr);
    QString LookupZipCode2(const QString &qth, const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset = nullptr);
    QString LookupZipCode3(const QString &qth, const QString &dxcc_ref, QString &save_to, TSQLQuery *dataset = nullptr);
    QString GetDefaultQSLSent(const QString &call, const QString &mode, quint16 adif);
    void InsertProfiles(QComboBox *combo, bool all);
    void FillProfileCombo(QComboBox *combo, bool all, bool show_locator, bool show_qth, bool show_rig);
    QString GetProfileText(int nr);
    // The number before the first "-" of a caption; -1 for none.
    int GetNrFromProfile(const QString &caption) const;
    QString GetDefaultProfileText();
    QString GetProfileLocator(const QString &caption);
    // Old QSOs (before QsoColorDate) are drawn in QsoColor while QsoDiffColor is on.
    bool QsoDiffColor = false;
    qint32 QsoColor = 0;
    QDateTime QsoColorDate;
    std::vector<QString> LotwUsers;           // guarded by LotwUsersLock
    std::mutex LotwUsersLock;
    std::unique_ptr<QStringList> EqslUsers;   // sorted; guarded by EqslUsersLock

    // ---- Log manager (frmDBConnect.cpp) ----
    // Name of the log the log manager opens, as its list shows it.
    QString OpenLogName;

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
    // The log window's list state: a filter applied, a quick search shown,
    // the chosen order and the filter's statement.
    bool IsFilter = false;
    bool IsSearch = false;
    int SortOrder = 0;
    QString FilterSql;
    // The active filter in parts, never re-parsed from FilterSql: the bare
    // condition (NOT included, empty: none), the GROUP BY and the ORDER BY
    // clauses (each empty or complete). FilterSql is FilterStatement over
    // the date view with FilterOrderBy.
    QString FilterWhere;
    QString FilterGroupBy;
    QString FilterOrderBy;
    // The filter's statement over view with another ORDER BY clause (empty:
    // the view's own order).
    QString FilterStatement(const QString &view, const QString &orderBy) const;
    // Records a filter's parts and sets FilterSql from them.
    void SetFilterParts(const QString &where, const QString &groupBy, const QString &orderBy);
    // No condition left; FilterSql is emptied too.
    void ClearFilterParts();
    // Name of the open log as the log manager chose it.
    QString LogName;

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

// One club's settings as they stand in the settings store (slot 1 .. 5),
// MainFields as written there; defaults without a settings store.
TClub ReadClub(int slot);

// A new SQLite log file with its schema, the reference tables of the
// template, the settings text of the source, the version and catalogue rows
// and the extra statements; nothing of it is left when a step fails.
void CreateSqliteLogFile(const QString &path, const QString &name, int logNr, const QString &templateFile,
                         const QString &settingsSource, int logVersion, int commonVersion,
                         const QStringList &extraStatements);

// The operating system's version line for the console banner.
QString GetWindowsVersionText();
// Loads a MySQL client library shipped beside the program; the connector is
// linked in here, so there is never one to load and the result is empty.
QString LoadMysqlClientLibrary();
// The per-user configuration folder of the program, ending with "/".
QString HavrikHomeDir();
// Creates that folder when missing and makes it and the program's own files
// in it private to the user (0700 and 0600); from then on every file the
// process creates is made 0600 (umask 077). Called at each start.
void MakeHomeDirPrivate();
