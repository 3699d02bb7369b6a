// The mode conversion files: built-in content, file access and lookups.
#include "core/ModeConversion.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

// The default files, header first. The JT9E to JT9H entries come twice on
// purpose: the first (JT9) is the one the export uses.
const char *const cSubmodeModeLines[] = {
    "submode=mode", "8PSK125=PSK", "8PSK125F=PSK", "8PSK125FL=PSK", "8PSK250=PSK", "8PSK250F=PSK",
    "8PSK250FL=PSK", "8PSK500=PSK", "8PSK500F=PSK", "8PSK1000=PSK", "8PSK1000F=PSK", "8PSK1200F=PSK",
    "AMTORFEC=TOR", "ASCI=RTTY", "CHIP64=CHIP", "CHIP128=CHIP", "DOM-M=DOMINO", "DOM4=DOMINO", "DOM5=DOMINO",
    "DOM8=DOMINO", "DOM11=DOMINO", "DOM16=DOMINO", "DOM22=DOMINO", "DOM44=DOMINO", "DOM88=DOMINO",
    "DOMINOEX=DOMINO", "DOMINOF=DOMINO", "FMHELL=HELL", "FSK31=PSK", "FSKHELL=HELL", "FSQCALL=MFSK",
    "FST4=MFSK", "FST4W=MFSK", "FT2=MFSK", "FT4=MFSK", "GTOR=TOR", "HELL80=HELL", "HELLX5=HELL",
    "HELLX9=HELL", "HFSK=HELL", "ISCAT-A=ISCAT", "ISCAT-B=ISCAT", "JS8=MFSK", "JT4A=JT4", "JT4B=JT4",
    "JT4C=JT4", "JT4D=JT4", "JT4E=JT4", "JT4F=JT4", "JT4G=JT4", "JT9-1=JT9", "JT9-2=JT9", "JT9-5=JT9",
    "JT9-10=JT9", "JT9-30=JT9", "JT9A=JT9", "JT9B=JT9", "JT9C=JT9", "JT9D=JT9", "JT9E=JT9", "JT9E=FAST",
    "JT9F=JT9", "JT9F=FAST", "JT9G=JT9", "JT9G=FAST", "JT9H=JT9", "JT9H=FAST", "JT65A=JT65", "JT65B=JT65",
    "JT65B2=JT65", "JT65C=JT65", "JT65C2=JT65", "JTMS=MFSK", "JTTY=MFSK", "LSB=SSB", "MFSK4=MFSK",
    "MFSK8=MFSK", "MFSK11=MFSK", "MFSK16=MFSK", "MFSK22=MFSK", "MFSK31=MFSK", "MFSK32=MFSK", "MFSK64=MFSK",
    "MFSK64L=MFSK", "MFSK128=MFSK", "MFSK128L=MFSK", "NAVTEX=TOR", "OLIVIA 4/125=OLIVIA",
    "OLIVIA 4/250=OLIVIA", "OLIVIA 8/250=OLIVIA", "OLIVIA 8/500=OLIVIA", "OLIVIA 16/500=OLIVIA",
    "OLIVIA 16/1000=OLIVIA", "OLIVIA 32/1000=OLIVIA", "OPERA-BEACON=OPERA", "OPERA-QSO=OPERA", "PAC2=PAC",
    "PAC3=PAC", "PAC4=PAC", "PAX2=PAX", "PCW=CW", "PSK10=PSK", "PSK31=PSK", "PSK63=PSK", "PSK63F=PSK",
    "PSK63RC10=PSK", "PSK63RC20=PSK", "PSK63RC32=PSK", "PSK63RC4=PSK", "PSK63RC5=PSK", "PSK125=PSK",
    "PSK125RC10=PSK", "PSK125RC12=PSK", "PSK125RC16=PSK", "PSK125RC4=PSK", "PSK125RC5=PSK", "PSK250=PSK",
    "PSK250RC2=PSK", "PSK250RC3=PSK", "PSK250RC5=PSK", "PSK250RC6=PSK", "PSK250RC7=PSK", "PSK500=PSK",
    "PSK500RC2=PSK", "PSK500RC3=PSK", "PSK500RC4=PSK", "PSK800RC2=PSK", "PSK1000=PSK", "PSK1000RC2=PSK",
    "PSKAM10=PSK", "PSKAM31=PSK", "PSKAM50=PSK", "PSKFEC31=PSK", "PSKHELL=HELL", "QPSK31=PSK", "Q65=MFSK",
    "QPSK63=PSK", "QPSK125=PSK", "QPSK250=PSK", "QPSK500=PSK", "QRA64A=QRA64", "QRA64B=QRA64", "QRA64C=QRA64",
    "QRA64D=QRA64", "QRA64E=QRA64", "ROS-EME=ROS", "ROS-HF=ROS", "ROS-MF=ROS", "SIM31=PSK", "SITORB=TOR",
    "SLOWHELL=HELL", "THOR-M=THOR", "THOR4=THOR", "THOR5=THOR", "THOR8=THOR", "THOR11=THOR", "THOR16=THOR",
    "THOR22=THOR", "THOR25X4=THOR", "THOR50X1=THOR", "THOR50X2=THOR", "THOR100=THOR", "THRBX=THRB",
    "THRBX1=THRB", "THRBX2=THRB", "THRBX4=THRB", "THROB1=THRB", "THROB2=THRB", "THROB4=THRB", "USB=SSB",
};
// Every submode is written on export, as ADIF 3.1 readers expect: the list
// starts empty for the operator's own entries.
const char *const cImportModeLines[] = {
    "for_import_only",
};
// The list this file once held by default: such a file, never edited, is
// replaced at the next start so its submodes are exported again.
const char *const cFormerImportModeLines[] = {
    "for_import_only", "AMTORFEC", "ASCI", "CHIP64", "CHIP128", "DOMINOF", "FMHELL", "FSK31", "GTOR",
    "HELL80", "HFSK", "JT4A", "JT4B", "JT4C", "JT4D", "JT4E", "JT4F", "JT4G", "JT65A", "JT65B", "JT65C",
    "MFSK8", "MFSK16", "PAC2", "PAC3", "PAX2", "PCW", "PSK10", "PSK31", "PSK63", "PSK63F", "PSK125",
    "PSKAM10", "PSKAM31", "PSKAM50", "PSKFEC31", "PSKHELL", "QPSK31", "QPSK63", "QPSK125", "THRBX",
};
// External name on the left, name in the log on the right. Several external names may share one
// internal name, as PACKET and PKTUSB do with PKT.
const char *const cExceptionModeLines[] = {
    "ex_mode=havrikmode", "USB=SSB", "LSB=SSB", "ASCI=RTTY", "PACKET=PKT", "PKTUSB=PKT", "PKTLSB=PKT",
    "PKTFM=PKT", "PKTAM=PKT",
};

