// The contest status: counted from the log with SQL at every refresh.
#include "contest/frmContest.h"
#include "ui_frmContest.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <iostream>

// Keys come back trimmed and in upper case, ready for the upper-case name they are searched in.
// Blank pieces must be dropped: an empty key is contained in every name and would turn each
// contest into a suffix contest. For example "ab, ,cd" gives AB and CD.
QStringList TfrmContest::SuffixContestKeys()
{
    QStringList keys;
    if (!ConfigIni)
        return keys;
    for (const QString &k : ConfigIni->ReadString(QStringLiteral("frmContest"), QStringLiteral("SuffixContestKeys"),
                                                  QString())
                                .split(QLatin1Char(',')))
        if (!k.trimmed().isEmpty())
            keys << k.trimmed().toUpper();
    return keys;
}

// Every row of the statement on the query CQ, fields as text.
QList<QStringList> TfrmContest::RunStatus(const QString &sql)
{
    TSQLQuery *q = dmData->CQ;
    // CQ is one shared query, so it is closed and its transaction ended before the statement,
    // after it and on an error. The rows are copied out, which lets a caller run the next
    // statement while it still walks through them.
    auto reset = [q] {
        q->Close();
        if (dmData->trCQ->Active())
            dmData->trCQ->Rollback();
    };
    reset();
    if (dmData->DebugLevel >= 1)
        std::cout << sql.toStdString() << std::endl;
    QList<QStringList> rows;
    try {
        q->SetParseSQL(false);
        q->SetSQL(sql);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            QStringList row;
            for (int i = 0; i < q->FieldCount(); ++i)
                row << q->Fields(i)->AsString();
            rows << row;
        }
    } catch (...) {
        // Cleans up before the error goes on to the caller, so the next statement does not meet an
        // open transaction.
        reset();
        throw;
    }
    reset();
    return rows;
}

namespace {
// The first field of the first row, for statements that return a single count; "0" when there is
// no row at all.
QString First(const QList<QStringList> &rows)
{
    return rows.isEmpty() || rows.first().isEmpty() ? QStringLiteral("0") : rows.first().first();
}
} // namespace

// Picks one of three displays by the contest name. Text from the first '|' on is cut off and the
// shortened name is put back into the combo, because the displays read the name from there. The
// configured suffix keys are tried before "NAC", so a name that matches both gets the suffix
// display. With no name or no database the status is emptied.
void TfrmContest::cmbContestNameExit()
{
    QString name = ui->cmbContestName->currentText().section(QLatin1Char('|'), 0, 0);
    if (name != ui->cmbContestName->currentText())
        ui->cmbContestName->setCurrentText(name);
    if (name.isEmpty() || !dmData || !dmData->CQ || !dmSqlQso) {
        ui->mStatus->clear();
        return;
    }
    const QString upper = name.toUpper();
    bool suffix = false;
    for (const QString &k : SuffixContestKeys())
        suffix = suffix || upper.contains(k);
    if (suffix)
        ShowSuffixStatus();
    else if (upper.contains(QLatin1String("NAC")))
        ShowNacStatus();
    else
        ShowGeneralStatus();
}

// Scores by call endings, separately for 40M and 80M. Each band has a table of 36 places, A to Z
// and then 0 to 9, that starts as dots and shows the endings worked so far. The score is the QSOs
// of both bands times the multipliers of both bands.
void TfrmContest::ShowSuffixStatus()
{
    const QString contest = ui->cmbContestName->currentText();
    QStringList lines;
    int qsos = 0, mults = 0;
    for (const char *band : {"40M", "80M"}) {
        QString table(36, QLatin1Char('.'));
        int bandQsos = 0, bandMults = 0;
        for (const QStringList &row : RunStatus(dmSqlQso->ContestCallEndingsSql(contest, QLatin1String(band)))) {
            const int code = row.value(0).toInt();
            if (code <= 0)
                continue;
            // Every row with a code above 0 counts as a QSO, even when its character has no place
            // in the table and so brings no multiplier.
            ++bandQsos;
            // The code is a character code: 'C' (67) goes to place 2, '5' (53) to 26 + 5 = 31.
            // Other characters keep -1.
            int pos = -1;
            if (code >= 'A' && code <= 'Z')
                pos = code - 'A';
            else if (code >= '0' && code <= '9')
                pos = 26 + code - '0';
            // A dot means the ending is new on this band. A repeat finds its letter or digit there
            // and adds no multiplier.
            if (pos >= 0 && table[pos] == QLatin1Char('.')) {
                table[pos] = QChar(code);
                ++bandMults;
            }
        }
        lines << QLatin1String(band) + QStringLiteral(" CW:    ") + table + QStringLiteral("   ")
                     + QString::number(bandMults) + QStringLiteral("   QSOs:") + QString::number(bandQsos);
        // An ending worked on both bands counts twice. With 10 QSOs and 4 endings on 40M, and 5
        // QSOs and 3 endings on 80M, the score is 15 * 7 = 105.
        qsos += bandQsos;
        mults += bandMults;
    }
    lines << QString(82, QLatin1Char('-'));
    lines << QStringLiteral(" Total    Pts: ") + QString::number(qsos) + QStringLiteral("   Multipliers: ")
                 + QString::number(mults) + QStringLiteral("   Score: ") + QString::number(qsos * mults);
    QsoTotal = qsos;
    ui->mStatus->setPlainText(lines.join(QLatin1Char('\n')));
    ShowRate();
}

