// The QTH profiles, export, membership, ZIP-code, exit backup and external
// viewer pages of the preferences dialog. Club and ZIP lists load at once
// (not undone by Cancel); every other key is written by OK.
#include "preferences/frmPreferences.h"

#include "ui_frmPreferences.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/LogBackup.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "preferences/PreferencesKeys.h"
#include "preferences/frmClubSettings.h"
#include "preferences/frmLoadClub.h"
#include "qsl/dmMembership.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {

// The section names in ConfigIni for these pages. Loading and saving share them, so renaming one
// here leaves values already stored under the old name unread.
const QString cProfiles = QStringLiteral("Profiles");
const QString cClubs = QStringLiteral("Clubs");
const QString cZipCode = QStringLiteral("ZipCode");
const QString cBackup = QStringLiteral("Backup");
const QString cExtView = QStringLiteral("ExtView");
// Shown in Label17 by FindViewerProgram and edtHtmlFilesExit when a viewer field holds a bare
// program name.
const QString cNote = QStringLiteral("NOTE: You have to give full path for program file names!");

// Builds the key for settings that hold paths: backup folders and viewer programs. Reading and
// writing must both go through it, or a stored path would not be found again.
QString Key(const char *name)
{
    return TdmUtils::PlatformKey(QLatin1String(name));
}

// A path with no folder part: a bare program name.
bool NoFolderPart(const QString &text)
{
    // Both separators count on every platform: "viewer" gives true, "/usr/bin/viewer" false. Empty
    // text also gives true, so callers test for empty themselves.
    return !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'));
}

// Ties one ZIP list's key prefix to its widgets, so loading and saving can loop over the lists.
// The prefix alone is the key of the list, and with a suffix that of the other two: "First",
// "FirstSaveTo", "FirstPos". The widgets are borrowed from the form, not owned.
struct TZipGroup
{
    const char *Prefix;
    QComboBox *Zip, *SaveTo;
    QGroupBox *Pos;
};

std::array<TZipGroup, 3> ZipGroups(Ui::TfrmPreferences *ui)
{
    return {{{"First", ui->cmbFirstZip, ui->cmbFirstSaveTo, ui->rgFirstZipPos},
             {"Second", ui->cmbSecondZip, ui->cmbSecondSaveTo, ui->rgSecondZipPos},
             {"Third", ui->cmbThirdZip, ui->cmbThirdSaveTo, ui->rgThirdZipPos}}};
}

// Indexed in step with ClubCombos() and ClubDates(). Each word serves twice: as a key in the Clubs
// section and, with "Club" appended, as the section holding that club's own settings, so index 0
// gives "First" and "FirstClub".
const char *const cClubKeys[] = {"First", "Second", "Third", "Fourth", "Fifth"};

} // namespace

// The order is the club number less one. It must match cClubKeys and ClubDates(), or a club would
// be stored under another one's key.
std::array<QComboBox *, 5> TfrmPreferences::ClubCombos() const
{
    return {ui->cmbFirstClub, ui->cmbSecondClub, ui->cmbThirdClub, ui->cmbFourthClub, ui->cmbFifthClub};
}

std::array<QLineEdit *, 5> TfrmPreferences::ClubDates() const
{
    return {ui->edtClub1Date, ui->edtClub2Date, ui->edtClub3Date, ui->edtClub4Date, ui->edtClub5Date};
}

