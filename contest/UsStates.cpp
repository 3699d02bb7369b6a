/*
 * Builds a sorted call=state list from the licence file, answers state lookups from it and runs
 * the download that supplies the source. SwitchOn takes the nearest step it can: load the list,
 * convert EN.dat, or offer a download. StartFccDownload hands the transfer to a worker, which the
 * one-shot timer tmrFCC polls until it ends; DownloadFinished then passes control back to the
 * owner, who can call SwitchOn again. Lookups need a loaded list, because they search FccStates in
 * KeyValueCompare order and keep what they find in FoundStates.
 */
#include "contest/UsStates.h"

#include "contest/frmWorkedGrids.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/frmProgress.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/InputQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/FccDownload.h"
#include "station/EventWait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

QString S(const char *text) { return QString::fromLatin1(text); }

const QString cStatesName = QStringLiteral("fcc_states.tab");
const QString cRejectsName = QStringLiteral("fcc_rejects.txt");
const QString cDupesName = QStringLiteral("fcc_dupes.txt");
const QString cSourceName = QStringLiteral("EN.dat");
const QString cQuestion = QStringLiteral("Question ...");

// Giving "=" and the end of the text the same code lets a bare key match a whole line: "K1ABC"
// equals "K1ABC=CT". FindKeyValue relies on this when it is passed just a call.
int KeyCode(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return -1;
    const char16_t c = text.at(at).unicode();
    return c == u'=' ? -1 : int(c);
}

// One output file written under a temporary name, put in place by Commit.
class TOutFile
{
public:
    explicit TOutFile(const QString &name) : Name(name), File(name + S(".tmp")) {}
    ~TOutFile()
    {
        // Closed before the removal, since some platforms refuse to delete an open file. Without a
        // successful Commit the temporary file goes away here, which also covers early returns.
        if (File.isOpen())
            File.close();
        if (!Committed)
            QFile::remove(File.fileName());
    }
    bool Open(QString &error)
    {
        if (File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return true;
        error = File.fileName() + S(": ") + File.errorString();
        return false;
    }
    void Line(const QByteArray &a, char sep, const QByteArray &b)
    {
        Buffer += a;
        Buffer += sep;
        Buffer += b;
        Buffer += '\n';
        // Lines gather in memory and go out once more than 1 MiB (1048576 bytes) is waiting;
        // Commit writes the remainder.
        if (Buffer.size() > (1 << 20))
            Flush();
    }
    void Line(const QByteArray &text)
    {
        Buffer += text;
        Buffer += '\n';
        if (Buffer.size() > (1 << 20))
            Flush();
    }
    bool Commit(QString &error)
    {
        Flush();
        if (!Failed && !File.flush())
            Failed = true;
        // Taken before close(), which can reset the error text.
        const QString why = File.errorString();
        File.close();
        if (Failed) {
            error = File.fileName() + S(": ") + why;
            return false;
        }
        // QFile::rename does not replace an existing file, so the earlier output has to go first.
        QFile::remove(Name);
        if (!File.rename(Name)) {
            error = Name + S(": ") + File.errorString();
            return false;
        }
        // After a successful rename File.fileName() is the final name, so without this flag the
        // destructor would delete the finished file.
        Committed = true;
        return true;
    }

private:
    void Flush()
    {
        // After one failed write nothing more is written, but the buffer is still emptied so that
        // it cannot grow. The failure surfaces in Commit.
        if (!Failed && File.write(Buffer) != Buffer.size())
            Failed = true;
        Buffer.clear();
    }
    QString Name;
    QFile File;
    QByteArray Buffer;
    bool Failed = false;
    bool Committed = false;
};

// Fields 2, 5 and 18 (counted from 1) of an entity record.
void EntityFields(const QByteArray &line, QByteArray &number, QByteArray &call, QByteArray &state)
{
    // The caller reuses these arrays for each record, so a short line must not inherit values from
    // the one before. "EN|123|||K1ABC|" gives number 123 and call K1ABC and leaves the state
    // empty, which gets the record rejected.
    number.clear();
    call.clear();
    state.clear();
    qsizetype start = 0;
    for (int field = 1; field <= 18; ++field) {
        qsizetype end = line.indexOf('|', start);
        const bool last = end < 0;
        if (last)
            end = line.size();
        if (field == 2)
            number = line.mid(start, end - start);
        else if (field == 5)
            call = line.mid(start, end - start);
        else if (field == 18)
            state = line.mid(start, end - start);
        if (last)
            return;
        start = end + 1;
    }
}

void Report(const TFccConversion &c)
{
    ConsoleWriteLine(S("Read:       ") + QString::number(c.Read) + S(" lines."));
    ConsoleWriteLine(S("Rejected:   ") + QString::number(c.Rejected) + S(" lines."));
    ConsoleWriteLine(S("Written:    ") + QString::number(c.Written) + S(" lines."));
    ConsoleWriteLine(S("Duplicates: ") + QString::number(c.Duplicates) + S(" lines."));
}

void FileError(TFccConversion &c, const QString &message)
{
    // The result keeps the first error, which later ones often merely follow from; the console
    // gets each of them.
    if (c.Error.isEmpty())
        c.Error = message;
    ConsoleWriteLine(S("File handling error occurred. Details: ") + message);
}

} // namespace

