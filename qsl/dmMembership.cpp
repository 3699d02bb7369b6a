/*
 * Finds the member list files of the five configured club slots, turns their lines into member
 * records and checks a server for newer lists. A slot's configured value leads to a file name,
 * then to a path in FilesToUpdate. TMembersipThread compares the server's time for each path with
 * the one stored under ClubUpdates, and hands the newer ones back to the GUI thread, where
 * AskForUpdate opens the job window. FCheckRunning admits one check at a time and must be cleared
 * on every way out; FClosing keeps a late check from asking during destruction.
 */
#include "qsl/dmMembership.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/frmImportProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Stands for a list with no stored update time; a server time after it counts as newer.
const QString cDefaultLastUpdate = QStringLiteral("2000-01-01 00:00:01");

bool DebugOn()
{
    return dmData && dmData->DebugLevel != 0;
}

QString ClubsValue(int slot)
{
    return ConfigIni ? ConfigIni->ReadString(QStringLiteral("Clubs"), ClubSlotKey(slot), QString()) : QString();
}

void WrongDate(const QString &call, const QString &nr, const QString &label, const QString &text)
{
    ConsoleWriteLine(QStringLiteral("Wrong date to encode!"));
    ConsoleWriteLine(QStringLiteral("Call: ") + call);
    ConsoleWriteLine(QStringLiteral("Club nr: ") + nr);
    ConsoleWriteLine(label + text);
}

// toInt alone would accept a sign, so a date piece such as "-1" or "+5" would pass as a number;
// both are refused here. An empty text fails too.
bool WholeNumber(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && !text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('-'));
}

} // namespace

TdmMembership::TdmMembership(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmMembership"));
}

