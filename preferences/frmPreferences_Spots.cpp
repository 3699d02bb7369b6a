// The DX cluster, zone, IOTA, band map, xplanet, RBN and propagation pages
// of the preferences dialog, the band-map watch and ignore lists and the
// xplanet test run.
#include "preferences/frmPreferences.h"

#include "ui_frmBandMapWatch.h"
#include "ui_frmPreferences.h"

#include "core/CommandWords.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/UpperCaseValidator.h"
#include "platform/ui/MessageDlg.h"
#include "preferences/PreferencesKeys.h"
#include "preferences/PreferencesWidgets.h"
#include "preferences/frmBandMapWatch.h"
#include "spots/frmPropagation.h"

#include <QFileInfo>
#include <QFontDialog>
#include <QProcess>

namespace {

// The section names are shared by LoadSpotPages and SaveSpotPages; a section spelt differently in
// one of them would make the stored values unreachable.
const QString cDXCluster = QStringLiteral("DXCluster");
const QString cBandMap = QStringLiteral("BandMap");
const QString cXplanet = QStringLiteral("xplanet");
const QString cRBN = QStringLiteral("RBN");
const QString cProp = QStringLiteral("prop");

const QString cRbnServer = QStringLiteral("telnet.reversebeacon.net:7000");

// The keys come from the widget names: the first three characters are dropped, so chkCW is stored
// as "CW" and a box named chkShow... as "Show...". Renaming such a widget in the form therefore
// renames its key, and the user's stored choice is no longer found.
std::vector<TBoolKey> ClusterBools(Ui::TfrmPreferences *ui)
{
    std::vector<TBoolKey> keys;
    // findChildren searches nested containers as well, so a box inside an inner panel of
    // gbShowSpots is picked up without being listed here. A new band box needs nothing but a name
    // that starts with chkShow.
    const QList<QCheckBox *> boxes = ui->gbShowSpots->findChildren<QCheckBox *>();
    // The band boxes in the page's order; CW, SSB and DATA come after them.
    for (QCheckBox *box : boxes)
        if (box->objectName().startsWith(QStringLiteral("chkShow")))
            keys.push_back({box, box->objectName().mid(3), true});
    // These three lack the chkShow prefix, so the loop above passes them over wherever they sit in
    // the form, and listing them here cannot enter them twice.
    for (QCheckBox *box : {ui->chkCW, ui->chkSSB, ui->chkDATA})
        keys.push_back({box, box->objectName().mid(3), true});
    return keys;
}

// One table serves both LoadColors and SaveColors, so a colour added here is loaded and stored
// under the same key. The table holds no section; the caller supplies it.
std::vector<TColorKey> ClusterColors(Ui::TfrmPreferences *ui)
{
    return {{ui->cmbNewCountry, "NewCountry", TColorBox::WindowText},
            {ui->cmbNewBand, "NewBand", TColorBox::WindowText},
            {ui->cmbNewMode, "NewMode", TColorBox::WindowText},
            {ui->cmbQSLNeeded, "NeedQSL", TColorBox::WindowText}};
}

// Same pattern as ClusterColors, but the callers pair this table with the "Zones" section, where
// the two ShowWAZInfo and ShowITUInfo flags are kept too.
std::vector<TColorKey> ZoneColors(Ui::TfrmPreferences *ui)
{
    return {{ui->clboxNewWaz, "NewWAZ", TColorBox::WindowText}, {ui->clBoxBandWAZ, "NewBandWAZ", TColorBox::WindowText},
            {ui->clBoxQSLWAZ, "QSLWAZ", TColorBox::WindowText}, {ui->clboxNewITU, "NewITU", TColorBox::WindowText},
            {ui->clBoxBandITU, "NewBandITU", TColorBox::WindowText}, {ui->clBoxQSLITU, "QSLITU", TColorBox::WindowText}};
}

// Only part of the band map flags: "in_kHz" and "Save" are read and written one by one in
// LoadSpotPages and SaveSpotPages. After loading this table chkUseDXCColorsChange has to run,
// because UseDXCColors decides whether another widget is enabled.
std::vector<TBoolKey> BandMapBools(Ui::TfrmPreferences *ui)
{
    return {{ui->chkShowActiveBand, QStringLiteral("OnlyActiveBand"), false},
            {ui->chkShowActiveMode, QStringLiteral("OnlyActiveMode"), false},
            {ui->chkDeleteAfterQSO, QStringLiteral("DeleteAfterQSO"), true},
            {ui->chkUseDXCColors, QStringLiteral("UseDXCColors"), false},
            {ui->chkAddAfterSaveQSO, QStringLiteral("AddAfterQSO"), false},
            {ui->chkIgnoreBandFreq, QStringLiteral("IgnoreBandFreq"), true},
            {ui->chkUseNewQSOFreqMode, QStringLiteral("UseNewQSOFreqMode"), false},
            {ui->chkPlusToBandMap, QStringLiteral("PlusToBandMap"), false},
            {ui->chkShowMembership, QStringLiteral("ShowMembership"), false}};
}

// Ties a line edit to its key and to the text shown when nothing is stored. Default is used on
// loading only; saving writes whatever the edit holds.
struct TTextKey
{
    // Not owned: the edit belongs to the form, so the table must not outlive it. It is rebuilt for
    // each load and save.
    QLineEdit *Edit;
    // Turned into a string with QLatin1String, so it has to stay a plain literal without
    // characters outside Latin-1.
    const char *Key;
    QString Default;
};

// These four values are stored as text and end up unchanged in the geometry of XplanetArguments;
// the defaults there give "100x100+10+10".
std::vector<TTextKey> XplanetTexts(Ui::TfrmPreferences *ui)
{
    return {{ui->edtXHeight, "height", QStringLiteral("100")}, {ui->edtXWidth, "width", QStringLiteral("100")},
            {ui->edtXTop, "top", QStringLiteral("10")},       {ui->edtXLeft, "left", QStringLiteral("10")}};
}

// The defaults are fixed colour numbers here, not the WindowText used by the cluster and zone
// tables, so they do not follow the desktop theme.
std::vector<TColorKey> RbnColors(Ui::TfrmPreferences *ui)
{
    return {{ui->cmbCl10db, "10db", 16777215}, {ui->cmbCl20db, "20db", 8388736},
            {ui->cmbCl30db, "30db", 128},      {ui->cmbClOver30db, "over30db", 255}};
}

// AutoConnect and AutoLink depend on each other: chkRBNLinkChange clears the first while the
// second is ticked. That is why LoadSpotPages calls the handler after this table is loaded.
std::vector<TBoolKey> RbnBools(Ui::TfrmPreferences *ui)
{
    return {{ui->chkRBNAutoConn, QStringLiteral("AutoConnect"), false},
            {ui->chkRBNMAutoConn, QStringLiteral("AutoConnectM"), false},
            {ui->chkRBNConnectOnStart, QStringLiteral("ConnectOnStart"), false},
            {ui->chkRBNLink, QStringLiteral("AutoLink"), false}};
}

// AsImage and AsText are stored as two separate flags with opposite defaults, so an empty settings
// file starts with the image and not the text.
std::vector<TBoolKey> PropagationBools(Ui::TfrmPreferences *ui)
{
    return {{ui->rbCondxAsImage, QStringLiteral("AsImage"), true},
            {ui->rbCondxAsText, QStringLiteral("AsText"), false},
            {ui->chkShowCondxValues, QStringLiteral("Values"), true},
            {ui->chkCondxCalcHF, QStringLiteral("CalcHF"), true},
            {ui->chkCondxCalcVHF, QStringLiteral("CalcVHF"), true}};
}

// Up to four decimals, no trailing zeros.
QString DegreesText(TFixedDegrees value)
{
    // The value counts ten-thousandths of a degree, so four decimals lose nothing: 145000 becomes
    // "14.5000" and is cut to "14.5". Format 'f' avoids an exponent, and QString::number writes a
    // point whatever the user's locale, as a command line needs.
    QString text = QString::number(double(value) / 10000.0, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // The loop above stops at the point, which protects zeros of the whole part: 100000 goes from
    // "10.0000" to "10." and then "10", not "1".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A negative value that rounds to nothing would print as "-0.0000" and be trimmed to "-0"; it
    // is returned as plain "0".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

} // namespace

// Connects the widgets of these pages to their handlers. The toggled and textChanged signals also
// fire when code changes a widget, so once this has run, loading the pages triggers those handlers
// too; they must cope with half-filled pages.
void TfrmPreferences::ConnectSpotHandlers()
{
    // The handler is copied into the returned lambda, because the connection calls it long after
    // this method and its locals are gone.
    auto guarded = [this](std::function<void()> handler) {
        return [this, handler] { RunGuarded(this, handler); };
    };
    // Passing this as the context object makes Qt drop the connection when the dialog is
    // destroyed, so a handler cannot run on a deleted dialog.
    auto click = [&](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, guarded(handler));
    };
    OnExit(ui->edtAlertCmd, [this] { edtAlertCmdExit(); });
    connect(ui->chkUseDXCColors, &QCheckBox::toggled, this, guarded([this] { chkUseDXCColorsChange(); }));
    click(ui->btnSelectBandFont, [this] { btnSelectBandFontClick(); });
    click(ui->Button1, [this] { Button1Click(); });
    click(ui->Button2, [this] { Button2Click(); });
    connect(ui->edtXplanetLoc, &QLineEdit::textChanged, this, guarded([this] { edtXplanetLocChange(); }));
    click(ui->btnTestXplanet, [this] { btnTestXplanetClick(); });
    connect(ui->chkRBNLink, &QCheckBox::toggled, this, guarded([this] { chkRBNLinkChange(); }));
    // setValidator does not take ownership; the dialog as parent is what deletes the two
    // validators.
    for (QLineEdit *edit : {ui->edtRBNLogin, ui->edtWatchFor})
        edit->setValidator(new TUpperCaseValidator(this));
}

// Fills the widgets from ConfigIni, with a default for each key that is absent, and writes nothing
// back. SaveSpotPages is its mirror: a setting added to one needs the same section, key and type
// of value in the other.
void TfrmPreferences::LoadSpotPages()
{
    LoadBools(cDXCluster, ClusterBools(ui.get()));
    ui->edtDoNotShow->setText(ConfigIni->ReadString(cDXCluster, QStringLiteral("NotShow"), QString()));
    LoadColors(cDXCluster, ClusterColors(ui.get()));
    ui->chkConToDXC->setChecked(ConfigIni->ReadBool(cDXCluster, QStringLiteral("ConAfterRun"), false));
    ui->chkShowDxcCountry->setChecked(ConfigIni->ReadBool(cDXCluster, QStringLiteral("ShowDxcCountry"), false));
    // The key name goes through PlatformKey here and in SaveSpotPages. Using the bare name on one
    // side only would lose the command at the next load.
    ui->edtAlertCmd->setText(
        ConfigIni->ReadString(cDXCluster, TdmUtils::PlatformKey(QStringLiteral("AlertCmd")), QString()));
    ui->edtStartConCmd->setText(
        ConfigIni->ReadString(cDXCluster, TdmUtils::PlatformKey(QStringLiteral("StartCmd")), QString()));

    LoadColors(QStringLiteral("Zones"), ZoneColors(ui.get()));
    LoadBools(QStringLiteral("Zones"), {{ui->chkShowWAZInfo, QStringLiteral("ShowWAZInfo"), true},
                                        {ui->chkShowITUInfo, QStringLiteral("ShowITUInfo"), true}});
    LoadColors(QStringLiteral("IOTA"), {{ui->clboxNewIOTA, "NewIOTA", TColorBox::WindowText},
                                        {ui->clboxQSLIOTA, "QSLIOTA", TColorBox::WindowText}});
    ui->chkShowIOTAInfo->setChecked(ConfigIni->ReadBool(QStringLiteral("IOTA"), QStringLiteral("ShowIOTAInfo"), true));

    const QString font =
        ConfigIni->ReadString(cBandMap, TdmUtils::PlatformKey(QStringLiteral("BandFont")), QStringLiteral("Courier New"));
    BandMapFontSize = ConfigIni->ReadInteger(cBandMap, TdmUtils::PlatformKey(QStringLiteral("FontSize")), 8);
    // QFont::setPointSize accepts only sizes above 0, so a stored size such as -1 is not passed
    // on. The label then keeps the default size, while its text still shows the stored number.
    QFont shown(font);
    if (BandMapFontSize > 0)
        shown.setPointSize(BandMapFontSize);
    // The label is more than a preview: SaveSpotPages takes the family name from its font, so
    // setting the text alone would store the wrong family.
    ui->lblBandMapFont->setFont(shown);
    ui->lblBandMapFont->setText(font + QLatin1Char(' ') + QString::number(BandMapFontSize));
    ui->cmbQSOBandColor->SetSelected(ConfigIni->ReadInteger(cBandMap, QStringLiteral("NewQSOColor"), int(TColorBox::WindowText)));
    ui->chkBandMapkHz->setChecked(ConfigIni->ReadBool(cBandMap, QStringLiteral("in_kHz"), true));
    ui->chkSaveBandMap->setChecked(ConfigIni->ReadBool(cBandMap, QStringLiteral("Save"), false));
    ui->edtFirst->setText(QString::number(ConfigIni->ReadInteger(cBandMap, QStringLiteral("FirstAging"), 5)));
    ui->edtSecond->setText(QString::number(ConfigIni->ReadInteger(cBandMap, QStringLiteral("SecondAging"), 8)));
    ui->edtDisep->setText(QString::number(ConfigIni->ReadInteger(cBandMap, QStringLiteral("Disep"), 12)));
    ui->cmbFrmDXCColor->SetSelected(ConfigIni->ReadInteger(cBandMap, QStringLiteral("ClusterColor"), int(TColorBox::WindowText)));
    ui->cmbRbnBandColor->SetSelected(ConfigIni->ReadInteger(cBandMap, QStringLiteral("RbnColor"), int(TColorBox::WindowText)));
    LoadBools(cBandMap, BandMapBools(ui.get()));
    // Called directly because toggled is emitted only when the state changes. If the stored value
    // equals the state the box already has, no signal comes and cmbFrmDXCColor would keep the
    // enabled state of the form.
    chkUseDXCColorsChange();
    ui->seFreqWidth->setValue(ConfigIni->ReadInteger(QStringLiteral("BandMapFilter"), QStringLiteral("FreqWidth"), 12));
    ui->seCallWidth->setValue(ConfigIni->ReadInteger(QStringLiteral("BandMapFilter"), QStringLiteral("CallWidth"), 12));

    // The program is searched for on each load, even when a path is stored, since the default
    // argument is evaluated before ReadString is called.
    ui->edtXplanetPath->setText(ConfigIni->ReadString(cXplanet, TdmUtils::PlatformKey(QStringLiteral("path")),
                                                      dmUtils->LocateExternalProgram(QStringLiteral("xplanet"))));
    for (const TTextKey &k : XplanetTexts(ui.get()))
        k.Edit->setText(ConfigIni->ReadString(cXplanet, QLatin1String(k.Key), k.Default));
    ui->chkShowXplanet->setChecked(ConfigIni->ReadBool(cXplanet, QStringLiteral("run"), false));
    ui->chkCloseXplanet->setChecked(ConfigIni->ReadBool(cXplanet, QStringLiteral("close"), false));
    ui->edtXRefresh->setText(ConfigIni->ReadString(cXplanet, QStringLiteral("refresh"), QStringLiteral("5")));
    ui->edtXLastSpots->setText(ConfigIni->ReadString(cXplanet, QStringLiteral("LastSpots"), QStringLiteral("20")));
    // The stored number is the position of the radio button. XplanetArguments switches on the same
    // positions, so reordering the buttons changes what existing settings mean.
    SetRadioIndex(ui->rgProjection, ConfigIni->ReadInteger(cXplanet, QStringLiteral("project"), 0));
    SetRadioIndex(ui->rgShowFrom, ConfigIni->ReadInteger(cXplanet, QStringLiteral("ShowFrom"), 0));
    ui->cmbXplanetColor->SetSelected(ConfigIni->ReadInteger(cXplanet, QStringLiteral("color"), 16777215));
    ui->chkXplanetColor->setChecked(ConfigIni->ReadBool(cXplanet, QStringLiteral("UseDefColor"), true));
    // With the handlers connected, this setText runs edtXplanetLocChange, so a stored locator is
    // shown in its normalised form.
    ui->edtXplanetLoc->setText(ConfigIni->ReadString(cXplanet, QStringLiteral("loc"), QString()));
    ui->chkShowOwnPos->setChecked(ConfigIni->ReadBool(cXplanet, QStringLiteral("ShowOwnPos"), false));

    LoadColors(cRBN, RbnColors(ui.get()));
    ui->edtRBNLogin->setText(ConfigIni->ReadString(cRBN, QStringLiteral("login"), QString()));
    ui->edtWatchFor->setText(ConfigIni->ReadString(cRBN, QStringLiteral("watch"), QString()));
    LoadBools(cRBN, RbnBools(ui.get()));
    // Needed for the same reason as the colour handler above: without a change of state there is
    // no signal, and chkRBNAutoConn could stay enabled beside a ticked link box.
    chkRBNLinkChange();
    // Read as text although it is saved as a number, so an odd stored value is shown as it is. The
    // next save replaces it by 60 if it is not a number.
    ui->edtDelAfter->setText(ConfigIni->ReadString(cRBN, QStringLiteral("deleteAfter"), QStringLiteral("60")));
    ui->edtRBNServer->setText(ConfigIni->ReadString(cRBN, QStringLiteral("Server"), cRbnServer));

    // Both default addresses come from TfrmPropagation, so the page shows the same defaults that
    // class declares.
    ui->edtCondxImageUrl->setText(
        ConfigIni->ReadString(cProp, QStringLiteral("Url"), QLatin1String(TfrmPropagation::DefaultImageUrl)));
    ui->edtCondxTextUrl->setText(
        ConfigIni->ReadString(cProp, QStringLiteral("UrlTxt"), QLatin1String(TfrmPropagation::DefaultFeedUrl)));
    LoadBools(cProp, PropagationBools(ui.get()));
}

// Writes the state of the widgets to ConfigIni without questioning it. The three aging fields must
// have passed ValidateNumbers first, because toInt returns 0 for text that is not a number. The
// band map watch and ignore lists are absent here, as RunBandMapList stores them itself.
void TfrmPreferences::SaveSpotPages()
{
    SaveBools(cDXCluster, ClusterBools(ui.get()));
    ConfigIni->WriteString(cDXCluster, QStringLiteral("NotShow"), ui->edtDoNotShow->text());
    SaveColors(cDXCluster, ClusterColors(ui.get()));
    ConfigIni->WriteBool(cDXCluster, QStringLiteral("ConAfterRun"), ui->chkConToDXC->isChecked());
    ConfigIni->WriteBool(cDXCluster, QStringLiteral("ShowDxcCountry"), ui->chkShowDxcCountry->isChecked());
    ConfigIni->WriteString(cDXCluster, TdmUtils::PlatformKey(QStringLiteral("AlertCmd")), ui->edtAlertCmd->text());
    ConfigIni->WriteString(cDXCluster, TdmUtils::PlatformKey(QStringLiteral("StartCmd")), ui->edtStartConCmd->text());

    SaveColors(QStringLiteral("Zones"), ZoneColors(ui.get()));
    SaveBools(QStringLiteral("Zones"), {{ui->chkShowWAZInfo, QStringLiteral("ShowWAZInfo"), true},
                                        {ui->chkShowITUInfo, QStringLiteral("ShowITUInfo"), true}});
    SaveColors(QStringLiteral("IOTA"), {{ui->clboxNewIOTA, QStringLiteral("NewIOTA"), 0}, {ui->clboxQSLIOTA, QStringLiteral("QSLIOTA"), 0}});
    ConfigIni->WriteBool(QStringLiteral("IOTA"), QStringLiteral("ShowIOTAInfo"), ui->chkShowIOTAInfo->isChecked());

    ConfigIni->WriteString(cBandMap, TdmUtils::PlatformKey(QStringLiteral("BandFont")),
                           ui->lblBandMapFont->font().family());
    // Taken from the member and not from the label's font: when the stored size was 0 or less the
    // label shows a default size, which must not overwrite the setting.
    ConfigIni->WriteInteger(cBandMap, TdmUtils::PlatformKey(QStringLiteral("FontSize")), BandMapFontSize);
    ConfigIni->WriteInteger(cBandMap, QStringLiteral("NewQSOColor"), int(ui->cmbQSOBandColor->Selected()));
    ConfigIni->WriteBool(cBandMap, QStringLiteral("in_kHz"), ui->chkBandMapkHz->isChecked());
    ConfigIni->WriteBool(cBandMap, QStringLiteral("Save"), ui->chkSaveBandMap->isChecked());
    // Checked by ValidateNumbers.
    ConfigIni->WriteInteger(cBandMap, QStringLiteral("FirstAging"), ui->edtFirst->text().trimmed().toInt());
    ConfigIni->WriteInteger(cBandMap, QStringLiteral("SecondAging"), ui->edtSecond->text().trimmed().toInt());
    ConfigIni->WriteInteger(cBandMap, QStringLiteral("Disep"), ui->edtDisep->text().trimmed().toInt());
    ConfigIni->WriteInteger(cBandMap, QStringLiteral("ClusterColor"), int(ui->cmbFrmDXCColor->Selected()));
    ConfigIni->WriteInteger(cBandMap, QStringLiteral("RbnColor"), int(ui->cmbRbnBandColor->Selected()));
    SaveBools(cBandMap, BandMapBools(ui.get()));
    ConfigIni->WriteInteger(QStringLiteral("BandMapFilter"), QStringLiteral("FreqWidth"), ui->seFreqWidth->value());
    ConfigIni->WriteInteger(QStringLiteral("BandMapFilter"), QStringLiteral("CallWidth"), ui->seCallWidth->value());

    ConfigIni->WriteString(cXplanet, TdmUtils::PlatformKey(QStringLiteral("path")), ui->edtXplanetPath->text());
    for (const TTextKey &k : XplanetTexts(ui.get()))
        ConfigIni->WriteString(cXplanet, QLatin1String(k.Key), k.Edit->text());
    ConfigIni->WriteBool(cXplanet, QStringLiteral("run"), ui->chkShowXplanet->isChecked());
    ConfigIni->WriteBool(cXplanet, QStringLiteral("close"), ui->chkCloseXplanet->isChecked());
    // Stored as typed, as it was loaded; XplanetArguments places the same text after "-wait".
    ConfigIni->WriteString(cXplanet, QStringLiteral("refresh"), ui->edtXRefresh->text());
    ConfigIni->WriteString(cXplanet, QStringLiteral("LastSpots"), ui->edtXLastSpots->text());
    ConfigIni->WriteInteger(cXplanet, QStringLiteral("project"), RadioIndex(ui->rgProjection));
    ConfigIni->WriteInteger(cXplanet, QStringLiteral("ShowFrom"), RadioIndex(ui->rgShowFrom));
    ConfigIni->WriteInteger(cXplanet, QStringLiteral("color"), int(ui->cmbXplanetColor->Selected()));
    ConfigIni->WriteBool(cXplanet, QStringLiteral("UseDefColor"), ui->chkXplanetColor->isChecked());
    ConfigIni->WriteString(cXplanet, QStringLiteral("loc"), ui->edtXplanetLoc->text());
    ConfigIni->WriteBool(cXplanet, QStringLiteral("ShowOwnPos"), ui->chkShowOwnPos->isChecked());

    SaveColors(cRBN, RbnColors(ui.get()));
    ConfigIni->WriteString(cRBN, QStringLiteral("login"), ui->edtRBNLogin->text());
    ConfigIni->WriteString(cRBN, QStringLiteral("watch"), ui->edtWatchFor->text());
    SaveBools(cRBN, RbnBools(ui.get()));
    // Unlike the aging fields this one is checked on the spot: " 90 " is stored as 90, while "abc"
    // or an empty field is stored as 60, the same default that loading uses.
    bool ok = false;
    const int dots = ui->edtDelAfter->text().trimmed().toInt(&ok);
    ConfigIni->WriteInteger(cRBN, QStringLiteral("deleteAfter"), ok ? dots : 60);
    ConfigIni->WriteString(cRBN, QStringLiteral("Server"), ui->edtRBNServer->text());

    ConfigIni->WriteString(cProp, QStringLiteral("Url"), ui->edtCondxImageUrl->text());
    ConfigIni->WriteString(cProp, QStringLiteral("UrlTxt"), ui->edtCondxTextUrl->text());
    SaveBools(cProp, PropagationBools(ui.get()));
}

// ---- handlers ----

void TfrmPreferences::edtAlertCmdExit()
{
    // Replaces "~/" wherever it occurs, not just at the start, so arguments of the command are
    // expanded too. The slash is consumed with the tilde, so UserHomeDir has to end with one: with
    // "/home/me/" the text "play ~/a.wav" becomes "play /home/me/a.wav".
    const QString text = ui->edtAlertCmd->text();
    if (text.contains(QStringLiteral("~/")))
        ui->edtAlertCmd->setText(QString(text).replace(QStringLiteral("~/"), dmData->UserHomeDir));
}

// The band map's own cluster colour can be chosen only while the cluster colours are not in use.
// Disabling leaves the selection alone, so it is still saved and is back when the box is unticked.
void TfrmPreferences::chkUseDXCColorsChange()
{
    ui->cmbFrmDXCColor->setEnabled(!ui->chkUseDXCColors->isChecked());
}

// Changes only the label and BandMapFontSize; the choice reaches the settings through
// SaveSpotPages. Cancelling the font dialog leaves both as they were.
void TfrmPreferences::btnSelectBandFontClick()
{
    dlgFont->setCurrentFont(ui->lblBandMapFont->font());
    if (dlgFont->exec() != QDialog::Accepted)
        return;
    const QFont font = dlgFont->selectedFont();
    // pointSize returns -1 for a font whose size was set in pixels. Such a value is stored as it
    // is, and LoadSpotPages then leaves the size out.
    BandMapFontSize = font.pointSize();
    ui->lblBandMapFont->setFont(font);
    ui->lblBandMapFont->setText(font.family() + QLatin1Char(' ') + QString::number(BandMapFontSize));
}

// Shows one dialog for either list, with the keys told apart by a prefix. Unlike the pages, the
// result goes to ConfigIni as soon as this dialog is accepted and does not wait for SaveSpotPages.
void TfrmPreferences::RunBandMapList(bool watch)
{
    TfrmBandMapWatch dialog(this);
    Ui::TfrmBandMapWatch *form = dialog.Form();
    // Both lists share the BandMap section, so the prefix keeps them apart: "wDXCC" and "wEU"
    // belong to the watch list, "iDXCC" and "iEU" to the ignore list.
    const QString prefix = watch ? QStringLiteral("w") : QStringLiteral("i");
    // A new watch list starts with "*" in the three fields and the continents ticked, a new ignore
    // list with blank fields and no ticks. The flag watch doubles as the default of the tick boxes
    // below.
    const QString all = watch ? QStringLiteral("*") : QString();
    dialog.setWindowTitle(dialog.windowTitle() + (watch ? QStringLiteral(" - watch") : QStringLiteral(" - ignore")));
    form->chkIOTA->setVisible(watch);
    // The two tables drive both the loading and the saving loops, so a field added here is handled
    // in both. The pointers belong to the local dialog and are valid until this method returns.
    const std::pair<QLineEdit *, const char *> edits[] = {
        {form->edtDXCC, "DXCC"}, {form->edtWAZ, "WAZ"}, {form->edtITU, "ITU"}};
    const std::pair<QCheckBox *, const char *> continents[] = {{form->chkEU, "EU"}, {form->chkAS, "AS"},
                                                               {form->chkNA, "NA"}, {form->chkSA, "SA"},
                                                               {form->chkAF, "AF"}, {form->chkOC, "OC"},
                                                               {form->chkAN, "AN"}};
    for (const auto &[edit, key] : edits)
        edit->setText(ConfigIni->ReadString(cBandMap, prefix + QLatin1String(key), all));
    for (const auto &[box, key] : continents)
        box->setChecked(ConfigIni->ReadBool(cBandMap, prefix + QLatin1String(key), watch));
    // The ignore list has no IOTA choice: its box is hidden above, and this test and the one after
    // the dialog keep an "iIOTA" key from being read or written.
    if (watch)
        form->chkIOTA->setChecked(ConfigIni->ReadBool(cBandMap, QStringLiteral("wIOTA"), true));
    // Has to come before the first write, so that a cancelled dialog leaves the stored list
    // unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const auto &[edit, key] : edits)
        ConfigIni->WriteString(cBandMap, prefix + QLatin1String(key), edit->text());
    for (const auto &[box, key] : continents)
        ConfigIni->WriteBool(cBandMap, prefix + QLatin1String(key), box->isChecked());
    if (watch)
        ConfigIni->WriteBool(cBandMap, QStringLiteral("wIOTA"), form->chkIOTA->isChecked());
}

// Opens the watch list, with the "w" keys.
void TfrmPreferences::Button1Click()
{
    RunBandMapList(true);
}

// Opens the ignore list, with the "i" keys.
void TfrmPreferences::Button2Click()
{
    RunBandMapList(false);
}

// Runs again from inside itself, since setText emits textChanged. The comparison ends this: the
// second pass finds the text already normal and sets nothing. It relies on NormalizeLocator
// returning its own result unchanged when given it again.
void TfrmPreferences::edtXplanetLocChange()
{
    const QString normal = dmUtils->NormalizeLocator(ui->edtXplanetLoc->text());
    if (normal != ui->edtXplanetLoc->text())
        ui->edtXplanetLoc->setText(normal);
    // The cursor goes to the end after each change, including one typed in the middle of the text.
    ui->edtXplanetLoc->setCursorPosition(int(ui->edtXplanetLoc->text().size()));
}

// Builds the options as one text from the fields, not from ConfigIni, so a test run shows values
// that are not saved yet. SplitCommandWords then cuts the text into arguments; the quotes keep a
// folder or title with spaces in one piece.
QStringList TfrmPreferences::XplanetArguments() const
{
    // The order is width, height, left, top, which differs from the order in XplanetTexts. A width
    // of 300, height 200, left 10 and top 20 give "-geometry 300x200+10+20".
    const QString geometry = QStringLiteral(" -geometry ") + ui->edtXWidth->text() + QLatin1Char('x')
                             + ui->edtXHeight->text() + QLatin1Char('+') + ui->edtXLeft->text() + QLatin1Char('+')
                             + ui->edtXTop->text();
    // The locator of the xplanet page wins over the station's edtLoc. If neither is valid the
    // centre options are left out altogether, so no position 0, 0 is passed by mistake.
    QString locator;
    if (dmUtils->IsLocatorValid(ui->edtXplanetLoc->text()))
        locator = ui->edtXplanetLoc->text();
    else if (dmUtils->IsLocatorValid(ui->edtLoc->text()))
        locator = ui->edtLoc->text();
    QString centre;
    if (!locator.isEmpty()) {
        TFixedDegrees latitude = 0, longitude = 0;
        // The results come back latitude first, while the option text below names the longitude
        // first; mind the order when changing either. Values are fixed-point, so DegreesText has
        // to turn them into decimals.
        dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(locator), latitude, longitude);
        centre = QStringLiteral(" -longitude ") + DegreesText(longitude) + QStringLiteral(" -latitude ")
                 + DegreesText(latitude);
    }
    // Joined without a separator, so HomeDir has to end with one.
    const QString folder = dmData->HomeDir + QStringLiteral("xplanet/");
    QString projection;
    // Positions 1 and 2 ask for the same projection and differ only in the background picture.
    // Position 0, or a number not listed, adds no option and leaves the projection to xplanet.
    switch (RadioIndex(ui->rgProjection)) {
    case 1:
        projection = QStringLiteral(" -projection azimuthal -background \"") + folder + QStringLiteral("bck.png\"");
        break;
    case 2:
        projection = QStringLiteral(" -projection azimuthal");
        break;
    case 3:
        projection = QStringLiteral(" -projection rectangular");
        break;
    default:
        break;
    }
    // Each optional piece starts with its own space, so an empty one can be left out without
    // joining its neighbours. The word after "-wait" is taken as its value, so the refresh field
    // must not be empty.
    const QString text = QStringLiteral(" -config \"") + folder + QStringLiteral("geoconfig\" -window ") + geometry
                         + QStringLiteral(" -glare 28 -light_time -range 2.5 ") + QStringLiteral("-wait ")
                         + ui->edtXRefresh->text() + QLatin1Char(' ') + centre
                         + QStringLiteral(" -window_title \"HAVRIK - xplanet\" ") + projection;
    return SplitCommandWords(text);
}