int KeyValueCompare(const QString &a, const QString &b)
{
    for (qsizetype at = 0;; ++at) {
        const int x = KeyCode(a, at);
        const int y = KeyCode(b, at);
        if (x != y)
            return x - y;
        // Equal and negative means both keys ended at the same place. "K1A=CT" against "K1AB=NY"
        // differs at position 3 instead, -1 against 66, and returns -67.
        if (x < 0)
            return 0;
    }
}

void SortKeyValueList(QStringList &list)
{
    // Stable, so lines with equal keys keep their given order.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return KeyValueCompare(a, b) < 0; });
}

int FindKeyValue(const QStringList &list, const QString &key)
{
    if (key.isEmpty())
        return -1;
    qsizetype low = 0;
    qsizetype high = list.size() - 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const int c = KeyValueCompare(list.at(middle), key);
        if (c == 0)
            return int(middle);
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

TFccConversion ConvertFccEnFile(const QString &sourceFile, const std::function<void(const QString &)> &step)
{
    TFccConversion result;
    const QDir folder = QFileInfo(sourceFile).absoluteDir();
    const auto report = [&](const char *text) {
        if (step)
            step(S(text));
    };
    report("Reading file...");

    // call "-" number "=" state, for every complete record.
    std::vector<QByteArray> work;
    {
        QFile in(sourceFile);
        TOutFile rejects(folder.filePath(cRejectsName));
        QString error;
        if (!in.open(QIODevice::ReadOnly))
            FileError(result, sourceFile + S(": ") + in.errorString());
        else if (!rejects.Open(error))
            FileError(result, error);
        else {
            QByteArray number, call, state;
            while (!in.atEnd()) {
                QByteArray line = in.readLine();
                // A blank line still carries its line break at this point, so an empty array
                // together with an error means the read failed. Leaving the loop keeps the records
                // read so far.
                if (line.isEmpty() && in.error() != QFileDevice::NoError) {
                    FileError(result, sourceFile + S(": ") + in.errorString());
                    break;
                }
                while (line.endsWith('\n') || line.endsWith('\r'))
                    line.chop(1);
                ++result.Read;
                EntityFields(line, number, call, state);
                // For example "K1ABC-123=CT". It is built before the check so that a rejected
                // record can be listed with whatever fields it had.
                QByteArray entry = call + '-' + number + '=' + state;
                if (!call.isEmpty() && !number.isEmpty() && !state.isEmpty())
                    work.push_back(std::move(entry));
                else {
                    rejects.Line(entry);
                    ++result.Rejected;
                }
            }
            if (!rejects.Commit(error))
                FileError(result, error);
        }
    }

    report("Sorting...(May take some time!)");
    // Without regard to case, so that the lines of one call follow each other.
    std::sort(work.begin(), work.end(),
              [](const QByteArray &a, const QByteArray &b) { return qstricmp(a.constData(), b.constData()) < 0; });

    report("Writing file...");
    TOutFile states(folder.filePath(cStatesName));
    TOutFile dupes(folder.filePath(cDupesName));
    QString error;
    // If the second file cannot be opened, the return destroys both objects and their temporary
    // files with them.
    if (!states.Open(error) || !dupes.Open(error)) {
        FileError(result, error);
        Report(result);
        return result;
    }
    // These seeds produce the heading: the first real call differs from "call", so "call=state" is
    // written and counted. For K1A with 1=CT and 2=NY the output is "call=state", then "K1A=NY"
    // after the loop, making Written 2 and Duplicates 1.
    QByteArray keptCall = "call", keptState = "state";
    qint64 keptNumber = 0;
    for (const QByteArray &line : work) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = line.left(equals);
        const qsizetype dash = key.indexOf('-');
        const QByteArray call = dash < 0 ? key : key.left(dash);
        bool isNumber = false;
        // The split is at the first dash, so a call with a dash of its own, as in "K1-A-12",
        // leaves "A-12", which is no number. It becomes -1 and the entry is skipped below without
        // being counted as rejected.
        qint64 number = dash < 0 ? -1 : key.mid(dash + 1).toLongLong(&isNumber);
        if (!isNumber)
            number = -1;
        const QByteArray state = line.mid(equals + 1);
        if (call.isEmpty() || state.isEmpty() || number < 0)
            continue;
        if (call != keptCall) {
            states.Line(keptCall, '=', keptState);
            ++result.Written;
            keptCall = call;
            keptState = state;
            keptNumber = number;
        } else {
            dupes.Line(keptCall, '=', keptState);
            ++result.Duplicates;
            // The sort compared the numbers as text, which puts 1000 before 999, so the last line
            // of a call need not hold its highest number.
            if (number > keptNumber) {
                keptState = state;
                keptNumber = number;
            }
        }
    }
    report("Done !");
    // The loop writes a call only when the next one begins, so the last call is still pending
    // here.
    states.Line(keptCall, '=', keptState);
    ++result.Written;
    // The list is put in place first; if that fails, the duplicates file is not committed either
    // and its destructor drops it.
    if (!states.Commit(error) || !dupes.Commit(error))
        FileError(result, error);
    Report(result);
    return result;
}