TdmMembership::~TdmMembership()
{
    // A check still asking the server hands over to a module that is gone:
    // wait for it, it ends within its request time-outs.
    FClosing = true;
    // Events must be processed while waiting: the thread hands its result over with a blocking
    // queued call to this object, and a plain wait would leave both sides stuck. FClosing, set
    // before, makes that call return without a question.
    while (FCheckRunning.load()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

QString TdmMembership::MembershipHost()
{
    // No list server of ours is published, so none is assumed.
    QString host = ConfigIni
                       ? ConfigIni->ReadString(QStringLiteral("Clubs"), QStringLiteral("MembershipHost"), QString()).trimmed()
                       : QString();
    // The request path is appended with its own leading slash, so trailing ones are cut. An empty
    // result means that no server check takes place.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString TdmMembership::MembershipHostMissing()
{
    return HostNotSetText(QStringLiteral("The host of the club-list downloads"), QStringLiteral("Clubs"),
                          QStringLiteral("MembershipHost"));
}

// Tries date with time first, then a date alone, which counts as midnight: "2024-03-05" becomes
// 2024-03-05 00:00:00. Anything else gives an invalid value, so callers have to test isValid.
QDateTime TdmMembership::ParseUpdateTime(const QString &text)
{
    const QString t = text.trimmed();
    QDateTime when = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!when.isValid()) {
        const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            when = QDateTime(date, QTime(0, 0));
    }
    return when;
}

// The part before the first semicolon, in lower case, names the file: "ABC;Some Club" gives
// "abc.txt". A value with a slash, a backslash or two dots gives an empty name, as it could point
// outside the member directories.
QString TdmMembership::ClubFileName(const QString &value)
{
    const QString name = value.section(QLatin1Char(';'), 0, 0).toLower();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return QString();
    return name + QStringLiteral(".txt");
}

// The local copy wins over the shared one of the same name. The directories are joined to the name
// as they are, so they have to end with a separator.
QString TdmMembership::FindClubFile(const QString &value) const
{
    if (value.isEmpty() || !dmData)
        return QString();
    const QString name = ClubFileName(value);
    if (name.isEmpty())
        return QString();
    if (QFileInfo::exists(dmData->MembersDir + name))
        return dmData->MembersDir + name;
    if (QFileInfo::exists(dmData->ShareMembersDir + name))
        return dmData->ShareMembersDir + name;
    return QString();
}

void TdmMembership::LoadClubFileList()
{
    FilesToUpdate.clear();
    for (int slot = 1; slot <= 5; ++slot) {
        const QString path = FindClubFile(ClubsValue(slot));
        if (!path.isEmpty())
            FilesToUpdate << path;
    }
}

// The way back from file to slot: the file configured in slot 3 gives "club3". The name must come
// without a directory and in lower case, as ClubFileName builds it; the first matching slot wins.
QString TdmMembership::ClubTableName(const QString &fileName) const
{
    // A refused slot value also has an empty file name, so an empty argument would match that
    // slot.
    if (fileName.isEmpty())
        return QString();
    for (int slot = 1; slot <= 5; ++slot)
        if (ClubFileName(ClubsValue(slot)) == fileName)
            return QStringLiteral("club") + QString::number(slot);
    return QString();
}

QDateTime TdmMembership::GetLastUpdate(const QString &fileName) const
{
    QString text = ConfigIni ? ConfigIni->ReadString(QStringLiteral("ClubUpdates"), fileName, cDefaultLastUpdate)
                             : cDefaultLastUpdate;
    // The key can exist with a blank value, in which case ReadString does not supply the default.
    if (text.trimmed().isEmpty())
        text = cDefaultLastUpdate;
    // The stored value carries its time: a date-only reading would offer a
    // list updated the same day again.
    const QDateTime when = ParseUpdateTime(text);
    // The result is valid in every case, so the thread can compare it without a test.
    return when.isValid() ? when : ParseUpdateTime(cDefaultLastUpdate);
}

// Writes the format that ParseUpdateTime tries first. The key must be the bare file name, since
// the thread looks it up that way.
void TdmMembership::SaveLastUpdate(const QString &fileName, const QDateTime &when) const
{
    if (ConfigIni)
        ConfigIni->WriteString(QStringLiteral("ClubUpdates"), fileName,
                               when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

// Takes trimmed fields in the order call, number, from date, to date. On a bad date it returns
// false with the label and text for the message, and rec stays empty.
bool TdmMembership::ParseMemberFields(const QStringList &parts, TMemberRecord &rec, QString &badLabel,
                                      QString &badText)
{
    rec = TMemberRecord();
    const QString call = parts.value(0);
    QString nr = parts.size() > 1 ? parts[1] : QString();
    QString from, to;
    // A line without date fields counts as a membership over the whole default range.
    if (parts.size() < 3) {
        from = QStringLiteral("1945-01-01");
        to = QStringLiteral("2050-12-31");
    } else {
        const QString fromText = parts[2];
        QString toText = parts.size() > 3 ? parts[3] : QString();
        {
            // The pieces are cut by position, so the separator does not matter: "2005/03/17"
            // becomes "2005-03-17", and "2005-03" gets day 01. An empty from date or a bare year
            // fails the number test and rejects the line, unlike an empty to date, which is
            // allowed.
            const QString y = fromText.mid(0, 4);
            QString m = fromText.mid(5, 2);
            const QString d = fromText.size() > 7 ? fromText.mid(8, 2) : QStringLiteral("01");
            int yi, mi, di;
            if (!WholeNumber(y, yi) || !WholeNumber(m, mi) || !WholeNumber(d, di)) {
                badLabel = QStringLiteral("From date: ");
                badText = fromText;
                return false;
            }
            if (mi == 0)
                m = QStringLiteral("01");
            from = y + QLatin1Char('-') + m + QLatin1Char('-') + d;
        }
        // A dash or a missing field means an open end, stored as the far date below.
        if (toText == QLatin1String("-"))
            toText.clear();
        if (toText.isEmpty()) {
            to = QStringLiteral("2050-12-31");
        } else {
            const QString y = toText.mid(0, 4);
            QString m = toText.mid(5, 2);
            // A missing day becomes 0 here, which the step below turns into the last day of the
            // month.
            QString d = toText.size() > 7 ? toText.mid(8, 2) : QStringLiteral("0");
            int yi, mi, di;
            if (!WholeNumber(y, yi) || !WholeNumber(m, mi) || !WholeNumber(d, di)) {
                badLabel = QStringLiteral("To date: ");
                badText = toText;
                return false;
            }
            // Month 0 means the end of the year. The number has to change along with the text,
            // because daysInMonth below works with it.
            if (mi == 0) {
                m = QStringLiteral("12");
                mi = 12;
            }
            // "2023-02" ends on 2023-02-28 and "2023-00" on 2023-12-31; asking the calendar takes
            // care of leap years.
            if (di == 0)
                d = QStringLiteral("%1").arg(QDate(yi, mi, 1).daysInMonth(), 2, 10, QLatin1Char('0'));
            to = y + QLatin1Char('-') + m + QLatin1Char('-') + d;
        }
    }
    // Lists without member numbers use the call as the number, so ClubNr is empty only when the
    // call is empty too.
    if (nr.isEmpty())
        nr = call;
    rec.ClubNr = nr.left(20);
    rec.ClubCall = call.left(50);
    rec.FromDate = from.left(10);
    rec.ToDate = to.left(10);
    return true;
}

// A line with a bad date is reported on the console and gives an empty record, so callers can tell
// it by the empty ClubCall.
TMemberRecord TdmMembership::ParseMemberLine(const QString &line)
{
    QStringList parts = line.split(QLatin1Char(';'));
    for (QString &p : parts)
        p = p.trimmed();
    TMemberRecord rec;
    QString badLabel, badText;
    if (!ParseMemberFields(parts, rec, badLabel, badText)) {
        WrongDate(parts.value(0), parts.value(1), badLabel, badText);
        return TMemberRecord();
    }
    return rec;
}

// Joins the first two lines with a semicolon, the form ClubFileName takes apart again. A file that
// cannot be opened gives an empty text.
QString TdmMembership::ReadClubFileHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    const QString first = in.readLine();
    const QString second = in.readLine();
    return first + QLatin1Char(';') + second;
}

void TdmMembership::ListMembershipFiles(QComboBox *combo) const
{
    combo->clear();
    combo->addItem(QString());
    if (!dmUtils || !dmData)
        return;
    QStringList files;
    dmUtils->ListMatchingFiles(dmData->MembersDir, QStringLiteral("*.txt"), files);
    if (!files.isEmpty()) {
        combo->addItem(QStringLiteral("--- Local files ---"));
        for (const QString &f : files)
            combo->addItem(ReadClubFileHeader(f));
    }
    dmUtils->ListMatchingFiles(dmData->ShareMembersDir, QStringLiteral("*.txt"), files);
    if (!files.isEmpty()) {
        combo->addItem(QStringLiteral("--- Global files ---"));
        for (const QString &f : files) {
            const QString header = ReadClubFileHeader(f);
            // A shared list with the same header as one already listed is left out, in line with
            // FindClubFile preferring the local copy.
            if (combo->findText(header) < 0)
                combo->addItem(header);
        }
    }
}

void TdmMembership::LoadClubSettings(int index, TClub &club)
{
    club = ReadClub(index);
}

// With askNow the operator is asked at once about every list file found, without the server.
// Otherwise a thread first narrows the list down to those with a newer server time.
void TdmMembership::CheckForMembershipUpdate(bool askNow)
{
    bool expected = false;
    // Test and set in one atomic step; a call during a running check returns without touching
    // FilesToUpdate.
    if (!FCheckRunning.compare_exchange_strong(expected, true))
        return;
    LoadClubFileList();
    if (askNow) {
        try {
            AskForUpdate();
        } catch (...) {
            // If the flag stayed set after an exception, no further check could start and the
            // destructor would wait forever.
            FCheckRunning = false;
            throw;
        }
        FCheckRunning = false;
        return;
    }
    if (MembershipHost().isEmpty()) {
        ConsoleWriteLine(MembershipHostMissing());
        FCheckRunning = false;
        return;
    }
    auto *thread = new TMembersipThread(this, FilesToUpdate);
    thread->setStackSize(4 * 1024 * 1024);
    // Nothing else keeps the pointer, so the thread object removes itself once finished. The flag
    // stays set until run clears it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Works on FilesToUpdate as the caller left it and opens windows, so it belongs in the GUI thread.
// An empty list ends silently, which is the normal case when all is up to date.
void TdmMembership::AskForUpdate()
{
    if (FilesToUpdate.isEmpty())
        return;
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (FilesToUpdate.size() == 1) {
        text = QStringLiteral("There is one membership file waiting for update:") + crlf + crlf
               + QFileInfo(FilesToUpdate.first()).fileName();
    } else {
        text = QStringLiteral("There are ") + QString::number(FilesToUpdate.size())
               + QStringLiteral(" membership files waiting for update: ") + crlf + crlf;
        for (const QString &f : FilesToUpdate)
            text += QFileInfo(f).fileName() + crlf;
    }
    text += crlf + crlf + QStringLiteral("Do you want do continue?");
    if (MessageDlg(QStringLiteral("Question"), text, mtConfirmation, mbYesNo) != mrYes)
        return;
    TfrmImportProgress window(QApplication::activeWindow());
    window.SetJobTitle(QStringLiteral("Updating membership files ..."));
    window.ImportType = 9;
    // Blocks until the job window is closed, so the check counts as running for that long.
    window.exec();
}

TMembersipThread::TMembersipThread(TdmMembership *owner, const QStringList &fileList)
    : FileList(fileList), Owner(owner)
{
}

// A failed request or an ERR answer skips just that file, while an unreadable time ends the whole
// check without a question.
void TMembersipThread::run()
{
    const bool debug = DebugOn();
    try {
        QStringList result;
        const QString host = TdmMembership::MembershipHost();
        for (const QString &entry : host.isEmpty() ? QStringList() : FileList) {
            const QString name = QFileInfo(entry).fileName();
            const QString url = host + QStringLiteral("/members/script/mtime.php?file=") + TdmUtils::UrlEncode(name);
            QString answer;
            if (!dmUtils || !dmUtils->HttpGetText(url, answer))
                continue;
            if (answer.startsWith(QLatin1String("ERR"))) {
                if (debug)
                    ConsoleWriteLine(QStringLiteral("Error loading file timestamp: ") + url);
                continue;
            }
            const QDateTime server = TdmMembership::ParseUpdateTime(answer);
            if (!server.isValid())
                throw std::runtime_error(("\"" + answer + "\" is not a date and time").toStdString());
            // Only a strictly later server time counts: stored 08:00:00 against 09:30:00 on the
            // same day is offered, equal times are not.
            if (Owner->GetLastUpdate(name) < server)
                result << entry;
        }
        // The list and the question belong to the GUI thread; this thread
        // waits until the operator has answered and the job window closed.
        QMetaObject::invokeMethod(
            Owner,
            [this, result] {
                // Replaced in the GUI thread, so this thread never writes the shared list itself.
                Owner->FilesToUpdate = result;
                if (Owner->FClosing)
                    return;
                RunGuarded(nullptr, [this] { Owner->AskForUpdate(); });
            },
            Qt::BlockingQueuedConnection);
    } catch (const std::exception &e) {
        // The exception must not leave run. It ends here and is shown only with debugging on.
        if (debug)
            ConsoleWriteLine(QStringLiteral("Membership check: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success and after a caught error alike. It has to be the last use of Owner,
    // because the destructor stops waiting as soon as it sees the flag cleared.
    Owner->FCheckRunning = false;
}
