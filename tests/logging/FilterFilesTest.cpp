// Filter files of the filter dialog: every key saved and loaded, the
// defaults of missing keys, index values out of range, other keys kept on
// saving over a file, and the remembered filter.
#include "tests/logging/QsoWindowFixture.h"

#include "logging/frmFilter.h"
#include "logging/frmMain.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Saves the filter dialog's controls to files, loads them into the same or a new dialog, and
// compares controls and keys. The main round trip fills one dialog, notes its state as a list of
// texts, saves it, and expects a second dialog to show the same state after loading. Other tests
// write small files by hand to see what missing, odd or foreign keys do. The button test replaces
// the file chooser by the static hook ChooseFilterFile and follows the remembered filter from one
// dialog to the next.
QString S(const char *text) { return QString::fromUtf8(text); }

class TFilterFilesTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it is checked here before
        // its configuration directory is used.
        if (HasFatalFailure())
            return;
        Dir = QDir(Config.ConfigDir()).filePath(S("filters"));
        QDir().mkpath(Dir);
    }
    void TearDown() override
    {
        // The hook is static and its lambdas use this fixture object, so it is cleared before the
        // fixture goes away.
        TfrmFilter::ChooseFilterFile = nullptr;
        TQsoWindowTest::TearDown();
    }
    QString File(const char *name) const { return Dir + u'/' + QLatin1String(name); }
    // Replaces the whole file. The local QFile closes on return, so the text is written out before
    // the dialog reads it.
    static void Write(const QString &file, const char *text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Finds a control by type and object name. A missing one is recorded as a failure with its
    // name, and null is returned.
    template <typename T> static T *C(const QObject *owner, const char *name)
    {
        T *child = owner->findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Every text box and editable list set to a text of its name, every
    // Exactly pair to Include, the boxes ticked, the index lists moved.
    static void SetEverything(TfrmFilter &f)
    {
        // The prefix matters, because findChildren also returns the inner line edits of combo
        // boxes and date fields. The text comes from the name, edtCallSign giving "CALL", so that
        // most mixed-up fields show in the comparison.
        for (QLineEdit *edit : f.findChildren<QLineEdit *>())
            if (edit->objectName().startsWith(S("edt")))
                edit->setText(edit->objectName().mid(3, 4).toUpper());
        for (const char *name : {"cmbMode", "cmbQSL_S", "cmbQSL_R", "cmbLoTW_qsls", "cmbLoTW_qslr", "cmbeQSL_qsls",
                                 "cmbeQSL_qslr"}) {
            auto *combo = C<QComboBox>(&f, name);
            combo->setCurrentIndex(combo->count() - 1);
        }
        // Ticking Include unticks Exactly in the same group, which is why the file later holds
        // exactly=0 for the call.
        for (QRadioButton *include : f.findChildren<QRadioButton *>())
            if (include->objectName().startsWith(S("rbInclude")))
                include->setChecked(true);
        for (const char *name : {"chkIOTAOnly", "chkNot", "cbIncConName"})
            C<QCheckBox>(&f, name)->setChecked(true);
        C<QDateEdit>(&f, "edtDateFrom")->setDate(QDate(2024, 1, 1));
        C<QDateEdit>(&f, "edtDateTo")->setDate(QDate(2024, 3, 5));
        // These positions are used again by the test: sort entry 3 is stored as its text "Freq",
        // while group entry 4 is stored as the number 4.
        C<QComboBox>(&f, "cmbSort")->setCurrentIndex(3);
        C<QComboBox>(&f, "cmbGroupBy")->setCurrentIndex(4);
        C<QComboBox>(&f, "cmbContestName")->setCurrentIndex(2);
    }
    // The state of every control the file stores.
    static QStringList State(const TfrmFilter &f)
    {
        // The lines follow the order of the dialog's child objects, which is the same in two
        // dialogs built alike, so the lists can be compared as they are.
        QStringList s;
        for (QLineEdit *edit : f.findChildren<QLineEdit *>())
            if (edit->objectName().startsWith(S("edt")))
                s << edit->objectName() + u'=' + edit->text();
        for (QComboBox *combo : f.findChildren<QComboBox *>())
            s << combo->objectName() + u'=' + QString::number(combo->currentIndex()) + u'/' + combo->currentText();
        for (QRadioButton *button : f.findChildren<QRadioButton *>())
            s << button->objectName() + u'=' + QString::number(button->isChecked());
        for (QCheckBox *box : f.findChildren<QCheckBox *>())
            s << box->objectName() + u'=' + QString::number(box->isChecked());
        for (QDateEdit *date : f.findChildren<QDateEdit *>())
            s << date->objectName() + u'=' + date->date().toString(Qt::ISODate);
        return s;
    }

    QString Dir;
};

} // namespace

