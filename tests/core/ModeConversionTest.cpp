// The mode conversion files: first start writes the built-in files, later
// starts keep them (edited or not), old submode files gain FT2 and JTTY
// once, a write failure is reported and loading goes on, and the two
// conversions on the default tables.
#include "core/ModeConversion.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/support/TempConfigDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

class ModeConversionTest : public ::testing::Test
{
protected:
    QString PathOf(const char *name) const { return QDir(Config.ConfigDir()).filePath(S(name)); }

    QByteArray Read(const char *name) const
    {
        QFile f(PathOf(name));
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << name;
            return {};
        }
        return f.readAll();
    }

    void Write(const char *name, const QByteArray &bytes) const
    {
        QDir().mkpath(Config.ConfigDir());
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QStringList Leftovers() const
    {
        return QDir(Config.ConfigDir()).entryList({QStringLiteral("*.part")}, QDir::AllEntries | QDir::Hidden);
    }

    TTempConfigDir Config;
    TMessageDlgRecorder Boxes;
    TdmUtils Utils;
};

TEST_F(ModeConversionTest, FirstStartWritesBuiltInFilesAndLaterStartsKeepThem)
{
    ASSERT_FALSE(QFileInfo::exists(Config.ConfigDir()));
    Utils.LoadModeConversionFiles(true);
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_TRUE(Leftovers().isEmpty());

    const QByteArray submode = Read(cSubmodeModeFile);
    const QByteArray import = Read(cImportModeFile);
    EXPECT_EQ(submode.count('\n'), 170);
    EXPECT_TRUE(submode.startsWith("submode=mode\n8PSK125=PSK\n"));
    EXPECT_TRUE(submode.endsWith("\nTHROB4=THRB\nUSB=SSB\n"));
    EXPECT_TRUE(submode.contains("\nJT9D=JT9\nJT9E=JT9\nJT9E=FAST\nJT9F=JT9\nJT9F=FAST\n"));
    // Every submode is exported: the import-only list holds its header alone.
    EXPECT_EQ(import, QByteArray("for_import_only\n"));
    // Digests of the exact expected texts, LF line ends, final LF.
    EXPECT_EQ(QCryptographicHash::hash(submode, QCryptographicHash::Md5).toHex(),
              QByteArray("5b6ae6d4db0afae696696e601cff8f8a"));
    EXPECT_EQ(Read(cExceptionModeFile), QByteArray("ex_mode=havrikmode\nUSB=SSB\nLSB=SSB\nASCI=RTTY\nPACKET=PKT\n"
                                                   "PKTUSB=PKT\nPKTLSB=PKT\nPKTFM=PKT\nPKTAM=PKT\n"));
    EXPECT_EQ(Read(cModeFilesReadme).count('\n'), 23);

    // The lists hold the files, header included.
    EXPECT_EQ(Utils.SubmodeList.size(), 170);
    EXPECT_EQ(Utils.ImportModeList.size(), 1);
    EXPECT_EQ(Utils.ExceptionModeList.size(), 9);
    EXPECT_EQ(Utils.SubmodeList.first(), S("submode=mode"));

    // The operator edits one file and deletes another.
    const QByteArray edited("ex_mode=havrikmode\r\nMYMODE=CW\r\n");
    Write(cExceptionModeFile, edited);
    ASSERT_TRUE(QFile::remove(PathOf(cModeFilesReadme)));
    const QDateTime submodeTime = QFileInfo(PathOf(cSubmodeModeFile)).lastModified();

    TdmUtils next;
    next.LoadModeConversionFiles(true);
    EXPECT_EQ(Read(cSubmodeModeFile), submode);
    EXPECT_EQ(QFileInfo(PathOf(cSubmodeModeFile)).lastModified(), submodeTime);
    EXPECT_EQ(Read(cImportModeFile), import);
    EXPECT_EQ(Read(cExceptionModeFile), edited);
    EXPECT_EQ(Read(cModeFilesReadme).count('\n'), 23);
    EXPECT_EQ(next.ExceptionModeList, QStringList({S("ex_mode=havrikmode"), S("MYMODE=CW")}));
    QString mode, submodeOut;
    next.ModeFromHvk(S("mymode"), mode, submodeOut);
    EXPECT_EQ(mode, S("CW"));
    next.ModeFromHvk(S("USB"), mode, submodeOut); // no exception now: a submode of SSB
    EXPECT_EQ(mode, S("SSB"));
    EXPECT_EQ(submodeOut, S("USB"));
    EXPECT_TRUE(Boxes.Calls().empty());

    next.LoadModeConversionFiles(false);
    EXPECT_TRUE(next.SubmodeList.isEmpty() && next.ImportModeList.isEmpty() && next.ExceptionModeList.isEmpty());
}

