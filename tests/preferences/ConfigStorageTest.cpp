// The configuration storage dialog: which setting groups stay in this
// computer's local file.
#include "tests/preferences/PreferencesFixture.h"

#include "data/dmData.h"
#include "preferences/frmConfigStorage.h"

#include <QDir>
#include <QTimer>

namespace {

// Checks how the choice of local setting groups is turned into a comma-separated list of section
// names and back, and then what that list does once it is saved. The plain conversions use one
// flag per row of the dialog's group table. The dialog tests work on the combo boxes, close with
// Save or Cancel, and read the outcome from ConfigIni and the files on disk. Tests that go through
// the preferences dialog queue their work on the storage dialog before clicking the button that
// opens it, because that click returns after the storage dialog has closed.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives one flag per group, with the named rows set: Only({3, 9}) is 23 flags with 3 and 9 true.
// The index is not range-checked, so a row must be below the group count.
std::vector<bool> Only(std::initializer_list<size_t> rows)
{
    std::vector<bool> local(TfrmConfigStorage::Groups().size(), false);
    for (size_t row : rows)
        local[row] = true;
    return local;
}

} // namespace

TEST(ConfigStorageItemsTest, ItemsTextAndTheGroupsItNames)
{
    // Stops here if the table has another size, before Only({0, 22}) below would index its last
    // row.
    ASSERT_EQ(TfrmConfigStorage::Groups().size(), 23u);
    struct TCase
    {
        std::vector<bool> Local;
        // Compared as a whole, so the order of the names and the comma after the last one count.
        const char *Items;
    };
    const TCase cases[] = {
        {Only({}), ""},
        {Only({3, 9}), "TRX,TRX1,TRX2,TRX3,TRX4,TRX5,TRX6,Clubs,FirstClub,SecondClub,ThirdClub,FifthClub,FourthClub,"},
        {Only({5, 10}), "Band1,Band2,Band3,Band4,Band5,Band6,Modes,BandMap,BandMapFilter,BandMapGfx,"},
        {Only({0, 22}), "Program,ColumnSize,"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(TfrmConfigStorage::ItemsFor(c.Local), S(c.Items));
        EXPECT_EQ(TfrmConfigStorage::LocalGroups(S(c.Items)), c.Local) << c.Items;
    }
    // Only the looked-for name counts, with its letter case.
    EXPECT_EQ(TfrmConfigStorage::LocalGroups(S("TRX,")), Only({}));
    // One name is enough to mark row 14, while TRX above marks nothing although row 3 writes it
    // first.
    EXPECT_EQ(TfrmConfigStorage::LocalGroups(S("CW1,")), Only({14}));
    EXPECT_EQ(TfrmConfigStorage::LocalGroups(S("program,")), Only({}));
}

class TConfigStorageDialogTest : public TPreferencesTest
{
protected:
    QComboBox *Combo(TfrmConfigStorage &dlg, const char *name)
    {
        auto *combo = dlg.findChild<QComboBox *>(S(name));
        EXPECT_NE(combo, nullptr) << name;
        return combo;
    }
    // The default tells a missing key from a stored empty list.
    QString Items() const { return ConfigIni->ReadString(S("ConfigStorage"), S("Items"), S("(none)")); }
};

TEST_F(TConfigStorageDialogTest, SavingWritesTheListAndRoutesTheSectionsAtOnce)
{
    {
        TfrmConfigStorage dlg;
        dlg.show();
        for (const auto &group : TfrmConfigStorage::Groups()) {
            QComboBox *combo = Combo(dlg, group.Combo);
            EXPECT_EQ(combo->currentText(), S("Common for all computers")) << group.Combo;
            EXPECT_EQ(combo->count(), 2);
        }
        dlg.findChild<QPushButton *>(S("btnSave"))->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // Saving with no group local stores an empty value; a key left unwritten would read as
    // "(none)".
    EXPECT_EQ(Items(), QString());

    {
        TfrmConfigStorage dlg;
        dlg.show();
        Combo(dlg, "cmbStoreModes")->setCurrentIndex(1);
        Combo(dlg, "cmbStoreBandMap")->setCurrentIndex(1);
        dlg.findChild<QPushButton *>(S("btnSave"))->click();
    }
    EXPECT_EQ(Items(), S("Band1,Band2,Band3,Band4,Band5,Band6,Modes,BandMap,BandMapFilter,BandMapGfx,"));
    // The new routing applies without reopening the settings.
    EXPECT_TRUE(ConfigIni->IsLocalSection(S("BandMap")));
    ConfigIni->WriteString(S("BandMap"), S("FirstAging"), S("7"));
    ConfigIni->SaveToDisk();
    EXPECT_FALSE(FileText(ConfigIni->IniFileName).contains(S("FirstAging=7")));
    // Still readable through the store, so the value was kept outside the per-log file and not
    // lost.
    EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("FirstAging"), QString(), true), S("7"));
    // The list itself stays in the per-log file.
    EXPECT_TRUE(FileText(ConfigIni->IniFileName).contains(S("Items=Band1,")));

    // Cancel changes nothing.
    {
        TfrmConfigStorage dlg;
        dlg.show();
        EXPECT_EQ(Combo(dlg, "cmbStoreModes")->currentIndex(), 1);
        EXPECT_EQ(Combo(dlg, "cmbStoreProgram")->currentIndex(), 0);
        Combo(dlg, "cmbStoreProgram")->setCurrentIndex(1);
        dlg.findChild<QPushButton *>(S("btnCancel"))->click();
    }
    EXPECT_EQ(Items(), S("Band1,Band2,Band3,Band4,Band5,Band6,Modes,BandMap,BandMapFilter,BandMapGfx,"));
    EXPECT_FALSE(ConfigIni->IsLocalSection(S("Program")));
}

