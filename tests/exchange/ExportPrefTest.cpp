// The export column dialog offscreen: the defaults of a fresh settings
// store, what an ADIF and an HTML export show, Re/Set All across openings,
// OK and Cancel against [Export] on disk.
#include "exchange/ExportColumns.h"
#include "exchange/fraExportPref.h"
#include "exchange/frmExportPref.h"
#include "logging/frmMain.h"
#include "tests/exchange/AdifExportFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each test works on one main form and at most one dialog, both owned here, while the dialog's
// code reaches the form through the global frmMain. The tests drive the real widgets and then read
// either the widgets or the saved settings.
class TExportPrefTest : public TAdifExportTest
{
protected:
    void SetUp() override
    {
        TAdifExportTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before a form is built on a half-prepared fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        Quiet([&] { Main = std::make_unique<TfrmMain>(); });
        frmMain = Main.get();
        // This flag is static and outlives the dialog. Without clearing it, an odd number of
        // Re/Set presses in one test would make the first press of the next test tick the boxes
        // instead of clearing them.
        TfrmExportPref::ReSetState = false;
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp: the dialog goes while the main form still
        // exists, and frmMain is cleared before its form is destroyed, so the global never points
        // at a dead form. After a skipped SetUp both pointers are null and the resets do nothing.
        Dialog.reset();
        frmMain = nullptr;
        Quiet([&] { Main.reset(); });
        TAdifExportTest::TearDown();
    }