TEST_F(ModeConversionTest, OldSubmodeFileGainsMissingEntriesOnce)
{
    // FT2 is there in other letter case; only JTTY is missing. CR LF becomes LF.
    Write(cSubmodeModeFile, "submode=mode\r\nPSK31=PSK\r\nft2=mfsk\r\nOLIVIA 8/250=OLIVIA");
    Utils.LoadModeConversionFiles(true);
    const QByteArray expected("submode=mode\nPSK31=PSK\nft2=mfsk\nOLIVIA 8/250=OLIVIA\nJTTY=MFSK\n");
    EXPECT_EQ(Read(cSubmodeModeFile), expected);
    EXPECT_EQ(Utils.SubmodeList.last(), S("JTTY=MFSK"));
    EXPECT_TRUE(Leftovers().isEmpty());

    Write(cSubmodeModeFile, "submode=mode\nPSK31=PSK\n");
    TdmUtils second;
    second.LoadModeConversionFiles(true);
    EXPECT_EQ(Read(cSubmodeModeFile), QByteArray("submode=mode\nPSK31=PSK\nFT2=MFSK\nJTTY=MFSK\n"));
    TdmUtils third;
    third.LoadModeConversionFiles(true);
    EXPECT_EQ(Read(cSubmodeModeFile), QByteArray("submode=mode\nPSK31=PSK\nFT2=MFSK\nJTTY=MFSK\n"));
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(ModeConversionTest, TheFormerDefaultImportListGoesAndAnEditedOneStays)
{
    // The list an earlier version wrote kept PSK31 and 39 others from export.
    const QByteArray former("for_import_only\nAMTORFEC\nASCI\nCHIP64\nCHIP128\nDOMINOF\nFMHELL\nFSK31\nGTOR\n"
                            "HELL80\nHFSK\nJT4A\nJT4B\nJT4C\nJT4D\nJT4E\nJT4F\nJT4G\nJT65A\nJT65B\nJT65C\nMFSK8\n"
                            "MFSK16\nPAC2\nPAC3\nPAX2\nPCW\nPSK10\nPSK31\nPSK63\nPSK63F\nPSK125\nPSKAM10\nPSKAM31\n"
                            "PSKAM50\nPSKFEC31\nPSKHELL\nQPSK31\nQPSK63\nQPSK125\nTHRBX\n");
    Write(cImportModeFile, former);
    Utils.LoadModeConversionFiles(true);
    EXPECT_EQ(Read(cImportModeFile), QByteArray("for_import_only\n"));
    QString mode, submode;
    Utils.ModeFromHvk(S("PSK31"), mode, submode);
    EXPECT_EQ(mode + S("/") + submode, S("PSK/PSK31"));

    // The operator's own list is the operator's choice.
    const QByteArray edited = former + "MFSK32\n";
    Write(cImportModeFile, edited);
    TdmUtils next;
    next.LoadModeConversionFiles(true);
    EXPECT_EQ(Read(cImportModeFile), edited);
    next.ModeFromHvk(S("PSK31"), mode, submode);
    EXPECT_EQ(mode + S("/") + submode, S("PSK/"));
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(ModeConversionTest, WriteFailureIsReportedAndLoadingGoesOn)
{
    // A folder in the way of the temporary name: the import file cannot be written.
    ASSERT_TRUE(QDir().mkpath(PathOf(cImportModeFile) + S(".part")));
    Utils.LoadModeConversionFiles(true);

    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("File handling error occurred. Details: EModeFileError/")))
        << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Boxes.Last().DlgType, mtError);
    EXPECT_FALSE(QFileInfo::exists(PathOf(cImportModeFile)));
    EXPECT_TRUE(QFileInfo::exists(PathOf(cExceptionModeFile)));
    EXPECT_TRUE(QFileInfo::exists(PathOf(cModeFilesReadme)));

    // Reading stops at the missing file: what came before it stays loaded.
    EXPECT_EQ(Utils.SubmodeList.size(), 170);
    EXPECT_TRUE(Utils.ImportModeList.isEmpty());
    EXPECT_TRUE(Utils.ExceptionModeList.isEmpty());
    EXPECT_EQ(Utils.ModeToHvk(S("SSB"), S("USB")), S("USB"));
}

