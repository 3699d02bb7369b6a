// The CW messages dialog on a temporary configuration and ".cwm" files.
#include "station/frmKeyTexts.h"

#include "ui_frmKeyTexts.h"

#include "core/MyIni.h"
#include "platform/ini/IniFile.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <memory>

namespace {

#define S QStringLiteral

class KeyTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the directory first so that the two files can be written in it. ConfigIni is the
        // shared pointer the tests seed before Open, so it is set here.
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        ConfigIni = Ini.get();
    }
    void TearDown() override
    {
        // Both are globals that outlive the fixture: a leftover answer would reach the next test,
        // and ConfigIni would dangle once Ini is freed after TearDown.
        TfrmKeyTexts::FileDialogAnswer = nullptr;
        ConfigIni = nullptr;
    }
    std::unique_ptr<TfrmKeyTexts> Open()
    {
        auto dialog = std::make_unique<TfrmKeyTexts>();
        dialog->show();
        return dialog;
    }
    QString Edit(TfrmKeyTexts &d, const char *name)
    {
        // The name must be that of an existing QLineEdit: findChild gives null for an unknown one
        // and the result is used unchecked.
        return d.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }
    void SetEdit(TfrmKeyTexts &d, const char *name, const QString &text)
    {
        d.findChild<QLineEdit *>(QString::fromLatin1(name))->setText(text);
    }
    void Answer(const QString &file)
    {
        // The path is captured by value, so the answer stays valid after this call; an empty path
        // plays a cancelled dialog.
        TfrmKeyTexts::FileDialogAnswer = [file](QFileDialog *) { return file; };
    }

    // Declared before Ini so that it is destroyed after it, while the directory is still there.
    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
};

TEST_F(KeyTextsTest, AFreshConfigurationShowsTheDefaultsOnBothTabs)
{
    auto d = Open();
    // Keys 1 to 10 and 11 to 20 form the two sets, so F1 and F11 share their defaults, and the
    // caption of key 12 reads F2 (12 - 10).
    for (const char *n : {"1", "11"}) {
        EXPECT_EQ(Edit(*d, (std::string("edtF") + n).c_str()), S("cq cq de %mc %mc pse K"));
        EXPECT_EQ(Edit(*d, (std::string("edtCapF") + n).c_str()), S("F1 - CQ"));
    }
    EXPECT_EQ(Edit(*d, "edtCapF2"), S("F2"));
    EXPECT_EQ(Edit(*d, "edtCapF12"), S("F2"));
    EXPECT_EQ(Edit(*d, "edtCapF20"), S("F10"));
    EXPECT_EQ(Edit(*d, "edtF20"), QString());
    EXPECT_TRUE(d->Form()->rbEnter1->isChecked());
    EXPECT_EQ(d->Form()->pgMemories->currentWidget(), d->Form()->tabSeP);
}

TEST_F(KeyTextsTest, OkWritesTheEditedKeysKeepsRunModeAndTheTypeWindowsMode)
{
    // A stored false for S&P opens the RUN tab; Mode is seeded with 2 to show that OK leaves it
    // alone.
    ConfigIni->WriteBool(S("CW"), S("S&P"), false);
    ConfigIni->WriteInteger(S("CW"), S("Mode"), 2);
    auto d = Open();
    EXPECT_EQ(d->Form()->pgMemories->currentWidget(), d->Form()->tabRUN);
    SetEdit(*d, "edtF3", S("tu 5nn"));
    SetEdit(*d, "edtCapF13", S("Run TU"));
    d->Form()->rbEnter2->setChecked(true);
    d->Form()->btnOK->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Read back from the files on disk, as the next start would.
    TMyIni reread(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
    EXPECT_EQ(reread.ReadString(S("CW"), S("F3"), QString()), S("tu 5nn"));
    EXPECT_EQ(reread.ReadString(S("CW"), S("CapF13"), QString()), S("Run TU"));
    // F1 was not edited and the fallback is empty, so this text shows that OK also stores unedited
    // keys. The reads below use fallbacks that differ from the expected values, so a missing key
    // fails the test.
    EXPECT_EQ(reread.ReadString(S("CW"), S("F1"), QString()), S("cq cq de %mc %mc pse K"));
    EXPECT_FALSE(reread.ReadBool(S("CW"), S("S&P"), true));
    EXPECT_EQ(reread.ReadInteger(S("CW"), S("EnterFunction"), 1), 2);
    EXPECT_EQ(reread.ReadInteger(S("CW"), S("Mode"), 0), 2);
}

TEST_F(KeyTextsTest, MessageFilesLoadWithDefaultsAndSaveKeepingOtherSections)
{
    const QString file = Config.Root() + S("/contest.cwm");
    {
        TIniFile ini(file);
        ini.WriteString(S("CW"), S("F2"), S("5nn tu"));
        ini.WriteString(S("Other"), S("Keep"), S("yes"));
        ini.UpdateFile();
    }
    // Neither key is in the file. If loading merely laid the file over the stored settings, these
    // old texts would still show.
    ConfigIni->WriteString(S("CW"), S("F1"), S("old cq"));
    ConfigIni->WriteString(S("CW"), S("CapF4"), S("old cap"));
    auto d = Open();
    Answer(file);
    d->Form()->LoadMsg->click();
    EXPECT_EQ(Edit(*d, "edtF2"), S("5nn tu"));
    EXPECT_EQ(Edit(*d, "edtF1"), S("cq cq de %mc %mc pse K")) << "a key the file lacks gets its default";
    EXPECT_EQ(Edit(*d, "edtCapF4"), S("F4"));

    SetEdit(*d, "edtF5", S("agn"));
    // The same answer is still set, so this saves over the loaded file, whose Other section must
    // survive.
    d->Form()->SaveMsg->click();
    const TIniFile saved(file);
    EXPECT_EQ(saved.ReadString(S("CW"), S("F5"), QString()), S("agn"));
    EXPECT_EQ(saved.ReadString(S("CW"), S("CapF1"), QString()), S("F1 - CQ"));
    EXPECT_EQ(saved.ReadString(S("Other"), S("Keep"), QString()), S("yes"));
    EXPECT_FALSE(saved.ReadSection(S("CW")).contains(S("S&P")));

    // Cancel after a load stores nothing.
    d->Form()->btnCancel->click();
    EXPECT_EQ(ConfigIni->ReadString(S("CW"), S("F1"), QString()), S("old cq"));
    EXPECT_EQ(ConfigIni->ReadString(S("CW"), S("CapF4"), QString()), S("old cap"));
    // A cancelled file dialog changes nothing.
    auto again = Open();
    Answer(QString());
    again->Form()->LoadMsg->click();
    EXPECT_EQ(Edit(*again, "edtF1"), S("old cq"));
}

} // namespace
