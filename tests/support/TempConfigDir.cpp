#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <stdexcept>

namespace {

const char *SubFolder(const char *name)
{
    if (qstrcmp(name, "XDG_CONFIG_HOME") == 0)
        return "config";
    if (qstrcmp(name, "XDG_DATA_HOME") == 0)
        return "data";
    return "cache";
}

} // namespace

TTempConfigDir::TTempConfigDir()
{
    // Going on without the folder would let the test write into the real home.
    if (!dir_.isValid())
        throw std::runtime_error("TTempConfigDir: cannot create a temporary folder: "
                                 + dir_.errorString().toStdString());
    for (TSaved &s : saved_) {
        if (const char *v = std::getenv(s.name))
            s.value = QByteArray(v);
        // The folders exist, as they do in a real home: QStandardPaths
        // hands out the path either way, but programs expect the parent.
        const QString path = QDir(dir_.path()).filePath(QString::fromLatin1(SubFolder(s.name)));
        QDir().mkpath(path);
        setenv(s.name, QFile::encodeName(path).constData(), 1);
    }
}

TTempConfigDir::~TTempConfigDir()
{
    for (const TSaved &s : saved_) {
        if (s.value)
            setenv(s.name, s.value->constData(), 1);
        else
            unsetenv(s.name);
    }
}

QString TTempConfigDir::ConfigDir() const
{
    return QDir(dir_.path()).filePath(QStringLiteral("config/havrik/"));
}

QString TTempConfigDir::MakeConfigDir() const
{
    const QString path = ConfigDir();
    QDir().mkpath(path);
    return path;
}

QString TTempConfigDir::MakeProgram(const QString &name) const
{
    const QString path = Root() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n") < 0)
        return {};
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ? path : QString();
}
