// Mode conversion files of the utility module: loading them and the two
// conversions between ADIF mode/submode and the mode the log stores.
#include "core/ConsoleLog.h"
#include "core/ModeConversion.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QFile>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

QString ExceptionClassName(const std::exception &e)
{
    // typeid on the reference gives the class actually thrown, not std::exception. The demangled
    // name is allocated with malloc, so it is copied into the QString first and then freed;
    // freeing a null pointer does nothing.
    int status = 0;
    char *plain = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : typeid(e).name());
    std::free(plain);
    return name;
}

QString LineNumber(qsizetype index)
{
    return QString::number(index + 1);
}

} // namespace

void TdmUtils::LoadModeConversionFiles(bool load)
{
    // The lists are emptied even when nothing is to be loaded. Both conversions then find no entry
    // and only turn the mode into upper case.
    SubmodeList.clear();
    ImportModeList.clear();
    ExceptionModeList.clear();
    if (!load)
        return;

    const QString dir = ModeFilesFolder();
    QDir().mkpath(dir); // a first start may find no folder yet
    for (const char *name : {cSubmodeModeFile, cImportModeFile, cExceptionModeFile, cModeFilesReadme}) {
        const QString fileName = QString::fromLatin1(name);
        if (QFile::exists(dir + fileName))
            continue;
        // Each file has its own try, so one that cannot be written is reported and the remaining
        // ones are still created.
        try {
            WriteDefaultModeFile(fileName);
        } catch (const std::exception &e) {
            MessageDlg(QString::fromLatin1(cExceptionCaption),
                       QStringLiteral("File handling error occurred. Details: ") + ExceptionClassName(e)
                           + QLatin1Char('/') + QString::fromUtf8(e.what()),
                       mtError, mbOK);
        }
    }

    // The first exception ends the whole block: lists read before it stay filled, those after it
    // stay empty. If the import list cannot be read, for example, the submode list is in use but
    // the exception list is empty and EnsureSubmodeEntries does not run.
    try {
        SubmodeList = ReadModeFile(dir + QLatin1String(cSubmodeModeFile));
        ImportModeList = ReadModeFile(dir + QLatin1String(cImportModeFile));
        // A file that still holds the former default is replaced by the present one and read
        // again, so that the list in memory matches the file.
        if (IsFormerImportModeDefault(ImportModeList)) {
            WriteModeFile(dir + QLatin1String(cImportModeFile), DefaultModeFileText(QLatin1String(cImportModeFile)),
                          true);
            ImportModeList = ReadModeFile(dir + QLatin1String(cImportModeFile));
        }
        ExceptionModeList = ReadModeFile(dir + QLatin1String(cExceptionModeFile));
        EnsureSubmodeEntries();
    } catch (const std::exception &) {
        ConsoleWriteLine(QStringLiteral("Could not load mode conversion files!"));
    }

    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1) {
        ConsoleWriteLine(QStringLiteral("Loaded mode conversion files:"));
        for (const QStringList *list : {&SubmodeList, &ImportModeList, &ExceptionModeList})
            ConsoleWriteLine(list->join(QLatin1Char('\n')));
    }
}

void TdmUtils::WriteDefaultModeFile(const QString &fileName) const
{
    WriteModeFile(ModeFilesFolder() + fileName, DefaultModeFileText(fileName), false);
}

// Adds the entries an existing file may lack. Only the name before "=" is compared, so a user's
// own FT2 line is kept whatever mode it names. SubmodeList must have been read before, because the
// whole list is written back to the file.
void TdmUtils::EnsureSubmodeEntries()
{
    bool added = false;
    for (const char *line : {"FT2=MFSK", "JTTY=MFSK"}) {
        const QString entry = QString::fromLatin1(line);
        if (ModeListIndexOfName(SubmodeList, entry.section(QLatin1Char('='), 0, 0)) < 0) {
            SubmodeList.append(entry);
            added = true;
        }
    }
    // A complete list leaves the file untouched, so it is not rewritten at every start.
    if (!added)
        return;
    QString text;
    for (const QString &line : std::as_const(SubmodeList))
        text += line + QLatin1Char('\n');
    WriteModeFile(ModeFilesFolder() + QLatin1String(cSubmodeModeFile), text, true);
}

// A listed submode replaces the mode: with the line "FT2=MFSK", mode MFSK and submode FT2 give
// FT2. The mode given is not compared with the one in the line. An unlisted submode is dropped and
// the mode stays. With no submode the mode is only turned into upper case.
QString TdmUtils::ModeToHvk(const QString &mode, const QString &submode, bool debug) const
{
    if (debug)
        ConsoleWriteLine(QStringLiteral("ModeToHvk mode: ") + mode + QStringLiteral(" submode: ") + submode);
    const QString sub = submode.toUpper();
    QString result = mode.toUpper();
    if (!sub.isEmpty()) {
        const qsizetype s = ModeListIndexOfName(SubmodeList, sub);
        if (s >= 0) {
            result = sub;
            if (debug)
                ConsoleWriteLine(QStringLiteral("submode=mode line: ") + LineNumber(s));
        }
        // Looks up the result of the step above, so the name searched is the submode if it was
        // listed, otherwise the mode.
        const qsizetype x = ModeListIndexOfName(ExceptionModeList, result);
        if (x >= 0) {
            result = ModeListValue(ExceptionModeList.at(x));
            if (debug)
                ConsoleWriteLine(QStringLiteral("ex_mode=havrikmode line: ") + LineNumber(x));
        }
        result = result.toUpper();
    }
    if (debug)
        ConsoleWriteLine(QStringLiteral("Havrik internal mode will be: ") + result);
    return result;
}

void TdmUtils::ModeFromHvk(const QString &hvkMode, QString &exportMode, QString &exportSubmode, bool debug) const
{
    if (debug)
        ConsoleWriteLine(QStringLiteral("ModeFromHvk: ") + hvkMode);
    const QString m = hvkMode.toUpper();
    // The default when no list knows the mode: it is exported under its own name with an empty
    // submode.
    exportMode = m;
    exportSubmode.clear();
    // An exception entry wins over a submode entry of the same name and leaves the submode empty.
    if (const qsizetype x = ModeListIndexOfName(ExceptionModeList, m); x >= 0) {
        exportMode = ModeListValue(ExceptionModeList.at(x)).toUpper();
        if (debug)
            ConsoleWriteLine(QStringLiteral("ex_mode=havrikmode line: ") + LineNumber(x));
    } else if (const qsizetype s = ModeListIndexOfName(SubmodeList, m); s >= 0) {
        // The reverse of ModeToHvk: with the line "FT2=MFSK", FT2 is exported as mode MFSK and
        // submode FT2, which ModeToHvk turns back into FT2 unless an exception entry applies.
        exportMode = ModeListValue(SubmodeList.at(s)).toUpper();
        exportSubmode = m;
        if (debug)
            ConsoleWriteLine(QStringLiteral("submode=mode line: ") + LineNumber(s));
        // A submode that is also in the import list is recognised when read but not written: the
        // mode stays the one from the submode line, and only the submode is emptied.
        if (const qsizetype i = ModeListIndexOf(ImportModeList, m); i >= 0) {
            exportSubmode.clear();
            if (debug)
                ConsoleWriteLine(QStringLiteral("submode for_import_only line: ") + LineNumber(i));
        }
    }
    if (debug)
        ConsoleWriteLine(QStringLiteral("Havrik will export adif as mode: ") + exportMode + QStringLiteral("  submode: ")
                         + exportSubmode);
}
