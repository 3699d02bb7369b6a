/*
 * Moves one club's settings between its ini section and the form. A single table, built by KeysOf,
 * ties each control to its key and default, and both loading and saving walk it, so a new setting
 * needs one new row. ClubKey picks the section and must be set before the dialog is shown and stay
 * the same until OK. Each showing loads the values afresh, which drops edits left from a cancelled
 * one.
 */
#include "preferences/frmClubSettings.h"

#include "ui_frmClubSettings.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "preferences/PreferencesWidgets.h"
#include "qsl/Club.h"
#include "data/HelpPage.h"

#include <vector>

namespace {

// The rows point at controls owned by the form, so they must not outlive it.
struct TTextKey
{
    QLineEdit *Edit;
    const char *Key;
    QString Default;
};

struct TColorKeyOf
{
    TColorBox *Box;
    const char *Key;
    int Default;
};

struct TListKey
{
    QComboBox *Combo;
    const char *Key;
    QString Default;
};

struct TClubKeys
{
    std::vector<TTextKey> Texts;
    std::vector<TColorKeyOf> Colors;
    std::vector<TListKey> Lists;
};

// Built anew for each load and save; the rows hold their own copies of the text defaults, so they
// stay valid after the local club object is gone.
TClubKeys KeysOf(Ui::frmClubSettings *ui)
{
    // A freshly constructed club supplies the defaults, so they are kept in one place.
    const TClub d;
    return {{{ui->edtNewInfo, "NewInfo", d.NewInfo},
             {ui->edtNewBandInfo, "NewBandInfo", d.NewBandInfo},
             {ui->edtNewModeInfo, "NewModeInfo", d.NewModeInfo},
             {ui->edtQSLNeededInfo, "QSLNeededInfo", d.QSLNeededInfo},
             {ui->edtAlreadyCmfInfo, "AlreadyConfirmedInfo", d.AlreadyConfirmedInfo},
             {ui->edtStoreText, "StoreText", d.StoreText}},
            {{ui->cmbNewColor, "NewColor", d.NewColor},
             {ui->cmbBandColor, "BandColor", d.BandColor},
             {ui->cmbModeColor, "ModeColor", d.ModeColor},
             {ui->cmbQSLColor, "QSLColor", d.QSLColor},
             {ui->cmbAlreadyColor, "AlreadyColor", d.AlreadyColor}},
            {{ui->cmbClubFields, "ClubFields", d.ClubFields},
             {ui->cmbMainFields, "MainFields", d.MainFields},
             {ui->cmbStoreFileds, "StoreFields", d.StoreFields}}};
}

} // namespace

TfrmClubSettings::TfrmClubSettings(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::frmClubSettings>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnHelpClick(); }); });
}

TfrmClubSettings::~TfrmClubSettings() = default;

void TfrmClubSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Guarded, because an exception from reading the settings would otherwise leave an event
    // handler.
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmClubSettings::FormShow()
{
    const TClubKeys keys = KeysOf(ui.get());
    // "First" gives the section "FirstClub"; btnOKClick must build the same name.
    const QString section = ClubKey + QStringLiteral("Club");
    for (const TTextKey &k : keys.Texts)
        k.Edit->setText(ConfigIni->ReadString(section, QLatin1String(k.Key), k.Default));
    for (const TColorKeyOf &k : keys.Colors)
        k.Box->SetSelected(ConfigIni->ReadInteger(section, QLatin1String(k.Key), k.Default));
    // Fixed lists: a stored value that is not among the items shows none.
    for (const TListKey &k : keys.Lists)
        k.Combo->setCurrentIndex(k.Combo->findText(ConfigIni->ReadString(section, QLatin1String(k.Key), k.Default)));
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // These two always need a choice, so an unknown value falls back to the first item. The third
    // list, cmbStoreFileds, may stay without one.
    for (QComboBox *combo : {ui->cmbClubFields, ui->cmbMainFields})
        if (combo->currentIndex() < 0)
            combo->setCurrentIndex(0);
}

void TfrmClubSettings::btnOKClick()
{
    const TClubKeys keys = KeysOf(ui.get());
    const QString section = ClubKey + QStringLiteral("Club");
    for (const TTextKey &k : keys.Texts)
        ConfigIni->WriteString(section, QLatin1String(k.Key), k.Edit->text());
    for (const TColorKeyOf &k : keys.Colors)
        ConfigIni->WriteInteger(section, QLatin1String(k.Key), int(k.Box->Selected()));
    // A list with no selection is written as an empty string, not left out, so the old value does
    // not survive.
    for (const TListKey &k : keys.Lists)
        ConfigIni->WriteString(section, QLatin1String(k.Key), k.Combo->currentIndex() < 0 ? QString() : k.Combo->currentText());
    // Comes last: if a write throws, RunGuarded shows the error and the dialog stays open.
    accept();
}

void TfrmClubSettings::btnHelpClick()
{
    OpenHelpPage(QStringLiteral("h1.html#ah15"));
}