// Starts xplanet detached with the unsaved settings of the page. The process is not kept or
// watched, so it goes on running after the dialog is closed.
void TfrmPreferences::btnTestXplanetClick()
{
    const QString program = ui->edtXplanetPath->text();
    // Needs a path to a file: a folder is refused, and a bare name is looked up in the current
    // directory, not in the search path.
    if (!QFileInfo(program).isFile()) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("xplanet not found!"), mtError, mbOK, this);
        return;
    }
    // Built once, so the debug output shows exactly the list that the process receives.
    const QStringList arguments = XplanetArguments();
    if (dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Process.Executable: ") + program + QStringLiteral("\r Parameters: ")
                         + arguments.join(QLatin1Char(' ')));
    // False means only that the program did not start; a later exit because of a wrong option is
    // not noticed here.
    if (!QProcess::startDetached(program, arguments))
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("xplanet could not be started!"), mtError, mbOK, this);
}

// While the link box is ticked, AutoConnect is off and cannot be ticked, so the two are not saved
// as true together. Unticking the link enables the box again but does not bring back the earlier
// tick.
void TfrmPreferences::chkRBNLinkChange()
{
    if (ui->chkRBNLink->isChecked()) {
        ui->chkRBNAutoConn->setChecked(false);
        ui->chkRBNAutoConn->setEnabled(false);
    } else {
        ui->chkRBNAutoConn->setEnabled(true);
    }
}
