#pragma once
// The utility module every window uses: band plan, modes, dates, locators,
// text helpers, persistence of windows, outside programs. Its operations
// are grouped by topic; each group keeps its code in its own dmUtils_*.cpp.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/BandPlan.h"
#include "core/Locator.h"
#include "core/UsStates.h"
#include "core/CwMacros.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct TCallbookResult;

class TdmUtils : public QObject
{
    Q_OBJECT
public:
    explicit TdmUtils(QObject *owner = nullptr);
    ~TdmUtils() override;

    // ---- Locators and great-circle geometry (dmUtils_Locators.cpp) ----
    // Coordinates are fixed-point degrees (TFixedDegrees: value x 10000, north
    // and east positive); distance texts are whole km, azimuths whole degrees.
    // Locator arguments may be in any letter case. No state between calls.
    QString CompleteLocator(const QString &locator) const;
    bool IsLocatorValid(const QString &locator) const;
    QString NormalizeLocator(const QString &locator) const;
    // Centre of the subsquare; outputs unchanged for an invalid locator.
    void LocatorToCoordinates(const QString &locator, TFixedDegrees &latitude, TFixedDegrees &longitude) const;
    // From A to B. Outputs unchanged when either fails IsLocatorValid; empty
    // when either is not six characters long.
    void LocatorDistanceAzimuth(const QString &locatorA, const QString &locatorB, QString &distance,
                                QString &azimuth) const;
    // To the corner of the position's subsquare (latitude, longitude in
    // degrees); outputs unchanged for an invalid own locator.
    void CoordinateDistanceAzimuth(const QString &myLocator, double latitude, double longitude, QString &distance,
                                   QString &azimuth) const;
    // 0 and 0 (and false) when the prefix is unknown or a coordinate empty.
    bool PrefixCoordinates(const QString &prefix, TFixedDegrees &latitude, TFixedDegrees &longitude) const;
    // Outputs unchanged for an empty prefix or one without a position.
    void PrefixDistanceAzimuth(const QString &myLocator, const QString &prefix, QString &distance,
                               QString &azimuth) const;
    // Reference-table texts ("51.00N", "91.67W"): the last character is the
    // hemisphere letter; 0 for a text that is no number; both 0 when either
    // text is empty.
    void ParseCoordinates(const QString &latText, const QString &lonText, TFixedDegrees &latitude,
                          TFixedDegrees &longitude) const;
    // Two decimals without trailing zeros, "S" and "W" for negative values.
    void CoordinatesToText(TFixedDegrees latitude, TFixedDegrees longitude, QString &latText,
                           QString &lonText) const;
    // "yyyy-MM-dd  hh:mm:ss     " at the entity; empty for an unknown prefix.
    QString LocalTimeAtPrefix(const QString &prefix) const;
    // Part before a "-", a leading "0" for one character, at most two.
    void NormalizeZones(QString &waz, QString &itu) const;
    // Today's sunrise and sunset (UTC) at a place in degrees; gives the sunset.
    QDateTime ComputeSunriseSunset(double latitude, double longitude, QDateTime &sunrise, QDateTime &sunset) const;

    // The DXCC reference table (columns lat, longit, utc) of a prefix;
    // installed by the DXCC module, empty until then (every prefix unknown).
    std::function<bool(const QString &prefix, QString &lat, QString &lon, QString &utc)> PrefixLookup;