// Meant to run once per dialog: connecting again would make every click run its handler twice.
void TfrmPreferences::ConnectMemberHandlers()
{
    // Wraps a handler so that it runs inside RunGuarded. The inner lambda copies the handler,
    // because the connection outlives this function's locals.
    auto guarded = [this](std::function<void()> handler) {
        return [this, handler] { RunGuarded(this, handler); };
    };
    connect(ui->chkUseProfiles, &QCheckBox::toggled, this, guarded([this] { chkUseProfilesChange(); }));
    // One handler serves the three boxes because it reads all their states afresh. The toggled
    // signal also fires when code changes a box, which is why LoadMemberPages blocks it.
    for (QCheckBox *box : {ui->chkProfileLocator, ui->chkProfileQTH, ui->chkProfileRig})
        connect(box, &QCheckBox::toggled, this, guarded([this] { chkProfileLocatorClick(); }));
    connect(ui->btnDefineProfile, &QPushButton::clicked, this, guarded([this] { btnDefineProfileClick(); }));
    const std::array<QPushButton *, 5> settings = {ui->btnSetFirst, ui->btnSetSecond, ui->btnSetThird, ui->btnSetFourth,
                                                   ui->btnSetFifth};
    const std::array<QPushButton *, 5> loads = {ui->btnLoadFirst, ui->btnLoadSecond, ui->btnLoadThird,
                                                ui->btnLoadFourth, ui->btnLoadFifth};
    for (int i = 0; i < 5; ++i) {
        // The arrays count from 0 and the handlers from 1: i = 2 calls btnSetClubClick(3), which
        // goes back to index 2, "Third".
        connect(settings[size_t(i)], &QPushButton::clicked, this, guarded([this, i] { btnSetClubClick(i + 1); }));
        // The combo's text is read at the moment of the click, so the load uses the club then
        // selected, not the one present when connecting.
        connect(loads[size_t(i)], &QPushButton::clicked, this, guarded([this, i] {
                    LoadClubList(ClubCombos()[size_t(i)]->currentText(), QString::number(i + 1));
                }));
    }
    connect(ui->btnForceMembershipUpdate, &QPushButton::clicked, this,
            guarded([this] { btnForceMembershipUpdateClick(); }));
    connect(ui->btnFirstLoad, &QPushButton::clicked, this, guarded([this] { LoadZipList(1); }));
    connect(ui->btnSecondLoad, &QPushButton::clicked, this, guarded([this] { LoadZipList(2); }));
    connect(ui->btnThirdLoad, &QPushButton::clicked, this, guarded([this] { LoadZipList(3); }));
    connect(ui->btnBrowseBackup, &QPushButton::clicked, this, guarded([this] {
                BrowseFolder(ui->edtBackupPath, QStringLiteral("Select directory for backuping ..."), dmData->DataDir);
            }));
    connect(ui->btnBrowseBackup1, &QPushButton::clicked, this, guarded([this] {
                BrowseFolder(ui->edtBackupPath1, QStringLiteral("Select directory for backuping ..."), dmData->DataDir);
            }));
    // The complete-backup pickers start in the folder now in their field, while the two
    // exit-backup pickers above start in the data folder.
    connect(ui->btnBrowseFullBackup, &QPushButton::clicked, this, guarded([this] {
                BrowseFolder(ui->edtFullBackupPath, QStringLiteral("Select directory for the complete log backup ..."),
                             ui->edtFullBackupPath->text());
            }));
    connect(ui->btnBrowseFullBackup1, &QPushButton::clicked, this, guarded([this] {
                BrowseFolder(ui->edtFullBackupPath1, QStringLiteral("Select directory for the complete log backup ..."),
                             ui->edtFullBackupPath1->text());
            }));
    // Text, PDF and image fields answer a bare name with a file dialog. The HTML field has its own
    // rule, which clears the name instead.
    OnExit(ui->edtTxtFiles, [this] { ViewerEditExit(ui->edtTxtFiles, QStringLiteral("Find text editor")); });
    OnExit(ui->edtPdfFiles, [this] { ViewerEditExit(ui->edtPdfFiles, QStringLiteral("Find PDF viewer")); });
    OnExit(ui->edtImgFiles, [this] { ViewerEditExit(ui->edtImgFiles, QStringLiteral("Find image viewer")); });
    OnExit(ui->edtHtmlFiles, [this] { edtHtmlFilesExit(); });
}

// ---- QTH profiles ----

void TfrmPreferences::chkUseProfilesChange()
{
    ui->gbProfiles->setEnabled(ui->chkUseProfiles->isChecked());
}

void TfrmPreferences::chkProfileLocatorClick()
{
    // The entry is kept by position, not by text, since the refill below gets the new column
    // choice and the texts can change with it. A position past the new end becomes no selection:
    // index 4 with 3 entries gives -1.
    const int index = ui->cmbProfiles->currentIndex();
    dmData->FillProfileCombo(ui->cmbProfiles, false, ui->chkProfileLocator->isChecked(),
                             ui->chkProfileQTH->isChecked(), ui->chkProfileRig->isChecked());
    ui->cmbProfiles->setCurrentIndex(index < ui->cmbProfiles->count() ? index : -1);
}

