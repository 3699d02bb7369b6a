// Packing one file as .tar.gz, checked with the system's tar and gzip.
#include "core/TarGzArchive.h"
#include "platform/HavrikError.h"
#include "tests/support/RunTool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the number of bytes written, so a short write fails here and isn't blamed on the packing.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(PackFileTarGz, OneMemberUnderItsBareNameWithMode644ForEverySizeAroundABlock)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Q2XY_MM_backup.adi"));
    const QString archive = dir.filePath(QStringLiteral("Q2XY_MM_backup.tar.gz"));
    // An old archive of the name is replaced.
    WriteFile(archive, "not an archive");
    // tar fills data up to blocks of 512 bytes: 511 needs one byte of padding, 512 none, 513 a
    // second block, and an empty file has no data block at all.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(511), qsizetype(512), qsizetype(513),
                                 qsizetype(700000)}) {
        SCOPED_TRACE(size);
        QByteArray content(size, '\0');
        // Shifts the ten-character pattern by 0 to 2 every 997 bytes, out of step with the blocks,
        // so misplaced data is noticed. Byte 997 would be an "a" and becomes "b".
        for (qsizetype i = 0; i < size; ++i)
            content[i] = static_cast<char>("<EOR>\r\nabc"[i % 10] + (i / 997) % 3);
        WriteFile(source, content);

        PackFileTarGz(archive, source);

        QByteArray listed;
        // The helper returns an empty text when the archive is as expected, else the problem.
        EXPECT_EQ(SingleMemberTarGzProblem(archive, QStringLiteral("Q2XY_MM_backup.adi"), &listed), "");
        EXPECT_TRUE(listed.contains(" " + QByteArray::number(size) + " ")) << listed.toStdString();
        // Compared as a truth value, which keeps up to 700000 bytes out of a failure message.
        EXPECT_TRUE(TarGzContent(archive) == content);
    }
    EXPECT_TRUE(QFile::exists(source)) << "the packed file stays";
}

TEST(PackFileTarGz, AMissingFileIsNamedAndNoArchiveIsMade)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("XX9XX_backup.adi"));
    const QString archive = dir.filePath(QStringLiteral("XX9XX_backup.tar.gz"));
    // Caught by hand because the message is checked as well as the type.
    try {
        PackFileTarGz(archive, source);
        FAIL() << "no error";
    } catch (const EHavrikError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("There is no file ") + source);
    }
    EXPECT_FALSE(QFile::exists(archive));

    // An archive that cannot be created is an error too, and the file stays.
    WriteFile(source, "<EOR>\r\n");
    // The parent folder doesn't exist, and packing must not create it.
    EXPECT_THROW(PackFileTarGz(dir.filePath(QStringLiteral("missing/XX9XX_backup.tar.gz")), source), EHavrikError);
    EXPECT_TRUE(QFile::exists(source));
}

} // namespace
