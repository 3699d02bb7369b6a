/*
 * Runs a dialog that writes QSOs to a comma-separated file of V2 lines, one per QSO. Showing it
 * loads the last choices from the settings into the widgets; closing it, or starting an export,
 * stores them again. The widgets are the only copy of these choices in between, and each line is
 * built by reading them directly. An export checks the filter, file name and callsign first, then
 * walks the query and commits the file at the end.
 */
#include "exchange/frmSOTAExport.h"

#include "ui_frmSOTAExport.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "exchange/AdifWriter.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QSaveFile>
#include <QShowEvent>

namespace {

const QString cSection = QStringLiteral("SotaExport");

// The QSO column behind an entry of the two field lists.
QString ChosenColumn(int index)
{
    switch (index) {
    case 1: return QStringLiteral("remarks");
    case 2: return QStringLiteral("qth");
    default: return QStringLiteral("award");
    }
}

// A comma in a value would shift the columns after it.
QString WithoutCommas(QString text) { return text.replace(QLatin1Char(','), QLatin1Char(' ')); }

void UpperCaseInput(QLineEdit *edit)
{
    // The signal textEdited comes from typing, not from setText, so the call below does not start
    // the handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        if (text == text.toUpper())
            return;
        // Replacing the text moves the cursor to the end. Without restoring it, typing in the
        // middle of a word would jump away.
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}

} // namespace

TfrmSOTAExport::TfrmSOTAExport(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmSOTAExport>())
{
    ui->setupUi(this);
    ui->lblDone->hide();
    UpperCaseInput(ui->edtSota);
    UpperCaseInput(ui->edtCallsign);
    // QLineEdit has no signal for gaining focus, so the dialog watches the edit's events instead.
    ui->edtSota->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Button1Click(); }); });
    connect(ui->btnExport, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnExportClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Loading the
    // settings therefore can't switch the summit source to the log.
    connect(ui->cmbSota, &QComboBox::activated, this, [this] { cmbSotaSelect(); });
}

TfrmSOTAExport::~TfrmSOTAExport() = default;

void TfrmSOTAExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window
    // returns. Loading the settings then would overwrite what the user has typed.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

// Only observes: the event is passed on in every case, so the edit still receives its focus
// normally.
bool TfrmSOTAExport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtSota && event->type() == QEvent::FocusIn)
        edtSotaEnter();
    return QDialog::eventFilter(watched, event);
}

void TfrmSOTAExport::done(int result)
{
    // Close, Esc and the title bar all end here.
    if (!Closed) {
        // Set before FormClose runs, so that a second call of done during or after it doesn't save
        // again. FormShow clears the flag for the next showing.
        Closed = true;
        RunGuarded(this, [this] { FormClose(); });
    }
    QDialog::done(result);
}

void TfrmSOTAExport::FormShow()
{
    Closed = false;
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    const TMyIni &ini = *ConfigIni;
    ui->edtFileName->setText(ini.ReadString(cSection, QStringLiteral("FileName"), QString()));
    const bool fromLog = ini.ReadBool(cSection, QStringLiteral("FromLog"), true);
    ui->rbSotaLog->setChecked(fromLog);
    ui->rbSotaEdt->setChecked(!fromLog);
    ui->edtSota->setText(ini.ReadString(cSection, QStringLiteral("Sota"), QString()));
    // Stored numbers are forced into 0 to 2, the range ChosenColumn tells apart: 7 becomes 2 and
    // -1 becomes 0.
    ui->cmbSota->setCurrentIndex(qBound(0, ini.ReadInteger(cSection, QStringLiteral("cmbSota"), 0), 2));
    ui->chkHisSota->setChecked(ini.ReadBool(cSection, QStringLiteral("ExportHisSummit"), false));
    ui->cmbHisSota->setCurrentIndex(qBound(0, ini.ReadInteger(cSection, QStringLiteral("cmbHisSota"), 0), 2));
    // The station's own call is the default when this dialog has no callsign stored yet.
    ui->edtCallsign->setText(ini.ReadString(
        cSection, QStringLiteral("Callsign"), ini.ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())));
    const bool logNote = ini.ReadBool(cSection, QStringLiteral("Note"), true);
    ui->rbAddLogNote->setChecked(logNote);
    ui->rbAddEdtNote->setChecked(!logNote);
    ui->edtNotes->setText(ini.ReadString(cSection, QStringLiteral("NoteText"), QString()));
    const QString file = ui->edtFileName->text();
    // The file dialog starts in the folder of the last file, or in the home folder when no file
    // was named.
    SaveDialogFolder = file.isEmpty() ? QDir::homePath() : QFileInfo(file).absolutePath();
}

void TfrmSOTAExport::FormClose()
{
    SaveSettings();
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmSOTAExport::SaveSettings()
{
    TMyIni &ini = *ConfigIni;
    ini.WriteString(cSection, QStringLiteral("FileName"), ui->edtFileName->text());
    ini.WriteBool(cSection, QStringLiteral("FromLog"), ui->rbSotaLog->isChecked());
    ini.WriteString(cSection, QStringLiteral("Sota"), ui->edtSota->text());
    ini.WriteInteger(cSection, QStringLiteral("cmbSota"), ui->cmbSota->currentIndex());
    ini.WriteString(cSection, QStringLiteral("Callsign"), ui->edtCallsign->text());
    ini.WriteBool(cSection, QStringLiteral("Note"), ui->rbAddLogNote->isChecked());
    ini.WriteString(cSection, QStringLiteral("NoteText"), ui->edtNotes->text());
    ini.WriteBool(cSection, QStringLiteral("ExportHisSummit"), ui->chkHisSota->isChecked());
    ini.WriteInteger(cSection, QStringLiteral("cmbHisSota"), ui->cmbHisSota->currentIndex());
}

void TfrmSOTAExport::Button1Click()
{
    // A ChooseFile function, when set, takes the place of the system dialog.
    const QString file = ChooseFile ? ChooseFile(this, SaveDialogFolder)
                                    : QFileDialog::getSaveFileName(this, QString(), SaveDialogFolder,
                                                                   QStringLiteral("CSV file (*.csv)"));
    // An empty name means the choice was cancelled, and the previous name stays in the edit.
    if (file.isEmpty())
        return;
    // Only a name without a suffix is extended: "sota" becomes "sota.csv", while "sota.txt" is
    // kept.
    ui->edtFileName->setText(QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".csv") : file);
}

