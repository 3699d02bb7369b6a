#include "exchange/frmExportProgress.h"

#include "ui_frmExportProgress.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlUserData.h"
#include "exchange/AdifWriter.h"
#include "exchange/EventsWhileWork.h"
#include "exchange/ExportRow.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SqliteRowReader.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

namespace {
constexpr qsizetype cWriteBuffer = 65536;
// Rows a forward-only export cursor fetches at a time.
constexpr int cExportPacket = 1000;

QElapsedTimer StartedClock()
{
    QElapsedTimer clock;
    clock.start();
    return clock;
}
} // namespace

TfrmExportProgress::TfrmExportProgress(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmExportProgress>())
{
    ui->setupUi(this);
    tmrExport = new QTimer(this);
    tmrExport->setObjectName(QStringLiteral("tmrExport"));
    tmrExport->setInterval(1000);
    connect(tmrExport, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrExportTimer(); }); });
    FormCreate();
}

TfrmExportProgress::~TfrmExportProgress() = default;

void TfrmExportProgress::FormCreate()
{
    ExportStarted = false;
    IsBackup = false;
    tmrExport->start();
}

void TfrmExportProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmExportProgress::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
}

void TfrmExportProgress::closeEvent(QCloseEvent *event)
{
    if (FBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmExportProgress::reject()
{
    if (!FBusy)
        QDialog::reject();
}

void TfrmExportProgress::tmrExportTimer()
{
    tmrExport->stop();
    if (ExportStarted)
        return;
    ExportStarted = true;
    Phases = TExportPhases();
    switch (ExportType) {
    case 0:
    case 2:
        ui->lblComment->setText(QStringLiteral("Exporting to ADIF file ..."));
        ExportADIF();
        break;
    case 1:
        ui->lblComment->setText(QStringLiteral("Exporting to HTML file ..."));
        ExportHTML();
        break;
    default:
        break;
    }
}

void TfrmExportProgress::LoadColumns()
{
    if (!ConfigIni)
        throw EHavrikError(QStringLiteral("No log is open."));
    Flags = LoadExportColumnFlags(*ConfigIni);
    // Also for a choice written to the settings some other way than the dialog.
    const QString refusal = ExportColumnsRefusal(Flags);
    if (!refusal.isEmpty()) {
        done(QDialog::Rejected);
        throw EHavrikError(refusal);
    }
}

void TfrmExportProgress::FlushBuffer()
{
    if (Buffer.isEmpty())
        return;
    const QElapsedTimer clock = StartedClock();
    if (File->write(Buffer) != Buffer.size())
        throw EHavrikError(QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + File->errorString());
    Buffer.clear();
    Phases.WriteNs += clock.nsecsElapsed();
}

void TfrmExportProgress::OpenExportFile(const QByteArray &head)
{
    // A failure here leaves the window open, and the unfinished copy goes
    // with the save file.
    File = std::make_unique<QSaveFile>(FileName);
    if (!File->open(QIODevice::WriteOnly)) {
        const QString reason = File->errorString();
        File.reset();
        throw EHavrikError(QStringLiteral("Cannot create ") + FileName + QStringLiteral(": ") + reason);
    }
    Buffer.clear();
    Buffer.reserve(cWriteBuffer + 4096);
    try {
        Buffer += head;
        FlushBuffer();
    } catch (...) {
        File.reset();
        throw;
    }
}

void TfrmExportProgress::WalkExportSource(const TRowWriter &writeRow, int repaintEvery, const QString &selectList,
                                          bool engineRows)
{
    if (!IsBackup && dmData->IsFilter) {
        WalkSource(dmData->qHAVRIK, writeRow, repaintEvery);
        return;
    }
    TSQLQuery *cursor = dmSqlImpExp->ListCursor()->Query();
    const int packets = cursor->PacketRecords();
    const bool forward = cursor->UniDirectional();
    auto restore = [&] {
        dmSqlImpExp->CloseList();
        cursor->SetPacketRecords(packets);
        cursor->SetUniDirectional(forward);
    };
    dmSqlImpExp->CloseList();
    // The whole log is read a packet at a time, not held in memory.
    cursor->SetUniDirectional(true);
    cursor->SetPacketRecords(cExportPacket);
    try {
        const QElapsedTimer query = StartedClock();
        // SQLite sorts the whole log before the first row: a second on a big
        // log, during which the window keeps painting.
        TSQLQuery *source = nullptr;
        auto open = [&] {
            source = selectList.isEmpty() ? dmSqlImpExp->OpenExportQsos(Flags.AscTime)
                                          : dmSqlImpExp->OpenExportQsos(Flags.AscTime, selectList);
        };
        if (DatabaseBackend == cBackendSqlite)
            RunWhileEventsRun(open);
        else
            open();
        Phases.QueryNs += query.nsecsElapsed();
        WalkSource(source, writeRow, repaintEvery, !selectList.isEmpty(), engineRows);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TfrmExportProgress::ExportADIF()
{
    // Columns and target.
    if (ExportType == 2) {
        Flags = BackupExportColumnFlags();
        MoveBackupToTemporaryFolder();
    } else {
        LoadColumns();
    }
    OpenExportFile((AdifHeaderLines(true).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    // From here on the closing step runs whatever happens.
    FBusy = true;
    bool succeeded = false;
    try {
        RecordCounter = 0;
        Notes.clear();
        ModeCache.clear();
        BandCache.clear();
        BandBytes.clear();
        LowerBandBytes.clear();
        ui->pBarProg->setValue(0);
        ui->pBarProg->setMaximum(qMax(dmData->GetQSOCount(), 0));
        dmSqlUserData->LoadProfileCache();
        if (Flags[ecNote])
            dmSqlUserData->GetAllNotes(Notes);
        StationCall = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
        StationCallBytes = StationCall.toUtf8();
        WalkExportSource([this](const TSourceFields &f, TExportRow &row) { WriteAdifRecord(f, row); }, 1000,
                         AdifSelectList(Flags), true);
        FlushBuffer();
        succeeded = true;
    } catch (...) {
        FinishExport(false);
        throw;
    }
    FinishExport(succeeded);
}

void TfrmExportProgress::FinishExport(bool succeeded)
{
    QString failure;
    if (File) {
        const QElapsedTimer sync = StartedClock();
        // The sync of a big file to the disk takes a while: the window
        // keeps painting meanwhile.
        bool committed = false;
        if (succeeded)
            RunWhileEventsRun([&] { committed = File->commit(); });
        if (succeeded && !committed) {
            succeeded = false;
            failure = QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + File->errorString();
        }
        // Without a commit the save file removes its unfinished copy.
        File.reset();
        Phases.SyncNs += sync.nsecsElapsed();
    }
    LastPhases = Phases;
    Buffer.clear();
    if (ExportType == 2)
        FinishBackup(succeeded);
    else if (succeeded)
        ShowMessage(QStringLiteral("Export complete.\nFile: ") + FileName, this);
    if (dmSqlUserData)
        dmSqlUserData->ClearProfileCache();
    Notes.clear();
    ModeCache.clear();
    BandCache.clear();
    BandBytes.clear();
    LowerBandBytes.clear();
    FBusy = false;
    done(succeeded ? QDialog::Accepted : QDialog::Rejected);
    if (!failure.isEmpty())
        throw EHavrikError(failure);
}

void TfrmExportProgress::WalkSource(TDataSet *source, const TRowWriter &writeRow, int repaintEvery, bool partial,
                                    bool engineRows)
{
    const bool list = source == dmData->qHAVRIK;
    qint64 listRow = 0;
    if (list) {
        // The grid learns of every row before the walk stops its updates.
        source->FetchMore(-1);
        listRow = source->RecNo();
    }
    // The log window's list is back on the row the user left it on.
    auto restoreList = [&] {
        if (list && listRow > 0 && source->Active()) {
            source->SetRecNo(listRow);
            emit source->AfterScroll();
        }
    };
    try {
        const QSignalBlocker hold(list ? source : nullptr);
        const TSourceFields fields(source, partial);
        source->First();
        // The first row comes through the fields; after it a forward-only
        // SQLite walk reads the engine's rows, without a QVariant per value.
        const std::unique_ptr<TSqliteRowReader> reader =
            engineRows && !list ? TSqliteRowReader::For(qobject_cast<TSQLQuery *>(source)) : nullptr;
        TExportRow row;
        // The bar is moved where the window is painted, not for every row;
        // like the bar itself it stops at its maximum.
        const int shown = ui->pBarProg->value();
        int rows = 0;
        auto showRows = [&] { ui->pBarProg->setValue(qMin(shown + rows, ui->pBarProg->maximum())); };
        const QElapsedTimer clock = StartedClock();
        qint64 mark = 0;
        bool more = !source->Eof();
        while (more) {
            // The buffer's writes to the file are not formatting.
            const qint64 written = Phases.WriteNs;
            writeRow(fields, row);
            ++rows;
            if (RecordCounter % repaintEvery == 0) {
                showRows();
                repaint();
                QCoreApplication::processEvents();
            }
            ++RecordCounter;
            qint64 now = clock.nsecsElapsed();
            Phases.FormatNs += now - mark - (Phases.WriteNs - written);
            mark = now;
            if (reader) {
                more = reader->Next();
                row.ReadFrom(reader.get());
            } else {
                source->Next();
                more = !source->Eof();
            }
            now = clock.nsecsElapsed();
            Phases.FetchNs += now - mark;
            mark = now;
        }
        showRows();
    } catch (...) {
        restoreList();
        throw;
    }
    restoreList();
}