// For the operator; written when missing, never read.
const char *const cReadmeLines[] = {
    "Mode conversion files of HAVRIK",
    "",
    "The log keeps one mode per QSO. For digital modes this is the ADIF submode",
    "(PSK31, FT4, OLIVIA 8/250) rather than the ADIF mode. These files say how the",
    "ADIF mode and submode of an imported QSO become that mode, and back on export.",
    "",
    "submode_mode.txt: lines SUBMODE=MODE. An imported submode listed here is kept",
    "  as the QSO's mode; on export the mode is written as the submode of MODE.",
    "  When a submode appears more than once, the export uses the first line.",
    "import_mode.txt: one submode per line, none by default. These submodes are",
    "  accepted on import but never written on export; only their ADIF mode is",
    "  written then (for a program that reads no submodes).",
    "exception_mode.txt: lines EXTERNAL=INTERNAL for modes whose name in the log",
    "  differs from the ADIF name (USB=SSB, PACKET=PKT), in both directions.",
    "",
    "The files are plain UTF-8 text with one entry per line. The first line of",
    "each file is a header, read like any other line. Names are compared",
    "without regard to letter case; the first matching line wins.",
    "",
    "You may edit these files; they are read when the program starts, so changes",
    "take effect at the next start. A deleted file is written again with its",
    "default content. submode_mode.txt was derived from the ADIF 3.1.2 mode",
    "enumeration.",
};

// The array length is deduced from the argument, so a list can grow without a count kept beside
// it. It takes a real array only; a plain pointer would not match.
template <std::size_t N>
QString JoinLines(const char *const (&lines)[N])
{
    QString text;
    for (const char *line : lines)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    // The last line ends in a line feed too. ReadModeFile drops the empty piece behind it, so a
    // default file read back has as many lines as its array.
    return text;
}

// Position of the first "=", which is also the length of the name, or -1 without one.
// ModeListIndexOfName and ModeListValue both use it, so they split a line at the same place.
qsizetype NameEnd(const QString &line)
{
    return line.indexOf(QLatin1Char('='));
}

} // namespace

