// A full disk under the configuration folder: QSOs are still saved, the
// settings files are never left empty or cut, and the exit loses nothing it
// can keep. The log files live on a file system of their own, so each test
// chooses whether the log has room.
#include "tests/logging/QsoWindowFixture.h"

#include "platform/ini/IniFile.h"
#include "tests/support/SmallFileSystem.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

std::optional<QByteArray> Bytes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

class FullDiskTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        Home = std::make_unique<TSmallFileSystem>(Config.ConfigDir(), 32 << 20);
        HAVRIK_REQUIRE_MOUNTED(*Home);
        Logs = std::make_unique<TSmallFileSystem>(Config.ConfigDir() + S("logs"), 64 << 20);
        HAVRIK_REQUIRE_MOUNTED(*Logs);
        TQsoWindowTest::SetUp();
    }
    void TearDown() override
    {
        TQsoWindowTest::TearDown();
        Logs.reset();
        Home.reset();
    }

    int QsoCount() { return Rows(S("select count(*) from havrik_main")).value(0).toInt(); }
    // The call lookup runs when the call field loses the focus, before the save.
    void EnterQsoOn(const char *freq)
    {
        frmNewQSO->findChild<QLineEdit *>(S("edtCall"))->setText(S("DL1ABC"));
        frmNewQSO->findChild<QLineEdit *>(S("edtDate"))->setText(S("2026-12-24"));
        frmNewQSO->findChild<QLineEdit *>(S("edtStartTime"))->setText(S("10:00"));
        frmNewQSO->findChild<QLineEdit *>(S("edtEndTime"))->setText(S("10:05"));
        frmNewQSO->findChild<QComboBox *>(S("cmbFreq"))->setEditText(S(freq));
        frmNewQSO->findChild<QComboBox *>(S("cmbMode"))->setEditText(S("CW"));
        QuietStdout([] { frmNewQSO->findChild<QLineEdit *>(S("edtRemQSO"))->setFocus(); });
    }
    void Save()
    {
        QuietStdout([] { frmNewQSO->btnSaveClick(); });
    }
    // Closes the main window and ends the program, then starts it again on log 1.
    void ExitAndStartAgain(const std::function<void()> &betweenRuns)
    {
        EXPECT_TRUE(frmNewQSO->close());
        ::testing::internal::CaptureStdout();
        Instances.reset();
        ::testing::internal::GetCapturedStdout();
        betweenRuns();
        ::testing::internal::CaptureStdout();
        Instances = std::make_unique<TProgramInstances>(QStringList{S("havrik")});
        ::testing::internal::GetCapturedStdout();
        TfrmNewQSO::RunLogManager = [](QWidget *, bool fromMenu) {
            if (fromMenu)
                return TfrmNewQSO::TLogManagerAnswer{QDialog::Rejected, 0, QString()};
            dmData->PrepareCommonDatabase();
            dmData->OpenLog(1);
            return TfrmNewQSO::TLogManagerAnswer{QDialog::Accepted, 1, dmData->GetLogName(1)};
        };
        ShowMainWindow();
        ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    }
    std::string AllBoxes() const
    {
        std::string r;
        for (const TMessageDlgCall &c : Boxes.Calls())
            r += "\n[" + c.Caption.toStdString() + "] " + c.Text.toStdString();
        return r;
    }
    QString Setting(const char *section, const char *key)
    {
        return ConfigIni->ReadString(S(section), S(key), S("(absent)"));
    }

    std::unique_ptr<TSmallFileSystem> Home;
    std::unique_ptr<TSmallFileSystem> Logs;
};

} // namespace

// The QSO goes into the log first; the values for the next QSO that cannot
// be stored are a warning that says so. When the log's disk is full too, the
// exit cannot store the settings there: the working copy stays, whole, and
// the next start takes it back.
TEST_F(FullDiskTest, QsoIsSavedAndTheExitKeepsTheWorkingCopy)
{
    const QString perLog = ConfigIni->IniFileName;
    ConfigIni->WriteString(S("Station"), S("QTH"), S("Written while there was room"));
    EnterQsoOn("14.0251");
    ASSERT_TRUE(Boxes.Calls().empty()) << AllBoxes();
    const std::optional<QByteArray> before = Bytes(perLog);
    ASSERT_TRUE(before && before->contains("Written while there was room"));
    const int count = QsoCount();

    Home->Fill();
    ASSERT_EQ(Home->FreeBytes(), 0);
    Save();
    EXPECT_EQ(QsoCount(), count + 1);
    ASSERT_EQ(Boxes.Calls().size(), 1u) << AllBoxes();
    EXPECT_EQ(Boxes.Last().Caption, S("Warning"));
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("The QSO is saved, but the settings TMPQSO/FREQ, TMPQSO/Mode")))
        << Boxes.Last().Text.toStdString();
    EXPECT_TRUE(Boxes.Last().Text.contains(S("Cannot write settings file"))) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Bytes(perLog), before);

    Logs->Fill();
    ExitAndStartAgain([&] {
        EXPECT_EQ(Bytes(perLog), before);
        ASSERT_FALSE(Boxes.Calls().empty());
        EXPECT_EQ(Boxes.Last().Caption, S("Warning"));
        EXPECT_TRUE(Boxes.Last().Text.startsWith(S("HAVRIK could not write its settings at exit:\n")));
        EXPECT_TRUE(Boxes.Last().Text.contains(perLog)) << Boxes.Last().Text.toStdString();
        Home->Free();
        Logs->Free();
    });
    EXPECT_EQ(Setting("Station", "QTH"), S("Written while there was room"));
}

// With room in the log the exit stores every setting of the run there, also
// those set after the disk filled up; the working copy then goes as always.
TEST_F(FullDiskTest, ExitStoresEverySettingInTheLogWhenTheLogHasRoom)
{
    const QString perLog = ConfigIni->IniFileName;
    ConfigIni->WriteString(S("Station"), S("QTH"), S("Written while there was room"));
    Home->Fill();
    EXPECT_THROW(ConfigIni->WriteString(S("Station"), S("Name"), S("Set on a full disk")), EIniFileError);
    const int boxes = int(Boxes.Calls().size());

    ExitAndStartAgain([&] {
        EXPECT_FALSE(QFile::exists(perLog));
        EXPECT_EQ(int(Boxes.Calls().size()), boxes) << AllBoxes(); // nothing was lost, nothing to tell
        Home->Free();
    });
    EXPECT_EQ(Setting("Station", "QTH"), S("Written while there was room"));
    EXPECT_EQ(Setting("Station", "Name"), S("Set on a full disk"));
}