// Picking a column implies that the summit comes from the log. Entering the summit edit does the
// opposite.
void TfrmSOTAExport::cmbSotaSelect() { ui->rbSotaLog->setChecked(true); }

void TfrmSOTAExport::edtSotaEnter() { ui->rbSotaEdt->setChecked(true); }

// Builds one line from the current record of the dataset and the present state of the widgets,
// without moving the dataset. The order of the list is the column order of the file, and a missing
// value leaves an empty column so that the rest stay in place. Time "12:34" becomes "1234", and
// 7.032 becomes "7.03MHz".
QString TfrmSOTAExport::SotaLine(const TDataSet *qso) const
{
    auto column = [qso](const QString &name) { return qso->FieldByName(name)->AsString(); };
    const QDate date =
        QDate::fromString(AdifDateColumnText(qso->FieldByName(QStringLiteral("qsodate"))), QStringLiteral("yyyy-MM-dd"));
    const QString ownSummit =
        ui->rbSotaLog->isChecked() ? column(ChosenColumn(ui->cmbSota->currentIndex())) : ui->edtSota->text();
    const QString hisSummit =
        ui->chkHisSota->isChecked() ? column(ChosenColumn(ui->cmbHisSota->currentIndex())) : QString();
    const QString note = ui->rbAddLogNote->isChecked() ? column(QStringLiteral("remarks")) : ui->edtNotes->text();
    const QStringList fields{
        QStringLiteral("V2"),
        ui->edtCallsign->text(),
        WithoutCommas(ownSummit),
        dmUtils->SotaDateText(date),
        column(QStringLiteral("time_on")).remove(QLatin1Char(':')),
        QString::number(qso->FieldByName(QStringLiteral("freq"))->AsFloat(), 'f', 2) + QStringLiteral("MHz"),
        column(QStringLiteral("mode")),
        column(QStringLiteral("callsign")),
        WithoutCommas(hisSummit),
        WithoutCommas(note),
    };
    return fields.join(QLatin1Char(','));
}

void TfrmSOTAExport::btnExportClick()
{
    // Stored before any question is asked, so the choices are kept even if the user then answers
    // No.
    SaveSettings();
    const bool filtered = dmData->IsFilter;
    if (!filtered && MessageDlg(QStringLiteral("Question ..."),
                                QStringLiteral("You didn't set any filter. Do you want to export all QSO?"),
                                mtConfirmation, mbYesNo, this) != mrYes)
        return;
    const QString fileName = ui->edtFileName->text().trimmed();
    // Yes replaces the old file, but only once the new one is complete.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName) &&
        MessageDlg(QStringLiteral("Question ..."), QStringLiteral("File already exists,overwrite it?"), mtConfirmation,
                   mbYesNo, this) != mrYes)
        return;
    if (fileName.isEmpty()) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("You must choose file to export!"), mtError, mbOK, this);
        return;
    }
    if (ui->edtCallsign->text().trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("Callsign can NOT be empty!"), mtError, mbOK, this);
        ui->edtCallsign->setFocus();
        return;
    }
    ui->pbExport->setValue(0);
    ui->lblDone->hide();
    ui->pbExport->show();
    try {
        // QSaveFile writes to a temporary file and puts it under the real name in commit. If an
        // exception leaves this block first, the temporary file is discarded and an existing file
        // stays as it was.
        QSaveFile out(fileName);
        if (!out.open(QIODevice::WriteOnly))
            throw EHavrikError(QStringLiteral("Cannot create ") + fileName + QStringLiteral(": ") + out.errorString());
        TSQLQuery *qsos = filtered ? dmSqlImpExp->OpenByQsoDate(dmData->FilterWhere, dmData->FilterGroupBy)
                                   : dmSqlImpExp->OpenAwardExportQsos();
        // A negative count is taken as 0. With minimum and maximum both 0, Qt shows a busy bar
        // instead of a percentage.
        ui->pbExport->setMaximum(static_cast<int>(qMax<qint64>(qsos->RecordCount(), 0)));
        for (qsos->First(); !qsos->Eof(); qsos->Next()) {
            const QByteArray line = (SotaLine(qsos) + QStringLiteral("\r\n")).toUtf8();
            // A short write counts as a failure just like -1, since it would leave a truncated
            // line.
            if (out.write(line) != line.size())
                throw EHavrikError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") +
                                   out.errorString());
            ui->pbExport->setValue(ui->pbExport->value() + 1);
        }
        // Errors can surface as late as here, so the export counts as written only when commit
        // succeeds.
        if (!out.commit())
            throw EHavrikError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + out.errorString());
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("An error occurred during export:\r\n") + ExceptionMessage(e),
                   mtError, mbOK, this);
    }
    ui->lblDone->show();
    // Stands after the catch block, so the query is closed after a failed export as well.
    dmSqlImpExp->CloseList();
}