TEST_F(TConfigStorageDialogTest, OpenedFromTheProgramPage)
{
    ConfigIni->WriteString(S("ConfigStorage"), S("Items"), S("CW1,TRX,"));
    Open();
    QString cw, trx;
    // Queued first, because click() below blocks in the dialog's own event loop, where this then
    // runs.
    QTimer::singleShot(0, [&] {
        WaitFor([] { return qobject_cast<TfrmConfigStorage *>(QApplication::activeModalWidget()) != nullptr; });
        if (auto *dlg = qobject_cast<TfrmConfigStorage *>(QApplication::activeModalWidget())) {
            cw = Combo(*dlg, "cmbStoreCWInterface")->currentText();
            trx = Combo(*dlg, "cmbStoreTRXControl")->currentText();
            // Closes the modal dialog so that click() can return.
            dlg->reject();
        }
    });
    Child<QPushButton>("btnCfgStorage")->click();
    EXPECT_EQ(cw, S("Local computer only"));
    EXPECT_EQ(trx, S("Common for all computers"));
    EXPECT_EQ(Items(), S("CW1,TRX,"));
}

TEST_F(TConfigStorageDialogTest, AGroupMadeLocalReadsDefaultsUntilThePreferencesOk)
{
    ConfigIni->WriteBool(S("Program"), S("ShowMiles"), true);
    Open();
    // The box takes its state at opening and keeps it while the group is rerouted; OK later writes
    // that state.
    ASSERT_TRUE(Check("chkShowMiles")->isChecked());
    QTimer::singleShot(0, [this] {
        WaitFor([] { return qobject_cast<TfrmConfigStorage *>(QApplication::activeModalWidget()) != nullptr; });
        if (auto *dlg = qobject_cast<TfrmConfigStorage *>(QApplication::activeModalWidget())) {
            Combo(*dlg, "cmbStoreProgram")->setCurrentIndex(1);
            dlg->findChild<QPushButton *>(S("btnSave"))->click();
        }
    });
    Child<QPushButton>("btnCfgStorage")->click();
    EXPECT_EQ(Items(), S("Program,"));
    // Nothing is moved: the local file has no [Program] yet.
    EXPECT_FALSE(ConfigIni->ReadBool(S("Program"), S("ShowMiles"), false));
    // OK writes every page, so the group fills the local file.
    ClickOK();
    EXPECT_TRUE(ConfigIni->ReadBool(S("Program"), S("ShowMiles"), false));
    EXPECT_TRUE(ConfigIni->IsLocalSection(S("Program")));
    EXPECT_TRUE(ConfigIni->UnsavedFiles().isEmpty());
    QString local;
    // The start of the local file's name is left open, so all matches are joined. HomeDir must end
    // with a separator, as the name is appended directly.
    for (const QString &file : QDir(dmData->HomeDir).entryList({S("*local.cfg")}, QDir::Files))
        local += FileText(dmData->HomeDir + file);
    EXPECT_TRUE(local.contains(S("ShowMiles=1"))) << local.toStdString();
}
