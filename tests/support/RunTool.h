#pragma once
// A system tool run to its end, for tests that check a file the way an
// outside program reads it (tar, gzip).
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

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