    // ---- Bands, frequencies and modes (dmUtils_Bands.cpp) ----
    // Frequencies are MHz texts with "." (the band lookup also takes a
    // decimal comma); an empty text means "none". The band lookups
    // (BandFromFreq, LowerBandFromFreq, IsFreqValid, BandLimitsSnapshot) may
    // be called from any thread; everything else is for the GUI thread.
    QString BandFromFreq(const QString &freq) const;
    QString LowerBandFromFreq(const QString &freq) const; // "20m"
    bool IsFreqValid(const QString &freq) const;
    // Exact comparison of the trimmed text with the kHz starts of the classic
    // HF bands ("1800.0" .. "28000.0").
    bool IsBandStartFreq(const QString &text) const;
    // "CW", "RTTY", "USB", "LSB" from the segment edges of the band's row;
    // empty outside every band, between the CW and data segments, or for a
    // text that is no number.
    QString ModeFromFreq(const QString &freq) const;
    // "b_begin", "ssb", "cw" or "rtty": the column with the mode's default frequency.
    QString BandColumnForMode(const QString &mode) const;
    // The band's default frequency for the mode ("14.07"); empty without a row.
    QString FreqFromBand(const QString &band, const QString &mode) const;
    // BandLimits from the band table (ReadBandTable), or the default plan
    // when no table can be read; at most 31 rows, the rest emptied.
    void LoadBandTable();
    // BandLabels in MHz or metres by [Program] BandStatMHz.
    void SetBandLabels();
    // LoadBandTable, SetBandLabels, then EnabledBands from the [Bands] keys.
    void RebuildEnabledBands();
    // Slot of the band (exact, case-sensitive); -1 for none or an empty text.
    int EnabledBandIndex(const QString &band) const;
    // A consistent copy of BandLimits, for BandOfFreq on another thread.
    TBandLimits BandLimitsSnapshot() const;

    // Column label per BandNames entry; 8M and 5M stay empty.
    std::array<QString, cBandCount> BandLabels;
    // Filled from slot 0 without gaps; the first empty name ends the list.
    TEnabledBands EnabledBands;
    const QStringList UsStates = UsStateTexts();

    // Set by the data layer (InstallDataHooks). ReadBandTable gives every
    // `bands` row in storage order, ReadBandRow the row of one band (row
    // left empty when the band has none); both return false when no band
    // table can be read, and the default plan stands in. Empty hooks: the
    // default plan. ConsoleDebugLevel: the console debug level (0 if empty).
    std::function<bool(std::vector<TBandRow> &rows)> ReadBandTable;
    std::function<bool(const QString &band, std::optional<TBandRow> &row)> ReadBandRow;
    std::function<int()> ConsoleDebugLevel;

private:
    std::optional<TBandRow> BandRow(const QString &band) const;

    // Guards BandLimits: a reload swaps the whole table in at once.
    mutable std::mutex BandLimitsLock;
    TBandLimits BandLimits;

public:
    // ---- CW and contest macros (dmUtils_CwMacros.cpp) ----
    // The text to send for a [CW] key ("F3"), put in lower case, or for an
    // empty key the direct text as it is; tokens are expanded with the own
    // station from [Station] and the QSO values (ExpandContestMacros). While
    // the contest window is visible and [CW] "S&P" is off, keys F1..F10 send
    // the texts of F11..F20. GUI thread.
    QString ExpandCWMacro(const QString &key, const TCWMacroQso &qso, const QString &directText = QString()) const;
    QString ExpandCWMacro(const QString &key, const QString &call, const QString &rst, const QString &stx,
                          const QString &stxString, const QString &srx, const QString &srxString,
                          const QString &name, const QString &greeting, const QString &directText) const;
    // Whether the contest window is shown; set by the contest window. Empty: never.
    std::function<bool()> ContestWindowVisible;

