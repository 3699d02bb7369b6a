/*
 * Looks after reference data below the home folder and runs xplanet with options from the
 * settings. The date methods report how old the country, QSL manager and DOK data are, and
 * archives are unpacked into a given folder. For xplanet, one builder produces both the argument
 * list used for the start and the command text for display. A started process becomes a named
 * child of TdmUtils, and stopping finds it again by that name. The marker path in geoconfig is
 * rewritten separately and is not part of the start.
 */
#include "core/ConsoleLog.h"
#include "core/DateStamp.h"
#include "core/MyIni.h"
#include "core/RefFiles.h"
#include "core/TarGzArchive.h"
#include "core/dmUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace {

// The xplanet programs started here are children of the module by this name.
constexpr char cXplanetProcessName[] = "HavrikXplanetProcess";

// Returned when a file or its date stamp is missing, so that absent data looks old instead of
// current.
const QDateTime cOldestDate(QDate(2000, 1, 1), QTime(0, 0));

QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString IniText(const char *section, const char *key, const QString &def)
{
    return ConfigIni ? ConfigIni->ReadString(QString::fromLatin1(section), QString::fromLatin1(key), def) : def;
}

int IniNumber(const char *section, const char *key, int def)
{
    return ConfigIni ? ConfigIni->ReadInteger(QString::fromLatin1(section), QString::fromLatin1(key), def) : def;
}

// The modification time plus one day: the download offers compare by day.
QDateTime FileDatePlusDay(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return cOldestDate;
    return info.lastModified().addDays(1);
}

// Values are ten-thousandths of a degree: 145000 becomes "14.5000" and then "14.5", while 140000
// ends as "14". The four fixed decimals guarantee a point, which stops the loop before it can eat
// zeros of the whole number, as in 100.
QString DecimalDegrees(TFixedDegrees value)
{
    QString text = QString::number(static_cast<double>(value) / 10000.0, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool InFlatpak()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}

} // namespace

QString TdmUtils::RefHomeFolder() const
{
    if (HomeFolder)
        return WithSlash(HomeFolder());
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + QStringLiteral("/havrik")) + QLatin1Char('/');
}

QString TdmUtils::RefZipCodeFolder() const
{
    return ZipCodeFolder ? WithSlash(ZipCodeFolder()) : RefHomeFolder() + QStringLiteral("zipcodes/");
}

// The date comes from the content of ver.dat, not from the file's modification time, so no day is
// added as in the two methods below.
QDateTime TdmUtils::CountryFileDate() const
{
    QDate date;
    if (!ReadDateStampFile(RefHomeFolder() + QStringLiteral("ctyfiles/ver.dat"), date))
        return cOldestDate;
    return QDateTime(date, QTime(0, 0));
}

QDateTime TdmUtils::QSLManagerFileDate() const
{
    return FileDatePlusDay(RefHomeFolder() + QStringLiteral("ctyfiles/qslmgr.csv"));
}

QDateTime TdmUtils::DOKFileDate() const
{
    return FileDatePlusDay(RefHomeFolder() + QStringLiteral("dok_data/dok.csv"));
}

// Failure is reported only by the result; the reason goes to the console and is lost when
// debugging is off.
bool TdmUtils::UnpackTarGz(const QString &archive, const QString &targetFolder,
                           const QStringList &expectedFiles) const
{
    if (ConsoleDebugLevel && ConsoleDebugLevel() > 0)
        ConsoleWriteLine(QStringLiteral("Unpacking ") + archive + QStringLiteral(" into ") + targetFolder);
    QString error;
    const bool ok = ExtractTarGz(archive, targetFolder, expectedFiles, &error);
    if (!ok && ConsoleDebugLevel && ConsoleDebugLevel() > 0)
        ConsoleWriteLine(QStringLiteral("Unpacking failed: ") + error);
    return ok;
}