void TfrmPreferences::btnDefineProfileClick()
{
    // RunQTHProfiles is a callback that may be unset; the button then only shows a message and
    // leaves the list alone.
    if (!RunQTHProfiles) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Define/Modify profile is not available yet."),
                   mtInformation, mbOK, this);
        return;
    }
    RunQTHProfiles(this);
    // The profiles may have been edited, so the list is rebuilt. The default profile is selected
    // afterwards, not the one chosen before; if its text is not found, nothing is selected.
    dmData->InsertProfiles(ui->cmbProfiles, false);
    ui->cmbProfiles->setCurrentIndex(ui->cmbProfiles->findText(dmData->GetDefaultProfileText()));
}

// ---- Membership ----

void TfrmPreferences::FillClubCombos()
{
    // The selected texts are saved before the combos are emptied, because positions may shift when
    // the list of files changes.
    QStringList texts;
    for (QComboBox *combo : ClubCombos())
        texts << combo->currentText();
    const auto combos = ClubCombos();
    for (size_t i = 1; i < combos.size(); ++i)
        combos[i]->clear();
    // Only the first combo is filled from the membership files; the others copy its items, so all
    // five offer the same list in the same order.
    if (dmMembership)
        dmMembership->ListMembershipFiles(combos[0]);
    else
        combos[0]->clear();
    QStringList items;
    for (int i = 0; i < combos[0]->count(); ++i)
        items << combos[0]->itemText(i);
    for (size_t i = 1; i < combos.size(); ++i)
        combos[i]->addItems(items);
    // A club no longer in the list gives -1 and leaves its combo unselected, and a later SaveClubs
    // then writes an empty text for it.
    for (size_t i = 0; i < combos.size(); ++i)
        combos[i]->setCurrentIndex(combos[i]->findText(texts[int(i)]));
}

void TfrmPreferences::SaveClubs()
{
    // Reached from OK through SaveMemberPages and also from btnForceMembershipUpdateClick, so it
    // must not depend on the dialog closing.
    const auto combos = ClubCombos();
    for (size_t i = 0; i < combos.size(); ++i)
        ConfigIni->WriteString(cClubs, QLatin1String(cClubKeys[i]), combos[i]->currentText());
    ConfigIni->WriteBool(cClubs, QStringLiteral("CheckForUpdate"), ui->chkCheckMembershipUpdate->isChecked());
}

// Expects club from 1 to 5; it indexes both the combos and cClubKeys without a range check.
void TfrmPreferences::btnSetClubClick(int club)
{
    TfrmClubSettings dialog(this);
    dialog.setWindowTitle(QStringLiteral("Club settings - ") + ClubCombos()[size_t(club - 1)]->currentText());
    dialog.ClubKey = QLatin1String(cClubKeys[club - 1]);
    dialog.exec();
}

// Runs the load window for one club, makes sure the members folder has the list file, then
// refreshes the combos. clubNr is the club number as text, "1" to "5".
void TfrmPreferences::LoadClubList(const QString &clubText, const QString &clubNr)
{
    // Empty text or one containing "---" stands for no club, so no window opens.
    if (clubText.isEmpty() || clubText.contains(QStringLiteral("---")))
        return;
    const QString fileName = TdmMembership::ClubFileName(clubText);
    if (fileName.isEmpty())
        return;
    {
        TfrmLoadClub window(this);
        window.LoadZip = false;
        window.ClubNr = clubNr;
        window.SourceFile = fileName;
        // The hook must run before exec(), which blocks until the window closes; it is the last
        // chance to reach the window beforehand.
        if (OnLoadWindow)
            OnLoadWindow(&window);
        window.exec();
    }
    // A file already in the members folder is kept; only a missing one is copied from the shared
    // folder, whatever the window's result. The folder is created first because QFile::copy does
    // not create it. Both folder strings are joined directly to the name, so they must end with a
    // separator.
    if (!QFile::exists(dmData->MembersDir + fileName)) {
        QDir().mkpath(dmData->MembersDir);
        QFile::copy(dmData->ShareMembersDir + fileName, dmData->MembersDir + fileName);
    }
    FillClubCombos();
}

void TfrmPreferences::btnForceMembershipUpdateClick()
{
    // Stores the club choices at once, without waiting for OK, and before the host test, so they
    // are kept even when the update cannot start.
    SaveClubs();
    if (TdmMembership::MembershipHost().isEmpty()) {
        MessageDlg(QStringLiteral("Error"), TdmMembership::MembershipHostMissing(), mtError, mbOK, this);
        return;
    }
    if (dmMembership)
        dmMembership->CheckForMembershipUpdate(false);
}

// ---- ZIP codes ----

