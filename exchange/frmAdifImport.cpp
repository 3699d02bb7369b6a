#include "exchange/frmAdifImport.h"
#include "exchange/EventsWhileWork.h"

#include "ui_frmAdifImport.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/BatchInsert.h"
#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlUserData.h"
#include "exchange/AdifErrorFile.h"
#include "exchange/AdifRecordQueue.h"
#include "exchange/CodePage.h"
#include "exchange/ContestExportCommon.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/Param.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLite3Connection.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QShowEvent>
#include <QTime>

#include <sqlite3.h>

#include <exception>
#include <thread>

TfrmAdifImport *frmAdifImport = nullptr;
int TfrmAdifImport::DupeAnswer = mrNone;
bool TfrmAdifImport::DupeAnswerRemembered = false;

namespace {
const QString cSection = QStringLiteral("AdifImport");

// A statement text as it stands, opened on the query.
void OpenQuery(TSQLQuery &q, const QString &sql)
{
    q.Close();
    q.SetParseSQL(false);
    q.SetSQL(sql);
    q.Open();
}

// Named after the time of day; a second file in the same second (or one
// that exists) gets a number, so a new name is always a new file.
QString NewErrorFileName(const QString &folder, const QString &current = QString())
{
    const QString stem = QStringLiteral("errors_") + QTime::currentTime().toString(QStringLiteral("HH_mm_ss"));
    QString name = stem + QStringLiteral(".adi");
    for (int n = 2; name == current || QFile::exists(folder + name); ++n)
        name = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".adi");
    return name;
}
} // namespace

TfrmAdifImport::TfrmAdifImport(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmAdifImport>())
{
    ui->setupUi(this);
    frmAdifImport = this;
    popErrFile = new QMenu(this);
    popErrFile->setObjectName(QStringLiteral("popErrFile"));
    mnuedit = popErrFile->addAction(QStringLiteral("Open with text editor"));
    mnuedit->setObjectName(QStringLiteral("mnuedit"));
    mnuImport = popErrFile->addAction(QStringLiteral("Adif import file"));
    mnuImport->setObjectName(QStringLiteral("mnuImport"));
    mnuDelImport = popErrFile->addAction(QStringLiteral("Delete imported Err file"));
    mnuDelImport->setObjectName(QStringLiteral("mnuDelImport"));
    mnuDelImport->setVisible(false);
    mnuDelete = popErrFile->addAction(QStringLiteral("Delete file"));
    mnuDelete->setObjectName(QStringLiteral("mnuDelete"));
    ui->lblErrorLog->installEventFilter(this);
    ui->lblComplete->hide();

    connect(ui->btnImport, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnImportClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnCloseClick(); }); });
    connect(ui->chkFilterDateRange, &QCheckBox::toggled, this,
            [this] { RunGuarded(this, [this] { chkFilterDateRangeChange(); }); });
    connect(mnuedit, &QAction::triggered, this, [this] { RunGuarded(this, [this] { mnueditClick(); }); });
    connect(mnuImport, &QAction::triggered, this, [this] { RunGuarded(this, [this] { mnuImportClick(); }); });
    connect(mnuDelete, &QAction::triggered, this, [this] { RunGuarded(this, [this] { mnuDeleteClick(); }); });
    connect(mnuDelImport, &QAction::triggered, this, [this] { RunGuarded(this, [this] { mnuDelImportClick(); }); });
    RunGuarded(this, [this] { FormCreate(); });
}

TfrmAdifImport::~TfrmAdifImport()
{
    if (frmAdifImport == this)
        frmAdifImport = nullptr;
}

bool TfrmAdifImport::GetNextAdifTag(QByteArray &buffer, QByteArray &name, QByteArray &value)
{
    return ExtractNextAdifTag(buffer, name, value);
}

