// Finding and starting outside programs, user scripts, viewers and web
// pages. Programs get an argument list, never a shell command line.
#include "core/dmUtils.h"

#include "core/CommandWords.h"
#include "core/ConsoleLog.h"
#include "core/HelpViewer.h"
#include "core/MyIni.h"
#include "core/ProgramStartError.h"
#include "platform/ui/MessageDlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

#if defined(Q_OS_WIN)
// Empty on the other systems, so one file name built from name plus suffix serves all of them.
const QString cExeSuffix = QStringLiteral(".exe");
const QString cScriptSuffix = QStringLiteral(".cmd");
const QString cDefaultTextEditor = QStringLiteral("notepad.exe");
#else
const QString cExeSuffix;
const QString cScriptSuffix = QStringLiteral(".sh");
// The desktop opens the file with the program registered for text.
const QString cDefaultTextEditor = QStringLiteral("xdg-open");
#endif

const QString cQrzPage = QStringLiteral("https://www.qrz.com/db/");
const QString cGridMapPage = QStringLiteral("https://k7fry.com/grid/");
const QString cDefaultUserButton = QStringLiteral("https://www.qrzcq.com/call/$CALL");

// Gives back def when there is no ConfigIni object, so the methods below also work without loaded
// settings.
QString ReadSetting(const QString &section, const QString &key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(section, key, def) : def;
}