void TfrmPreferences::LoadZipList(int nr)
{
    // 1 and 2 pick the first two lists; every other number falls to the third.
    QComboBox *combo = nr == 1 ? ui->cmbFirstZip : nr == 2 ? ui->cmbSecondZip : ui->cmbThirdZip;
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    // The part before the first semicolon, in lower case, names the file: "AB;Example" gives "ab"
    // and then "ab.txt" in ZipCodeDir. Text without a semicolon is used whole. On a case-sensitive
    // file system the file name must be lower case.
    const QString name = text.section(QLatin1Char(';'), 0, 0).toLower();
    // The name comes from the list's own first line: keep it inside the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
        return;
    TfrmLoadClub window(this);
    window.setWindowTitle(QStringLiteral("Loading ZIP codes"));
    window.LoadZip = true;
    window.ZipNr = nr;
    window.SourceFile = dmData->ZipCodeDir + name + QStringLiteral(".txt");
    if (OnLoadWindow)
        OnLoadWindow(&window);
    window.exec();
}

// ---- Backup and viewers ----

void TfrmPreferences::BrowseFolder(QLineEdit *edit, const QString &title, const QString &start)
{
    // Cancelling returns an empty string, and the field then keeps its old path.
    const QString folder = QFileDialog::getExistingDirectory(this, title, start);
    if (!folder.isEmpty())
        edit->setText(folder);
}

// Returns the full path chosen in the file dialog, or an empty string when the user cancels.
QString TfrmPreferences::FindViewerProgram(const QString &current, const QString &title)
{
    ui->Label17->setText(cNote);
    // Windows sets this variable; where it is absent, the search starts in /usr/bin.
    QString programs = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ProgramFiles"));
    if (programs.isEmpty())
        programs = QStringLiteral("/usr/bin");
    odFindBrowser->setDirectory(programs);
    odFindBrowser->selectFile(current);
    odFindBrowser->setWindowTitle(title);
    odFindBrowser->setFileMode(QFileDialog::ExistingFile);
    if (odFindBrowser->exec() == QDialog::Accepted && !odFindBrowser->selectedFiles().isEmpty())
        return odFindBrowser->selectedFiles().first();
    return QString();
}

void TfrmPreferences::ViewerEditExit(QLineEdit *edit, const QString &title)
{
    // Cancelling the dialog empties the field, as the empty result is stored too. A bare name
    // therefore does not stay; empty text and full paths are left alone.
    if (!edit->text().isEmpty() && NoFolderPart(edit->text()))
        edit->setText(FindViewerProgram(edit->text(), title));
}

void TfrmPreferences::edtHtmlFilesExit()
{
    // A bare name is cleared and the note shown; a full path or an empty field removes the note.
    // SaveMemberPages later fills an empty field with the system browser.
    if (NoFolderPart(ui->edtHtmlFiles->text()) && !ui->edtHtmlFiles->text().isEmpty()) {
        ui->edtHtmlFiles->clear();
        ui->Label17->setText(cNote);
    } else {
        ui->Label17->clear();
    }
}

// ---- Reading and writing ----

