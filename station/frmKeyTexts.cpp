/*
 * Edits twenty message texts with their captions, in two sets numbered 1 to 10 and 11 to 20, and
 * the choice of what Enter does. The same keys are read and written in two places: ConfigIni when
 * the dialog is shown and on OK, and a message file on load and save. Loading a file only fills
 * the fields, so Cancel still drops it. Fields are reached by number through their widget names.
 */
#include "station/frmKeyTexts.h"

#include "ui_frmKeyTexts.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/HelpPage.h"
#include "data/dmData.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"

#include <QFileDialog>
#include <QShowEvent>

namespace {

const QString cCW = QStringLiteral("CW");
const QString cFilter = QStringLiteral("CW memory (*.cwm *.CWM);;All files (*)");

// The number runs on into the second set: "F11" is that set's first entry, whose default caption
// still says F1.
QString FKey(int n)
{
    return QStringLiteral("F") + QString::number(n);
}

QString CapKey(int n)
{
    return QStringLiteral("CapF") + QString::number(n);
}

} // namespace

QString TfrmKeyTexts::DefaultText(int n)
{
    // Entries 1 and 11, the first of each set, start with a CQ call; the rest start empty.
    return n == 1 || n == 11 ? QStringLiteral("cq cq de %mc %mc pse K") : QString();
}

QString TfrmKeyTexts::DefaultCaption(int n)
{
    if (n == 1 || n == 11)
        return QStringLiteral("F1 - CQ");
    // Brings the second set back to the names F2 to F10: 12 gives "F2" and 20 gives "F10".
    return FKey(n > 10 ? n - 10 : n);
}

TfrmKeyTexts::TfrmKeyTexts(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmKeyTexts>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmKeyTexts"));
    setProperty("HelpKeyword", QStringLiteral("help/h26.html"));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->LoadMsg, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { LoadMsgClick(); }); });
    connect(ui->SaveMsg, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveMsgClick(); }); });
    connect(ui->btnHelp, &QPushButton::clicked, this, [this] {
        RunGuarded(this, [] {
            if (dmData)
                OpenHelpPage(QStringLiteral("h26.html"));
        });
    });
}

TfrmKeyTexts::~TfrmKeyTexts() = default;

bool TfrmKeyTexts::Run(QWidget *owner)
{
    TfrmKeyTexts dialog(owner);
    return dialog.exec() == QDialog::Accepted;
}

// Gives null when the form has no such field. The callers use the result unchecked, so n must stay
// within 1 to 20, and the widgets must keep their names.
QLineEdit *TfrmKeyTexts::TextEdit(int n) const
{
    return findChild<QLineEdit *>(QStringLiteral("edtF") + QString::number(n));
}

QLineEdit *TfrmKeyTexts::CaptionEdit(int n) const
{
    return findChild<QLineEdit *>(QStringLiteral("edtCapF") + QString::number(n));
}

int TfrmKeyTexts::EnterIndex() const
{
    if (ui->rbEnter0->isChecked())
        return 0;
    return ui->rbEnter2->isChecked() ? 2 : 1;
}

// Numbers other than 0 and 2 select the middle choice, so a stored 7 is shown as 1 and is written
// as 1 on the next OK.
void TfrmKeyTexts::SetEnterIndex(int index)
{
    (index == 0 ? ui->rbEnter0 : index == 2 ? ui->rbEnter2 : ui->rbEnter1)->setChecked(true);
}

void TfrmKeyTexts::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

// Stores the placement while the window is still up, since QDialog::done hides it. OK, Cancel and
// the window's close box all pass through here.
void TfrmKeyTexts::done(int result)
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
    QDialog::done(result);
}

void TfrmKeyTexts::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    // Without a configuration the fields keep what the form gave them and SeP stays true.
    if (!ConfigIni)
        return;
    for (int n = 1; n <= 20; ++n) {
        TextEdit(n)->setText(ConfigIni->ReadString(cCW, FKey(n), DefaultText(n)));
        CaptionEdit(n)->setText(ConfigIni->ReadString(cCW, CapKey(n), DefaultCaption(n)));
    }
    // SeP only picks the page shown first. Changing pages does not alter it, and OK writes back
    // the value read here.
    SeP = ConfigIni->ReadBool(cCW, QStringLiteral("S&P"), true);
    SetEnterIndex(ConfigIni->ReadInteger(cCW, QStringLiteral("EnterFunction"), 1));
    ui->pgMemories->setCurrentWidget(SeP ? ui->tabSeP : ui->tabRUN);
}

// Only the keys edited here are written: the other keys of [CW] (the CW
// type window's Mode among them) are not this dialog's to reset.
void TfrmKeyTexts::btnOKClick()
{
    if (ConfigIni) {
        for (int n = 1; n <= 20; ++n) {
            ConfigIni->WriteString(cCW, FKey(n), TextEdit(n)->text());
            ConfigIni->WriteString(cCW, CapKey(n), CaptionEdit(n)->text());
        }
        ConfigIni->WriteBool(cCW, QStringLiteral("S&P"), SeP);
        ConfigIni->WriteInteger(cCW, QStringLiteral("EnterFunction"), EnterIndex());
        ConfigIni->SaveToDisk();
    }
    accept();
}

// Returns an empty name when the user cancels, and both callers then stop without touching
// anything.
QString TfrmKeyTexts::ChooseFile(bool save)
{
    QFileDialog dialog(this, save ? QStringLiteral("Save CW messages") : QStringLiteral("Open CW Messages"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension gets this one: "contest" becomes "contest.cwm".
    dialog.setDefaultSuffix(QStringLiteral("cwm"));
    dialog.setNameFilter(cFilter);
    if (dmData)
        dialog.setDirectory(dmData->DataDir);
    // Asked only after the dialog is fully set up, so the function sees the same mode, filter and
    // folder a user would.
    if (FileDialogAnswer)
        return FileDialogAnswer(&dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().constFirst();
    return {};
}

void TfrmKeyTexts::LoadMsgClick()
{
    const QString file = ChooseFile(false);
    if (file.isEmpty())
        return;
    const TIniFile ini(file);
    for (int n = 1; n <= 20; ++n) {
        // A key the file lacks falls back to its default, not to the text now in the field, so
        // loading replaces all twenty entries.
        TextEdit(n)->setText(ini.ReadString(cCW, FKey(n), DefaultText(n)));
        CaptionEdit(n)->setText(ini.ReadString(cCW, CapKey(n), DefaultCaption(n)));
    }
    SetEnterIndex(ini.ReadInteger(cCW, QStringLiteral("EnterFunction"), 1));
}

void TfrmKeyTexts::SaveMsgClick()
{
    const QString file = ChooseFile(true);
    if (file.isEmpty())
        return;
    TIniFile ini(file);
    // The file's order: the ten texts, then their captions, for each set.
    for (int first : {1, 11}) {
        for (int n = first; n < first + 10; ++n)
            ini.WriteString(cCW, FKey(n), TextEdit(n)->text());
        for (int n = first; n < first + 10; ++n)
            ini.WriteString(cCW, CapKey(n), CaptionEdit(n)->text());
    }
    // The Enter choice travels with the messages; S&P is not put in the file, and LoadMsgClick
    // does not look for it.
    ini.WriteInteger(cCW, QStringLiteral("EnterFunction"), EnterIndex());
    ini.UpdateFile();
}