// Each file gives one entry made of its first two lines, joined by a semicolon, after a blank
// entry for "no choice". Entries are added only at the end, so when a file cannot be read and the
// exception leaves this method, the list holds just the blank one.
void TdmUtils::LoadClubFileList(QComboBox *combo) const
{
    combo->clear();
    combo->addItem(QString());
    const QDir folder(RefZipCodeFolder());
    QStringList items;
    for (const QString &name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            if (!file.exists())
                continue; // gone since the scan
            throw EReferenceFileError(QStringLiteral("Cannot read ") + file.fileName() + QStringLiteral(": ")
                                      + file.errorString());
        }
        QTextStream in(&file);
        const QString first = in.readLine();
        // At the end of the file readLine gives an empty string, so a file with one line yields
        // "text;" and the semicolon is still there.
        const QString second = in.readLine();
        items << first + QLatin1Char(';') + second;
    }
    std::sort(items.begin(), items.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    combo->addItems(items);
}

// Position 0 takes the first word of the address, any other value the last one, and the part from
// the first dash on is cut off: "12345-6789 Town" with 0 gives 12345.
QString TdmUtils::ExtractZipCode(const QString &address, int position) const
{
    if (ConsoleDebugLevel && ConsoleDebugLevel() > 0)
        ConsoleWriteLine(QStringLiteral("Position: ") + QString::number(position));
    QString word;
    if (position != 0) {
        const qsizetype blank = address.lastIndexOf(QLatin1Char(' '));
        word = blank < 0 ? address : address.mid(blank + 1);
    } else {
        const qsizetype blank = address.indexOf(QLatin1Char(' '));
        // An address of a single word gives nothing here, while the search for the last word above
        // returns it whole.
        word = blank < 0 ? QString() : address.left(blank);
    }
    word = word.trimmed();
    const qsizetype dash = word.indexOf(QLatin1Char('-'));
    return dash < 0 ? word : word.left(dash);
}

// Builds the same call twice, as an argument list for the start and as quoted text for display, so
// an option changed in one must be changed in the other. Returns false with both empty when there
// is no usable program.
bool TdmUtils::XplanetArguments(QString &program, QStringList &arguments, QString &command) const
{
    program = IniText("xplanet", "path_win", QStandardPaths::findExecutable(QStringLiteral("xplanet")));
    arguments.clear();
    command.clear();
    // Inside Flatpak the file test is skipped, since a path on the host need not be visible from
    // the sandbox.
    if (program.isEmpty() || (!InFlatpak() && !QFileInfo(program).isFile()))
        return false;

    const QString folder = RefHomeFolder() + QStringLiteral("xplanet/");
    const QString config = folder + QStringLiteral("geoconfig");
    const QString refresh = IniText("xplanet", "refresh", QStringLiteral("5"));
    // Width x height + left + top; the defaults give 100x100+10+10.
    const QString geometry = IniText("xplanet", "width", QStringLiteral("100")) + QLatin1Char('x')
                             + IniText("xplanet", "height", QStringLiteral("100")) + QLatin1Char('+')
                             + IniText("xplanet", "left", QStringLiteral("10")) + QLatin1Char('+')
                             + IniText("xplanet", "top", QStringLiteral("10"));
    const QString title = QStringLiteral("HAVRIK - xplanet");
    arguments << QStringLiteral("-config") << config << QStringLiteral("-glare") << QStringLiteral("28")
              << QStringLiteral("-light_time") << QStringLiteral("-range") << QStringLiteral("2.5")
              << QStringLiteral("-wait") << refresh << QStringLiteral("-geometry") << geometry
              << QStringLiteral("-window_title") << title;
    command = program + QStringLiteral(" -config \"") + config + QStringLiteral("\"  -glare 28 -light_time -range 2.5 -wait ")
              + refresh + QStringLiteral("  -geometry ") + geometry + QStringLiteral(" -window_title \"") + title
              + QLatin1Char('"');

    QString locator = IniText("xplanet", "loc", QString());
    // A valid locator of the xplanet section wins over the station's own. With neither valid, no
    // position is passed and xplanet uses its own.
    if (!IsLocatorValid(locator))
        locator = IniText("Station", "LOC", QString());
    if (IsLocatorValid(locator)) {
        TFixedDegrees latitude = 0;
        TFixedDegrees longitude = 0;
        LocatorToCoordinates(CompleteLocator(locator), latitude, longitude);
        arguments << QStringLiteral("-longitude") << DecimalDegrees(longitude) << QStringLiteral("-latitude")
                  << DecimalDegrees(latitude);
        command += QStringLiteral(" -longitude ") + DecimalDegrees(longitude) + QStringLiteral(" -latitude ")
                   + DecimalDegrees(latitude);
    }

    // Projects 1 and 2 differ only in the background picture. The default 0 and unknown numbers
    // add no projection option.
    switch (IniNumber("xplanet", "project", 0)) {
    case 1:
        arguments << QStringLiteral("-projection") << QStringLiteral("azimuthal") << QStringLiteral("-background")
                  << folder + QStringLiteral("bck.png");
        command += QStringLiteral(" -projection azimuthal -background \"") + folder + QStringLiteral("bck.png\"");
        break;
    case 2:
        arguments << QStringLiteral("-projection") << QStringLiteral("azimuthal");
        command += QStringLiteral(" -projection azimuthal");
        break;
    case 3:
        arguments << QStringLiteral("-projection") << QStringLiteral("rectangular");
        command += QStringLiteral(" -projection rectangular");
        break;
    default:
        break;
    }
    return true;
}