bool IsProgramFile(const QString &path)
{
    // QFileInfo follows symbolic links, so a link to a program passes. isFile is needed because
    // folders can carry the execute permission too.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString Joined(const QString &folder, const QString &name)
{
    // cleanPath folds doubled slashes, so folder may be given with or without one at its end.
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// Folders that hold one sub-folder per installed package.
QStringList DefaultPackageRoots()
{
    QStringList roots;
#if defined(Q_OS_WIN)
    for (const char *name : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const QString value = qEnvironmentVariable(name);
        // An unset variable reads as an empty string. It is left out, or Joined would build a path
        // that starts at the root of the drive.
        if (!value.isEmpty())
            roots << value;
    }
#else
    roots << QStringLiteral("/opt");
#endif
    return roots;
}

QStringList DefaultProgramFolders()
{
#if defined(Q_OS_WIN)
    return {};
#else
    return {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
            QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
#endif
}

void CannotOpenInTextEditor(const QString &file)
{
    MessageDlg(QStringLiteral("Error"),
               QStringLiteral("Cannot open the file in a text editor:\r\n") + file
                   + QStringLiteral("\r\n\r\nChoose the program for text files in Preferences -> External viewers."),
               mtError, mbOK);
}

// Throws EProgramStartError when the program cannot be started, in both modes. With wait it blocks
// the calling thread until the program ends, and its exit code is not looked at.
void DefaultLauncher(QProcess &process, bool wait)
{
    if (wait) {
        process.start();
        if (!process.waitForStarted(-1))
            throw EProgramStartError(process.program() + QStringLiteral(": ") + process.errorString());
        // The -1 switches off Qt's default limit of 30 seconds, so a long-running program is still
        // waited for.
        process.waitForFinished(-1);
        return;
    }
    // Detached, because the caller's QProcess is a local object: its destructor would kill a child
    // begun with start().
    if (!process.startDetached())
        throw EProgramStartError(process.program() + QStringLiteral(": ") + process.errorString());
}

} // namespace

int TdmUtils::ProgramDebugLevel() const
{
    return ConsoleDebugLevel ? ConsoleDebugLevel() : 0;
}

// A ProgramLauncher hook replaces the real start completely. It gets the process with program and
// arguments set but not yet started.
void TdmUtils::LaunchProcess(QProcess &process, bool wait) const
{
    if (ProgramLauncher)
        ProgramLauncher(process, wait);
    else
        DefaultLauncher(process, wait);
}

// With a UrlOpener hook the answer is true whatever the hook does; otherwise it is the desktop's
// own answer, which TryOpenInBrowser hands on.
bool TdmUtils::OpenUrlWithSystem(const QUrl &url) const
{
    if (!UrlOpener)
        return QDesktopServices::openUrl(url);
    UrlOpener(url);
    return true;
}

// Searches this program's own folder, then the package folders, the standard folders and at last
// PATH; the first step with a hit wins. When all fail it returns the bare file name, not an empty
// string, so a caller that needs an existing file must test the result as ResolveProgramPath does.
QString TdmUtils::LocateExternalProgram(const QString &name) const
{
    const QString exe = name + cExeSuffix;
    // An OwnProgramFolder that is set but empty skips this step, while one that is not set means
    // the folder of the running application.
    const QString own = OwnProgramFolder ? *OwnProgramFolder : QCoreApplication::applicationDirPath();
    if (!own.isEmpty() && IsProgramFile(Joined(own, exe)))
        return Joined(own, exe);

    QStringList candidates;
    const bool hamlib = name == QLatin1String("rigctld") || name == QLatin1String("rotctld")
                        || name == QLatin1String("rigctl");
    for (const QString &root : ProgramPackageRoots ? *ProgramPackageRoots : DefaultPackageRoots()) {
        if (hamlib) {
            // The rest of the folder name is free and may hold a version: hamlib-4.5 below /opt
            // leads to /opt/hamlib-4.5/bin/rigctld. QDir ignores case in such filters unless told
            // otherwise.
            const QStringList dirs = QDir(root).entryList({QStringLiteral("hamlib*")}, QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &dir : dirs) {
                const QString path = Joined(root, dir + QStringLiteral("/bin/") + exe);
                if (IsProgramFile(path))
                    candidates << path;
            }
        } else if (name == QLatin1String("tqsl")) {
            // The package folder is not named after the program here, so the general rule of the
            // last branch would miss it.
            const QString path = Joined(root, QStringLiteral("TrustedQSL/") + exe);
            if (IsProgramFile(path))
                candidates << path;
        } else {
            const QString path = Joined(root, name + QLatin1Char('/') + exe);
            if (IsProgramFile(path))
                candidates << path;
        }
    }
    if (!candidates.isEmpty()) {
        // Of several installed versions the one whose folder sorts last.
        std::sort(candidates.begin(), candidates.end());
        return candidates.last();
    }

    for (const QString &folder : StandardProgramFolders ? *StandardProgramFolders : DefaultProgramFolders()) {
        const QString path = Joined(folder, exe);
        if (IsProgramFile(path))
            return path;
    }
    const QString onPath = QStandardPaths::findExecutable(exe);
    return onPath.isEmpty() ? exe : onPath;
}

// Turns a program name from a command line into an existing file, or returns an empty string. A
// name with a slash or backslash is taken as a path and not searched for. For other names PATH
// comes first here, while LocateExternalProgram looks there last.
QString TdmUtils::ResolveProgramPath(const QString &name) const
{
    if (name.isEmpty())
        return {};
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QFileInfo(name).isFile() ? name : QString();
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QString bare = name;
    // LocateExternalProgram adds the suffix itself: without this cut rigctld.exe would be looked
    // up as rigctld.exe.exe.
    if (!cExeSuffix.isEmpty() && bare.endsWith(cExeSuffix, Qt::CaseInsensitive))
        bare.chop(cExeSuffix.size());
    // A bare name that was found nowhere is no path: never take a file of
    // the current folder for it.
    const QString located = LocateExternalProgram(bare);
    return QFileInfo(located).isAbsolute() && QFileInfo(located).isFile() ? located : QString();
}

// Fills in program and arguments but starts nothing. After false the process may hold an
// incomplete command and must not be started. The placeholder is replaced after the line is split
// into words, so a value with blanks stays inside its one argument.
bool TdmUtils::SetupProcessCommand(QProcess &process, const QString &line, const QStringList &extraArgs,
                                   bool sandbox, const QString &placeholder, const QString &value) const
{
    process.setArguments({});
    QString program;
    QStringList arguments;
    bool ok = false;
    if (sandbox && IsFlatpak()) {
        // Inside Flatpak the command runs on the host through flatpak-spawn, so the program is not
        // looked up here: "eog -f" becomes flatpak-spawn --host eog -f. The result then says only
        // that the line held at least one word.
        QStringList words = SplitCommandWords(line);
        if (!placeholder.isEmpty())
            words = ReplaceInArgs(words, placeholder, value);
        program = QStringLiteral("flatpak-spawn");
        arguments = QStringList{QStringLiteral("--host")} + words;
        ok = !words.isEmpty();
    } else {
        ok = SplitQuotedArgs(line, [this](const QString &n) { return ResolveProgramPath(n); }, program, arguments);
        if (!placeholder.isEmpty())
            arguments = ReplaceInArgs(arguments, placeholder, value);
    }
    // Added after splitting and replacing, so a file name with blanks, quotes or the placeholder's
    // text arrives unchanged as one argument.
    arguments += extraArgs;
    process.setProgram(program);
    process.setArguments(arguments);
    if (ProgramDebugLevel() >= 1) {
        ConsoleWriteLine(QStringLiteral("AProcess.Executable: ") + program);
        ConsoleWriteLine(QStringLiteral(" Parameters: ") + arguments.join(QLatin1Char(' ')));
    }
    return ok;
}

// A blank line does nothing, and a program that is not found is only logged at debug level 1 or
// higher. A program that is found but fails to start raises EProgramStartError from
// DefaultLauncher, which callers have to expect.
void TdmUtils::StartProgram(const QString &line, const QStringList &extraArgs, bool wait,
                            const QString &workingFolder) const
{
    if (line.trimmed().isEmpty())
        return;
    QProcess process;
    if (!SetupProcessCommand(process, line, extraArgs)) {
        if (ProgramDebugLevel() >= 1)
            ConsoleWriteLine(line + QStringLiteral(" not found!"));
        return;
    }
    // Without a folder the new program inherits the current folder of this one.
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    LaunchProcess(process, wait);
}

void TdmUtils::RunAndWait(const QString &line) const
{
    StartProgram(line, {}, true);
}

void TdmUtils::RunOnBackground(const QString &line) const
{
    if (ProgramDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("RunOnBackground start ") + line);
    StartProgram(line, {}, false);
}

// Only appends, so path has to come without an extension: "backup" gives backup.cmd on Windows and
// backup.sh elsewhere.
QString TdmUtils::ScriptFileName(const QString &path) const
{
    return path + cScriptSuffix;
}

// The interpreter is the program and the script its argument, so under /bin/sh the file needs no
// execute permission. The script is not waited for.
void TdmUtils::RunScriptFile(const QString &file, const QStringList &arguments) const
{
    QProcess process;
#if defined(Q_OS_WIN)
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setArguments(QStringList{QStringLiteral("/C"), file} + arguments);
#else
    // The script file and each argument are separate words for /bin/sh.
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{file} + arguments);
#endif
    if (ProgramDebugLevel() >= 1) {
        ConsoleWriteLine(QStringLiteral("AProcess.Executable: ") + process.program());
        ConsoleWriteLine(QStringLiteral(" Parameters: ") + process.arguments().join(QLatin1Char(' ')));
    }
    LaunchProcess(process, false);
}

// Takes a whole command line, not just a name, and starts nothing. Through ResolveProgramPath it
// also accepts programs outside PATH, such as those in this program's own folder.
bool TdmUtils::IsProgramOnPath(const QString &line) const
{
    QString program;
    QStringList arguments;
    return SplitQuotedArgs(line, [this](const QString &n) { return ResolveProgramPath(n); }, program, arguments);
}

bool TdmUtils::IsFlatpak() const
{
    // Flatpak places this file at the root of each sandbox it creates.
    return QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}

bool TdmUtils::IsSnap() const
{
    // snapd sets this variable for the programs it runs.
    return !qEnvironmentVariable("SNAP").isEmpty();
}

bool TdmUtils::IsOtherSandboxPackage() const
{
    return false;
}

// Derives the path from that of rigctld, replacing the file name and keeping folder and extension:
// /opt/hamlib-4.5/bin/rigctld gives /opt/hamlib-4.5/bin/rotctld. Whether that file exists is not
// tested.
QString TdmUtils::DefaultRotctldPath() const
{
    const QString p = ReadSetting(QStringLiteral("TRX"), PlatformKey(QStringLiteral("RigCtldPath")),
                                  LocateExternalProgram(QStringLiteral("rigctld")));
    const QFileInfo info(p);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // A bare name must stay bare. QFileInfo::path() returns "." for it, and "./rotctld" would mean
    // a file of the current folder instead of one to be searched for.
    if (!p.contains(QLatin1Char('/')) && !p.contains(QLatin1Char('\\')))
        return QStringLiteral("rotctld") + suffix;
    return info.path() + QStringLiteral("/rotctld") + suffix;
}

// Only "://" marks a URL; other text is taken as a file path. It is made absolute because a file
// URL has no current folder to start from.
void TdmUtils::OpenFileOrURL(const QString &text) const
{
    if (text.contains(QLatin1String("://")))
        OpenUrlWithSystem(QUrl(text));
    else
        OpenUrlWithSystem(QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()));
}

