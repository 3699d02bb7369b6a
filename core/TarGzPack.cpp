// One file as a gzip-compressed ustar archive: the 512-byte header is
// written here, the stream goes through zlib's deflate with the gzip
// wrapper, and the archive is read and written a block at a time.
#include "core/TarGzArchive.h"

#include "platform/HavrikError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

#include <array>
#include <cstring>

namespace {

// Header, data and end mark are all laid out in units of this size.
constexpr qsizetype cTarBlock = 512;
constexpr qint64 cReadChunk = 256 * 1024;
// The largest size eleven octal digits hold.
constexpr qint64 cMaxTarSize = 077777777777LL;

// Octal digits right-aligned with leading zeros, then NUL, in a field of width bytes.
void PutOctal(char *field, int width, qint64 value)
{
    // 0644 in a field of 8 becomes "0000644" and NUL. The value must not be negative and must fit
    // width - 1 digits, as only that many are copied; PackFileTarGz checks the size against
    // cMaxTarSize for this.
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), static_cast<size_t>(width - 1));
    field[width - 1] = '\0';
}

QByteArray TarHeader(const QByteArray &name, qint64 size, qint64 mtime)
{
    // Filled with zeros, so unused fields and the ends of shorter texts need no further writing.
    QByteArray h(cTarBlock, '\0');
    char *p = h.data();
    // The name field is 100 bytes, which the caller has checked. A name of exactly 100 fills it
    // without a NUL, as ustar allows.
    std::memcpy(p, name.constData(), static_cast<size_t>(name.size()));
    PutOctal(p + 100, 8, 0644);
    PutOctal(p + 108, 8, 0);
    PutOctal(p + 116, 8, 0);
    PutOctal(p + 124, 12, size);
    PutOctal(p + 136, 12, mtime);
    p[156] = '0'; // a regular file
    // Six bytes take the literal's NUL along, which belongs to the magic; the version after it has
    // none.
    std::memcpy(p + 257, "ustar", 6);
    std::memcpy(p + 263, "00", 2);
    std::memcpy(p + 265, "root", 4);
    std::memcpy(p + 297, "root", 4);
    // The sum is taken with the checksum field as eight blanks.
    std::memset(p + 148, ' ', 8);
    // Bytes are added as unsigned, since a signed char would subtract for name bytes above 127.
    unsigned sum = 0;
    for (qsizetype i = 0; i < cTarBlock; ++i)
        sum += static_cast<unsigned char>(h[i]);
    // Six digits and NUL, then a blank. They suffice: 512 bytes of 255 sum to 130560, octal
    // 377000.
    PutOctal(p + 148, 7, sum);
    p[155] = ' ';
    return h;
}

// Deflate with the gzip wrapper into an open file.
class TGzipWriter
{
public:
    TGzipWriter(QSaveFile &out) : Out(out)
    {
        // 15 asks for a 32 KiB window, and the added 16 selects the gzip wrapper in place of
        // zlib's own.
        if (deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EHavrikError(QStringLiteral("Can not start the gzip compressor"));
    }
    ~TGzipWriter() { deflateEnd(&Z); }
    // The stream owns memory that deflateEnd frees; a copy would free it a second time.
    TGzipWriter(const TGzipWriter &) = delete;
    TGzipWriter &operator=(const TGzipWriter &) = delete;

    void Write(const QByteArray &data) { Run(data, Z_NO_FLUSH); }
    // Must follow the last Write: it brings out what zlib still holds and the gzip trailer. The
    // destructor only frees memory.
    void Finish() { Run(QByteArray(), Z_FINISH); }

private:
    void Run(const QByteArray &data, int flush)
    {
        Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        Z.avail_in = static_cast<uInt>(data.size());
        std::array<char, 65536> buffer;
        int r = Z_OK;
        // A full buffer means more output may be waiting, so deflate runs again until it leaves
        // room; by then the input is used up. A round may also yield nothing, as zlib gathers
        // input first.
        do {
            Z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            Z.avail_out = static_cast<uInt>(buffer.size());
            r = deflate(&Z, flush);
            // Z_BUF_ERROR is let through: it only says that a further call had nothing to do, as
            // after output that exactly filled the buffer.
            if (r == Z_STREAM_ERROR)
                throw EHavrikError(QStringLiteral("The gzip compressor failed"));
            const qint64 produced = static_cast<qint64>(buffer.size() - Z.avail_out);
            if (produced > 0 && Out.write(buffer.data(), produced) != produced)
                throw EHavrikError(QStringLiteral("Can not write ") + Out.fileName() + QStringLiteral(": ") +
                                   Out.errorString());
        } while (Z.avail_out == 0);
        if (flush == Z_FINISH && r != Z_STREAM_END)
            throw EHavrikError(QStringLiteral("The gzip compressor did not finish"));
    }

    // Only referred to, so the file must outlive the writer; PackFileTarGz declares it first.
    QSaveFile &Out;
    // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's own.
    z_stream Z{};
};

} // namespace

void PackFileTarGz(const QString &archiveName, const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw EHavrikError(QStringLiteral("There is no file ") + fileName);
    // Encoded before the length test, as the limit counts bytes and not characters.
    const QByteArray member = QFile::encodeName(info.fileName());
    if (member.size() > 100)
        throw EHavrikError(QStringLiteral("The file name is too long for a tar archive: ") + info.fileName());
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not open ") + fileName + QStringLiteral(": ") + in.errorString());
    const qint64 size = in.size();
    if (size > cMaxTarSize)
        throw EHavrikError(QStringLiteral("The file is too large for a tar archive: ") + fileName);

    // Writes to a temporary file that replaces the archive only at commit. An exception before
    // that discards it, and an older archive stays.
    QSaveFile out(archiveName);
    if (!out.open(QIODevice::WriteOnly))
        throw EHavrikError(QStringLiteral("Can not create ") + archiveName + QStringLiteral(": ") + out.errorString());
    TGzipWriter gz(out);
    gz.Write(TarHeader(member, size, info.lastModified().toSecsSinceEpoch()));
    qint64 done = 0;
    // Copies exactly the size given in the header; otherwise the padding below would not end on a
    // block boundary.
    while (done < size) {
        const QByteArray block = in.read(qMin(cReadChunk, size - done));
        if (block.isEmpty())
            throw EHavrikError(QStringLiteral("Can not read ") + fileName + QStringLiteral(": ") +
                               (in.error() != QFileDevice::NoError ? in.errorString()
                                                                    : QStringLiteral("the file got shorter")));
        gz.Write(block);
        done += block.size();
    }
    // The member is padded to whole blocks; two empty blocks end the archive.
    const qsizetype pad = (cTarBlock - size % cTarBlock) % cTarBlock;
    // 1000 bytes need 24 of padding, so 1048 zeros are written. For 1024 bytes or an empty file
    // the outer remainder makes the padding 0.
    gz.Write(QByteArray(pad + 2 * cTarBlock, '\0'));
    gz.Finish();
    if (!out.commit())
        throw EHavrikError(QStringLiteral("Can not write ") + archiveName + QStringLiteral(": ") + out.errorString());
}