void TfrmAdifImport::FormCreate()
{
    ImportingErrorFile = false;
    TodayIso = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    Q = new TSQLQuery(this);
    trImport = new TSQLTransaction(this);
    // A statement another window starts meanwhile must not commit half a file.
    trImport->SetExclusive(true);
    if (dmData && dmData->MainCon) {
        trImport->SetDatabase(dmData->MainCon);
        Q->SetDatabase(dmData->MainCon);
    }
    Q->SetTransaction(trImport);
    if (dmData) {
        dmData->InsertProfiles(ui->cmbProfiles, false);
        const QString def = dmData->GetDefaultProfileText();
        const int at = ui->cmbProfiles->findText(def);
        if (at >= 0)
            ui->cmbProfiles->setCurrentIndex(at);
    }
    int encoding = ConfigIni ? ConfigIni->ReadInteger(cSection, QStringLiteral("Encoding"), 0) : 0;
    if (encoding < 0 || encoding >= ui->cmbEncoding->count())
        encoding = 0;
    ui->cmbEncoding->setCurrentIndex(encoding);
    ErrorFileName = NewErrorFileName(dmData ? dmData->UserHomeDir : QString());
    ui->lblErrorLog->hide();
    const int level = dmData ? dmData->DebugLevel : 0;
    DebugOutput = level >= 1 || (level < 0 && ((-level) & 2) != 0);
}

void TfrmAdifImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmAdifImport::FormShow()
{
    ui->lblComplete->hide();
    const bool filter = ui->chkFilterDateRange->isChecked();
    ui->lblFilteredOut->setVisible(filter);
    ui->lblFilteredOutCount->setVisible(filter);
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    DupeAnswerRemembered = false;
}