// The first dialog is gone before the second one opens, so the state compared below has to come
// from the file.
TEST_F(TFilterFilesTest, EveryKeyRoundTripsAndMissingKeysGiveTheDefaults)
{
    const QString file = File("all.fil");
    QStringList saved;
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        SetEverything(f);
        // Propagation and satellite are not stored: leave them alone.
        saved = State(f);
        f.SaveFilter(file);
    }
    const TIniFile ini(file);
    // The comparison covers the order of the sections as well as their names, so a new section in
    // the file needs its place here.
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{S("call"), S("dxcc"), S("freq"), S("mode"), S("date"), S("locator"), S("qth"), S("qsl"),
                           S("sort"), S("iota"), S("remarks"), S("award"), S("darc_dok"), S("myloc"), S("waz"),
                           S("itu"), S("county"), S("state"), S("groupby"), S("profile"), S("membership"),
                           S("lotw_qsls"), S("cont"), S("eQSL"), S("Power"), S("not"), S("contestname"),
                           S("contestexchange")}));
    EXPECT_EQ(ini.ReadSection(S("award")), (QStringList{S("award"), S("exactly")}));
    EXPECT_EQ(ini.ReadSection(S("lotw_qsls")), (QStringList{S("lotw_qsls"), S("lotw_qslr")}));
    EXPECT_EQ(ini.ReadSection(S("contestexchange")), (QStringList{S("stx"), S("srx"), S("stxstr"), S("srxstr")}));
    EXPECT_EQ(ini.ReadString(S("call"), S("exactly"), QString()), S("0"));
    EXPECT_EQ(ini.ReadString(S("date"), S("date_from"), QString()), S("2024-01-01"));
    EXPECT_EQ(ini.ReadString(S("sort"), S("sort"), QString()), S("Freq"));
    EXPECT_EQ(ini.ReadString(S("groupby"), S("groupby"), QString()), S("4"));
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        f.LoadFilter(file);
        QStringList loaded = State(f);
        // Only the controls the file does not hold may differ.
        auto unstored = [](const QString &line) {
            // State() writes the object name followed by "=", so "PropMode=" and "SatName=" also
            // match the radio buttons whose names end that way. The lines are taken out of both
            // lists before these are compared.
            return line.startsWith(S("cmbPropMode")) || line.startsWith(S("cmbSatName")) ||
                   line.contains(S("PropMode=")) || line.contains(S("SatName=")) ||
                   line.startsWith(S("cmbBandSelector")) || line.startsWith(S("chkRemember"));
        };
        saved.removeIf(unstored);
        loaded.removeIf(unstored);
        EXPECT_EQ(loaded, saved);

        // A file with the call alone: that call with Exactly, everything else
        // back to its default.
        const QString call = File("call.fil");
        Write(call, "[call]\ncall=DL1ABC\n");
        // Loaded into the dialog that still shows the full filter, so an empty box or default
        // below means that loading resets what the file leaves out.
        f.LoadFilter(call);
        EXPECT_EQ(C<QLineEdit>(&f, "edtCallSign")->text(), S("DL1ABC"));
        for (QLineEdit *edit : f.findChildren<QLineEdit *>())
            if (edit->objectName().startsWith(S("edt")) && edit->objectName() != S("edtCallSign")) {
                EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
            }
        for (QRadioButton *exactly : f.findChildren<QRadioButton *>())
            if (exactly->objectName().startsWith(S("rbExactly")) && !exactly->objectName().contains(S("PropMode")) &&
                !exactly->objectName().contains(S("SatName"))) {
                EXPECT_TRUE(exactly->isChecked()) << exactly->objectName().toStdString();
            }
        for (const char *name : {"chkIOTAOnly", "chkNot", "cbIncConName"})
            EXPECT_FALSE(C<QCheckBox>(&f, name)->isChecked()) << name;
        // A missing sort key leaves no entry chosen, -1, while the lists below fall back to their
        // first entry.
        EXPECT_EQ(C<QComboBox>(&f, "cmbSort")->currentIndex(), -1);
        for (const char *name : {"cmbGroupBy", "cmbProfile", "cmbMembers", "cmbContestName"})
            EXPECT_EQ(C<QComboBox>(&f, name)->currentIndex(), 0) << name;
        EXPECT_EQ(C<QDateEdit>(&f, "edtDateFrom")->date(), QDate(1900, 1, 1));
    }
}

