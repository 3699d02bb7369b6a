/*
 * Builds the argument text for a hamlib daemon, reads the list of models a daemon prints and lists
 * the serial ports. Settings hold item numbers, which the tables here turn into option words. The
 * model list passes from RunModelLister, which collects the lines, to ParseModelList, which cuts
 * them into combo box items. Ports are ordered by their trailing number through one comparison
 * function.
 */
#include "core/HamlibArgs.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPortInfo>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr qint64 cListerTimeoutMs = 30000;

// The position in each of these tables is the meaning of a stored item number, so inserting or
// reordering entries changes what existing settings select.
constexpr std::array<const char *, 9> cSpeeds = {"1200", "2400", "4800", "9600", "14400",
                                                 "19200", "38400", "57600", "115200"};
constexpr std::array<const char *, 5> cDataBits = {"5", "6", "7", "8", "9"};
constexpr std::array<const char *, 4> cStopBits = {"0", "1", "2", "3"};
constexpr std::array<const char *, 5> cParity = {"None", "Odd", "Even", "Mark", "Space"};
constexpr std::array<const char *, 3> cHandShake = {"None", "XONXOFF", "Hardware"};
constexpr std::array<const char *, 3> cLineState = {"Unset", "ON", "OFF"};

// The table's text of item (1-based); empty for 0 and items out of range.
template <std::size_t N> QString Item(const std::array<const char *, N> &table, int item)
{
    if (item < 1 || item > static_cast<int>(N))
        return QString();
    return QString::fromLatin1(table[static_cast<std::size_t>(item - 1)]);
}

// Dropping empty values is what makes item 0 leave the daemon's default in force.
void AddConf(QStringList &list, const char *name, const QString &value)
{
    if (!value.isEmpty())
        list << QString::fromLatin1(name) + QLatin1Char('=') + value;
}

} // namespace

// Model "1", SerialSpeed 4 and DataBits 4 give "-m 1", "-s 9600" and "--set-conf=data_bits=8".
// Doubled blanks between the pieces do no harm, since SplitHamlibArguments treats a run of them as
// one separator.
QString RigctldSerialArgs(const THamlibCtldSettings &settings)
{
    if (settings.Model.isEmpty())
        return QString();
    QString result = QStringLiteral("-m ") + settings.Model + QLatin1Char(' ');
    if (!settings.Device.trimmed().isEmpty())
        result += QStringLiteral("-r ") + settings.Device + QLatin1Char(' ');
    if (!settings.Port.trimmed().isEmpty())
        result += QStringLiteral("-t ") + settings.Port + QLatin1Char(' ');
    if (settings.LocalOnly)
        result += QStringLiteral("-T 127.0.0.1 ");
    result += settings.ExtraArgs + QLatin1Char(' ');
    const QString speed = Item(cSpeeds, settings.SerialSpeed);
    if (!speed.isEmpty())
        result += QStringLiteral("-s ") + speed + QLatin1Char(' ');

    QStringList conf;
    AddConf(conf, "data_bits", Item(cDataBits, settings.DataBits));
    AddConf(conf, "stop_bits", Item(cStopBits, settings.StopBits));
    AddConf(conf, "serial_parity", Item(cParity, settings.Parity));
    AddConf(conf, "serial_handshake", Item(cHandShake, settings.HandShake));
    AddConf(conf, "dtr_state", Item(cLineState, settings.Dtr));
    AddConf(conf, "rts_state", Item(cLineState, settings.Rts));
    // The settings go into one option as a comma-separated list, so the joined text must stay free
    // of blanks to remain a single argument.
    if (!conf.isEmpty())
        result += QStringLiteral(" --set-conf=") + conf.join(QLatin1Char(','));
    return result;
}

bool HamlibArgsHaveListenAddress(const QString &extraArgs)
{
    // Splitting first means the test sees the start of whole arguments. It is case-sensitive,
    // because "-t" is the port option.
    for (const QString &arg : SplitHamlibArguments(extraArgs))
        if (arg.startsWith(QLatin1String("-T")) || arg.startsWith(QLatin1String("--listen-addr")))
            return true;
    return false;
}

QStringList SplitHamlibArguments(const QString &arguments)
{
    return QProcess::splitCommand(arguments);
}

void RunModelLister(const QString &program, QStringList &list)
{
    list.clear();
    if (program.trimmed().isEmpty())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A lister that reads its input gets end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice()); // the listers chatter there
    process.start(program, {QStringLiteral("-l")});
    if (!process.waitForStarted())
        return;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // Read while it runs: a full pipe would stall a long listing. A lister
    // that hangs is ended rather than freezing the caller for good.
    while (!process.waitForFinished(100)) {
        // waitForFinished also returns false when the process has already ended, so the state
        // decides whether to go on waiting.
        if (process.state() == QProcess::NotRunning)
            break;
        output += process.readAllStandardOutput();
        if (clock.elapsed() > cListerTimeoutMs) {
            // What was read up to here is kept, so a lister that is ended can still yield a
            // partial list.
            process.kill();
            process.waitForFinished();
            break;
        }
    }
    // Fetches what arrived between the last read in the loop and the end of the process.
    output += process.readAllStandardOutput();
    list = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    for (QString &line : list)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Output ending in a line feed leaves an empty last piece: "a\nb\n" splits into "a", "b" and
    // "". Empty output gives one empty piece, so the list ends up empty.
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
}

// Items are added to those already in the combo box, so a caller that wants a fresh list clears it
// first.
void ParseModelList(const QString &currentModel, const QStringList &list, QComboBox *combo)
{
    QString selected;
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QString &line = list.at(i);
        const QString id = line.mid(0, 7).trimmed();
        if (id.isEmpty())
            continue;
        // The id takes columns 0 to 6, the manufacturer 7 to 30 and the model 31 to 53. A short
        // line gives empty parts, not an error.
        const QString item = id + QLatin1Char(' ') + line.mid(7, 24).trimmed() + QLatin1Char(' ')
                             + line.mid(31, 23).trimmed() + QLatin1Char(' ');
        combo->addItem(item);
        if (id == currentModel)
            selected = item;
    }
    if (selected.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    const int index = combo->findText(selected, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->isEditable())
        combo->setEditText(selected);
}

namespace {

// The digits at the end of the name; the largest number when there are none.
qint64 PortNumber(const QString &name)
{
    qsizetype start = name.size();
    // Stops after nine digits so that the number fits easily; "ttyUSB10" gives 10, and of a longer
    // run the last nine count.
    while (start > 0 && name.at(start - 1).isDigit() && name.size() - start < 9)
        --start;
    if (start == name.size())
        return std::numeric_limits<qint64>::max();
    return name.mid(start).toLongLong();
}

} // namespace

bool CompareSerialPortNames(const QString &a, const QString &b)
{
    const qint64 na = PortNumber(a);
    const qint64 nb = PortNumber(b);
    // Comparing numbers puts "COM3" before "COM10", which a plain text comparison would not.
    if (na != nb)
        return na < nb;
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

void SortSerialPortNames(QStringList &names)
{
    std::stable_sort(names.begin(), names.end(), CompareSerialPortNames);
}

void ListSerialPorts(QStringList &list)
{
    QStringList names;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names << port.portName();
#else
        names << port.systemLocation(); // the daemons open the device path
#endif
    }
    // Sorted before being appended, so entries the caller already had in the list keep their
    // places.
    SortSerialPortNames(names);
    list << names;
}

void ListSerialPortsInto(QStringList &list)
{
    list.clear();
    ListSerialPorts(list);
}
