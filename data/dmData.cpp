/*
 * Starts and ends the data layer of the program: it picks the database engine, makes the
 * connections, queries, transactions and grid models, finds the folders and loads the reference
 * lists. The constructor first builds the components without a connection, then DataModuleCreate
 * reads the debug level, settles the share folders, creates the connections and hands each query
 * and transaction to one of them. Later steps lean on earlier ones: the home paths must be set
 * before folders are made, and folders must exist before files are copied or the settings store is
 * opened. DataModuleDestroy runs the way back, writing the settings before the per-log working
 * copies are deleted.
 */
#include "data/dmData.h"

#include "contest/ScpIndex.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ProgramOptions.h"
#include "core/Version.h"
#include "data/DatabaseBackend.h"
#include "data/HvkSqliteConnection.h"
#include "data/SqlCursor.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlStat.h"
#include "data/dmSqlUserData.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/MySQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "spots/RbnLogCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/stat.h>

int DatabaseBackend = cBackendSqlite;
bool SqliteTraceEnabled = false;
// Set and cleared by TdmData itself; this pointer does not own the object.
TdmData *dmData = nullptr;

// May be called at any time: without a data module the level is 0, so debug output stays off.
int DataDebugLevel()
{
    return dmData ? dmData->DebugLevel : 0;
}

QString HavrikHomeDir()
{
    // cleanPath drops any trailing slash, so exactly one is added back. Callers append file names
    // directly and rely on that slash.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + QStringLiteral("/havrik")) + QLatin1Char('/');
}

void MakeHomeDirPrivate()
{
#ifndef Q_OS_WIN
    // Before the first file: everything the program creates from here on,
    // settings written aside and renamed, logs with their -wal and -shm
    // files, console and debug logs and backups, is the user's alone.
    ::umask(077);
#endif
    const QString home = HavrikHomeDir();
    QDir().mkpath(home);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The folder needs the execute bit as well, since without it the owner could not enter it.
    QFile::setPermissions(home, owner | QFileDevice::ExeOwner);
    // Files of an older start kept their mode, and a rewrite keeps it too.
    for (const char *name : {"havrik_login.cfg", "havrik.cfg", "local.cfg", "havrik-console.log", "havrik-debug.log"}) {
        const QString file = home + QLatin1String(name);
        // Setting permissions follows a symbolic link and would change the mode of its target, so
        // links are left alone. The mask only takes rights away: 0644 becomes 0600, while 0400
        // stays 0400.
        if (QFileInfo(file).isFile() && !QFileInfo(file).isSymLink())
            QFile::setPermissions(file, QFile::permissions(file) & owner);
    }
}

QString GetWindowsVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" kernel ") + QSysInfo::kernelVersion();
}

QString LoadMysqlClientLibrary()
{
    return QString();
}

