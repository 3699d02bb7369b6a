/*
 * Keeps one folder per kind in a section of ConfigIni and checks on reading that it still exists.
 */
#include "core/FileDialogFolder.h"

#include "core/MyIni.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString cSection = QStringLiteral("FileDialogs");

QString WithSlash(const QString &folder)
{
    // The root "/" already ends with the slash and must not become "//".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString FileDialogFolder(const QString &kind)
{
    // A null ConfigIni counts as nothing remembered.
    const QString folder = ConfigIni ? ConfigIni->ReadString(cSection, kind, QString(), true) : QString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return WithSlash(folder);
    return WithSlash(QDir::homePath());
}

void RememberFileDialogFolder(const QString &kind, const QString &file)
{
    if (file.isEmpty() || !ConfigIni)
        return;
    ConfigIni->WriteString(cSection, kind, QFileInfo(file).absolutePath(), true);
}