    // ---- Mode conversion files (dmUtils_Modes.cpp) ----
    // "submode_mode.txt" (SUBMODE=MODE), "import_mode.txt" (submodes read on
    // import, never written on export) and "exception_mode.txt"
    // (EXTERNAL=INTERNAL, both directions) in the per-user configuration
    // folder. Lookups ignore case and take the first match; a header line is
    // an entry like any other.
    // On: writes every missing file (and "README_modefiles") with its
    // built-in content, never replacing one, then loads the lists; off:
    // empties them. Call it on the GUI thread at start-up; afterwards the
    // lists are only read, so the conversions may run on any thread.
    void LoadModeConversionFiles(bool load);
    // Import: ADIF mode and submode to the mode the log stores, upper case.
    QString ModeToHvk(const QString &mode, const QString &submode, bool debug = false) const;
    // Export: the stored mode to the ADIF mode and submode (often empty).
    // The debug flags only add console lines.
    void ModeFromHvk(const QString &hvkMode, QString &exportMode, QString &exportSubmode, bool debug = false) const;
    // In file order, unsorted, duplicates kept.
    QStringList SubmodeList;
    QStringList ImportModeList;
    QStringList ExceptionModeList;

private:
    // Both throw EModeFileError (core/ModeConversion.h).
    void WriteDefaultModeFile(const QString &fileName) const;
    // Appends "FT2=MFSK" and "JTTY=MFSK" when their names are missing and
    // then saves the submode file: older files gain them once.
    void EnsureSubmodeEntries();

public:
    // ---- Dates, times and QSO field checks (dmUtils_Dates.cpp) ----
    // Dates are "yyyy-mm-dd" in the log and windows, "YYYYMMDD" in ADIF.
    // Formats are explicit (C locale, "-" and ":"): no process-wide format
    // setting is touched, so every operation is safe on any thread.
    // "yyyy-mm-dd", years of four digits; empty for an invalid date.
    QString FormatIsoDate(const QDate &date) const;
    QString IsoDateText(const QDate &date) const; // the text of FormatDateWithMask
    // Edit mask "9999-99-99" and the date as FormatIsoDate gives it.
    void FormatDateWithMask(const QDate &date, QString &mask, QString &text) const;
    QString DashedDateText(const QDate &date) const; // as FormatIsoDate
    // 8 or more characters: the first eight as "yyyy-mm-dd" (the rest
    // dropped); shorter texts unchanged.
    QString AdifDateToIso(const QString &text) const;
    // Four-digit year, "-", month and day of one or two digits, a day that
    // exists; nothing else (no blanks, no time). nullopt for other texts.
    std::optional<QDate> ParseIsoDate(const QString &text) const;
    // The same parse; 1980-01-01 for a text that is no such date.
    QDate ParseIsoDateShort(const QString &text) const;

    // The only source of "now". Hours (rounded to four decimals) are
    // subtracted. SysUTC on: the clock's UTC rounded to the whole second;
    // off: the computer's local wall-clock time minus (TimeOffset + hours).
    // Returned as a UTC date-time. Any thread.
    QDateTime GetUtcDateTime(double hours = 0) const;
    // The clock behind "now"; tests set it, empty means the system clock.
    static std::function<QDateTime()> NowUtc;

    // Checks; none shows a message. IsDateValid: dashes as 5th and 8th
    // characters and ParseIsoDate succeeds. IsTimeValid: five characters,
    // two digits, any character, two digits; hour at most 24, minute at
    // most 59. IsModeValid: one of BuiltInModes (exact), or the mode + ","
    // occurs in [Modes] Digi + "," (a text search, so "" and tails pass).
    bool IsDateValid(const QString &text) const;
    bool IsTimeValid(const QString &text) const;
    bool IsModeValid(const QString &mode) const;
    // A QSO read from a file, before it is stored. False at the first
    // failing field, with error = message + value ("Wrong QSO date: ...");
    // timeOff, the reports and band are not tested; the locators are
    // tested completed and left unchanged. Reads [Modes] Digi.
    bool CheckQSOFields(const QString &date, const QString &timeOn, const QString &timeOff, const QString &call,
                        const QString &freq, const QString &mode, const QString &rstSent, const QString &rstRcvd,
                        const QString &iota, const QString &itu, const QString &waz, const QString &loc,
                        const QString &myLoc, const QString &band, QString &error) const;