TFccConversion ConvertFccEnFile(const QString &sourceFile)
{
    return ConvertFccEnFile(sourceFile, {});
}

TUsStates::TUsStates(const QString &folder, QObject *owner) : QObject(owner), Folder(folder)
{
    tmrFCC = new QTimer(this);
    tmrFCC->setObjectName(S("tmrFCC"));
    tmrFCC->setInterval(1000);
    // Single shot, with each poll starting the next one itself, so ticks cannot run into each
    // other while a handler processes events or shows a box.
    tmrFCC->setSingleShot(true);
    connect(tmrFCC, &QTimer::timeout, this, [this] { RunGuarded(Parent, [this] { tmrFCCTimer(); }); });
}

TUsStates::~TUsStates()
{
    // The worker must have ended before the members it belongs to are destroyed. The timer is a
    // child object and is still alive at this point.
    CancelDownload();
}

QString TUsStates::StatesFile() const
{
    // HomeDir is read at each call, so the path follows a later change. With no folder and no
    // dmData the path is relative to the current directory.
    const QString home = Folder.isEmpty() && dmData ? dmData->HomeDir : Folder;
    return home + S("ctyfiles/") + cStatesName;
}

QString TUsStates::SourceFile() const
{
    return QFileInfo(StatesFile()).path() + QLatin1Char('/') + cSourceName;
}

QString TUsStates::ZipFile() const
{
    return QFileInfo(StatesFile()).path() + S("/l_amat.zip");
}

QString TUsStates::DefaultAddress()
{
    return S("https://data.fcc.gov/download/pub/uls/complete/l_amat.zip");
}

QString TUsStates::HostName(const QString &address)
{
    const QString host = QUrl(address.trimmed()).host();
    // An address without a scheme, such as "example/file.zip", parses as a plain path with no
    // host, and the default host is named instead.
    return host.isEmpty() ? QUrl(DefaultAddress()).host() : host;
}

bool TUsStates::Load()
{
    if (Loaded())
        return true;
    QFile file(StatesFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    }
    // The file's own order does not suit the binary search: its heading "call=state" stands first,
    // though lower-case letters sort after upper-case ones here. The heading stays in the list as
    // an ordinary line.
    SortKeyValueList(lines);
    FccStates = std::move(lines);
    return Loaded();
}

