/*
 * Turns the settings of each ticked club into UPDATE statements and runs them on the data module's
 * shared query. btnStartClick reads the ticks and dates, RebuildClub executes what RebuildClubSql
 * builds, and StoreTextSql supplies the expression for the stored text. Field names from the
 * settings pass through fixed column lists first, so an unknown name raises instead of reaching
 * the SQL. An error in one club rolls back all of them.
 */
#include "qsl/frmRebuildMembStat.h"
#include "ui_frmRebuildMembStat.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/JournalSkip.h"
#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmLogUpload.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

namespace {

// The settings dialog's fixed lists, as QSO or club-table columns. "call"
// and "idcall" compare the base call; "grid" is the locator column.
QString MainColumn(const QString &field)
{
    // Both names lead to the same column. A name found in neither this test nor the list below
    // gives an empty string, which RebuildClubSql turns into an error.
    if (field == QLatin1String("call") || field == QLatin1String("idcall"))
        return QStringLiteral("idcall");
    for (const char *f : {"qth", "award", "county", "state"})
        if (field == QLatin1String(f))
            return field;
    return QString();
}

QString ClubColumn(const QString &field)
{
    return field == QLatin1String("clubcall") || field == QLatin1String("club_nr") ? field : QString();
}

QString StoreColumn(const QString &field)
{
    if (field == QLatin1String("grid"))
        return QStringLiteral("loc");
    for (const char *f : {"award", "qth", "remarks", "name", "county", "state"})
        if (field == QLatin1String(f))
            return field;
    return QString();
}

// Every occurrence of what, in any letter case.
void ReplaceAllNoCase(QString &text, const QString &what, const QString &by)
{
    text.replace(what, by, Qt::CaseInsensitive);
}

} // namespace

TfrmRebuildMembStat::TfrmRebuildMembStat(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::frmRebuildMembStat>())
{
    ui->setupUi(this);
    connect(ui->btnStart, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnStartClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmRebuildMembStat::~TfrmRebuildMembStat() = default;

void TfrmRebuildMembStat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmRebuildMembStat::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::closeEvent(event);
}

void TfrmRebuildMembStat::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    // Without a data module each slot gets an empty TClub, so its controls are simply disabled.
    for (int n = 1; n <= 5; ++n) {
        const TClub club = dmData ? dmData->GetClub(n) : TClub();
        auto *check = findChild<QCheckBox *>(QStringLiteral("chkRebClub%1").arg(n));
        auto *since = findChild<QLineEdit *>(QStringLiteral("edtSince%1").arg(n));
        check->setText(club.Description);
        since->setText(club.DateFrom);
        check->setEnabled(!club.Description.isEmpty());
        since->setEnabled(!club.Description.isEmpty());
        // btnStartClick looks only at the tick, not at whether the box is enabled, so a slot
        // without a club must not stay ticked.
        if (club.Description.isEmpty())
            check->setChecked(false);
    }
    ui->chkIgnoreChanges->setChecked(
        ConfigIni ? ConfigIni->ReadBool(QStringLiteral("Clubs"), QStringLiteral("NotUpload"), true) : true);
}

void TfrmRebuildMembStat::FormClose()
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

QString TfrmRebuildMembStat::StoreTextSql(const TClub &club)
{
    // Inside one literal: the doubled quotes keep the names in it.
    QString text = club.StoreText;
    // %l and %s are the same for the whole club and become plain text here. %n and %c differ from
    // row to row, so the loop below turns them into column references.
    ReplaceAllNoCase(text, QStringLiteral("%l"), club.Description);
    ReplaceAllNoCase(text, QStringLiteral("%s"), club.Name);
    QStringList parts;
    QString literal;
    bool column = false;
    // Cuts the text into quoted literals and columns. "Nr %n" gives the parts 'Nr ' and c.club_nr,
    // joined as CONCAT('Nr ',c.club_nr); a text without %n or %c stays one plain literal.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar k = text[i + 1].toLower();
            if (k == QLatin1Char('n') || k == QLatin1Char('c')) {
                if (!literal.isEmpty())
                    parts << QuoteSqlString(literal);
                literal.clear();
                parts << (k == QLatin1Char('n') ? QStringLiteral("c.club_nr") : QStringLiteral("havrik_main.callsign"));
                column = true;
                // This step and the loop's own one together pass over the percent sign and its
                // letter.
                ++i;
                continue;
            }
        }
        // A percent sign at the end, or before any other letter, is kept as ordinary text.
        literal += text[i];
    }
    // An empty text still yields one empty literal, so parts.first() below has something to
    // return.
    if (!literal.isEmpty() || parts.isEmpty())
        parts << QuoteSqlString(literal);
    // Never cut: the expression is as long as the text needs.
    return column ? QStringLiteral("CONCAT(") + parts.join(QLatin1Char(',')) + QLatin1Char(')') : parts.first();
}