void TdmUtils::OpenInTextEditor(const QString &file) const
{
    if (!QFileInfo::exists(file)) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("File not found:\r\n") + file, mtError, mbOK);
        return;
    }
    // Trimmed, so a setting of nothing but blanks also selects the default editor.
    QString editor = ReadSetting(QStringLiteral("ExtView"), PlatformKey(QStringLiteral("txt")), QString()).trimmed();
    if (editor.isEmpty())
        editor = cDefaultTextEditor;
    QProcess process;
    if (!SetupProcessCommand(process, editor, {file})) {
        CannotOpenInTextEditor(file);
        return;
    }
    // The hook takes over the start here, so neither the exit code nor a failed start is watched
    // in that case.
    if (ProgramLauncher) {
        ProgramLauncher(process, false);
        return;
    }
    // Not detached: the desktop's opener finds no program and says so only by
    // its exit code (xdg-open exits 3), which would otherwise go unseen. The
    // watcher has no parent, so the program's end never ends the editor.
    auto *watched = new QProcess;
    // The local process only served to work out the command and ends with this method. The watcher
    // lives on the heap until one of the two handlers below deletes it.
    watched->setProgram(process.program());
    watched->setArguments(process.arguments());
    // The editor's output goes straight to this program's own output, so none of it piles up
    // unread in the watcher.
    watched->setProcessChannelMode(QProcess::ForwardedChannels);
    watched->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(watched, &QProcess::finished, watched, [watched, file](int code, QProcess::ExitStatus status) {
        watched->deleteLater();
        // An editor that crashes is not reported: it had started, so the message about choosing a
        // program would not fit.
        if (status == QProcess::NormalExit && code != 0)
            CannotOpenInTextEditor(file);
    });
    QObject::connect(watched, &QProcess::errorOccurred, watched, [watched, file](QProcess::ProcessError error) {
        // After FailedToStart Qt sends no finished signal, so the watcher is deleted here. After a
        // crash finished does follow and its handler deletes the object; doing it here as well is
        // not needed.
        if (error != QProcess::FailedToStart)
            return;
        watched->deleteLater();
        CannotOpenInTextEditor(file);
    });
    // Started only after both handlers are connected, because a failed start can be signalled from
    // within start().
    watched->start();
}