QString TUsStates::Lookup(const QString &call)
{
    // The cache is consulted before the list and is not tied to it, so code that empties or
    // replaces FccStates must clear FoundStates as well. Misses are not cached and search again
    // each time.
    if (const auto found = FoundStates.constFind(call); found != FoundStates.constEnd())
        return *found;
    const int at = FindKeyValue(FccStates, call);
    if (at < 0)
        return QString();
    const QString &line = FccStates.at(at);
    const QString state = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    FoundStates.insert(call, state);
    return state;
}

QString TUsStates::LookupUsState(const QString &call, const QString &band, const QString &mode, int &grade)
{
    grade = -1;
    QString state = Lookup(call);
    // An unknown call returns here with grade -1, without a worked-before query.
    if (state.isEmpty())
        return state;
    grade = TfrmWorkedGrids::WkdState(state, band, mode);
    if (grade == 1)
        state = state.toLower();
    return state;
}

bool TUsStates::SwitchOn(QWidget *parent)
{
    Parent = parent;
    if (Loaded())
        return true;
    const QString statesFile = StatesFile();
    const QString sourceFile = SourceFile();
    const QChar cr = QLatin1Char('\n');
    if (QFileInfo::exists(statesFile)) {
        const qint64 age = QFileInfo(statesFile).lastModified().secsTo(QDateTime::currentDateTime());
        // Whole days count, so a file aged 90 days and 23 hours still passes; the question comes
        // from 91 full days on.
        if (age / 86400 > 90
            && MessageDlg(cQuestion,
                          S("Source file ") + statesFile + S(" is over 90 days old.") + cr + cr
                              + S("Should it be updated?"),
                          mtConfirmation, mbYesNo, parent)
                   == mrYes) {
            // Both files have to go: with EN.dat left in place the nested call would offer to
            // convert the old data instead of downloading.
            QFile::remove(statesFile);
            QFile::remove(sourceFile);
            const bool on = SwitchOn(parent);
            if (!QFileInfo::exists(statesFile))
                return false;
            return on;
        }
        return Load();
    }
    if (QFileInfo::exists(sourceFile)) {
        if (MessageDlg(cQuestion,
                       S("Source file ") + sourceFile + S(" found!") + cr + cr + S("Should the ") + statesFile + cr
                           + S("to be built from source file ?"),
                       mtConfirmation, mbYesNo, parent)
            != mrYes)
            return false;
        // The conversion runs in this thread and blocks it, so pending events, such as repainting
        // after the question box, are handled first.
        QCoreApplication::processEvents();
        const bool progress = frmProgress != nullptr;
        if (progress) {
            frmProgress->show();
            frmProgress->DoInit(40, 10);
        }
        ConvertFccEnFile(sourceFile, [progress](const QString &text) {
            if (!progress)
                return;
            frmProgress->DoStep(text);
            // Compared with the exact text ConvertFccEnFile reports; if the wording there changes,
            // this wait silently drops out.
            if (text == S("Reading file..."))
                WaitProcessingEvents(100);
        });
        if (progress)
            frmProgress->hide();
        // The conversion's result is not looked at; the presence of the list decides. The nested
        // call then finds a fresh file, asks nothing about its age and loads it.
        return QFileInfo::exists(statesFile) && SwitchOn(parent);
    }
    if (MessageDlg(cQuestion,
                   S("Neither ") + statesFile + cr + S("nor ") + sourceFile + S(" found!") + cr + cr
                       + S("Try to load zipped source of USCalls from fcc ?"),
                   mtConfirmation, mbYesNo, parent)
        != mrYes)
        return false;
    const QString address = ConfigIni ? ConfigIni->ReadString(S("MonWsjtx"), S("FCC_Addr"), DefaultAddress())
                                      : DefaultAddress();
    if (MessageDlg(S("Info"),
                   S("If you have overseas connection to ") + HostName(address) + cr
                       + S("loading may take over 5 minutes!"),
                   mtConfirmation, mbOKCancel, parent)
        != mrCancel)
        StartFccDownload(parent);
    // Also reached when a download has just started, because the list does not exist until a later
    // conversion.
    return false;
}