QStringList TfrmRebuildMembStat::RebuildClubSql(const TClub &club, const QString &nr, const QString &since)
{
    bool ok = false;
    // nr becomes part of a table name and a column name, where quoting as a value does not help,
    // so it must be a number from 1 to 5.
    const int n = nr.toInt(&ok);
    if (!ok || n < 1 || n > 5)
        throw EHavrikError(QStringLiteral("Club number ") + nr + QStringLiteral(" is not 1 to 5"));
    const QString main = MainColumn(club.MainFields);
    const QString clubField = ClubColumn(club.ClubFields);
    if (main.isEmpty() || clubField.isEmpty())
        throw EHavrikError(QStringLiteral("Club ") + club.Name + QStringLiteral(": \"") + club.ClubFields
                           + QStringLiteral("\" and \"") + club.MainFields
                           + QStringLiteral("\" are not fields the club can be joined on."));
    // An empty text or an impossible day such as 2024-02-30 stops the run here, before any
    // statement of this club has been executed.
    if (!QDate::fromString(since.trimmed(), QStringLiteral("yyyy-MM-dd")).isValid())
        throw EHavrikError(QStringLiteral("Club ") + club.Name + QStringLiteral(": \"") + since
                           + QStringLiteral("\" is not a date (YYYY-MM-DD)."));
    QString store;
    // If either the field or the text is missing, the club gets its numbers only and no store
    // statement.
    if (!club.StoreFields.isEmpty() && !club.StoreText.isEmpty()) {
        store = StoreColumn(club.StoreFields);
        if (store.isEmpty())
            throw EHavrikError(QStringLiteral("Club ") + club.Name + QStringLiteral(": \"") + club.StoreFields
                               + QStringLiteral("\" is not a field the club text can be stored in."));
    }
    const QString table = QStringLiteral("club") + nr;
    const QString target = QStringLiteral("club_nr") + nr;
    // Both ends of the membership count. With a club row valid from 2020-01-01 to 2020-12-31 and a
    // since date of 2020-06-01, a QSO of 2020-12-31 matches and one of 2020-05-31 does not.
    const QString cond = QStringLiteral("c.") + clubField + QStringLiteral(" = havrik_main.") + main
                         + QStringLiteral(" AND c.fromdate <= havrik_main.qsodate AND c.todate >= havrik_main.qsodate"
                                          " AND havrik_main.qsodate >= ")
                         + QuoteSqlString(since.trimmed());
    const bool sqlite = DatabaseBackend == cBackendSqlite;
    // The engines differ in how an UPDATE reads a second table: SQLite takes UPDATE ... FROM with
    // an unqualified SET column, the other branch uses UPDATE ... INNER JOIN. Both use the same
    // condition, with the club table as c, which the value expressions rely on.
    auto update = [&](const QString &column, const QString &value, const QString &extra) {
        if (sqlite)
            return QStringLiteral("UPDATE havrik_main SET ") + column + QStringLiteral(" = ") + value
                   + QStringLiteral(" FROM ") + table + QStringLiteral(" AS c WHERE ") + cond + extra;
        return QStringLiteral("UPDATE havrik_main INNER JOIN ") + table + QStringLiteral(" AS c ON ") + cond
               + extra + QStringLiteral(" SET havrik_main.") + column + QStringLiteral(" = ") + value;
    };
    QStringList sql;
    // The clearing must run first, so that QSOs that no longer match lose their old number. It has
    // no date limit: QSOs before the since date end up empty too.
    sql << QStringLiteral("UPDATE havrik_main SET ") + target + QStringLiteral(" = ''");
    sql << update(target, QStringLiteral("c.club_nr"), QString());
    // Only empty store fields are filled, so text already in the log survives. When two clubs
    // store into the same field, the lower-numbered one wins, as the clubs run in order.
    if (!store.isEmpty())
        sql << update(store, StoreTextSql(club),
                      QStringLiteral(" AND (havrik_main.") + store + QStringLiteral(" IS NULL OR havrik_main.") + store
                          + QStringLiteral(" = '')"));
    return sql;
}