QString TdmUtils::XplanetCommand() const
{
    QString program;
    QStringList arguments;
    QString command;
    // The result can be ignored: on failure the command was cleared, so the caller gets an empty
    // string.
    XplanetArguments(program, arguments, command);
    return command;
}

void TdmUtils::RunXplanet()
{
    if (ConsoleDebugLevel && ConsoleDebugLevel() > 0)
        ConsoleWriteLine(QStringLiteral("RunXplanet - start"));
    QString program;
    QStringList arguments;
    QString command;
    // Started from the argument list: paths with blanks stay one word.
    if (!XplanetArguments(program, arguments, command))
        return;
    // As a child of this object the process can be found by StopXplanet. It also ends with this
    // object, since the destructor of QProcess kills a running program.
    auto *process = new QProcess(this);
    // Nobody reads the program's output, so it goes to the null device instead of collecting in
    // memory.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        // A failed start sends no finished signal, so the object would otherwise stay until
        // TdmUtils is destroyed.
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->setObjectName(QLatin1String(cXplanetProcessName));
    process->start(program, arguments);
}

void TdmUtils::StopXplanet()
{
    // Only the programs started here: the user's own xplanet keeps running.
    for (QProcess *process : findChildren<QProcess *>(QLatin1String(cXplanetProcessName), Qt::FindDirectChildrenOnly)) {
        // An ended process stays a child until the event loop carries out its deleteLater.
        if (process->state() == QProcess::NotRunning)
            continue;
        if (ConsoleDebugLevel && ConsoleDebugLevel() > 0)
            ConsoleWriteLine(QStringLiteral("StopXplanet: ending process ") + QString::number(process->processId()));
        // Asks the program to end first and kills it only after two seconds, so each process can
        // block the caller for up to about four seconds. The object stays valid meanwhile, because
        // deleteLater waits for the event loop.
        process->terminate();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

// Points the first marker_file entry of geoconfig to the marker file in the home folder. Without
// such an entry none is added. Throws EReferenceFileError when the file cannot be read or written.
void TdmUtils::SetXplanetMarkerFile() const
{
    const QString folder = RefHomeFolder() + QStringLiteral("xplanet/");
    const QString fileName = folder + QStringLiteral("geoconfig");
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EReferenceFileError(QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + in.errorString());
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    in.close();
    // Text that ends with a line break splits into a last empty piece: "a\nb\n" gives a, b and an
    // empty one. It is dropped because writing adds a break again; otherwise the file would grow
    // by a blank line on each call.
    const bool endedWithBreak = !lines.isEmpty() && lines.last().isEmpty();
    if (endedWithBreak)
        lines.removeLast();
    for (QString &line : lines)
        if (line.contains(QLatin1String("marker_file="))) {
            line = QStringLiteral("marker_file=") + folder + QStringLiteral("marker");
            break;
        }
    // QSaveFile writes to a temporary file and replaces geoconfig only on commit, so a failed
    // write leaves the old file intact.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        throw EReferenceFileError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + out.errorString());
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!out.commit())
        throw EReferenceFileError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + out.errorString());
}