    // Per-log values, set by LoadLogSettings when a log opens; hours as
    // four-decimal fixed-point. Atomic: worker threads read "now".
    std::atomic<TFixed4> TimeOffset{TFixed4()};     // [Program] offset, for a clock not on UTC
    std::atomic<TFixed4> GraylineOffset{TFixed4()}; // [Program] GraylineOffset, grayline window only
    std::atomic<bool> SysUTC{true};                 // [Program] SysUTC: the system clock gives UTC
    // Reads the three from ConfigIni (defaults 0, 0, true without one);
    // first resets [Program] GraylineOffset to 0 once, marked by
    // GraylineOffsetCleared. Write errors of the store propagate.
    void LoadLogSettings();

public:
    // ---- Text and ADIF field helpers (dmUtils_Text.cpp) ----
    // No state between calls; any thread, except ShowEnterFreqDialog (GUI).
    // The routines behind them are in core/TextHelpers.h and core/AdifRecords.h.
    using TExplodeArray = QStringList;
    // tag + ":" + UTF-8 byte length + ">" + value, for a value outside ASCII
    // too. The caller puts the "<" into the tag ("<NAME").
    QString FormatAdifField(const QString &tag, const QString &value) const;
    // "<ADIF_VER:5>3.1.0<EOH>", one record and "<EOR>"; empty for a message
    // that is no well-formed record (or, N1MM+, not the original contact).
    // Values from these outside senders never carry "<" or ">" into the
    // record, and every length matches its value.
    QString N1MMToAdif(const QString &message) const;
    QString JS8CallToAdif(const QString &message) const;
    // The parts between separators; "" gives one empty part, a trailing
    // separator a trailing empty part, an empty separator the whole text.
    TExplodeArray Explode(const QString &separator, const QString &text) const;
    bool IsIOTAValid(const QString &text) const; // "EU-005", "EU 005"
    bool ContainsIOTA(const QString &text) const;
    // The callsign without its portable part (country-neutral suffixes
    // from the DXCC service's list).
    QString GetBaseCall(const QString &callsign) const;
    QString RemoveLineFeeds(const QString &text) const;
    // Line feeds to blanks, then characters of code 32 and below trimmed.
    QString ReplaceNewLines(const QString &text) const;
    QString ReplaceSpacesNbsp(const QString &text) const;
    // "<...>" pairs removed (at most 101); a stray ">" stays as text.
    QString StripHTML(const QString &text) const;
    // Trimmed; only blank, ASCII letters and digits and !#$%()*+,-./:<=>?@_|.
    QString RemoveUnsafeChars(const QString &text) const;
    QString ExtractNumber(const QString &text) const; // digits and "."
    // "." as decimal point whatever the locale; nullopt for no number.
    std::optional<double> DotStrToFloat(const QString &text) const;
    QString PadRight(const QString &text, int width) const;
    // Every "password=" value (any case, up to "&") becomes "***".
    QString HidePassword(const QString &url) const;
    // From a LocalTimeAtPrefix text: "GE/GM", "GM", "GA", "GE"; empty
    // when the hour is no number.
    QString GreetingForTime(const QString &localTime) const;
    // title + " ... (HAVRIK)" [+ ", database: " + open log's name].
    QString CaptionWithLogName(const QString &title) const;
    // "QRZ", "QRZCQ" or "Zorvan" by [Callbook] QRZ and QRZCQ.
    QString SelectedCallbook() const;
    // Full path of the desktop's browser opener; empty when none is found.
    QString SystemDefaultBrowser() const;
    // Runs the enter-frequency dialog through EnterFreqDialog.
    void ShowEnterFreqDialog() const;
    // Hooks, empty until set. OpenLogName: display name of the open log
    // (data module; empty: no name). EnterFreqDialog: creates TfrmEnterFreq,
    // shows it modally and frees it (rig window's subsystem; empty: nothing).
    std::function<QString()> OpenLogName;
    std::function<void()> EnterFreqDialog;

    // ---- Pick lists (dmUtils_PickLists.cpp) ----
    // Each filler empties the list first (FillContestCombo only when its
    // file can be read) and selects nothing. GUI thread. Modes: [NewQSO]
    // Modes split at "|" (empty parts skipped) or the built-in modes, then
    // [Modes] Digi split at "," with its empty parts. Bands: "2190M" to
    // "2MM". Enabled bands: up to the first empty slot. Frequencies:
    // [NewQSO] FreqList. Contests: an empty item and the lines of
    // ContestNameFile() sorted without regard to case. Logged contests:
    // LoggedContestNames (a database error reaches the caller).
    void FillModeCombo(class QComboBox *combo) const;
    void FillBandCombo(class QComboBox *combo) const;
    void FillEnabledBandCombo(class QComboBox *combo) const;
    void FillFreqCombo(class QComboBox *combo) const;
    void FillQSLSentCombo(class QComboBox *combo) const;
    void FillQSLRcvdCombo(class QComboBox *combo) const;
    void FillContestCombo(class QComboBox *combo) const;
    void FillLoggedContestCombo(class QComboBox *combo) const;
    // The defaults of [NewQSO] FreqList and Modes: "|"-separated, the modes
    // each preceded by "|".
    static QString DefaultFreqList();
    static QString DefaultModeList();
    // "ContestName.tab" in the per-user configuration folder.
    static QString ContestNameFile();
    // The distinct non-empty contest names of the open log, ascending; set
    // by the data layer (TdmData::LoggedContestNames). Empty: no names.
    std::function<QStringList()> LoggedContestNames;