    // Builds a new dialog on every call, so what it shows comes from the settings and not from
    // widgets left by the last one. The export kind is set before construction, and pointers taken
    // from the previous dialog are dead after this call.
    TfrmExportPref &Open(bool html)
    {
        Dialog.reset();
        frmMain->ExportToHtml = html;
        Dialog = std::make_unique<TfrmExportPref>();
        Dialog->show();
        return *Dialog;
    }
    TfraExportPref *Frame() const { return Dialog->fraExportPref1(); }
    template <typename T> T *W(const char *name) const
    {
        T *w = Dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Asks whether the widget would be visible within the dialog, which also counts a hidden
    // parent between the two, and does not depend on the dialog itself being on screen.
    bool Shown(QWidget *w) const { return w->isVisibleTo(Dialog.get()); }
    // Names of the ticked boxes, hidden ones included. They are sorted because findChildren
    // follows the widget tree, so a list compared with this one must be sorted too.
    QStringList Ticked() const
    {
        QStringList names;
        for (QCheckBox *box : Frame()->findChildren<QCheckBox *>())
            if (box->isChecked())
                names << box->objectName();
        names.sort();
        return names;
    }
    QByteArray SettingsOnDisk() const
    {
        // Saving first brings changes still held in memory into the bytes, so a dialog that
        // altered the settings without saving them would be noticed as well.
        ConfigIni->SaveToDisk();
        QFile f(ConfigIni->IniFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmExportPref> Dialog;
};

TEST_P(TExportPrefTest, FreshStoreTicksTheTwelveDefaultColumns)
{
    Open(false);
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Choose fields to export"));
    QStringList expected{"chkexDate", "chkexTimeon", "chkexCall", "chkexMode", "chkexFreq", "chkexRSTS",
                         "chkexRSTR", "chkexName", "chkexQTH", "chkexQSLS", "chkexQSLR", "chkexQSLVIA"};
    expected.sort();
    EXPECT_EQ(Ticked(), expected);
    EXPECT_EQ(Frame()->WidthEdit(ecRstS)->text(), QStringLiteral("4"));
    EXPECT_EQ(Frame()->HeadingEdit(ecDistance)->text(), QStringLiteral("QRB"));
}

TEST_P(TExportPrefTest, AdifExportShowsNoWidthHeadingOrAutoWidth)
{
    Open(false);
    for (QLineEdit *edit : Frame()->findChildren<QLineEdit *>())
        EXPECT_FALSE(Shown(edit)) << edit->objectName().toStdString();
    EXPECT_FALSE(Shown(Frame()->chkAutoColumn()));
    EXPECT_TRUE(Shown(Frame()->chkAscTime()));
    // The auto-width box does nothing for an ADIF export.
    Frame()->chkAutoColumn()->setChecked(true);
    // Unticking is the step that brings the widths back in an HTML export, so a width still hidden
    // after it shows that the box has no effect here.
    Frame()->chkAutoColumn()->setChecked(false);
    EXPECT_FALSE(Shown(Frame()->WidthEdit(ecDate)));
}

TEST_P(TExportPrefTest, HtmlAutoWidthHidesTheWidthsAndHeadingsThatHoldNumbers)
{
    // The settings must be written before the dialog opens. WName1 is the heading of the name
    // column and WQTH the width of the QTH column: "12" reads as a number and is hidden, "wide"
    // does not and stays.
    ConfigIni->WriteBool(QLatin1String(cExportSection), QLatin1String(cAutoColumnKey), true);
    ConfigIni->WriteString(QLatin1String(cExportSection), QStringLiteral("WName1"), QStringLiteral("12"));
    ConfigIni->WriteString(QLatin1String(cExportSection), QStringLiteral("WQTH"), QStringLiteral("wide"));
    Open(true);
    EXPECT_TRUE(Shown(Frame()->chkAutoColumn()));
    EXPECT_FALSE(Shown(Frame()->WidthEdit(ecDate)));
    EXPECT_FALSE(Shown(Frame()->WidthEdit(ecOperator)));
    EXPECT_TRUE(Shown(Frame()->HeadingEdit(ecDate)));
    EXPECT_FALSE(Shown(Frame()->HeadingEdit(ecName))) << "a heading holding a number goes with the widths";
    EXPECT_TRUE(Shown(Frame()->WidthEdit(ecQth))) << "a width holding a non-number stays";

    Frame()->chkAutoColumn()->setChecked(false);
    EXPECT_TRUE(Shown(Frame()->WidthEdit(ecDate)));
    EXPECT_TRUE(Shown(Frame()->HeadingEdit(ecName)));
    Frame()->chkAutoColumn()->setChecked(true);
    EXPECT_FALSE(Shown(Frame()->WidthEdit(ecDate)));
}

TEST_P(TExportPrefTest, ReSetAllClearsThenTicksAcrossOpeningsAndCancelKeepsTheSettings)
{
    const QByteArray before = SettingsOnDisk();
    Open(false);
    W<QPushButton>("btnReSet")->click();
    EXPECT_TRUE(Ticked().isEmpty());
    W<QPushButton>("btnCancel")->click();
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_EQ(SettingsOnDisk(), before);

    // Cancel dropped the cleared boxes but not the static Re/Set state. The new dialog therefore
    // starts with the twelve defaults, and yet its first press ticks everything and the next one
    // clears.
    Open(false);
    EXPECT_EQ(Ticked().size(), 12) << "nothing was saved";
    W<QPushButton>("btnReSet")->click();
    // The two beyond the columns are the boxes for ascending time and automatic width. The latter
    // counts although an ADIF export hides it.
    EXPECT_EQ(Ticked().size(), ecColumnCount + 2) << "the second press of the run ticks every box";
    W<QPushButton>("btnReSet")->click();
    EXPECT_TRUE(Ticked().isEmpty());
    Frame()->ColumnBox(ecCallSign)->setChecked(true);
    Dialog->reject(); // Esc
    EXPECT_EQ(SettingsOnDisk(), before);
}

TEST_P(TExportPrefTest, OkStoresEveryColumnAndTheNextOpeningShowsIt)
{
    Open(true);
    Frame()->ColumnBox(ecOperator)->setChecked(true);
    Frame()->ColumnBox(ecName)->setChecked(false);
    Frame()->WidthEdit(ecOperator)->setText(QStringLiteral("15"));
    Frame()->HeadingEdit(ecOperator)->setText(QStringLiteral("Op"));
    Frame()->chkAscTime()->setChecked(true);
    W<QPushButton>("btnOK")->click();
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    const QString onDisk = QString::fromUtf8(SettingsOnDisk());
    for (const char *line : {"Operator=1", "WOperator=15", "WOperator1=Op", "Name=0", "AscTime=1", "HTMLAutoColumn=0"})
        EXPECT_TRUE(onDisk.contains(QLatin1String(line))) << line;

    // The first dialog is gone by now, so these values can only have come through the settings.
    // The flags are loaded separately below to show that code outside the dialog reads the same
    // choice.
    Open(true);
    EXPECT_TRUE(Frame()->ColumnBox(ecOperator)->isChecked());
    EXPECT_FALSE(Frame()->ColumnBox(ecName)->isChecked());
    EXPECT_EQ(Frame()->WidthEdit(ecOperator)->text(), QStringLiteral("15"));
    EXPECT_EQ(Frame()->HeadingEdit(ecOperator)->text(), QStringLiteral("Op"));
    const TExportColumnFlags flags = LoadExportColumnFlags(*ConfigIni);
    EXPECT_TRUE(flags[ecOperator]);
    EXPECT_FALSE(flags[ecName]);
    EXPECT_TRUE(flags.AscTime);
}

// Records of neither call nor date tell no QSO apart: OK keeps the dialog
// open and the settings unchanged; either one of the two is enough.
TEST_P(TExportPrefTest, OkWithNeitherCallNorDateIsRefusedAndNamesThem)
{
    const QByteArray before = SettingsOnDisk();
    Open(false);
    W<QPushButton>("btnReSet")->click();
    Frame()->ColumnBox(ecName)->setChecked(true);
    {
        TMessageDlgRecorder boxes;
        W<QPushButton>("btnOK")->click();
        // An assertion that ends the test, since Last() needs a recorded box to look at.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().DlgType, mtWarning);
        EXPECT_EQ(boxes.Last().Text, QStringLiteral("The chosen columns hold neither the call nor the date, so the "
                                                    "exported QSOs could not be told apart.\nTick Call and Date in "
                                                    "the export's column choice."));
    }
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(SettingsOnDisk(), before);

    for (TExportColumn enough : {ecDate, ecCallSign}) {
        // The refused dialog above used one press, as does each turn of this loop. Without the
        // reset the next press would tick every box, and OK would pass without showing that the
        // one column is enough.
        TfrmExportPref::ReSetState = false;
        Open(false);
        W<QPushButton>("btnReSet")->click();
        Frame()->ColumnBox(enough)->setChecked(true);
        TMessageDlgRecorder boxes;
        W<QPushButton>("btnOK")->click();
        EXPECT_TRUE(boxes.Calls().empty()) << enough;
        EXPECT_EQ(Dialog->result(), QDialog::Accepted) << enough;
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TExportPrefTest, ::testing::Values(cBackendSqlite));

} // namespace