void TfrmPreferences::LoadMemberPages()
{
    // Loading is a counter, so nested loads work, and the guard lowers it on every way out,
    // exceptions included.
    ++Loading;
    const auto loaded = qScopeGuard([this] { --Loading; });
    // QTH profiles.
    ui->chkUseProfiles->setChecked(ConfigIni->ReadBool(cProfiles, QStringLiteral("Use"), false));
    {
        // Without the blockers each change would run chkProfileLocatorClick and refill the profile
        // list while some boxes still held old states.
        const QSignalBlocker b1(ui->chkProfileLocator), b2(ui->chkProfileQTH), b3(ui->chkProfileRig);
        ui->chkProfileLocator->setChecked(ConfigIni->ReadBool(cProfiles, QStringLiteral("Locator"), true));
        ui->chkProfileQTH->setChecked(ConfigIni->ReadBool(cProfiles, QStringLiteral("QTH"), true));
        ui->chkProfileRig->setChecked(ConfigIni->ReadBool(cProfiles, QStringLiteral("RIG"), false));
    }
    if (dmData) {
        dmData->InsertProfiles(ui->cmbProfiles, false);
        // The setting stores a profile number, not a list position, so it is turned into the
        // profile's text and then looked up in the list. This needs the list filled first.
        ui->cmbProfiles->setCurrentIndex(ui->cmbProfiles->findText(
            dmData->GetProfileText(ConfigIni->ReadInteger(cProfiles, QStringLiteral("Selected"), 0))));
    }
    // Called directly because toggled is not emitted when the stored value equals the box's
    // present state, and the group would then keep its old enabled state.
    chkUseProfilesChange();

    // Export columns.
    ui->fraExportPref1->LoadExportPref();

    // Membership.
    const auto combos = ClubCombos();
    // The items must exist before findText can match the stored clubs. The selection restored in
    // here is then replaced by the stored one.
    FillClubCombos();
    for (size_t i = 0; i < combos.size(); ++i) {
        combos[i]->setCurrentIndex(combos[i]->findText(ConfigIni->ReadString(cClubs, QLatin1String(cClubKeys[i]), QString())));
        // The date sits in the club's own section, such as "FirstClub", not in Clubs, and falls
        // back to 1945-01-01.
        ClubDates()[i]->setText(ConfigIni->ReadString(QLatin1String(cClubKeys[i]) + QStringLiteral("Club"),
                                                      QStringLiteral("DateFrom"), QStringLiteral("1945-01-01")));
    }
    ui->chkCheckMembershipUpdate->setChecked(ConfigIni->ReadBool(cClubs, QStringLiteral("CheckForUpdate"), false));

    // ZIP codes.
    if (dmUtils)
        dmUtils->LoadClubFileList(ui->cmbFirstZip);
    // The first combo is the source for the other two, so the ZIP file list is read once.
    QStringList zipItems;
    for (int i = 0; i < ui->cmbFirstZip->count(); ++i)
        zipItems << ui->cmbFirstZip->itemText(i);
    for (QComboBox *combo : {ui->cmbSecondZip, ui->cmbThirdZip}) {
        combo->clear();
        combo->addItems(zipItems);
    }
    for (const TZipGroup &z : ZipGroups(ui.get())) {
        const QString prefix = QLatin1String(z.Prefix);
        // A stored list that is no longer present gives -1, so its combo shows no selection.
        z.Zip->setCurrentIndex(z.Zip->findText(ConfigIni->ReadString(cZipCode, prefix, QString())));
        z.SaveTo->setCurrentIndex(z.SaveTo->findText(ConfigIni->ReadString(cZipCode, prefix + QStringLiteral("SaveTo"), QString())));
        SetRadioIndex(z.Pos, ConfigIni->ReadInteger(cZipCode, prefix + QStringLiteral("Pos"), 0));
    }

    // Exit and complete-log backups.
    const QString dataDir = dmData ? dmData->DataDir : QString();
    ui->chkEnableBackup->setChecked(ConfigIni->ReadBool(cBackup, QStringLiteral("Enable"), false));
    // Only the first path defaults to the data folder; the second stays empty until one is chosen.
    ui->edtBackupPath->setText(ConfigIni->ReadString(cBackup, Key("Path"), dataDir));
    ui->edtBackupPath1->setText(ConfigIni->ReadString(cBackup, Key("Path1"), QString()));
    ui->chkCompressBackup->setChecked(ConfigIni->ReadBool(cBackup, QStringLiteral("Compress"), true));
    SetRadioIndex(ui->rgBackupType, ConfigIni->ReadInteger(cBackup, QStringLiteral("BackupType"), 0));
    ui->chkAskBackup->setChecked(ConfigIni->ReadBool(cBackup, QStringLiteral("AskFirst"), false));
    // These values come through dmData, while SaveMemberPages writes their keys itself, so both
    // sides must agree on key names. Without dmData the fields show the defaults of the struct.
    TFullBackupSettings full;
    if (dmData)
        dmData->GetFullBackupSettings(full);
    ui->chkFullBackup->setChecked(full.FullEnable);
    ui->edtFullBackupPath->setText(full.FullPath);
    ui->edtFullBackupPath1->setText(full.FullPath1);
    ui->chkFullBackupLast->setChecked(full.FullLast);
    ui->chkFullBackupCompress->setChecked(full.FullCompress);

    // External viewers.
    ui->edtTxtFiles->setText(ConfigIni->ReadString(cExtView, Key("txt"), QString()));
    ui->edtPdfFiles->setText(ConfigIni->ReadString(cExtView, Key("pdf"), QString()));
    ui->edtImgFiles->setText(ConfigIni->ReadString(cExtView, Key("img"), QString()));
    // The system browser is looked up on each load as the default, but shown only when no value is
    // stored.
    ui->edtHtmlFiles->setText(ConfigIni->ReadString(cExtView, Key("html"), dmUtils ? dmUtils->SystemDefaultBrowser() : QString()));
    ui->chkIntQSLViewer->setChecked(ConfigIni->ReadBool(cExtView, QStringLiteral("QSL"), true));
}

