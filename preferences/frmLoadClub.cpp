/*
 * Replaces the contents of one club or zip code table with the lines of a semicolon-separated
 * file, in one transaction. Showing the dialog starts a timer, and its tick runs the chosen loader
 * to its end on the GUI thread. The loaders let events through at their progress lines, so Busy,
 * the disabled Close button and the exclusive transaction guard that time. SourceFile, LoadZip and
 * the club or zip number must be set before the dialog is shown.
 */
#include "preferences/frmLoadClub.h"

#include "ui_frmLoadClub.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmMembership.h"
#include "spots/RbnLogCache.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int cZipBatch = 500;

// Runs all waiting events, not just painting, so other handlers can run in the middle of a load.
void Repaint()
{
    QCoreApplication::processEvents();
}

} // namespace

TfrmLoadClub::TfrmLoadClub(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::frmLoadClub>())
{
    ui->setupUi(this);
    tmrLoad = new QTimer(this);
    tmrLoad->setObjectName(QStringLiteral("tmrLoad"));
    tmrLoad->setSingleShot(true);
    // The delay lets the dialog appear before the load takes over the GUI thread.
    tmrLoad->setInterval(1000);
    connect(tmrLoad, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrLoadTimer(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, [this] { close(); });
}

TfrmLoadClub::~TfrmLoadClub() = default;

void TfrmLoadClub::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmLoadClub::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape comes here without going through the Close button, so the same question is asked again.
void TfrmLoadClub::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}

void TfrmLoadClub::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    tmrLoad->start();
}

void TfrmLoadClub::tmrLoadTimer()
{
    tmrLoad->stop();
    Busy = true;
    ui->btnClose->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Also runs when a loader throws, and before RunGuarded shows the error, so the box appears
    // with the normal cursor. Each override cursor needs exactly one restore.
    const auto done = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        ui->btnClose->setEnabled(true);
        Busy = false;
    });
    if (LoadZip)
        LoadZipCodeList();
    else
        LoadClubList();
}

void TfrmLoadClub::AddLine(const QString &line)
{
    ui->mLoad->appendPlainText(line);
}

