/*
 * Gathers everything one call adds in a single byte buffer and appends it with one write, so a new
 * file receives its header together with its first record.
 */
#include "exchange/AdifErrorFile.h"

#include "core/dmUtils.h"
#include "data/dmData.h"
#include "exchange/AdifHeaderText.h"
#include "platform/HavrikError.h"

#include <QDateTime>
#include <QFile>

void AppendAdifErrorRecord(const QString &path, const QString &title, const QByteArray &record,
                           const QString &error)
{
    QFile f(path);
    // Must be asked before the open below, which creates a missing file; a file that exists but is
    // empty therefore gets no header.
    const bool exists = f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EHavrikError(QStringLiteral("Cannot write the error file ") + path + QStringLiteral(": ") + f.errorString());
    QByteArray out;
    auto line = [&out](const QString &text) { out += text.toUtf8() + "\r\n"; };
    if (!exists) {
        line(QString());
        line(QStringLiteral("ADIF export from HAVRIK version ") + (dmData ? dmData->ProgramVersion : QString()));
        line(AdifHeaderCreditLine());
        line(AdifHeaderWebLine());
        line(QString());
        line(title);
        line(QStringLiteral("<ADIF_VER:5>3.1.0"));
        const QDateTime utc = dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
        line(QStringLiteral("<CREATED_TIMESTAMP:15>") + utc.toString(QStringLiteral("yyyyMMdd hhmmss")));
        line(QStringLiteral("<PROGRAMID:6>HAVRIK"));
        // The 9 is the length of "3.4.0_Win" and has to change along with that text.
        line(QStringLiteral("<PROGRAMVERSION:") + QString::number(9) + QStringLiteral(">") + QStringLiteral("3.4.0_Win"));
        line(QString());
        line(QStringLiteral("<EOH>"));
    }
    // The record's bytes go in as they came, without a detour through QString, which could alter
    // bytes that are not valid UTF-8.
    out += record + "\r\n";
    line(QStringLiteral("ERROR: ") + error);
    line(QString());
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (f.write(out) != out.size() || !f.flush())
        throw EHavrikError(QStringLiteral("Cannot write the error file ") + path + QStringLiteral(": ") + f.errorString());
}