TEST_F(TFilterFilesTest, IndexesOutOfRangeTypedNamesTheSecondDxccSortAndOtherKeys)
{
    TfrmFilter f(frmMain);
    f.FormShow();
    // Positions other than the defaults, so the load below shows which value is kept and which is
    // cleared.
    C<QComboBox>(&f, "cmbGroupBy")->setCurrentIndex(3);
    C<QComboBox>(&f, "cmbContestName")->setCurrentIndex(1);
    const QString odd = File("odd.fil");
    Write(odd, "[groupby]\ngroupby=99\n[contestname]\ncontestname=-1\n[sort]\nsort=DXCC\n");
    f.LoadFilter(odd);
    // 99 lies outside the list and leaves the earlier choice at 3, whereas the contest index -1 is
    // taken as no choice and empties the box.
    EXPECT_EQ(C<QComboBox>(&f, "cmbGroupBy")->currentIndex(), 3);
    EXPECT_EQ(C<QComboBox>(&f, "cmbContestName")->currentText(), QString());
    // The sort is looked up by its text, and "DXCC" stands in the list at 6 and at 10; the first
    // one is chosen. An entry saved from 10 therefore comes back as 6, which sorts by the same
    // column.
    EXPECT_EQ(C<QComboBox>(&f, "cmbSort")->currentIndex(), 6);

    // A typed contest name is saved as no choice.
    auto *contest = C<QComboBox>(&f, "cmbContestName");
    // setEditText changes the shown text but not the current index, which is -1 since the load
    // above, and the file stores the index.
    contest->setEditText(S("MY OWN CONTEST"));
    C<QComboBox>(&f, "cmbSort")->setCurrentIndex(10);
    const QString file = File("mine.fil");
    // A file with a comment, a section and a key the dialog does not know. Saving must change its
    // own keys and leave these in place.
    Write(file, "; my notes\n[mine]\nkept=yes\n[call]\ncall=OLD\nextra=1\n");
    f.SaveFilter(file);
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(S("contestname"), S("contestname"), QString()), S("-1"));
    EXPECT_EQ(ini.ReadString(S("sort"), S("sort"), QString()), S("DXCC"));
    EXPECT_EQ(ini.ReadString(S("mine"), S("kept"), QString()), S("yes"));
    EXPECT_EQ(ini.ReadString(S("call"), S("extra"), QString()), S("1"));
    // The default "x" tells an empty stored value from a missing key: the old call was overwritten
    // with the empty box.
    EXPECT_EQ(ini.ReadString(S("call"), S("call"), S("x")), QString());
    EXPECT_TRUE(ini.GetText().startsWith(S("; my notes")));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(Dir).entryList(QDir::Files), (QStringList{S("mine.fil"), S("odd.fil")}));
}

TEST_F(TFilterFilesTest, SaveAndLoadButtonsAndTheRememberedFilter)
{
    const QString remembered = dmData->HomeDir + S("FilterSettings.fil");
    // Removed first, so the file found later can only have been written by this test's OK click.
    QFile::remove(remembered);
    // Save and Load through the dialog's buttons, ".fil" added.
    TfrmFilter::ChooseFilterFile = [this](QWidget *, bool, const QString &) { return File("button"); };
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        C<QLineEdit>(&f, "edtCallSign")->setText(S("OK2QQ"));
        C<QPushButton>(&f, "btnSave")->click();
    }
    EXPECT_TRUE(QFile::exists(File("button.fil")));
    // Loading gets the full name, with the extension that saving added to "button".
    TfrmFilter::ChooseFilterFile = [this](QWidget *, bool, const QString &) { return File("button.fil"); };
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        C<QPushButton>(&f, "btnLoad")->click();
        EXPECT_EQ(C<QLineEdit>(&f, "edtCallSign")->text(), S("OK2QQ"));
    }
    TfrmFilter::ChooseFilterFile = [this](QWidget *, bool, const QString &) { return File("gone.fil"); };
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        // Takes the message box in place of the operator and must exist before the click that
        // raises it.
        TMessageDlgRecorder boxes;
        C<QPushButton>(&f, "btnLoad")->click();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Text, S("File not found!"));
    }

    // Remember ticked: OK writes the file, the next showing reads it.
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        // click() rather than setChecked(), so the handler for a user's click runs too.
        C<QCheckBox>(&f, "chkRemember")->click();
        C<QLineEdit>(&f, "edtQTH")->setText(S("Praha"));
        QuietStdout([&] { f.btnOKClick(); });
    }
    ASSERT_TRUE(QFile::exists(remembered));
    {
        TfrmFilter f(frmMain);
        f.FormShow();
        EXPECT_TRUE(C<QCheckBox>(&f, "chkRemember")->isChecked());
        EXPECT_EQ(C<QLineEdit>(&f, "edtQTH")->text(), S("Praha"));
        // Unticking the box is enough to delete the remembered file; OK is not pressed in this
        // dialog.
        C<QCheckBox>(&f, "chkRemember")->click();
    }
    EXPECT_FALSE(QFile::exists(remembered));
}