    // ---- Window, grid, column and font persistence (dmUtils_Windows.cpp) ----
    // Placement, grid column layouts and fonts of windows in the settings
    // store: a window's section is its object name (or the given one), a
    // grid's is window name + "_" + grid name; both are per computer when
    // ConfigIni->IsLocalSection("WindowSize"). Everything does nothing
    // while no log is open. A data grid is a QTableView over a
    // TDataSetModel, a string grid a QTableWidget. GUI thread only; no
    // error is reported (a failed write is only noted in the debug log).
    struct TVisibleColumn
    {
        QString FieldName; // at most 20 characters
        bool Visible = false;
        bool Exists = false; // set by the QSO list when its grid has the column
    };
    using TColumnVisibleArray = std::vector<TVisibleColumn>;
    // Height, Width, Top, Left and Max false; a maximised window only Max.
    void StoreWindowPlacement(QWidget *window) const;
    void StoreWindowPlacementToSection(QWidget *window, const QString &section) const;
    // ApplyFontSettings, then the stored placement: maximised when Max;
    // a fixed-size dialog keeps its size; left and top default to 20. A
    // window that no screen shows at all is moved into a work area: of the
    // nearest screen with keepOnScreen, else of the primary screen.
    void RestoreWindowPlacement(QWidget *window) const;
    void RestoreWindowPlacementFromSection(QWidget *window, const QString &section, bool keepOnScreen) const;
    // Column layout (field name = width, in display order) of every data
    // grid of the window. LoadForm stops at the first grid without a
    // stored layout; names that are no identifiers are skipped.
    void SaveForm(QWidget *window) const;
    void LoadForm(QWidget *window) const;
    // The [Fonts] settings ("_win" keys): Windows family names that are
    // not installed map to the system font, monospaced ones ("Courier
    // New") to the system fixed font; "default" or size 0: system font.
    void ApplyFontSettings(QWidget *window) const;
    // The 47 QSO-list columns with their [Columns] visibility.
    TColumnVisibleArray LoadColumnVisibility() const;
    bool IsDarkTheme() const;      // text brighter than the base colour
    QColor GetGreenBarColor() const; // alternate row colour of green-bar grids
    // Green-bar grids of every window take the colour of the new theme.
    void ThemeChanged() const;
    // Calls ThemeChanged when the application palette or theme changes;
    // call once at start-up (idempotent).
    void HookThemeChange();
    // Name of the open log database (data module); empty: no log open.
    // Empty hook: a log counts as open while ConfigIni exists.
    std::function<QString()> OpenLogDatabaseName;

    // ---- HTTP requests and proxy settings (dmUtils_Http.cpp) ----
    // Blocking; any thread (each call makes its own client; settings are
    // read from ConfigIni at every call, none: a direct connection). No
    // exception leaves them. The client checks certificates and follows no
    // redirects.
    // [Program] Proxy, Port, User and Passwd (stored protected) into the
    // client; an empty Proxy means a direct connection.
    static void ApplyProxySettings(class THttpClient &client);
    // Writes [Program] Passwd in the protected form (for the preferences).
    static void StoreProxyPassword(const QString &password);
    // True when an HTTP answer (any status) came: status and the body as
    // lines each ended with CR LF. False otherwise: status 500 and answer
    // "(500):" + the failure text. A token gives "Authorization: Bearer",
    // a body is sent as application/json. Console line at debug level 1 and
    // above, with passwords in the URL and secrets in the answer masked.
    bool SendHttpRequest(const QString &method, const QString &url, const QString &token, const QString &body,
                         int &status, QString &answer) const;
    // Set by the shutdown: the callbook requests and SendHttpRequest in
    // flight give up, so their workers end before this module is freed.
    std::atomic<bool> RequestsStopping{false};
    // GET (10 s to connect, 15 s per read); true on any answer, with the
    // body's lines joined with CR LF and trimmed; false with "".
    bool HttpGetText(const QString &url, QString &text) const;
    // Percent-encoding of the UTF-8 bytes; only A-Z a-z 0-9 - . _ ~ are kept.
    static QString UrlEncode(const QString &text);