// Scores by distance: points for each locator pair plus 500 for each main locator. The QSO count
// comes from a statement of its own, so QSOs without a usable distance are still in it.
void TfrmContest::ShowNacStatus()
{
    const QString contest = ui->cmbContestName->currentText();
    const int count = First(RunStatus(dmSqlQso->ContestVhfQsoCountSql(contest))).toInt();
    qint64 points = 0;
    int maxQrb = 0;
    // Distance factor by band name in upper case; a band not listed here counts with factor 1.
    static const QHash<QString, int> factors{{QStringLiteral("13CM"), 2}, {QStringLiteral("9CM"), 3},
                                             {QStringLiteral("6CM"), 4},  {QStringLiteral("3CM"), 5},
                                             {QStringLiteral("1.25CM"), 6}, {QStringLiteral("6MM"), 7}};
    for (const QStringList &row : RunStatus(dmSqlQso->ContestVhfLocatorsSql(contest))) {
        // Without the log window's distance function, or with no answer from it, the row adds
        // neither points nor distance.
        const QString d = DistanceText ? DistanceText(row.value(0), row.value(1)) : QString();
        if (d.isEmpty())
            continue;
        const int km = d.toInt();
        // Short distances count as 10 km: 3 km on 13CM gives 10 * 2 = 20 points, 250 km on 3CM
        // gives 1250. The maximum distance below uses the real value.
        points += qint64(std::max(km, 10)) * factors.value(row.value(2).toUpper(), 1);
        maxQrb = std::max(maxQrb, km);
    }
    QString list;
    int locs = 0;
    for (const QStringList &row : RunStatus(dmSqlQso->ContestMainLocatorsSql(contest))) {
        if (row.value(0).isEmpty())
            continue;
        list += row.value(0) + QLatin1Char(',');
        ++locs;
    }
    const QString dashes(59, QLatin1Char('-'));
    const QStringList lines{QStringLiteral("QSO count: ") + QString::number(count),
                            QStringLiteral("QSO points: ") + QString::number(points),
                            dashes,
                            QStringLiteral("Locator count: ") + QString::number(locs),
                            QStringLiteral("Locator points: ") + QString::number(locs * 500),
                            QStringLiteral("Locator list: ") + list,
                            dashes,
                            QStringLiteral("Total points: ") + QString::number(points + locs * 500)
                                + QStringLiteral("          Max QRB: ") + QString::number(maxQrb)};
    QsoTotal = count;
    ui->mStatus->setPlainText(lines.join(QLatin1Char('\n')));
    ShowRate();
}

// Joins the first field of each row, with a comma after each one, the last included. An empty
// prefix shows as "?", so the rows "OK" and "" give "OK,?,".
QString TfrmContest::PrefixList(const QString &sql)
{
    QString list;
    for (const QStringList &row : RunStatus(sql))
        list += (row.value(0).isEmpty() ? QStringLiteral("?") : row.value(0)) + QLatin1Char(',');
    return list;
}