// The selection takes in the line break before the last line; otherwise the append would leave an
// empty line behind. The first progress line thus replaces "Working ....", and each later one the
// progress line before it.
void TfrmLoadClub::ReplaceLastLine(const QString &line)
{
    QTextCursor cursor(ui->mLoad->document()->lastBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.removeSelectedText();
    ui->mLoad->appendPlainText(line);
}

// On failure the reason is already in the list, so callers just return.
bool TfrmLoadClub::OpenSource(QFile &file)
{
    if (!QFile::exists(SourceFile)) {
        AddLine(QStringLiteral("Source file ") + SourceFile + QStringLiteral(" does not exist!"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        AddLine(QStringLiteral("Can not open source file ") + SourceFile + QStringLiteral(" for reading!"));
        return false;
    }
    return true;
}

void TfrmLoadClub::LoadClubList()
{
    const QString name = SourceFile;
    // SourceFile comes in as a bare name and leaves as a full path, so it must be set anew before
    // another club load. A list in MembersDir wins over one of the same name in ShareMembersDir.
    SourceFile = QFile::exists(dmData->MembersDir + name) ? dmData->MembersDir + name : dmData->ShareMembersDir + name;
    ui->mLoad->clear();
    QFile file(SourceFile);
    if (!OpenSource(file))
        return;
    QTextStream in(&file);
    // Two heading lines come before the members.
    in.readLine();
    in.readLine();
    AddLine(QStringLiteral("Working ...."));
    Repaint();

    const QString table = QStringLiteral("club") + ClubNr;
    TSQLTransaction *t = dmSqlImpExp->CommandCursor()->Transaction();
    // Events run while it loads: nothing else may commit half of the list.
    t->SetExclusive(true);
    // Declared after the transaction is taken, it also covers the early return below; on success
    // it runs only after the commit.
    const auto exclusiveOff = qScopeGuard([t] { t->SetExclusive(false); });
    int count = 0;
    bool failed = false;
    try {
        dmSqlImpExp->ClearTable(table);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.isEmpty())
                continue;
            // Empty lines are skipped before this, so they are not in the reported number.
            ++count;
            const QStringList parts = line.split(QLatin1Char(';'));
            TMemberRecord rec;
            QString badLabel, badText;
            if (!TdmMembership::ParseMemberFields(parts, rec, badLabel, badText)) {
                AddLine(QStringLiteral("Wrong date to encode!"));
                // value() gives an empty string for a missing field, so a line cut short can still
                // be reported.
                AddLine(QStringLiteral("Call: ") + parts.value(0));
                AddLine(QStringLiteral("Club nr: ") + parts.value(1));
                AddLine(badLabel + badText);
                // A cut list must not replace a whole one: the table keeps
                // its members.
                failed = true;
                break;
            }
            if (dmData->DebugLevel >= 1)
                ConsoleWriteLine(rec.ClubNr + QLatin1Char(';') + rec.ClubCall + QLatin1Char(';') + rec.FromDate
                                 + QLatin1Char(';') + rec.ToDate);
            dmSqlImpExp->AddClubMember(table, rec.ClubNr, rec.ClubCall, rec.FromDate, rec.ToDate);
            if (count % 100 == 0) {
                ReplaceLastLine(QString::number(count) + QStringLiteral(" records ..."));
                Repaint();
            }
        }
        // Kept inside the try, so a failure while flushing also counts as a failed load and
        // nothing is committed.
        if (!failed)
            dmSqlImpExp->FlushClubMembers(table);
    } catch (const std::exception &e) {
        failed = true;
        AddLine(QStringLiteral("EX: ") + QString::fromUtf8(e.what()));
    }
    if (failed) {
        dmSqlImpExp->ResetBatch();
        AddLine(QStringLiteral("0 records converted"));
        return;
    }
    AddLine(QString::number(count) + QStringLiteral(" records converted"));
    dmSqlImpExp->CommitCommand();
    // Done only after the commit, so members read again from then on are the new ones.
    if (dmData->RbnLogCache)
        dmData->RbnLogCache->InvalidateMembers();
}

void TfrmLoadClub::LoadZipCodeList()
{
    ui->mLoad->clear();
    QFile file(SourceFile);
    if (!OpenSource(file))
        return;
    QTextStream in(&file);
    in.readLine();
    in.readLine();
    // The third line holds the prefixes, the data starts at the fourth.
    const QString prefixes = in.readLine();
    static const char *keys[] = {"FirstDXCC", "SecondDXCC", "ThirdDXCC"};
    // A number outside 1 to 3 is taken as 1. It picks both key and table: 2 gives "SecondDXCC" and
    // zipcode2.
    const int nr = ZipNr >= 1 && ZipNr <= 3 ? ZipNr : 1;
    ConfigIni->WriteString(QStringLiteral("ZipCode"), QLatin1String(keys[nr - 1]), prefixes);
    AddLine(QStringLiteral("Working ...."));
    Repaint();

    const QString table = QStringLiteral("zipcode") + QString::number(nr);
    TSQLTransaction *t = dmData->trQ;
    t->SetExclusive(true);
    const auto exclusiveOff = qScopeGuard([t] { t->SetExclusive(false); });
    // All statements share one query object, so it is closed before its text changes.
    auto exec = [](const QString &sql) {
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(sql);
        dmData->Q->Close();
        dmData->Q->SetSQL(sql);
        dmData->Q->ExecSQL();
    };
    QStringList batch;
    // Sends the collected rows as one INSERT and empties the batch. With no rows it does nothing,
    // as VALUES needs at least one.
    auto insert = [&] {
        if (batch.isEmpty())
            return;
        exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (zip,county) VALUES ") +
             batch.join(QLatin1Char(',')));
        batch.clear();
    };
    int count = 0;
    try {
        // A transaction may already be open; the import then joins it, and the commit or rollback
        // below ends it.
        if (!t->Active())
            t->StartTransaction();
        exec(ClearTableSql(table));
        while (!in.atEnd()) {
            const QString line = in.readLine();
            // Counts every data line, also those skipped for having fewer than two fields, so the
            // total is lines read, not rows stored.
            ++count;
            const QStringList parts = line.split(QLatin1Char(';'));
            if (parts.size() < 2)
                continue;
            batch << QLatin1Char('(') + QuoteSqlString(parts[0]) + QLatin1Char(',') + QuoteSqlString(parts[1]) +
                         QLatin1Char(')');
            // With 1200 full lines the rows go out at 500 and 1000, and the insert after the loop
            // sends the last 200.
            if (count % cZipBatch == 0) {
                insert();
                ReplaceLastLine(QString::number(count) + QStringLiteral(" records ..."));
                Repaint();
            }
        }
        insert();
        AddLine(QString::number(count) + QStringLiteral(" records converted"));
        t->Commit();
    } catch (const std::exception &e) {
        // Rolled back before the box opens, because the box waits for the user and the transaction
        // would stay open meanwhile. The old rows are back by then.
        t->Rollback();
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("Can not import file to database!") + QString::fromUtf8(e.what()),
                   mtError, mbOK, this);
    }
}
