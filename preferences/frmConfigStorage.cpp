/*
 * Translates between the Items text and a row of two-way combos. Groups() is the table behind both
 * directions: LocalGroups turns the text into one flag per group, ItemsFor turns the flags back,
 * and the flags match the table by position. The first showing loads the combos; Save writes the
 * text, reloads the local sections and closes.
 */
#include "preferences/frmConfigStorage.h"

#include "ui_frmConfigStorage.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QComboBox>
#include <QShowEvent>

TfrmConfigStorage::TfrmConfigStorage(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmConfigStorage>())
{
    ui->setupUi(this);
    connect(ui->btnSave, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnSaveClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmConfigStorage::~TfrmConfigStorage() = default;

const std::vector<TfrmConfigStorage::TStorageGroup> &TfrmConfigStorage::Groups()
{
    // LookedFor must be among the group's own Sections and in no other group's, or a saved choice
    // would not be read back as it was set. The closing comma belongs to the name: it keeps
    // "TRX1," from matching a longer name such as "TRX10,".
    static const std::vector<TStorageGroup> groups{
        {"cmbStoreProgram", "Program,", "Program,"},
        {"cmbStoreNewQSO", "NewQSO,", "NewQSO,"},
        {"cmbStoreVisColumns", "Columns,", "Columns,"},
        {"cmbStoreTRXControl", "TRX1,", "TRX,TRX1,TRX2,TRX3,TRX4,TRX5,TRX6,"},
        {"cmbStoreRotorControl", "ROT,", "ROT,ROT1,ROT2,"},
        {"cmbStoreModes", "Band1,", "Band1,Band2,Band3,Band4,Band5,Band6,Modes,"},
        {"cmbStoreExport", "Export,", "Export,"},
        {"cmbStoreCluster", "DXCluster,", "DXCluster,"},
        {"cmbStoreFonts", "Fonts,", "Fonts,"},
        {"cmbStoreMembership", "Clubs,", "Clubs,FirstClub,SecondClub,ThirdClub,FifthClub,FourthClub,"},
        {"cmbStoreBandMap", "BandMap,", "BandMap,BandMapFilter,BandMapGfx,"},
        {"cmbStoreXplanet", "xplanet,", "xplanet,"},
        {"cmbStoreZipCode", "ZipCode,", "ZipCode,"},
        {"cmbStoreLoTW", "LoTW,", "LoTW,"},
        {"cmbStoreCWInterface", "CW1,", "CW,CW1,CW2,CW3,CW4,CW5,CW6,"},
        {"cmbStoreFldigiInterface", "fldigi,", "fldigi,wsjt,n1mm,"},
        {"cmbStoreAutoBackup", "Backup,", "Backup,"},
        {"cmbStoreExtViewers", "ExtView,", "ExtView,"},
        {"cmbStoreCalbook", "CallBook,", "CallBook,"},
        {"cmbStoreRbn", "RBN,", "RBN,RBNFilter,RBNMonitor,"},
        {"cmbStoreOnlineLog", "OnlineLog,", "OnlineLog,"},
        {"cmbStoreWindowSize", "WindowSize,", "WindowSize,Window,Grayline,"},
        {"cmbStoreColumnSize", "ColumnSize,", "ColumnSize,"},
    };
    return groups;
}

// One marker is enough to make a group local, even if its other sections are absent. Empty text
// makes every group not local.
std::vector<bool> TfrmConfigStorage::LocalGroups(const QString &items)
{
    std::vector<bool> local;
    for (const TStorageGroup &group : Groups())
        local.push_back(!items.isEmpty() && items.contains(QLatin1String(group.LookedFor), Qt::CaseSensitive));
    return local;
}

// With only the rotor group set, the result is "ROT,ROT1,ROT2,", in which LocalGroups finds "ROT,"
// again. Groups beyond the end of a short flag list count as not local. Names in Items that no
// group lists are lost on saving, because the text is built from the table alone.
QString TfrmConfigStorage::ItemsFor(const std::vector<bool> &local)
{
    QString items;
    for (size_t i = 0; i < Groups().size() && i < local.size(); ++i)
        if (local[i])
            items += QLatin1String(Groups()[i].Sections);
    return items;
}

void TfrmConfigStorage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loaded once per dialog object: a later showing of the same object keeps what the combos
    // held, including choices that were not saved.
    if (Shown)
        return;
    Shown = true;
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmConfigStorage::FormShow()
{
    dmUtils->ApplyFontSettings(this);
    const std::vector<bool> local =
        LocalGroups(ConfigIni->ReadString(QStringLiteral("ConfigStorage"), QStringLiteral("Items"), QString()));
    // The combos are found by object name and used without a null check, so each Combo text in the
    // table must match a combo of the form. Item 1 means local, item 0 not.
    for (size_t i = 0; i < Groups().size(); ++i)
        findChild<QComboBox *>(QLatin1String(Groups()[i].Combo))->setCurrentIndex(local[i] ? 1 : 0);
}

void TfrmConfigStorage::btnSaveClick()
{
    std::vector<bool> local;
    // No selection (-1) counts as not local, like item 0.
    for (const TStorageGroup &group : Groups())
        local.push_back(findChild<QComboBox *>(QLatin1String(group.Combo))->currentIndex() > 0);
    ConfigIni->WriteString(QStringLiteral("ConfigStorage"), QStringLiteral("Items"), ItemsFor(local));
    // Called after the new Items text is written, so the choice is already in the settings when
    // the local sections are reloaded.
    ConfigIni->LoadLocalSections();
    accept();
}