namespace {
// Asks the dynamic linker which loaded object holds the address and returns that file's name
// without its folder. The result is empty when the address belongs to no known object.
QString LibraryFileOf(const void *symbol)
{
    Dl_info info;
    if (dladdr(symbol, &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
    return QString();
}
} // namespace

TdmData::TdmData(const QStringList &arguments, QObject *owner) : QObject(owner), Arguments(arguments)
{
    // Published before anything else, so code that runs during the start-up can already reach the
    // module through dmData. DataDebugLevel() still answers 0 until DataModuleCreate has read the
    // option.
    dmData = this;
    CreateComponents();
    DataModuleCreate();
}

TdmData::~TdmData()
{
    DataModuleDestroy();
    // The global is cleared only while it points here, so a module created later keeps its place.
    if (dmData == this)
        dmData = nullptr;
}

// Makes the objects that need no connection yet. Transactions come first because q() takes the
// pointer's value at the call. Queries and transactions are direct children of this object, which
// is how DataModuleCreate finds them again to attach them to MainCon; one made with another parent
// would be missed there.
void TdmData::CreateComponents()
{
    auto tr = [this] { return new TSQLTransaction(this); };
    trHAVRIK = tr(); trmQ = tr(); trQ = tr(); trQ1 = tr(); trQ2 = tr(); trCQ = tr(); trW = tr(); trW1 = tr();
    trLogList = tr(); trSQLConsole = tr(); trQSLMgr = tr(); trCallBook = tr(); trProfiles = tr();
    trIOTAList = tr(); trWorkedContests = tr(); trDXClusters = tr(); trComment = tr(); trException = tr();
    trQSOBefore = tr(); trFreqMem = tr(); trFreqMemGrid = tr(); trFreqs = tr(); trBandMapFil = tr();
    trRbnMon = tr();
    auto q = [this](TSQLTransaction *t) {
        auto *query = new TSQLQuery(this);
        query->SetTransaction(t);
        return query;
    };
    qHAVRIK = q(trHAVRIK); mQ = q(trmQ); Q = q(trQ); Q1 = q(trQ1); Q2 = q(trQ2); CQ = q(trCQ); W = q(trW);
    W1 = q(trW1); qLogList = q(trLogList); qSQLConsole = q(trSQLConsole); qQSLMgr = q(trQSLMgr);
    qCallBook = q(trCallBook); qProfiles = q(trProfiles); qIOTAList = q(trIOTAList);
    qWorkedContests = q(trWorkedContests); qDXClusters = q(trDXClusters); qComment = q(trComment);
    qException = q(trException); qQSOBefore = q(trQSOBefore); qFreqMem = q(trFreqMem);
    qFreqMemGrid = q(trFreqMemGrid); qFreqs = q(trFreqs); qBandMapFil = q(trBandMapFil); qRbnMon = q(trRbnMon);
    qHAVRIK->SetPacketRecords(100);
    qSQLConsole->SetPacketRecords(100);

    auto source = [this](TDataSet *ds) {
        auto *m = new TDataSetModel(this);
        m->SetDataSet(ds);
        return m;
    };
    dsrMain = source(qHAVRIK); dsrmQ = source(mQ); dsrLogList = source(qLogList);
    dsrSQLConsole = source(qSQLConsole); dsrQSLMgr = source(qQSLMgr); dsrProfiles = source(qProfiles);
    dsrWorkedContests = source(qWorkedContests); dsrDXCluster = source(qDXClusters);
    // dsrImport starts without a dataset.
    dsrQSOBefore = source(qQSOBefore); dsrFreqs = source(qFreqs); dsrImport = source(nullptr);

    // The statement of these queries goes to the console before they open.
    for (TSQLQuery *query : {Q, CQ, Q1, Q2, mQ, qHAVRIK, qLogList, W, W1})
        connect(query, &TDataSet::BeforeOpen, this, [this, query] { EchoSql(query); });

    // Only created here; DataModuleCreate starts it as its last step, so no ping can come before
    // the connections exist.
    tmrDBPing = new QTimer(this);
    connect(tmrDBPing, &QTimer::timeout, this, &TdmData::tmrDBPingTimer);
}

// Tests the level at each opening, not when the signal is connected, because the signals are
// connected before DebugLevel has been read.
void TdmData::EchoSql(TSQLQuery *query)
{
    if (DebugLevel > 0)
        ConsoleWriteLine(query->SQL());
}

QString TdmData::ProgramDir() const
{
    return QCoreApplication::applicationDirPath();
}

// A missing option and a value that is no decimal number both give 0. For example "2" gives 2,
// while "high" or "0x10" fails the conversion and gives 0.
int TdmData::GetDebugLevelOption() const
{
    bool present = false;
    const QString v = ProgramOptionValue(Arguments, QString(), QStringLiteral("debug"), &present);
    if (!present)
        return 0;
    bool ok = false;
    const int level = v.trimmed().toInt(&ok);
    return ok ? level : 0;
}

// Needs DebugLevel to be set already, since it decides between the usage hint at 0 and the list of
// SSL libraries above 0.
void TdmData::WriteBanner()
{
    ConsoleWriteLine(QString());
    ConsoleWriteLine(QStringLiteral("Havrik Ver:") + QLatin1String(cProgramVersion) + QStringLiteral(" Date:")
                     + QLatin1String(cBuildDate));
    ConsoleWriteLine(QStringLiteral("**** DEBUG LEVEL %1 ****").arg(DebugLevel));
    if (DebugLevel == 0) {
        ConsoleWriteLine(QStringLiteral("**** CHANGE WITH --debug=NR PARAMETER ****"));
        ConsoleWriteLine(QStringLiteral("*** Parameter -h or --help for details ***"));
    }
    ConsoleWriteLine(QString());
    ConsoleWriteLine(QStringLiteral("OS: ") + GetWindowsVersionText());
    if (DebugLevel > 0) {
        ConsoleWriteLine(QStringLiteral("SSL libraries:"));
        // Taking the address of one function from each library lets LibraryFileOf name the files
        // that are really loaded in this process.
        const QString ssl = LibraryFileOf(reinterpret_cast<const void *>(&SSL_new));
        const QString crypto = LibraryFileOf(reinterpret_cast<const void *>(&OpenSSL_version));
        if (ssl.isEmpty() || crypto.isEmpty()) {
            ConsoleWriteLine(QStringLiteral("   none loaded, HTTPS will not work"));
        } else {
            ConsoleWriteLine(QStringLiteral("   ") + ssl);
            ConsoleWriteLine(QStringLiteral("   ") + crypto);
        }
    }
}

// The order of the steps matters throughout. DebugLevel comes before the banner and before
// CreateConnections, which uses it to switch the SQLite trace on. The locks are made first of all,
// so they exist before any connection or reference list does.
void TdmData::DataModuleCreate()
{
    BandMapLock = std::make_unique<std::mutex>();
    RbnMonLock = std::make_unique<std::mutex>();
    EqslUsersLock = std::make_unique<std::mutex>();
    // ConfigIni is a global that may remain from an earlier module; deleting a null pointer does
    // nothing.
    delete ConfigIni;
    ConfigIni = nullptr;
    IsFilter = false;
    DebugLevel = GetDebugLevelOption();
    WriteBanner();
    try {
        const QString lib = LoadMysqlClientLibrary();
        if (!lib.isEmpty())
            ConsoleWriteLine(QStringLiteral("MySQL library loaded from: ") + lib);
    } catch (const std::exception &e) {
        ConsoleWriteLine(QStringLiteral("Note: could not load the bundled MySQL library: ") + QString::fromUtf8(e.what()));
    }
    // Set before the connections: the first-start dialog may link to help.
    SetShareFolders();
    CreateConnections();

    MainCon->SetKeepConnection(true);
    MainCon->SetTransaction(trmQ);
    // MainCon has a handler of its own; the three connections below share ReconnectLostConnection.
    MainCon->ConnectionLostHandler = [this] { return ReconnectLostMainCon(); };
    // The others come back on their next use too, on the thread using them.
    for (const auto &[con, name] : {std::pair<TSQLConnection *, const char *>{BandMapCon, "BandMapCon"},
                                    {RbnMonCon, "RbnMonCon"},
                                    {LogUploadCon, "LogUploadCon"}})
        con->ConnectionLostHandler = [this, con, name = QString::fromLatin1(name),
                                      failedAt = std::make_shared<std::atomic<qint64>>(-1)] {
            return ReconnectLostConnection(con, name, *failedAt);
        };
    // Puts every transaction, and then every query, on MainCon. The band map and RBN pairs are
    // moved to their own connections further down, so those lines must stay after these two loops.
    for (TSQLTransaction *t : findChildren<TSQLTransaction *>(QString(), Qt::FindDirectChildrenOnly))
        t->SetDatabase(MainCon);
    for (TSQLQuery *query : findChildren<TSQLQuery *>(QString(), Qt::FindDirectChildrenOnly))
        query->SetDatabase(MainCon);

    // The statement modules that exist work on the main connection.
    if (dmSqlUserData)
        dmSqlUserData->SetConnection(MainCon);
    if (dmSqlImpExp) dmSqlImpExp->SetConnection(MainCon);
    if (dmSqlStat)
        dmSqlStat->SetConnection(MainCon);
    if (dmSqlQso)
        dmSqlQso->SetConnection(MainCon);
    if (dmSqlQsl) dmSqlQsl->SetConnection(MainCon);
    if (dmSqlRef)
        dmSqlRef->SetConnection(MainCon);

    // Takes this query and transaction off MainCon again, so the band map works on a connection
    // apart from the GUI's; the RBN monitor gets the same below.
    BandMapCon->SetTransaction(trBandMapFil);
    trBandMapFil->SetDatabase(BandMapCon);
    qBandMapFil->SetDatabase(BandMapCon);
    qBandMapFil->SetTransaction(trBandMapFil);
    RbnMonCon->SetTransaction(trRbnMon);
    trRbnMon->SetDatabase(RbnMonCon);
    qRbnMon->SetDatabase(RbnMonCon);
    qRbnMon->SetTransaction(trRbnMon);

    SharedRegExp = std::make_unique<QRegularExpression>();
    ProgramVersion = QLatin1String(cProgramVersion);
    MakeHomeDirPrivate();
    HomeDir = HavrikHomeDir();
    DataDir = HomeDir + QStringLiteral("database/");
    UserHomeDir = QDir::homePath() + QLatin1Char('/');
    // Needs HomeDir and ShareDir, and fills MembersDir and ZipCodeDir for the steps that follow.
    PrepareFolders();
    // Bad or missing country files never end the start-up: they are named
    // to the user once the DXCC data module has loaded what there is.
    CountryFileProblems.clear();
    // Both steps share one try, so when the copying raises, the build is skipped for this start
    // and one text is recorded.
    try {
        CopyShippedCtyFiles();
        BuildDxccDataFiles();
    } catch (const std::exception &e) {
        CountryFileProblems.append(QString::fromUtf8(e.what()));
    }
    CopyXplanetConfig();
    CopyVoiceKeyerScript();
    LoadLoTWUsers();
    LoadeQSLUsers();
    // Created outside the try, so the index object exists even when loading its calls fails.
    ScpIndex = std::make_unique<TScpIndex>();
    try {
        LoadSCPCalls();
    } catch (const std::exception &e) {
        // An unreadable list leaves super check partial empty; the program still starts.
        ConsoleWriteLine(QStringLiteral("Could not load MASTER.SCP: ") + QString::fromUtf8(e.what()));
    }
    // Owned through the raw global pointer; CloseConfigStore writes it a last time and frees it.
    ConfigIni = new TMyIni(HomeDir + QStringLiteral("havrik.cfg"), HomeDir + QStringLiteral("local.cfg"));
    RemoveStaleServerFiles(true);
    if (DebugLevel >= 1)
        WriteFolderListing();
    // In milliseconds, so the ping comes every five minutes.
    tmrDBPing->setInterval(300000);
    tmrDBPing->start();
}

// Only useful after PrepareFolders, which sets the last of the paths listed here.
void TdmData::WriteFolderListing()
{
    ConsoleWriteLine(QStringLiteral("*"));
    ConsoleWriteLine(QStringLiteral("User home directory:    ") + UserHomeDir);
    ConsoleWriteLine(QStringLiteral("Program home directory: ") + HomeDir);
    ConsoleWriteLine(QStringLiteral("Data directory:         ") + DataDir);
    ConsoleWriteLine(QStringLiteral("Memebers directory:     ") + MembersDir);
    ConsoleWriteLine(QStringLiteral("ZIP code directory:     ") + ZipCodeDir);
    ConsoleWriteLine(QStringLiteral("Binary dir:             ") + ProgramDir() + QLatin1Char('/'));
    ConsoleWriteLine(QStringLiteral("Share dir:              ") + ShareDir);
    ConsoleWriteLine(QStringLiteral("*"));
}

void TdmData::CreateConnections()
{
    // Must come first, because CreateConnection picks the class from DatabaseBackend.
    ChooseBackend();
    MainCon = CreateConnection();
    BandMapCon = CreateConnection();
    RbnMonCon = CreateConnection();
    RbnLogCache = std::make_unique<TRbnLogCache>(20000);
    // The cache asks back through these three callbacks, which capture this module.
    // DataModuleDestroy frees the cache while the module still exists.
    RbnLogCache->OnWorkedInfo = [this](const QString &call, const QString &band, const QString &mode) {
        return RbnWorkedInfo(call, band, mode);
    };
    RbnLogCache->OnDxccStatus = [this](quint16 adif, const QString &band, const QString &mode) {
        return RbnDxccStatus(adif, band, mode);
    };
    RbnLogCache->OnMemberInfo = [this](const QString &call, const QString &date) { return RbnMemberInfo(call, date); };
    LogUploadCon = CreateConnection();
    dbDXC = CreateConnection();
    if (DatabaseBackend == cBackendSqlite) {
        SqliteTraceEnabled = DebugLevel >= 1;
        const std::pair<TSQLConnection *, const char *> names[] = {
            {MainCon, "MainCon"}, {BandMapCon, "BandMapCon"}, {RbnMonCon, "RbnMonCon"},
            {LogUploadCon, "LogUploadCon"}, {dbDXC, "dbDXC"}};
        for (const auto &[con, name] : names) {
            con->setObjectName(QLatin1String(name));
            // The cast holds only in this branch, where CreateConnection has made every one of the
            // five as a THvkSqliteConnection.
            static_cast<THvkSqliteConnection *>(con)->ConnectionName = QLatin1String(name);
        }
    }
}

// The command line wins over the login file, and the login file over the dialog. A file given with
// the option applies to this run and is not written to the login file; a blank value counts as no
// option.
void TdmData::ChooseBackend()
{
    bool present = false;
    const QString file = ProgramOptionValue(Arguments, QString(), QStringLiteral("sqlite"), &present);
    if (present && !file.trimmed().isEmpty()) {
        DatabaseBackend = cBackendSqlite;
        SqliteFileFromCommandLine = true;
        // Made absolute now, because PrepareFolders later changes the current directory to the
        // program's folder. Started in /home/u, "log.db" becomes /home/u/log.db and keeps that
        // meaning.
        SqliteFile = QFileInfo(file).absoluteFilePath();
    } else {
        QDir().mkpath(HavrikHomeDir());
        TIniFile login(HavrikHomeDir() + QStringLiteral("havrik_login.cfg"));
        // Either key shows that the storage question was settled before, so the dialog appears
        // only when both are missing.
        if (login.ValueExists(QStringLiteral("Login"), QStringLiteral("Backend"))
            || login.ValueExists(QStringLiteral("Login"), QStringLiteral("SaveToLocal"))) {
            DatabaseBackend = IsSqliteEngineName(login.ReadString(QStringLiteral("Login"), QStringLiteral("Backend"), QString()))
                                  ? cBackendSqlite
                                  : cBackendMySql;
        } else {
            AskBackend(login);
        }
        // Also reached after the dialog chose SQLite; the path is then empty unless the login file
        // names one.
        if (DatabaseBackend == cBackendSqlite)
            SqliteFile = login.ReadString(QStringLiteral("Login"), QStringLiteral("SqliteFile"), QString());
    }
    ConsoleWriteLine(QStringLiteral("Database backend: ") + (DatabaseBackend == cBackendSqlite ? QStringLiteral("sqlite")
                                                                                               : QStringLiteral("mysql"))
                     + QLatin1Char(' ') + SqliteFile);
}

void TdmData::AskBackend(TIniFile &loginFile)
{
    bool confirmed = false;
    // Without a dialog function the test stops early and confirmed stays false, so the run uses
    // SQLite and stores nothing. The same happens when MySQL was selected but not confirmed.
    // HelpDir is already known here because SetShareFolders runs before the connections are made.
    const bool mysql = AskBackendDialog && AskBackendDialog(HelpDir, &confirmed);
    if (mysql && confirmed) {
        DatabaseBackend = cBackendMySql;
        loginFile.WriteString(QStringLiteral("Login"), QStringLiteral("Backend"), QStringLiteral("mysql"));
        return;
    }
    // SQLite chosen, or the dialog closed: this run uses SQLite; only a
    // confirmed choice is stored, so the question comes again otherwise.
    DatabaseBackend = cBackendSqlite;
    if (confirmed) {
        loginFile.WriteString(QStringLiteral("Login"), QStringLiteral("Backend"), QStringLiteral("sqlite"));
        loginFile.WriteInteger(QStringLiteral("Login"), QStringLiteral("SqliteAutoOpen"), 1);
    }
}

TSQLConnection *TdmData::CreateConnection()
{
    TSQLConnection *c;
    if (DatabaseBackend == cBackendSqlite) {
        c = new THvkSqliteConnection(this);
    } else {
        c = new TMySQLConnection(this);
    }
    c->SetKeepConnection(true);
    return c;
}

// For a program in /usr/bin the first guess is /usr/share/havrik/. If that folder is missing but
// an "images" folder lies beside the program's folder, as with /src/havrik/bin and
// /src/havrik/images, the parent /src/havrik/ is taken. When neither exists the first guess stays.
void TdmData::SetShareFolders()
{
    const QString bin = ProgramDir();
    ShareDir = QDir::cleanPath(bin + QStringLiteral("/../share/havrik")) + QLatin1Char('/');
    if (!QDir(ShareDir).exists() && QDir(bin + QStringLiteral("/../images")).exists())
        ShareDir = QDir::cleanPath(bin + QStringLiteral("/..")) + QLatin1Char('/');
    // An override beats both guesses and is used unchanged, so it has to bring its own trailing
    // slash for HelpDir and the other paths built from it.
    if (!ShareDirOverride.isEmpty())
        ShareDir = ShareDirOverride;
    HelpDir = ShareDir + QStringLiteral("help/");
}

void TdmData::PrepareFolders()
{
    QDir::setCurrent(ProgramDir());
    // HomeDir is an absolute path, so the folder this object stands for does not matter. mkpath
    // also creates missing parents and succeeds when the folder is already there, which lets this
    // run at every start.
    QDir home;
    home.mkpath(HomeDir);
    home.mkpath(HomeDir + QStringLiteral("database"));
    home.mkpath(HomeDir + QStringLiteral("members"));
    MembersDir = HomeDir + QStringLiteral("members/");
    ShareMembersDir = ShareDir + QStringLiteral("members/");
    // The user's own folder replaces the shipped one as soon as it exists, even when empty. That
    // is why "zipcodes" is not among the folders created here.
    ZipCodeDir = QDir(HomeDir + QStringLiteral("zipcodes")).exists() ? HomeDir + QStringLiteral("zipcodes/")
                                                                      : ShareDir + QStringLiteral("zipcodes/");
    home.mkpath(HomeDir + QStringLiteral("images"));
    for (const char *sub : {"lotw", "eQSL", "call_data", "dxcc_data", "ctyfiles", "xplanet", "voice_keyer", "dok_data"})
        home.mkpath(HomeDir + QLatin1String(sub));
}

namespace {
// A file the user has changed is never overwritten, and one the user deletes comes back at the
// next start. A shipped script with mode 0755 ends up as 0700.
void CopyIfMissing(const QString &from, const QString &to)
{
    // A copy takes the shipped file's mode; in the private folder it is the
    // user's alone, an executable script staying executable.
    if (!QFile::exists(to) && QFile::exists(from) && QFile::copy(from, to))
        QFile::setPermissions(to, QFile::permissions(to)
                                      & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}
} // namespace

// The target folder must exist already, since the copy does not create it; PrepareFolders has made
// it by then.
void TdmData::CopyXplanetConfig()
{
    CopyIfMissing(ShareDir + QStringLiteral("xplanet/geoconfig"), HomeDir + QStringLiteral("xplanet/geoconfig"));
}

void TdmData::CopyVoiceKeyerScript()
{
    CopyIfMissing(ShareDir + QStringLiteral("voice_keyer/voice_keyer.sh"),
                  HomeDir + QStringLiteral("voice_keyer/voice_keyer.sh"));
}

void TdmData::DeleteTempConfigFiles()
{
    QDir home(HomeDir);
    // The name must end in "havrik.cfg", so "sqlite-Test-havrik.cfg" and plain "havrik.cfg" both
    // match, while "havrik_login.cfg" and "local.cfg" stay. The list is complete before the loop
    // starts, so removing files does not disturb it.
    for (const QString &name : home.entryList({QStringLiteral("*havrik.cfg")}, QDir::Files)) {
        // Compared as absolute paths, because the listing gives bare names and KeptConfigFile
        // holds a path.
        if (!KeptConfigFile.isEmpty() && home.absoluteFilePath(name) == QFileInfo(KeptConfigFile).absoluteFilePath())
            continue;
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("Deleting config file: ") + name);
        home.remove(name);
    }
}

// Has to run before DeleteTempConfigFiles, which looks at the KeptConfigFile set here. A second
// call finds no store and returns.
void TdmData::CloseConfigStore()
{
    if (!ConfigIni)
        return;
    QString failure;
    try {
        ConfigIni->SaveToDisk();
    } catch (const EIniFileError &e) {
        // The error is held back, so the store is still examined and freed before the user is
        // told.
        failure = e.Message();
    }
    // Everything still needed from the store is read before it is deleted below.
    const QStringList unsaved = ConfigIni->UnsavedFiles();
    const QString perLog = ConfigIni->IniFileName;
    // Nothing is lost when the log already holds what the file could not
    // take; otherwise the working copy, whole as last written, stays for
    // the next opening of the log.
    if (unsaved.contains(perLog) && ConfigIni->PerLogText() != StoredConfigText)
        KeptConfigFile = perLog;
    delete ConfigIni;
    ConfigIni = nullptr;
    QStringList notes;
    if (!KeptConfigFile.isEmpty())
        notes << QStringLiteral("The log's settings are kept in\n%1\nas last written; they are taken back when "
                                "the log is opened at the next start.")
                     .arg(QDir::toNativeSeparators(KeptConfigFile));
    for (const QString &file : unsaved)
        if (file != perLog)
            notes << QStringLiteral("Changes to the settings in\n%1\ncould not be stored; the file keeps its "
                                    "earlier state.")
                         .arg(QDir::toNativeSeparators(file));
    // A failed write alone does not bring the warning. If only the per-log file failed and the log
    // already holds the same text, there is no note and the exit stays silent.
    if (notes.isEmpty())
        return;
    ConsoleWriteLine(failure);
    MessageDlg(QStringLiteral("Warning"),
               QStringLiteral("HAVRIK could not write its settings at exit:\n") + failure + QStringLiteral("\n\n")
                   + notes.join(QStringLiteral("\n\n")),
               mtWarning, mbOK);
}

void TdmData::DataModuleDestroy()
{
    // MainCon doubles as the mark of a module that is running. It is cleared at the end, so the
    // destructor's call does nothing after an explicit one.
    if (!MainCon)
        return;
    // The store writes its files when freed: that happens before the
    // working copies of the per-log settings are deleted.
    CloseConfigStore();
    DeleteTempConfigFiles();
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("Closing dData"));
    // Closed while MainCon is still connected.
    qHAVRIK->Close();
    SharedRegExp.reset();
    QFile::remove(HomeDir + QStringLiteral("xplanet/marker"));
    BandMapCon->Disconnect();
    MainCon->Disconnect();
    tmrDBPing->stop();
    EndMainConAway();
    RbnLogCache.reset();
    ScpIndex.reset();
    RemoveStaleServerFiles(false);
    // Only the pointer is cleared; the connection object is not deleted here.
    MainCon = nullptr;
}