void TfrmRebuildMembStat::RebuildClub(const TClub &club, const QString &nr, const QString &since)
{
    for (const QString &sql : RebuildClubSql(club, nr, since)) {
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(sql);
        dmData->Q->Close();
        dmData->Q->SetSQL(sql);
        dmData->Q->ExecSQL();
    }
}

void TfrmRebuildMembStat::btnStartClick()
{
    const bool ignore = ui->chkIgnoreChanges->isChecked();
    if (ConfigIni)
        ConfigIni->WriteBool(QStringLiteral("Clubs"), QStringLiteral("NotUpload"), ignore);
    TSQLTransaction *t = dmData->trQ;
    TSQLQuery *q = dmData->Q;
    // trQ and Q are shared with the rest of the program. Whatever is still open and uncommitted on
    // trQ is dropped here, so that the run starts with its own transaction.
    if (t->Active())
        t->Rollback();
    q->Close();
    q->SetSQL(QString());
    for (int n = 1; n <= 5; ++n)
        findChild<QLabel *>(QStringLiteral("lblDone%1").arg(n))->hide();
    // The triggers stay for the other stations' QSOs: the rebuild's own
    // journal rows go before its commit.
    TJournalSkip skip;
    skip.SetActive(ignore && dmLogUpload && dmLogUpload->LogUploadEnabled());
    setCursor(Qt::WaitCursor);
    ui->lblInfo->setText(QStringLiteral("Working ..."));
    repaint();
    bool failed = false;
    q->SetParseSQL(false);
    // Set before StartTransaction and taken back at the end on both the good and the failed path.
    t->SetExclusive(true);
    try {
        t->StartTransaction();
        // The noting starts inside the transaction and before the first UPDATE. The matching
        // Forget comes just before the commit, so the journal clean-up and the log changes stand
        // or fall together.
        skip.Begin(*q);
        skip.NoteEvery();
        for (int n = 1; n <= 5; ++n) {
            // A club that is not ticked keeps its present numbers, as not even its clearing
            // statement is run.
            if (!findChild<QCheckBox *>(QStringLiteral("chkRebClub%1").arg(n))->isChecked())
                continue;
            RebuildClub(dmData->GetClub(n), QString::number(n),
                        findChild<QLineEdit *>(QStringLiteral("edtSince%1").arg(n))->text());
            if (AfterClubRebuilt)
                AfterClubRebuilt();
            findChild<QLabel *>(QStringLiteral("lblDone%1").arg(n))->show();
            repaint();
        }
    } catch (const std::exception &e) {
        failed = true;
        // The rollback undoes the clubs already finished as well, which is why every "done" label
        // is hidden again and not just the failing club's.
        q->Close();
        t->Rollback();
        for (int n = 1; n <= 5; ++n)
            findChild<QLabel *>(QStringLiteral("lblDone%1").arg(n))->hide();
        unsetCursor();
        MessageDlg(QStringLiteral("Error..."), QString::fromUtf8(e.what()), mtError, mbOK, this);
    }
    unsetCursor();
    if (!failed) {
        // A commit can fail too; the changes of all clubs are then rolled back.
        try {
            skip.Forget(*q);
            t->Commit();
        } catch (const std::exception &e) {
            t->Rollback();
            MessageDlg(QStringLiteral("Error..."), QString::fromUtf8(e.what()), mtError, mbOK, this);
        }
    }
    t->SetExclusive(false);
    ui->lblInfo->setText(QStringLiteral("Done ..."));
}