// An empty result means "leave it to the desktop". A setting that names the system's default
// browser counts as that too, so callers have one case less to tell apart.
QString TdmUtils::ConfiguredBrowser() const
{
    const QString b = ReadSetting(QStringLiteral("Program"), PlatformKey(QStringLiteral("WebBrowser")), QString()).trimmed();
    return b == SystemDefaultBrowser() ? QString() : b;
}

// A configured browser that is not found is only logged by StartProgram, and one that fails to
// start throws. Use TryOpenInBrowser where the caller needs an answer instead.
void TdmUtils::OpenInBrowser(const QString &url) const
{
    const QString b = ConfiguredBrowser();
    if (ProgramDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("OpenInBrowser: ") + url + QStringLiteral(" with ") + b);
    if (!b.isEmpty())
        StartProgram(b, {url}, false);
    else
        OpenUrlWithSystem(QUrl(url));
}

void TdmUtils::OpenFileInBrowser(const QString &file) const
{
    // Looks for the text anywhere in the path and in any case, so page.htm, page.html and
    // PAGE.HTML all pass. Other files go to the desktop's opener.
    if (!file.toUpper().contains(QLatin1String(".HTM"))) {
        OpenFileOrURL(file);
        return;
    }
    QString b = ConfiguredBrowser();
    if (b.isEmpty())
        b = SystemDefaultBrowser();
    if (b.isEmpty())
        OpenFileOrURL(file); // no browser program: the desktop decides
    else
        StartProgram(b, {file}, false);
}

// Reports failure by its result instead of an exception or a message. True means that the start or
// the desktop's opener reported success, not that the page was shown.
bool TdmUtils::TryOpenInBrowser(const QString &address) const
{
    QString b = ConfiguredBrowser();
    // Tests that replace the desktop's opener stand for a computer with one.
    if (b.isEmpty() && !UrlOpener && !ProgramLauncher && !WebBrowserAvailable())
        return false;
    const bool page = address.startsWith(QLatin1String("file://"));
    // Local pages go to the default browser program by preference; web addresses without a
    // configured browser go to the desktop.
    if (b.isEmpty() && page)
        b = SystemDefaultBrowser();
    if (b.isEmpty())
        return OpenUrlWithSystem(page ? HelpFileUrl(address.mid(7)) : QUrl(address));
    QProcess process;
    if (!SetupProcessCommand(process, b, {address}))
        return false;
    try {
        LaunchProcess(process, false);
    } catch (const EProgramStartError &) {
        return false;
    }
    return true;
}