void TfrmPreferences::SaveMemberPages()
{
    ConfigIni->WriteBool(cProfiles, QStringLiteral("Use"), ui->chkUseProfiles->isChecked());
    // Reverses the lookup in LoadMemberPages: the selected text becomes the profile number again.
    // Without dmData, 0 is written.
    ConfigIni->WriteInteger(cProfiles, QStringLiteral("Selected"),
                            dmData ? dmData->GetNrFromProfile(ui->cmbProfiles->currentText()) : 0);
    ConfigIni->WriteBool(cProfiles, QStringLiteral("Locator"), ui->chkProfileLocator->isChecked());
    ConfigIni->WriteBool(cProfiles, QStringLiteral("QTH"), ui->chkProfileQTH->isChecked());
    ConfigIni->WriteBool(cProfiles, QStringLiteral("RIG"), ui->chkProfileRig->isChecked());

    SaveClubs();
    for (size_t i = 0; i < 5; ++i)
        ConfigIni->WriteString(QLatin1String(cClubKeys[i]) + QStringLiteral("Club"), QStringLiteral("DateFrom"),
                               ClubDates()[i]->text());

    for (const TZipGroup &z : ZipGroups(ui.get())) {
        const QString prefix = QLatin1String(z.Prefix);
        ConfigIni->WriteString(cZipCode, prefix, z.Zip->currentText());
        ConfigIni->WriteString(cZipCode, prefix + QStringLiteral("SaveTo"), z.SaveTo->currentText());
        // RadioIndex is the counterpart of SetRadioIndex in LoadMemberPages; the number is the
        // button's place in the group, so reordering the buttons changes what stored values
        // select.
        ConfigIni->WriteInteger(cZipCode, prefix + QStringLiteral("Pos"), RadioIndex(z.Pos));
    }

    // The backup folder is stored with its separator; an empty one stays empty.
    if (!ui->edtBackupPath->text().isEmpty() && !ui->edtBackupPath->text().endsWith(QLatin1Char('/')))
        ui->edtBackupPath->setText(ui->edtBackupPath->text() + QLatin1Char('/'));
    ConfigIni->WriteBool(cBackup, QStringLiteral("Enable"), ui->chkEnableBackup->isChecked());
    ConfigIni->WriteString(cBackup, Key("Path"), ui->edtBackupPath->text());
    ConfigIni->WriteString(cBackup, Key("Path1"), ui->edtBackupPath1->text());
    ConfigIni->WriteBool(cBackup, QStringLiteral("Compress"), ui->chkCompressBackup->isChecked());
    ConfigIni->WriteInteger(cBackup, QStringLiteral("BackupType"), RadioIndex(ui->rgBackupType));
    ConfigIni->WriteBool(cBackup, QStringLiteral("AskFirst"), ui->chkAskBackup->isChecked());
    ConfigIni->WriteBool(cBackup, QStringLiteral("FullEnable"), ui->chkFullBackup->isChecked());
    ConfigIni->WriteString(cBackup, Key("FullPath"), ui->edtFullBackupPath->text());
    ConfigIni->WriteString(cBackup, Key("FullPath1"), ui->edtFullBackupPath1->text());
    ConfigIni->WriteBool(cBackup, QStringLiteral("FullLast"), ui->chkFullBackupLast->isChecked());
    ConfigIni->WriteBool(cBackup, QStringLiteral("FullCompress"), ui->chkFullBackupCompress->isChecked());

    // Covers a field the user emptied as well as one cleared by edtHtmlFilesExit. It must come
    // before the html key is written, so that the browser's path is stored rather than an empty
    // text.
    if (ui->edtHtmlFiles->text().isEmpty() && dmUtils)
        ui->edtHtmlFiles->setText(dmUtils->SystemDefaultBrowser());
    ConfigIni->WriteString(cExtView, Key("txt"), ui->edtTxtFiles->text());
    ConfigIni->WriteString(cExtView, Key("pdf"), ui->edtPdfFiles->text());
    ConfigIni->WriteString(cExtView, Key("img"), ui->edtImgFiles->text());
    ConfigIni->WriteString(cExtView, Key("html"), ui->edtHtmlFiles->text());
    ConfigIni->WriteBool(cExtView, QStringLiteral("QSL"), ui->chkIntQSLViewer->isChecked());
}