    // ---- Reference file dates, archives and xplanet (dmUtils_RefFiles.cpp) ----
    // Files below the per-user configuration folder ("home"): ctyfiles/ver.dat
    // (date stamp), ctyfiles/qslmgr.csv, dok_data/dok.csv, xplanet/geoconfig,
    // marker and bck.png. The dates never fail: 2000-01-01 for a missing or
    // unreadable file (older than any offered update); any thread. The list
    // files' dates are their modification time plus one day.
    QDateTime CountryFileDate() const;
    QDateTime QSLManagerFileDate() const;
    QDateTime DOKFileDate() const;
    // Unpacks a ".tar.gz" into the folder through libarchive (ExtractTarGz,
    // core/TarGzArchive.h): links, special files and paths leaving the
    // folder refuse the whole archive; true only when every entry was
    // written and moved into place (only expectedFiles when given).
    bool UnpackTarGz(const QString &archive, const QString &targetFolder,
                     const QStringList &expectedFiles = QStringList()) const;
    // An empty item, then "line 1;line 2" of every "*.txt" ZIP-code list,
    // sorted ignoring case. An unreadable list raises EReferenceFileError
    // (core/RefFiles.h); one removed since the folder scan is skipped.
    void LoadClubFileList(class QComboBox *combo) const;
    // The last word (position != 0) or first word (0; empty without a blank),
    // trimmed, cut before the first "-".
    QString ExtractZipCode(const QString &address, int position) const;
    // The xplanet command line for display ([xplanet] keys); empty when the
    // program is not installed. RunXplanet starts it from an argument list
    // (no shell); StopXplanet ends only the xplanet processes started here.
    QString XplanetCommand() const;
    void RunXplanet();
    void StopXplanet();
    // The "marker_file=" line of geoconfig points at home/xplanet/marker;
    // a missing or unwritable geoconfig raises EReferenceFileError.
    void SetXplanetMarkerFile() const;
    // Folders known to the data module; empty: home is the per-user
    // configuration folder, the ZIP-code lists are in its "zipcodes".
    std::function<QString()> HomeFolder;
    std::function<QString()> ZipCodeFolder;

private:
    QString RefHomeFolder() const;    // ends with "/"
    QString RefZipCodeFolder() const; // ends with "/"
    bool XplanetArguments(QString &program, QStringList &arguments, QString &command) const;

public:
    // ---- Hamlib daemon arguments (dmUtils_Hamlib.cpp) ----
    // Argument texts for rigctld ([TRX<n>]) and rotctld ([ROT<n>]) from the
    // "_win" device keys (RigctldSerialArgs, core/HamlibArgs.h); empty
    // without a model. "-T 127.0.0.1" is added unless the extra arguments
    // choose a listening address. Split them with SplitHamlibArguments.
    QString RigctldArguments(int rigNr) const;
    QString RotctldArguments(int rotNr) const;
    // Empties the combo, fills it from "listerPath -l" and selects the item
    // of currentModel (nothing when the lister fails or lacks the model).
    void FillRigModelCombo(const QString &currentModel, const QString &listerPath,
                           class QComboBox *combo) const;
    // The text before the first blank; empty without a blank.
    QString RigModelFromComboItem(const QString &itemText) const;
    // The sorted serial ports, then currentPort when it is not among them;
    // currentPort is selected.
    void FillSerialPortCombo(const QString &currentPort, class QComboBox *combo) const;