// Copies the setting as it is now, so this has to be called again after the browser setting
// changes.
void TdmUtils::SetHelpBrowser()
{
    const QString b = ConfiguredBrowser();
    HelpBrowserProgram = b;
    HelpBrowserParams = b.isEmpty() ? QString() : QStringLiteral("%s");
}

// OK1ABC/P becomes ok1abc_p, and "../x" becomes "___x". Applying it to its own result changes
// nothing, which the image methods rely on when they pass on a converted name.
QString TdmUtils::CallToFileName(const QString &callsign) const
{
    QString name = callsign;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name = name.toLower();
    // The name becomes a folder and file name: nothing that could leave
    // the attachment folder or mean something to the file system.
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!keep)
            c = QLatin1Char('_');
    }
    // An empty name would make the path of CallAttachmentDir end at call_data itself, the parent
    // of all the call folders.
    return name.isEmpty() ? QStringLiteral("_") : name;
}

// Only builds the path, without a slash at its end; the folder is neither created nor tested.
QString TdmUtils::CallAttachmentDir(const QString &callsign) const
{
    QString home = HomeFolder ? HomeFolder() : QString();
    if (home.isEmpty())
        home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/havrik/");
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home + QStringLiteral("call_data/") + CallToFileName(callsign);
}

// The converted call appears twice, as folder and in the file name:
// call_data/ok1abc/qsl_ok1abc_front.png. With both formats present the .png wins; with neither the
// result is empty.
QString TdmUtils::QslImageFile(const QString &name, const QString &side) const
{
    const QString base = CallAttachmentDir(name) + QStringLiteral("/qsl_") + CallToFileName(name) + side;
    for (const char *ext : {".png", ".jpg"}) {
        const QString path = base + QLatin1String(ext);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString TdmUtils::QSLFrontImageFile(const QString &name) const
{
    return QslImageFile(name, QStringLiteral("_front"));
}

QString TdmUtils::QSLBackImageFile(const QString &name) const
{
    return QslImageFile(name, QStringLiteral("_back"));
}

void TdmUtils::OpenQSLImage(const QString &callsign) const
{
    const QString name = CallToFileName(callsign);
    const QString front = QSLFrontImageFile(name);
    if (front.isEmpty())
        return;
    // Without a stored setting the viewer is eog; if the value is blank, the desktop's opener
    // shows the image instead.
    const QString viewer = ReadSetting(QStringLiteral("ExtView"), PlatformKey(QStringLiteral("img")), QStringLiteral("eog")).trimmed();
    // The viewer starts in the attachment folder; the program's own
    // current folder is left alone (other threads may rely on it).
    if (!viewer.isEmpty())
        StartProgram(viewer, {front}, false, CallAttachmentDir(name));
    else
        OpenFileOrURL(front);
}

void TdmUtils::OpenQRZPage(const QString &callsign) const
{
    OpenInBrowser(cQrzPage + UrlEncode(GetBaseCall(callsign)));
}

void TdmUtils::OpenZorvanPage(const QString &callsign) const
{
    const QString host = ZorvanHost();
    if (host.isEmpty()) {
        // Without a host there is no address to build, so the user is told and no browser starts.
        MessageDlg(QStringLiteral("Info ..."), ZorvanHostNotSetText(), mtInformation, mbOK);
        return;
    }
    OpenInBrowser(host + QLatin1Char('/') + UrlEncode(GetBaseCall(callsign)));
}

// The given locator goes into qth and the station's own into from; a missing own locator leaves
// from empty.
void TdmUtils::OpenGridMapPage(const QString &locator) const
{
    const QString own = ReadSetting(QStringLiteral("Station"), QStringLiteral("LOC"), QString());
    OpenInBrowser(cGridMapPage + QStringLiteral("?qth=") + UrlEncode(locator) + QStringLiteral("&from=") + UrlEncode(own));
}

QString TdmUtils::DefaultUserButton()
{
    return cDefaultUserButton;
}

// Fills the placeholders of the user's URL with the fields of the current entry. Without a
// UserButtonFields hook the fields have their default values, and an empty URL means that the
// button does nothing.
void TdmUtils::OpenUserButtonUrl() const
{
    QString url = ReadSetting(QStringLiteral("NewQSO"), QStringLiteral("UsrBtn"), DefaultUserButton());
    if (url.isEmpty())
        return;
    const TUserButtonFields f = UserButtonFields ? UserButtonFields() : TUserButtonFields();
    // While an entry is edited or viewed, the own locator is the one that belongs to it, not the
    // general one.
    const QString myLoc = (f.EditMode || f.ViewMode) ? f.EditedMyLocator : f.MyLocator;
    // Values are encoded, so none can add a placeholder or change the URL's parts.
    url.replace(QLatin1String("$CALL"), UrlEncode(f.Call));
    url.replace(QLatin1String("$BAND"), UrlEncode(BandFromFreq(f.Freq)));
    url.replace(QLatin1String("$MODE"), UrlEncode(f.Mode));
    url.replace(QLatin1String("$FREQ"), UrlEncode(f.Freq));
    // Does not touch $MYLOC, since the dollar sign must stand directly before LOC.
    url.replace(QLatin1String("$LOC"), UrlEncode(f.Grid));
    url.replace(QLatin1String("$MYLOC"), UrlEncode(myLoc));
    OpenInBrowser(url);
}

// The suffix is part of the stored key names, so RigCtldPath is kept as RigCtldPath_win. Changing
// it would leave existing settings unread.
QString TdmUtils::PlatformKey(const QString &key)
{
    return key + QStringLiteral("_win");
}

QString TdmUtils::GetHomeDirectory() const
{
    return QDir::homePath() + QLatin1Char('/');
}

bool TdmUtils::IsControlKey(Qt::KeyboardModifiers state) const
{
    // An exact comparison: Ctrl together with Shift or Alt does not count.
    return state == Qt::ControlModifier;
}

// Expects Windows virtual key codes, where the function keys start at 112: 112 gives F1 and 123
// gives F12.
QString TdmUtils::FKeyName(int virtualKey) const
{
    return QStringLiteral("F") + QString::number(virtualKey - 111);
}

// 100 km are 62.137 miles and give 62.
int TdmUtils::KmToMiles(double km) const
{
    // Halves to even, as the default rounding mode does.
    return static_cast<int>(std::nearbyint(0.621371192 * km));
}

QString TdmUtils::SotaDateText(const QDate &date) const
{
    return date.toString(QStringLiteral("dd/MM/yy"));
}

// The offset of local time from UTC, positive to the east: 2.0 for two hours ahead, 5.5 for five
// and a half.
double TdmUtils::LocalUtcDeltaHours() const
{
    const QDateTime clock = NowUtc ? NowUtc() : QDateTime::currentDateTimeUtc();
    const QDateTime local = clock.toLocalTime();
    // Takes over the digits of the local clock and only labels them UTC, without converting. The
    // difference to real UTC is then the offset; with two local times it would vanish.
    const QDateTime localAsUtc(local.date(), local.time(), Qt::UTC);
    // Whole seconds: "now" is rounded to the second.
    const qint64 seconds = std::llround(GetUtcDateTime(0).msecsTo(localAsUtc) / 1000.0);
    return static_cast<double>(seconds) / 3600.0;
}

// Text that is no date gives 1 January 1980 at 00:00:01. The one second tells it from a real date,
// which comes back at midnight.
QDateTime TdmUtils::ParseYmdDate(const QString &text) const
{
    const std::optional<QDate> date = ParseIsoDate(text);
    if (!date)
        return QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1));
    return QDateTime(*date, QTime(0, 0));
}

QString TdmUtils::YmdDateTimeText(const QDateTime &dateTime) const
{
    // Large MM is the month and small mm the minutes. An invalid value gives an empty string.
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Replaces the old content of list. The folder needs a slash at its end, because names are
// appended directly: "/logs/" and "a.txt" give /logs/a.txt. A folder that does not exist leaves
// the list empty.
void TdmUtils::ListMatchingFiles(const QString &folder, const QString &mask, QStringList &list) const
{
    list.clear();
    QStringList names = QDir(folder).entryList({mask}, QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    for (const QString &n : names)
        list << folder + n;
}
