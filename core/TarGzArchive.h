#pragma once
// Unpacking of downloaded ".tar.gz" archives (country, DOK and QSL-manager
// data) through libarchive, and packing of one file (the exit ADIF backup)
// as a ustar archive through zlib.
#include <QString>
#include <QStringList>

// The reference archives unpack to a few MB; a small gzip stream may
// unpack to any size, which must not fill the disk.
inline constexpr qint64 cMaxUnpackedBytes = qint64(256) << 20;

// Unpacks archive into a fresh temporary folder inside targetFolder and then
// moves its files into targetFolder (replacing older ones); with a non-empty
// expectedFiles only those relative paths are moved. Entries that would
// leave the folder ("..", absolute paths), links and special files are
// refused. True only when the archive was read to its end, every entry was
// written and every file moved; otherwise nothing of a refused archive is
// put in place and *error (when given) says why. An archive whose files
// come to more than maxBytes in all is refused the same way.
bool ExtractTarGz(const QString &archive, const QString &targetFolder, const QStringList &expectedFiles = {},
                  QString *error = nullptr, qint64 maxBytes = cMaxUnpackedBytes);

// Packs fileName into archiveName (created or replaced, written under a
// temporary name first) as a gzip-compressed ustar archive with the one
// member fileName's bare name, mode 0644. Raises EHavrikError "There is no
// file " + fileName when it is missing, and on any read, pack or write
// failure.
void PackFileTarGz(const QString &archiveName, const QString &fileName);
