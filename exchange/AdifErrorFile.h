#pragma once
// The error files of the ADIF import and of the remote links: records that
// could not be logged, each followed by its reason, under an ADIF header so
// that the file can be mended and imported again.
#include <QByteArray>
#include <QString>

// Appends record and "ERROR: " reason to the file at path; a new file gets
// the header first, with title as its caption line. Throws EHavrikError
// when the file cannot be written.
void AppendAdifErrorRecord(const QString &path, const QString &title, const QByteArray &record,
                           const QString &error);
