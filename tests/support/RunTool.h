#pragma once
// A system tool run to its end, for tests that check a file the way an
// outside program reads it (tar, gzip).
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

struct TToolRun
{
    int Code = -1; // -1: did not start, crashed or took longer than 30 s
    QByteArray Out;
};

inline TToolRun RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardOutput()};
}

// What the system's gzip and tar find wrong with a .tar.gz that should hold
// only member, as a regular file with mode rw-r--r--; empty when nothing.
// listing receives tar's line for the member.
inline std::string SingleMemberTarGzProblem(const QString &archive, const QString &member,
                                            QByteArray *listing = nullptr)
{
    if (RunTool(QStringLiteral("gzip"), {QStringLiteral("-t"), archive}).Code != 0)
        return "gzip -t refuses the archive";
    const TToolRun list = RunTool(QStringLiteral("tar"), {QStringLiteral("-tvzf"), archive});
    if (list.Code != 0)
        return "tar -tvzf refuses the archive";
    const QList<QByteArray> lines = list.Out.trimmed().split('\n');
    if (lines.size() != 1)
        return "not one member: " + list.Out.toStdString();
    if (listing)
        *listing = lines[0];
    if (!lines[0].startsWith("-rw-r--r-- ") || !lines[0].endsWith(" " + member.toUtf8()))
        return "member listed as: " + lines[0].toStdString();
    return {};
}

// The content of the archive's members, one after the other (tar -xOzf).
inline QByteArray TarGzContent(const QString &archive)
{
    return RunTool(QStringLiteral("tar"), {QStringLiteral("-xOzf"), archive}).Out;
}