    // ---- External programs, scripts and viewers (dmUtils_Programs.cpp) ----
    // Programs are started from an argument list, never through a shell;
    // command lines the user typed are split by SplitCommandWords and
    // SplitQuotedArgs (core/CommandWords.h). GUI thread, except the date
    // helpers at the end (any thread).
    // The own folder, then package folders (Linux: /opt/hamlib*/bin for the
    // hamlib programs, /opt/TrustedQSL for tqsl, /opt/<name>; the last as
    // text wins), then the standard program folders (/usr/local/bin,
    // /usr/bin, /bin, sbin), then PATH; the name itself when none has it.
    QString LocateExternalProgram(const QString &name) const;
    // A name with a folder part: the file if it exists; else PATH, else
    // LocateExternalProgram when that found a real file; empty otherwise.
    QString ResolveProgramPath(const QString &name) const;
    // Program and arguments of the line (placeholder replaced in the
    // arguments), then extraArgs; with sandbox inside Flatpak through
    // "flatpak-spawn --host". False when the program was not found.
    bool SetupProcessCommand(class QProcess &process, const QString &line, const QStringList &extraArgs = {},
                             bool sandbox = false, const QString &placeholder = {},
                             const QString &value = {}) const;
    // Nothing for an empty line; a program not found is only a console
    // line. One that cannot start raises EProgramStartError
    // (core/ProgramStartError.h). workingFolder: the child's current folder.
    void StartProgram(const QString &line, const QStringList &extraArgs, bool wait,
                      const QString &workingFolder = {}) const;
    void RunAndWait(const QString &line) const;
    void RunOnBackground(const QString &line) const;
    // path + ".sh" (".cmd" on Windows).
    QString ScriptFileName(const QString &path) const;
    // "/bin/sh" file arguments... without waiting ("cmd.exe /C" on Windows).
    void RunScriptFile(const QString &file, const QStringList &arguments) const;
    bool IsProgramOnPath(const QString &line) const;
    bool IsFlatpak() const;
    bool IsSnap() const;
    bool IsOtherSandboxPackage() const;
    // rotctld beside [TRX] RigCtldPath_win (default: the located rigctld).
    QString DefaultRotctldPath() const;

    // "://" in the text: a URL for the desktop; otherwise a document.
    void OpenFileOrURL(const QString &text) const;
    // Error box "File not found:" for a missing file; editor [ExtView]
    // txt_win (empty: the desktop's opener).
    void OpenInTextEditor(const QString &file) const;
    // [Program] WebBrowser_win trimmed; empty when it is SystemDefaultBrowser.
    QString ConfiguredBrowser() const;
    void OpenInBrowser(const QString &url) const;
    void OpenFileInBrowser(const QString &file) const;
    // The configured browser, else the system's, with a web address or a
    // "file://" page ("#anchor" allowed). False, and nothing started, where
    // this computer has no browser to show it (core/HelpViewer.h).
    bool TryOpenInBrowser(const QString &address) const;
    // The help viewer's browser and its parameter pattern ("%s"); both
    // empty: the system's default browser.
    void SetHelpBrowser();
    QString HelpBrowserProgram;
    QString HelpBrowserParams;
    // Lower case, "/" to "_", every other character that is no letter,
    // digit, "-" or "_" to "_"; never empty ("_").
    QString CallToFileName(const QString &callsign) const;
    // home + "call_data/" + CallToFileName (home: HomeFolder, or the
    // per-user configuration folder).
    QString CallAttachmentDir(const QString &callsign) const;
    // "qsl_<name>_front" / "_back" with ".png", else ".jpg"; empty if none.
    QString QSLFrontImageFile(const QString &name) const;
    QString QSLBackImageFile(const QString &name) const;
    // Front image in [ExtView] img_win (default "eog"; empty: the desktop).
    void OpenQSLImage(const QString &callsign) const;
    // Web pages; every substituted value is URL-encoded.
    void OpenQRZPage(const QString &callsign) const;
    // The callsign's page under [Callbook] ZorvanHost; says so when unset.
    void OpenZorvanPage(const QString &callsign) const;
    void OpenGridMapPage(const QString &locator) const;
    // [NewQSO] UsrBtn with $CALL, $BAND, $MODE, $FREQ, $LOC and $MYLOC.
    void OpenUserButtonUrl() const;
    // The default of [NewQSO] UsrBtn: the QRZCQ page of the call.
    static QString DefaultUserButton();

    static QString PlatformKey(const QString &key); // key + "_win"
    QString GetHomeDirectory() const;               // ends with "/"
    bool IsControlKey(Qt::KeyboardModifiers state) const;
    QString FKeyName(int virtualKey) const; // 112 gives "F1"
    int KmToMiles(double km) const;         // halves to even
    QString SotaDateText(const QDate &date) const; // "DD/MM/YY"
    double LocalUtcDeltaHours() const;
    // "YYYY-MM-DD"; 1980-01-01 00:00:01 for any other text.
    QDateTime ParseYmdDate(const QString &text) const;
    QString YmdDateTimeText(const QDateTime &dateTime) const; // "yyyy-mm-dd hh:nn:ss"
    // folder + name of every file matching the mask, sorted ignoring case.
    void ListMatchingFiles(const QString &folder, const QString &mask, QStringList &list) const;