TEST_F(ModeConversionTest, ModeToHvkOnDefaultFiles)
{
    Utils.LoadModeConversionFiles(true);
    struct TCase
    {
        const char *mode, *submode, *expected;
    };
    const TCase cases[] = {
        {"PSK", "PSK31", "PSK31"},
        {"MFSK", "FT4", "FT4"},
        {"mfsk", "ft4", "FT4"},
        {"SSB", "USB", "SSB"},     // submode entry, then the exception USB=SSB
        {"RTTY", "ASCI", "RTTY"},
        {"MFSK", "FT8", "MFSK"},   // no entry: the mode stays
        {"PKTUSB", "", "PKTUSB"},  // no submode: no exception either
        {"olivia", "Olivia 8/250", "OLIVIA 8/250"},
        {"JT9", "JT9E", "JT9E"},
        {"cw", "", "CW"},
        {"PACKET", "XYZ", "PKT"},  // unknown submode: the exceptions meet the mode
        {"MODE", "SUBMODE", "SUBMODE"}, // the header is an entry
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Utils.ModeToHvk(S(c.mode), S(c.submode)), S(c.expected)) << c.mode << " / " << c.submode;
}

TEST_F(ModeConversionTest, ModeFromHvkOnDefaultFiles)
{
    Utils.LoadModeConversionFiles(true);
    struct TCase
    {
        const char *hvk, *mode, *submode;
    };
    const TCase cases[] = {
        {"FT4", "MFSK", "FT4"},
        {"OLIVIA 8/250", "OLIVIA", "OLIVIA 8/250"},
        {"olivia 8/250", "OLIVIA", "OLIVIA 8/250"},
        {"JT9E", "JT9", "JT9E"},       // first entry wins over JT9E=FAST
        {"PSK31", "PSK", "PSK31"},
        {"JT65A", "JT65", "JT65A"},
        {"QPSK31", "PSK", "QPSK31"},
        {"PSK250", "PSK", "PSK250"},
        {"USB", "SSB", ""},
        {"lsb", "SSB", ""},
        {"PACKET", "PKT", ""},
        {"ASCI", "RTTY", ""},          // the exception comes before the submode list
        {"FT8", "FT8", ""},
        {"CW", "CW", ""},
        {"", "", ""},
        {"SUBMODE", "MODE", "SUBMODE"}, // the header is an entry
    };
    for (const TCase &c : cases) {
        QString mode = S("old"), submode = S("old");
        Utils.ModeFromHvk(S(c.hvk), mode, submode);
        EXPECT_EQ(mode, S(c.mode)) << c.hvk;
        EXPECT_EQ(submode, S(c.submode)) << c.hvk;
    }
}

} // namespace
