#include "logging/QsoModeCheck.h"

#include "core/BandPlan.h"
#include "core/ModeConversion.h"
#include "core/MyIni.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The submodes the ADIF export turns into mode and submode (Q65, FST4W,
// ...): the user's file when there is one, else the built-in list.
QStringList SubmodeNames()
{
    const QString path = ModeFilesFolder() + QLatin1String(cSubmodeModeFile);
    QStringList lines;
    try {
        lines = QFileInfo::exists(path) ? ReadModeFile(path) : QStringList();
    } catch (const EModeFileError &) {
        lines.clear();
    }
    if (lines.isEmpty())
        lines = DefaultModeFileText(QLatin1String(cSubmodeModeFile)).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString &line : lines)
        if (line.contains(QLatin1Char('=')) && line.compare(QLatin1String("submode=mode"), Qt::CaseInsensitive) != 0)
            names << line.section(QLatin1Char('='), 0, 0);
    return names;
}

} // namespace

bool IsLoggableMode(const QString &mode)
{
    if (mode.trimmed().isEmpty())
        return false;
    for (QLatin1String known : BuiltInModes)
        if (mode == known)
            return true;
    if (!ConfigIni)
        return false;
    // Whole entries only: a tail of a listed mode is no mode.
    const QStringList lists[] = {
        ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("Modes"), QString()).split(QLatin1Char('|')),
        ConfigIni->ReadString(QStringLiteral("Modes"), QStringLiteral("Digi"), QString()).split(QLatin1Char(',')),
    };
    for (const QStringList &list : lists)
        if (list.contains(mode))
            return true;
    return SubmodeNames().contains(mode);
}