QString ModeFilesFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // cleanPath removes a trailing slash, so one is put back here; callers can then append a file
    // name directly.
    return QDir::cleanPath(base + QStringLiteral("/havrik")) + QLatin1Char('/');
}

QString DefaultModeFileText(const QString &fileName)
{
    if (fileName == QLatin1String(cSubmodeModeFile))
        return JoinLines(cSubmodeModeLines);
    if (fileName == QLatin1String(cImportModeFile))
        return JoinLines(cImportModeLines);
    if (fileName == QLatin1String(cExceptionModeFile))
        return JoinLines(cExceptionModeLines);
    if (fileName == QLatin1String(cModeFilesReadme))
        return JoinLines(cReadmeLines);
    return {};
}

// Only a list with the same entries in the same order counts as unedited. Letter case and blanks
// around an entry are ignored, but one added, removed or moved line makes it the operator's own.
bool IsFormerImportModeDefault(const QStringList &lines)
{
    // This also keeps the index in the loop below within the built-in array.
    if (lines.size() != qsizetype(std::size(cFormerImportModeLines)))
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().compare(QLatin1String(cFormerImportModeLines[i]), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// The file is opened without the text flag, so its line ends reach the split below unchanged.
// Entries are not trimmed; blanks around a name stay part of it.
QStringList ReadModeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EModeFileError(QStringLiteral("Unable to open file \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own; the error state is what tells a failed read from
    // an empty or short file.
    if (file.error() != QFileDevice::NoError)
        throw EModeFileError(QStringLiteral("Unable to read file \"%1\": %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(bytes);
    // An editor may have put a byte order mark in front of the header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.isEmpty())
        return {};
    // CR LF has to stand first: tried after the single characters, it would count as two line ends
    // and put an empty line after each entry. The expression is built once and kept for later
    // calls.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    // "a\nb\n" splits into "a", "b" and an empty piece, which goes. Just one is removed, so blank
    // lines inside the file or further ones at its end stay.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The text is first written under a second name, so a failure while writing leaves the file at
// path as it was. Each failure after the open removes the partial file before throwing.
void WriteModeFile(const QString &path, const QString &text, bool replace)
{
    // In the same folder as the target, so the rename stays within one file system.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EModeFileError(QStringLiteral("Unable to create file \"%1\": %2").arg(part, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    // write may only fill a buffer; the flush hands the bytes to the system, so that a full disk
    // shows up here and not after the rename.
    bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // Closing can fail as well, so the error state is looked at once more before the file may take
    // its final name.
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok) {
        const QString reason = file.errorString();
        QFile::remove(part);
        throw EModeFileError(QStringLiteral("Unable to write file \"%1\": %2").arg(part, reason));
    }
    QString reason;
    if (replace) {
        // With an error_code the rename reports a failure here instead of throwing a standard
        // library exception, so callers have only EModeFileError to handle.
        std::error_code error;
        // Unlike QFile::rename, this one takes the place of an existing target, which saves
        // deleting the old file first and a moment with no file at all.
        std::filesystem::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData(), error);
        if (error)
            reason = QString::fromStdString(error.message());
    } else if (!file.rename(path)) { // QFile::rename keeps an existing target
        reason = file.errorString();
    }
    // Both branches leave their failure text in reason, and an empty one means the file is in
    // place.
    if (!reason.isEmpty()) {
        QFile::remove(part);
        throw EModeFileError(QStringLiteral("Unable to rename \"%1\" to \"%2\": %3").arg(part, path, reason));
    }
}

// The scan runs in file order, which gives repeated names their meaning: "jt9e" finds JT9E=JT9 and
// not the later JT9E=FAST.
qsizetype ModeListIndexOfName(const QStringList &list, const QString &name)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &line = list.at(i);
        const qsizetype end = NameEnd(line);
        // Without the test for -1, left would return the whole line, and a line "PSK31" with no
        // "=" would pass as a name. The name must match in full: "PSK31 =PSK" has a blank in its
        // name and is not found for "PSK31".
        if (end >= 0 && QStringView(line).left(end).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ModeListValue(const QString &line)
{
    const qsizetype end = NameEnd(line);
    // "JT9E=JT9" has its "=" at 4, so the value starts at 5. Any further "=" belongs to the value:
    // "A=B=C" gives "B=C".
    return end < 0 ? QString() : line.mid(end + 1);
}

// Compares whole lines, as a list of bare names such as the import list needs; an entry "A=B" is
// found only by the text "A=B".
qsizetype ModeListIndexOf(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