void TUsStates::StartFccDownload(QWidget *parent)
{
    Parent = parent;
    QString address =
        ConfigIni ? ConfigIni->ReadString(S("MonWsjtx"), S("FCC_Addr"), DefaultAddress()) : DefaultAddress();
    // A stored FTP address is replaced before it is shown, so the question starts from the
    // default.
    if (address.trimmed().startsWith(S("ftp://"), Qt::CaseInsensitive))
        address = DefaultAddress();
    // Cancel still downloads from the address shown.
    if (InputQuery(S("FCC Address check"), S("Using Address (change if needed):"), address, parent) && ConfigIni)
        ConfigIni->WriteString(S("MonWsjtx"), S("FCC_Addr"), address);
    DownloadHost = HostName(address);
    // An earlier worker must have stopped before its target files are removed below. This also
    // hides the progress window, so it has to come before show().
    CancelDownload();
    if (frmProgress) {
        frmProgress->show();
        frmProgress->DoInit(200, 1);
        frmProgress->DoStep(S("Loading from ") + DownloadHost);
    }
    // With the old archive and EN.dat gone, a file found afterwards cannot be a leftover from an
    // earlier download.
    QFile::remove(ZipFile());
    QFile::remove(SourceFile());
    QDir().mkpath(QFileInfo(SourceFile()).path());
    Download = std::make_unique<TFccDownload>(address.trimmed(), ZipFile(), QFileInfo(SourceFile()).path(),
                                              cSourceName);
    // Serves just to collect the proxy settings, which are then copied to the download; no request
    // is made through it here.
    THttpClient proxy;
    TdmUtils::ApplyProxySettings(proxy);
    Download->SetProxy(proxy.ProxyHost, proxy.ProxyPort, proxy.ProxyUser, proxy.ProxyPass);
    Download->start();
    tmrFCC->start();
}

void TUsStates::tmrFCCTimer()
{
    tmrFCC->stop();
    if (!Download)
        return;
    switch (Download->State.load()) {
    case TFccDownload::Downloading: {
        // Decimal megabytes, rounded down: 12,345,678 bytes shows as 12M.
        const int megabytes = int(Download->BytesReceived / 1000000);
        if (frmProgress) {
            frmProgress->DoStep(S("Loading from ") + DownloadHost + S(" ") + QString::number(megabytes) + S("M"));
            frmProgress->DoPos(megabytes);
        }
        tmrFCC->start();
        break;
    }
    case TFccDownload::Unpacking:
        if (frmProgress)
            frmProgress->DoStep(S("Unzip ..."));
        tmrFCC->start();
        break;
    case TFccDownload::Done:
        // The state can read Done while the thread is still returning, so it is waited for before
        // the object is destroyed. Releasing it before the pause below also means that a
        // CancelDownload arriving through the processed events finds nothing to do.
        Download->wait();
        Download.reset();
        if (frmProgress) {
            frmProgress->DoStep(S("Done!"));
            // Lets the text stand for about a second.
            const QDeadlineTimer pause(1000);
            while (!pause.hasExpired()) {
                frmProgress->repaint();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(10);
            }
            frmProgress->hide();
        }
        // Called with the download already released, so the handler is free to call SwitchOn or
        // start another one.
        if (DownloadFinished)
            DownloadFinished();
        break;
    default: {
        if (frmProgress)
            frmProgress->hide();
        Download->wait();
        // Copied out before the object is destroyed. The box comes last because it processes
        // events while open, and by then no download is left to poll or cancel.
        const QString error = Download->ErrorText();
        Download.reset();
        MessageDlg(S("Error ..."), S("Loading from ") + DownloadHost + S(" failed:") + QLatin1Char('\n') + error,
                   mtError, mbOK, Parent);
        break;
    }
    }
}

void TUsStates::CancelDownload()
{
    if (!Download)
        return;
    // Polling stops first, so no tick acts on a download being torn down. Cancel asks the worker
    // to end and wait() blocks the caller until it has; DownloadFinished is not called on this
    // path.
    tmrFCC->stop();
    Download->Cancel();
    Download->wait();
    Download.reset();
    if (frmProgress)
        frmProgress->hide();
}