// Builds the status from the items ticked in the popup menu; the statements of an item that is off
// are not run. The lines follow the order of the item numbers, and OwnContinent separates the DX
// items from those of the own continent.
void TfrmContest::ShowGeneralStatus()
{
    const QString contest = ui->cmbContestName->currentText();
    QStringList lines;
    // Items 0 and 2 share one statement, which also supplies QsoTotal, the value ShowRate tests.
    if (CommonItem(0) || CommonItem(2)) {
        const QList<QStringList> rows = RunStatus(dmSqlQso->ContestTotalsSql(contest));
        // value(0) gives an empty list when there is no row, and the lookups below then fall back
        // to "0".
        const QStringList row = rows.value(0);
        QsoTotal = row.value(0).toInt();
        if (CommonItem(0))
            lines << QStringLiteral("QSO count: ") + row.value(0, QStringLiteral("0"));
        if (CommonItem(2))
            lines << QStringLiteral("Country count (all): ") + row.value(1, QStringLiteral("0"));
    }
    if (CommonItem(1))
        lines << QStringLiteral("DX QSO count: ") + First(RunStatus(dmSqlQso->ContestDxCountSql(contest, OwnContinent)));
    if (CommonItem(3))
        lines << QStringLiteral("DX Country count : ")
                     + First(RunStatus(dmSqlQso->ContestDxCountriesSql(contest, OwnContinent)));
    if (CommonItem(4))
        lines << QStringLiteral("DX Country list : ") + PrefixList(dmSqlQso->ContestDxPrefixesSql(contest, OwnContinent));
    if (CommonItem(5))
        lines << OwnContinent + QStringLiteral(" Country count : ")
                     + First(RunStatus(dmSqlQso->ContestOwnContCountriesSql(contest, OwnContinent)));
    if (CommonItem(6))
        lines << OwnContinent + QStringLiteral(" Country list : ")
                     + PrefixList(dmSqlQso->ContestOwnContPrefixesSql(contest, OwnContinent));
    static const char *const bands[] = {"160M", "80M", "40M", "20M", "15M", "10M", "5M", "6M", "8M", "2M", "70CM"};
    // One count per band, in the order of the list above. With 3 on 40M and 5 on 20M the lines
    // read "total=8" and "-40M=3, 20M=5"; bands with 0 are left out.
    if (CommonItem(7)) {
        int total = 0;
        QString summary;
        for (const char *band : bands) {
            const int n = First(RunStatus(dmSqlQso->ContestMsgCountSql(contest, QLatin1String(band)))).toInt();
            total += n;
            if (n > 0)
                summary += QLatin1String(band) + QLatin1Char('=') + QString::number(n) + QStringLiteral(", ");
        }
        lines << QStringLiteral("Msg multipliers total=") + QString::number(total);
        // Cuts the last ", ". With no band in the summary just the dash remains.
        lines << QLatin1Char('-') + summary.left(summary.size() - 2);
    }
    if (CommonItem(8)) {
        lines << QStringLiteral("Msg multipliers list:");
        for (const char *band : bands) {
            QStringList msgs;
            for (const QStringList &row : RunStatus(dmSqlQso->ContestMsgListSql(contest, QLatin1String(band))))
                if (!row.value(0).isEmpty())
                    msgs << row.value(0);
            if (!msgs.isEmpty())
                lines << QLatin1Char('-') + QLatin1String(band) + QLatin1Char('=') + msgs.join(QLatin1Char(','));
        }
    }
    ui->mStatus->setPlainText(lines.join(QLatin1Char('\n')));
    ShowRate();
}

// Leaves the labels as they are while the contest has no QSOs. Otherwise it shows the time since
// the last QSO and the two rates.
void TfrmContest::ShowRate()
{
    if (QsoTotal <= 0)
        return;
    // A last QSO time ahead of the clock counts as 0 seconds.
    const qint64 secs = std::max<qint64>(0, LastQsoTime.secsTo(Now()));
    // Minutes run on past 59, as there is no hour part: 125 seconds show as 02:05 and 3725 seconds
    // as 62:05.
    ui->lblQSOSince->setText(QStringLiteral("QS: %1:%2")
                                 .arg(secs / 60, 2, 10, QLatin1Char('0'))
                                 .arg(secs % 60, 2, 10, QLatin1Char('0')));
    const QDate today = Now().date();
    ui->lblRate10->setText(First(RunStatus(dmSqlQso->ContestRate10Sql(today))) + QStringLiteral("/10"));
    ui->lblRate60->setText(First(RunStatus(dmSqlQso->ContestRate60Sql(today))) + QStringLiteral("/60"));
}

// Stopped during the refresh and started again after it, so the interval runs from the end of the
// work. A hidden window does not restart it.
void TfrmContest::tmrScoreTimer()
{
    tmrScore->stop();
    cmbContestNameExit();
    if (isVisible())
        tmrScore->start();
}