    // What the QSO window shows, for the user button (empty hook: all empty).
    struct TUserButtonFields
    {
        QString Call, Freq, Mode, Grid;
        QString MyLocator;       // the window's own locator
        QString EditedMyLocator; // own locator of the QSO edited or viewed
        bool EditMode = false;
        bool ViewMode = false;
    };
    std::function<TUserButtonFields()> UserButtonFields;
    // Replace the start of a child process and the desktop's URL handler
    // (tests); empty: QProcess and QDesktopServices.
    std::function<void(class QProcess &process, bool wait)> ProgramLauncher;
    std::function<void(const class QUrl &url)> UrlOpener;
    // Search folders of LocateExternalProgram; unset: the platform's.
    std::optional<QString> OwnProgramFolder;
    std::optional<QStringList> ProgramPackageRoots;
    std::optional<QStringList> StandardProgramFolders;

private:
    int ProgramDebugLevel() const;
    void LaunchProcess(class QProcess &process, bool wait) const;
    bool OpenUrlWithSystem(const class QUrl &url) const;
    QString QslImageFile(const QString &name, const QString &side) const;

public:

    // ---- CQ targets (dmUtils_Cq.cpp) ----
    // Whether a CQ of call aimed at target ("", "DX", a continent) is for this station.
    bool IsCqForMyContinent(const QString &call, const QString &target) const;

    // Callbook text helpers (dmUtils_CallbookText.cpp).
    QString ExtractQSLManager(const QString &route) const;
    QString RemoveNonCallChars(const QString &text) const;
    bool IsSimpleCallsign(const QString &call) const;
    QString USStateCode(const QString &text) const;

    // ---- Callbook lookups (dmUtils_Callbook.cpp) ----
    // QRZ XML, QRZCQ XML or the Zorvan callbook, as [Callbook] QRZ / QRZCQ
    // choose; credentials in [CallBook] (passwords and the QRZCQ key stored
    // protected, older plain values accepted). Service addresses: [Callbook]
    // QRZHost, QRZCQHost (https defaults), ZorvanHost (no default). Blocking, any thread:
    // the session fields are guarded by CallbookLock, never held during a
    // request. Every failure is result false plus the error text; nothing
    // throws. Secrets never reach the console or the debug log.
    bool LookupCallbook(const QString &callsign, TCallbookResult &result, QString &error);
    bool LookupQRZ(const QString &callsign, TCallbookResult &result, QString &error); // no DOK
    bool LookupQRZCQ(const QString &callsign, TCallbookResult &result, QString &error, bool retry);
    bool LookupZorvan(const QString &callsign, TCallbookResult &result, QString &error);
    bool LoginQRZ(QString &error);
    bool LoginQRZCQ(QString &error);
    bool LoginZorvan(QString &error);
    // [Callbook] ZorvanHost without a trailing "/": the one address of every
    // Zorvan request. Empty until the user fills it in (nobody runs a Zorvan
    // service for this program); no request goes out then.
    static QString ZorvanHost();
    // "The Zorvan address is not set: fill in the setting [Callbook] ZorvanHost."
    static QString ZorvanHostNotSetText();
    // Between the first opening tag ("<name>") and its closing tag, trimmed;
    // console line at debug level 1 and above.
    QString XmlTagValue(const QString &answer, const QString &openingTag) const;
    // Moves the old [CallBook] CBUser/CBPass to the service they belong to.
    void MigrateCallbookLogin();
    // Writes a password or the QRZCQ key in the protected form.
    static void StoreCallbookSecret(const QString &key, const QString &value);

private:
    static QString CallbookHost(const QString &key, const QString &fallback);
    // hostKey: the [Callbook] key of the service's address, for a refusal
    // to send the password or key in clear.
    bool QrzGet(const QString &url, const QString &hostKey, QString &answer, QString &error) const;
    // The proxy settings and the stop of RequestsStopping.
    void PrepareRequest(class THttpClient &client) const;
    mutable std::mutex CallbookLock; // guards the five fields below
    QString QrzSessionKey;
    QString QrzRefusedUser;
    QDateTime QrzNextLoginTime; // local time
    QString QrzcqSessionKey;
    QString ZorvanToken;

public:
    // ---- end of groups ----
};

extern TdmUtils *dmUtils;