void TfrmAdifImport::closeEvent(QCloseEvent *event)
{
    // Closing during a run stops it; the window closes when the run has ended.
    CancelImport = true;
    if (Busy) {
        closeRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TfrmAdifImport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lblErrorLog) {
        if (event->type() == QEvent::MouseButtonRelease)
            RunGuarded(this, [this] { lblErrorLogClick(); });
        else if (event->type() == QEvent::Enter)
            RunGuarded(this, [this] { lblErrorLogMouseEnter(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAdifImport::chkFilterDateRangeChange()
{
    const bool on = ui->chkFilterDateRange->isChecked();
    ui->pnlFilterDateRange->setEnabled(on);
    ui->lblFilteredOut->setVisible(on);
    ui->lblFilteredOutCount->setVisible(on);
}

void TfrmAdifImport::btnImportClick()
{
    if (Busy)
        return;
    QWidget *controls[] = {ui->btnImport, ui->cmbProfiles, ui->cmbEncoding, ui->edtRemarks, ui->chkLotOfQSO,
                           ui->chkNoCheckOnDuplicates, ui->chkOverrideLocator, ui->chkFilterDateRange,
                           ui->pnlFilterDateRange, ui->lblErrorLog};
    bool enabled[std::size(controls)];
    for (size_t i = 0; i < std::size(controls); ++i) {
        enabled[i] = controls[i]->isEnabled();
        controls[i]->setEnabled(false);
    }
    Busy = true;
    struct TRestore
    {
        TfrmAdifImport *form;
        QWidget **controls;
        bool *enabled;
        size_t count;
        ~TRestore()
        {
            for (size_t i = 0; i < count; ++i)
                controls[i]->setEnabled(enabled[i]);
            form->Busy = false;
        }
    } restore{this, controls, enabled, std::size(controls)};
    ImportFile();
    if (CancelImport && !isHidden() && closeRequested)
        reject();
}

void TfrmAdifImport::btnCloseClick()
{
    CancelImport = true;
    if (Busy) {
        // The run ends at its next tag; the window closes after it.
        closeRequested = true;
        return;
    }
    reject();
}

void TfrmAdifImport::lblErrorLogClick()
{
    popErrFile->popup(QCursor::pos());
}

void TfrmAdifImport::lblErrorLogMouseEnter()
{
    mnuDelImport->setVisible(ImportingErrorFile);
    popErrFile->popup(QCursor::pos());
}

void TfrmAdifImport::mnueditClick()
{
    if (dmUtils && !ui->lblErrorLog->text().isEmpty())
        dmUtils->OpenInTextEditor(ui->lblErrorLog->text());
}

void TfrmAdifImport::mnuImportClick()
{
    ErrorFileName = NewErrorFileName(dmData ? dmData->UserHomeDir : QString(), ErrorFileName);
    ui->lblFileName->setText(ui->lblErrorLog->text());
    ui->lblErrorLog->setText(QString());
    ui->lblCount->setText(QString());
    ui->lblErrors->setText(QString());
    ImportingErrorFile = true;
    ui->lblComplete->hide();
}

namespace {
// Asks before a file goes; true when it was deleted.
bool DeleteFileAsked(const QString &path, QWidget *parent)
{
    if (MessageDlg(QStringLiteral("Delete file ?"), QStringLiteral("Do you want to delete file\n") + path, mtConfirmation,
                   {mbYes, mbNo}, parent)
        != mrYes)
        return false;
    QFile::remove(path);
    return true;
}
} // namespace

void TfrmAdifImport::mnuDeleteClick()
{
    if (DeleteFileAsked(ui->lblErrorLog->text(), this))
        ui->lblErrorLog->setText(QString());
}

void TfrmAdifImport::mnuDelImportClick()
{
    if (!DeleteFileAsked(ui->lblFileName->text(), this))
        return;
    ImportingErrorFile = false;
    ui->lblFileName->setText(QString());
}

void TfrmAdifImport::SetStatus(const QString &text)
{
    ui->sb->showMessage(text);
}

// In trImport on SQLite; on MySQL each statement commits on its own.
void TfrmAdifImport::DropIndexesForImport()
{
    SetStatus(QStringLiteral("Deleting indexes ..."));
    LetEventsRun();
    if (DatabaseBackend == cBackendSqlite)
        ExecSqliteStatements(TdmData::MainIndexDropStatements());
    else
        dmData->DropMainIndexes();
}

void TfrmAdifImport::CreateIndexesAfterImport()
{
    ShowBusyStep(QStringLiteral("Recreating indexes ..."));
    if (DatabaseBackend == cBackendSqlite)
        ExecSqliteStatements(TdmData::MainIndexCreateStatements());
    else
        dmData->CreateMainIndexes();
}

bool TfrmAdifImport::IndexesAfterRowsPay(qsizetype records, qint64 logCount)
{
    // Measured: an index kept up row by row costs about twice what building
    // it from the whole table costs per row, so the rebuild pays once the
    // file brings about as many QSOs as the log has.
    return records >= 10000 && records >= logCount;
}

void TfrmAdifImport::RunWhileEventsRun(const std::function<void()> &work)
{
    ::RunWhileEventsRun(work);
}

void TfrmAdifImport::ExecSqliteStatements(const QStringList &statements)
{
    auto *connection = dynamic_cast<TSQLite3Connection *>(dmData->MainCon);
    if (!connection || !connection->Handle())
        throw EHavrikError(QStringLiteral("Database not connected"));
    for (const QString &statement : statements) {
        if (DebugOutput)
            ConsoleWriteLine(statement);
        const QByteArray sql = statement.toUtf8();
        // Only this statement uses the handle meanwhile: the import holds
        // the log's one exclusive transaction.
        RunWhileEventsRun([connection, &sql] {
            if (sqlite3_exec(connection->Handle(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                connection->RaiseLastError();
        });
    }
}

void TfrmAdifImport::ShowBusyStep(const QString &text)
{
    // The share of the file says nothing after the file is read: a moving
    // bar shows that the step goes on.
    if (ui->pbImport->maximum() > 0)
        ShareShown = ui->pbImport->value();
    ui->pbImport->setRange(0, 0);
    SetStatus(text);
    LetEventsRun();
}

void TfrmAdifImport::EndBusySteps()
{
    if (ui->pbImport->maximum() > 0)
        return;
    ui->pbImport->setRange(0, 100);
    ui->pbImport->setValue(ShareShown);
}

void TfrmAdifImport::LetEventsRun()
{
    repaint();
    QCoreApplication::processEvents();
}

void TfrmAdifImport::ShowProgress(bool now)
{
    // A forced paint and the event loop per few records took as long as the
    // import itself on a real display: the window is brought up to date a
    // few times a second instead.
    if (!now && ProgressClock.isValid() && ProgressClock.elapsed() < cProgressMs)
        return;
    ProgressClock.start();
    ui->lblCount->setText(QString::number(ImportedCount));
    if (ProgressSize > 0)
        ui->pbImport->setValue(static_cast<int>(ProgressPos * 100 / ProgressSize));
    QCoreApplication::processEvents();
}

QString TfrmAdifImport::ErrorFilePath() const
{
    const QString home = dmData ? dmData->UserHomeDir : QDir::homePath() + QLatin1Char('/');
    return home + ErrorFileName;
}

void TfrmAdifImport::ShowOutcome()
{
    const QString errors =
        ErrorCount == 1 ? QStringLiteral("1 error") : QString::number(ErrorCount) + QStringLiteral(" errors");
    QString text;
    if (ImportedCount > 0)
        text = ErrorCount == 0 ? QStringLiteral("Complete!")
                               : QStringLiteral("Complete! ") + errors + QStringLiteral(" went to ") + ErrorFilePath();
    else if (ErrorCount > 0)
        text = QStringLiteral("No QSO imported: ") + errors + QStringLiteral(", see ") + ErrorFilePath();
    else if (RecordCount == 0)
        text = QStringLiteral("No ADIF record found in this file");
    else
        text = QStringLiteral("No QSO imported: its records are in the log already or outside the date range");
    ShowResultLine(ui->lblComplete, text, ImportedCount == 0 || ErrorCount > 0);
}

bool TfrmAdifImport::CheckDateRange()
{
    DateFilterOn = ui->chkFilterDateRange->isChecked();
    if (!DateFilterOn)
        return true;
    auto isoOf = [](const QString &text) {
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    };
    DateFrom = isoOf(ui->edtDateFrom->text());
    DateTo = isoOf(ui->edtDateTo->text());
    if (DateFrom.isEmpty() || DateTo.isEmpty() || DateFrom > DateTo) {
        MessageDlg(windowTitle(), QStringLiteral("Invalid date range is entered"), mtError, mbOK, this);
        return false;
    }
    return true;
}

QByteArray TfrmAdifImport::DetectEncoding(const QString &path, QString &message)
{
    return ReadAdifText(path, ui->cmbEncoding->currentIndex(), message);
}

QByteArray TfrmAdifImport::ReadAdifText(const QString &path, int encoding, QString &message)
{
    message.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EHavrikError(f.errorString());
    const QByteArray bytes = StripUtf8Bom(f.readAll());
    if (f.error() != QFileDevice::NoError)
        throw EHavrikError(f.errorString());
    switch (encoding) {
    case 1:
        return bytes;
    case 2:
        return CodePageToUtf8(bytes, TCodePage::Windows1250);
    case 3:
        return CodePageToUtf8(bytes, TCodePage::Windows1252);
    case 4:
        return CodePageToUtf8(bytes, TCodePage::Iso8859_2);
    case 5:
        return CodePageToUtf8(bytes, TCodePage::Iso8859_1);
    default:
        if (IsValidUtf8(bytes))
            return bytes;
        message = QStringLiteral("not UTF-8, read as Windows-1250");
        return CodePageToUtf8(bytes, TCodePage::Windows1250);
    }
}

void TfrmAdifImport::LoadDupeKeys()
{
    // Forward only on SQLite: a buffered query fetched the whole log at its
    // open, seconds of a frozen window on a big log. MySQL keeps the whole
    // result first: a result still being read would keep the connection
    // from any other statement while the window's events run.
    TSQLQuery keys;
    keys.SetDatabase(dmData->MainCon);
    keys.SetTransaction(trImport);
    keys.SetUniDirectional(DatabaseBackend == cBackendSqlite);
    OpenQuery(keys, dmSqlImpExp->DupeCheckSql());
    for (; !keys.Eof(); keys.Next()) {
        const TField *date = keys.Fields(0);
        const QString day = date->DataType() == TFieldType::ftDate || date->DataType() == TFieldType::ftDateTime
                                ? date->AsDate().toString(QStringLiteral("yyyy-MM-dd"))
                                : date->AsString();
        DupeKeys.Insert(MakeDupeKey(day, keys.Fields(1)->AsString(), keys.Fields(2)->AsString(),
                                    keys.Fields(3)->AsString(), keys.Fields(4)->AsString()));
        // A big log takes a while: the window stays painted.
        if ((DupeKeys.Size() & 1023) == 0 && ProgressClock.elapsed() >= cProgressMs) {
            ProgressClock.start();
            QCoreApplication::processEvents();
        }
    }
    keys.Close();
}

void TfrmAdifImport::LoadExistingNotes()
{
    OpenQuery(*Q, dmSqlUserData->SqlGetAllNotes());
    for (; !Q->Eof(); Q->Next()) {
        const QString call = Q->Fields(0)->AsString();
        const auto it = NoteIndex.constFind(call.left(255));
        if (it == NoteIndex.constEnd()) {
            const int at = AddImportNote(call);
            Notes[static_cast<size_t>(at)].Note = Q->Fields(1)->AsString();
            Notes[static_cast<size_t>(at)].InLog = true;
        } else {
            Notes[static_cast<size_t>(*it)].Note.clear();
            Notes[static_cast<size_t>(*it)].InLog = true;
        }
    }
    Q->Close();
}

int TfrmAdifImport::AddImportNote(const QString &callsign)
{
    if (Notes.size() == Notes.capacity())
        Notes.reserve(Notes.size() * 2 + 256);
    Notes.push_back(TImportNote{callsign, QString(), false, false});
    const int at = static_cast<int>(Notes.size()) - 1;
    NoteIndex.insert(callsign.left(255), at);
    return at;
}

void TfrmAdifImport::SetImportNote(const QString &callsign, const QString &note)
{
    const QString text = note.trimmed();
    if (text.isEmpty())
        return;
    const auto it = NoteIndex.constFind(callsign.left(255));
    const int at = it == NoteIndex.constEnd() ? AddImportNote(callsign) : *it;
    TImportNote &entry = Notes[static_cast<size_t>(at)];
    if (entry.Note != text) {
        entry.Note = text;
        entry.Changed = true;
    }
}

void TfrmAdifImport::SaveImportNotes()
{
    TBatchInsert batch(dmData->MainCon, trImport, QStringLiteral("notes"), QStringLiteral("callsign,longremarks"));
    for (const TImportNote &n : Notes) {
        if (!n.Changed)
            continue;
        if (n.InLog)
            ExecOnImport(dmSqlUserData->SqlUpdateNote(n.Callsign, n.Note));
        else
            batch.AddRow(QuoteSqlString(n.Callsign) + QLatin1Char(',') + QuoteSqlString(n.Note));
    }
    batch.Flush();
}

void TfrmAdifImport::ClearEntry(TnewQSOEntry &entry)
{
    entry.TagCount = 0;
    // Emptied, not freed: the next record's values are written into them.
    for (QString &v : entry.Values)
        if (!v.isEmpty())
            v.resize(0);
    entry.LengthError.clear();
}

void TfrmAdifImport::WaitForRows()
{
    if (Batch)
        Batch->Wait();
}

void TfrmAdifImport::WriteErrorRecord(const QByteArray &record, const QString &error)
{
    WaitForRows();
    if (DebugOutput)
        ConsoleWriteLine(QString::fromUtf8(record));
    AppendAdifErrorRecord(ErrorFilePath(), QStringLiteral("ERROR QSOs FROM ADIF IMPORT"), record, error);
}

namespace {
QString FirstValue(TSQLQuery &q, const QString &sql)
{
    OpenQuery(q, sql);
    const QString v = q.Eof() ? QString() : q.Fields(0)->AsString();
    q.Close();
    return v;
}
} // namespace

QString TfrmAdifImport::QueryValueDirect(const QString &sql)
{
    TSQLTransaction t;
    TSQLQuery q;
    t.SetDatabase(dmData->MainCon);
    q.SetDatabase(dmData->MainCon);
    q.SetTransaction(&t);
    const QString v = FirstValue(q, sql);
    t.Rollback();
    return v;
}

QString TfrmAdifImport::QueryValue(const QString &sql)
{
    WaitForRows();
    if (DebugOutput)
        ConsoleWriteLine(sql);
    return FirstValue(*Q, sql);
}

void TfrmAdifImport::ExecOnImport(const QString &sql)
{
    WaitForRows();
    if (DebugOutput)
        ConsoleWriteLine(sql);
    Q->Close();
    Q->SetParseSQL(false);
    Q->SetSQL(sql);
    Q->ExecSQL();
}

void TfrmAdifImport::ImportFile()
{
    const QString path = ui->lblFileName->text();
    if (path.isEmpty())
        return;
    ShrinkReport.clear();
    CancelImport = false;
    ui->lblComplete->hide();
    const QString profileText = ui->cmbProfiles->currentText();
    ProfileNr = dmData->GetNrFromProfile(profileText);
    DefaultPower = ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("PWR"), QStringLiteral("5 W"));
    OwnLocator = dmData->GetProfileLocator(profileText);
    if (!dmUtils->IsLocatorValid(OwnLocator))
        OwnLocator = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString());
    if (DebugOutput)
        ConsoleWriteLine(QStringLiteral("Using ") + OwnLocator + QStringLiteral(" as locator for imports"));
    ConfigIni->WriteInteger(cSection, QStringLiteral("Encoding"), ui->cmbEncoding->currentIndex());
    ImportedCount = 0;
    ErrorCount = 0;
    FilteredOutCount = 0;
    RecordCount = 0;
    if (!CheckDateRange())
        return;
    const bool lotOfQso = ui->chkLotOfQSO->isChecked();
    // A big file takes a while to read and check: that runs on a worker
    // once the import's transaction holds the log, so no other writer gets
    // in meanwhile. MySQL drops the indexes for the box before that
    // transaction, and only after the file was read.
    const bool readInImport = !(lotOfQso && DatabaseBackend != cBackendSqlite);
    QString decoderMessage;
    QByteArray text;
    auto cannotRead = [this](const QString &why) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Cannot read the file:\r\n") + why, mtError, mbOK, this);
    };
    if (!readInImport) {
        try {
            text = DetectEncoding(path, decoderMessage);
        } catch (const std::exception &e) {
            cannotRead(ExceptionMessage(e));
            return;
        }
    }

    DupeKeys.Clear();
    ProfileCache.clear();
    BandFreqCache.clear();
    Notes.clear();
    NoteIndex.clear();
    RowValues = std::make_unique<TBatchValues>(static_cast<int>(dmSqlImpExp->ImportColumnList().count(QLatin1Char(','))) + 1);
    Batch = std::make_unique<TBatchInsert>(dmData->MainCon, trImport, QStringLiteral("havrik_main"),
                                           dmSqlImpExp->ImportColumnList());
    auto reader = std::make_unique<TAdifReader>(std::move(text));
    ProgressSize = 0;
    ProgressPos = 0;
    ui->pbImport->setValue(0);
    ProgressClock.start();

    // On SQLite the indexes go and come back inside the import's own
    // transaction, so a run killed at any moment leaves them all; MySQL
    // commits each DDL statement, and its next open builds what is missing.
    bool indexesInImport = lotOfQso && DatabaseBackend == cBackendSqlite;
    QString sqliteCacheSize;
    auto restoreCacheSize = [&sqliteCacheSize] {
        if (sqliteCacheSize.isEmpty())
            return;
        bool ok = false;
        const int pages = sqliteCacheSize.toInt(&ok);
        try {
            if (ok)
                dmData->MainCon->ExecuteDirect(QStringLiteral("PRAGMA cache_size=") + QString::number(pages));
        } catch (const std::exception &) {
        }
    };
    bool failed = false;
    QString failure;
    QElapsedTimer clock;
    try {
        if (lotOfQso && !indexesInImport)
            DropIndexesForImport();
        clock.start();
        // The QSO table's indexes take most of a big load: with room for
        // them in the page cache the load stays in memory until the commit.
        if (DatabaseBackend == cBackendSqlite) {
            sqliteCacheSize = QueryValueDirect(QStringLiteral("PRAGMA cache_size"));
            dmData->MainCon->ExecuteDirect(QStringLiteral("PRAGMA cache_size=-262144"));
        }
        // A transaction object another window left active would take this
        // run's work with it; it is ended first.
        for (TSQLTransaction *other : dmData->MainCon->Transactions())
            if (other != trImport && other->Active())
                other->Commit();
        trImport->StartTransaction();
        qsizetype recordEnds = -1;
        if (readInImport) {
            const int encoding = ui->cmbEncoding->currentIndex();
            const bool countRecords =
                (!lotOfQso && DatabaseBackend == cBackendSqlite) || !ui->chkNoCheckOnDuplicates->isChecked();
            QString readError;
            try {
                RunWhileEventsRun([&] {
                    text = ReadAdifText(path, encoding, decoderMessage);
                    if (countRecords)
                        recordEnds = CountAdifRecordEnds(text);
                });
            } catch (const std::exception &e) {
                readError = ExceptionMessage(e);
            }
            if (!readError.isEmpty()) {
                trImport->Rollback();
                restoreCacheSize();
                Batch.reset();
                RowValues.reset();
                cannotRead(readError);
                return;
            }
            reader->Text = std::move(text);
        }
        ProgressSize = reader->Text.size();
        if (DatabaseBackend == cBackendSqlite)
            dmData->SuspendKeptQsoCount();
        // Without the box a big file still gets its indexes built after the
        // rows on SQLite, where that costs no safety.
        if (!lotOfQso && DatabaseBackend == cBackendSqlite)
            indexesInImport = IndexesAfterRowsPay(recordEnds < 0 ? CountAdifRecordEnds(reader->Text) : recordEnds,
                                                  QueryValue(QStringLiteral("SELECT COUNT(*) FROM havrik_main")).toLongLong());
        if (indexesInImport)
            DropIndexesForImport();
        if (!ui->chkNoCheckOnDuplicates->isChecked()) {
            SetStatus(QStringLiteral("Reading the log ..."));
            LetEventsRun();
            // Room for every key of the file at once: no rehash of a big
            // set in the middle of the run.
            if (recordEnds > 0)
                DupeKeys.Reserve(recordEnds);
            LoadDupeKeys();
        }
        LoadExistingNotes();
        SetStatus(decoderMessage.isEmpty() ? QStringLiteral("Importing data ...")
                                           : QStringLiteral("Importing data (") + decoderMessage + QStringLiteral(") ..."));
        LetEventsRun();
        // SQLite stores the rows on a worker while the next ones are read;
        // every other use of the connection waits for it (WaitForRows).
        Batch->WriteInBackground();

        // The file is read into records on a thread of its own; this thread
        // takes them in file order and does everything that has effects.
        TAdifRecordQueue queue;
        struct TReaderThread
        {
            TAdifRecordQueue &Queue;
            std::thread Thread;
            ~TReaderThread()
            {
                Queue.Stop();
                if (Thread.joinable())
                    Thread.join();
            }
        } readerThread{queue, std::thread([&queue, r = reader.get()] {
                           try {
                               ReadAdifRecords(*r, queue);
                           } catch (...) {
                               queue.Finish(r->Pos, std::current_exception());
                           }
                       })};
        const auto idle = [] { QCoreApplication::processEvents(); };
        for (bool last = false; !last && !CancelImport;) {
            TAdifRecordQueue::TBlock &block = queue.Take(idle);
            for (int i = 0; i < block.Count && !CancelImport; ++i) {
                TAdifRecord &record = block.Records[static_cast<size_t>(i)];
                ProgressPos = record.ReadPos;
                // The record's text is only needed for the error file.
                auto raw = [&] {
                    QByteArray r = TrimAdifBytes(reader->Text.mid(record.From, record.To - record.From));
                    // The error file is read as ADIF again: each record in it ends in EOR.
                    if (!record.Closed)
                        r += "\r\n<EOR>";
                    return r;
                };
                QString error;
                if (record.Entry.TagCount > 0)
                    ++RecordCount;
                if (!SaveQSO(record.Entry, error))
                    WriteErrorRecord(raw(), error);
                if (!record.ShrinkReport.isEmpty())
                    WriteErrorRecord(raw(), QStringLiteral("Imported with shrink(s):\n") + record.ShrinkReport);
            }
            last = block.Last;
            if (last && !CancelImport) {
                ProgressPos = block.EndPos;
                if (block.Error)
                    std::rethrow_exception(block.Error);
            }
            queue.GiveBack();
            // However fast the blocks come, a click on Close or Cancel is
            // taken within one of them.
            if (!last)
                idle();
        }
        if (!CancelImport)
            ShowProgress(true);
        Batch->Flush();
        SaveImportNotes();
        if (indexesInImport)
            CreateIndexesAfterImport();
        // A recount of the whole table: tens of milliseconds on a big log.
        if (DatabaseBackend == cBackendSqlite)
            RunWhileEventsRun([] { dmData->ResumeKeptQsoCount(); });
    } catch (const std::exception &e) {
        failed = true;
        failure = ExceptionMessage(e);
        if (Batch) {
            // A row the writer refused before this failure is what ended
            // the run; then the writer leaves the handle for the rollback.
            try {
                Batch->Wait();
            } catch (const std::exception &refused) {
                failure = ExceptionMessage(refused);
            }
            Batch->Stop();
            if (Batch->FailedRow > 0 && Batch->FailedTag >= 0)
                FilteredOutCount = Batch->FailedTag;
        }
        try {
            trImport->Rollback();
        } catch (...) {
        }
        if (DebugOutput)
            ConsoleWriteLine(QStringLiteral("Import failed! ") + failure);
    }

    restoreCacheSize();
    const int failedRow = Batch ? Batch->FailedRow : 0;
    ProgressSize = 0;
    Batch.reset();
    RowValues.reset();
    Notes.clear();
    NoteIndex.clear();
    ProfileCache.clear();
    BandFreqCache.clear();
    // The text of a big file and its keys take tens of milliseconds to
    // give back: the window keeps answering meanwhile, but only while the
    // import's transaction still keeps every other writer out.
    const auto freeFileAndKeys = [&] {
        reader.reset();
        DupeKeys.Clear();
    };
    if (failed)
        freeFileAndKeys();
    QString commitError;
    if (!failed) {
        ShowBusyStep(QStringLiteral("Saving ..."));
        try {
            // Writing a big import out takes a while on SQLite: the window
            // keeps painting meanwhile (the exclusive transaction keeps
            // every other writer off the connection).
            if (DatabaseBackend == cBackendSqlite) {
                RunWhileEventsRun([&] {
                    freeFileAndKeys();
                    trImport->Commit();
                });
            } else {
                RunWhileEventsRun(freeFileAndKeys);
                trImport->Commit();
            }
        } catch (const std::exception &e) {
            failed = true;
            failure = ExceptionMessage(e);
            try {
                trImport->Rollback();
            } catch (...) {
            }
        }
    }
    if (DebugOutput) {
        const qint64 ms = clock.isValid() ? clock.elapsed() : 0;
        ConsoleWriteLine(QStringLiteral("It takes about %1 minutes and %2 seconds %3 milliseconds")
                             .arg(ms / 60000)
                             .arg((ms / 1000) % 60)
                             .arg(ms % 1000));
    }
    ui->lblCount->setText(QString::number(ImportedCount));
    if (DateFilterOn) {
        ui->lblFilteredOut->show();
        ui->lblFilteredOutCount->show();
        ui->lblFilteredOutCount->setText(QString::number(FilteredOutCount));
    }
    QString indexError;
    if (lotOfQso && !indexesInImport) {
        try {
            CreateIndexesAfterImport();
        } catch (const std::exception &e) {
            indexError = ExceptionMessage(e);
        }
    }
    DupeAnswerRemembered = false;
    if (!failed && ImportedCount > 0) {
        // Fresh statistics, so the log window and the band maps use the
        // indexes at once and not after the next open.
        try {
            if (DatabaseBackend == cBackendSqlite) {
                // A sample of each index is enough for the planner, and
                // takes milliseconds where the whole table takes seconds.
                const QString unlimited = QStringLiteral("PRAGMA analysis_limit=0");
                try {
                    ExecSqliteStatements({QStringLiteral("PRAGMA analysis_limit=1000"), dmSqlImpExp->AnalyzeQsoTableSql()});
                } catch (...) {
                    dmData->MainCon->ExecuteDirect(unlimited);
                    throw;
                }
                dmData->MainCon->ExecuteDirect(unlimited);
            } else
                dmData->MainCon->ExecuteDirect(dmSqlImpExp->AnalyzeQsoTableSql());
        } catch (const std::exception &e) {
            if (DebugOutput)
                ConsoleWriteLine(QStringLiteral("Statistics not refreshed: ") + ExceptionMessage(e));
        }
    }

    EndBusySteps();
    if (failed) {
        SetStatus(QStringLiteral("Import failed, nothing imported"));
        ui->lblCount->setText(QStringLiteral("0"));
        const int n = failedRow > 0 ? failedRow + ErrorCount : ImportedCount + ErrorCount + 1;
        MessageDlg(QStringLiteral("Error"),
                   QStringLiteral("Import failed at QSO nr. ") + QString::number(n) + QStringLiteral(", nothing was imported.")
                       + QStringLiteral("\r\n\r\n") + failure,
                   mtError, mbOK, this);
    } else {
        SetStatus(decoderMessage.isEmpty() ? QStringLiteral("Done ...") : QStringLiteral("Done (") + decoderMessage + QStringLiteral(")"));
        ui->pbImport->setValue(100);
        ShowOutcome();
    }
    if (!indexError.isEmpty())
        MessageDlg(QStringLiteral("Error"), QStringLiteral("The QSO indexes could not be created again: ") + indexError,
                   mtError, mbOK, this);
}
