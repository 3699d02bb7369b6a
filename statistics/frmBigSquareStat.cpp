/*
 * Builds an HTML statistic of worked and confirmed grid squares, or of counties, shows it in the
 * window and copies it to a file the user picks. One window class carries the whole flow; the
 * county window passes its own page kind and overrides PageBody(). FormShow() restores the
 * settings and sets PageFile, which refresh, save and close rely on. A changed band or box starts
 * the button blinking, and a refresh stops it, reads the log through dmSqlStat, writes the page
 * and loads it into the panel. FormClose() stores the settings and deletes the page files.
 */
#include "statistics/frmBigSquareStat.h"
#include "ui_frmBigSquareStat.h"

#include "core/MyIni.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlStat.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>
#include <QTimer>
#include <QUrl>

TfrmBigSquareStat *frmBigSquareStat = nullptr;
TfrmCountyStat *frmCountyStat = nullptr;

namespace {

// Object name, caption, settings section and page file name. The sections and page names differ,
// so the two windows share neither stored choices nor page files.
const TfrmBigSquareStat::TPageKind cSquareKind{"frmBigSquareStat", "Big square statistic", "SquareStat", "square"};
const TfrmBigSquareStat::TPageKind cCountyKind{"frmCountyStat", "County statistic", "CountyStat", "county"};

// Opens a table row and leaves it open; CountCell() closes it, so a row is built from the two with
// one middle cell between them.
QString HeadingCell(const QString &text)
{
    return QStringLiteral("<tr>\r\n<td valign=\"middle\">\r\n<font color=\"black\"><b>") + HtmlText(text)
           + QStringLiteral("</b></font>\r\n</td>");
}

// Last cell of a row, including the closing "</tr>". The CFM line is left out when withCfm is
// false, that is when no confirmation source is ticked.
QStringList CountCell(int worked, bool withCfm, int confirmed)
{
    QStringList l{QStringLiteral("<td valign=\"middle\" align=\"left\">"), QStringLiteral("<font color=\"black\">"),
                  QStringLiteral("<b>WKD: %1</b><br>").arg(worked)};
    if (withCfm)
        l << QStringLiteral("<font color=\"black\"><b>CFM: %1</font></b>").arg(confirmed);
    l << QStringLiteral("</font>") << QStringLiteral("</td>") << QStringLiteral("</tr>");
    return l;
}

// Closes the table opened by PageBody() and the body and html tags opened by WriteHtmlHead(), so
// it has to come last. The "On this band" line appears just for a chosen band; allBands is text
// because the square page passes two numbers in it.
QStringList TotalLines(const char *what, int worked, int confirmed, bool oneBand, int listed, const QString &allBands)
{
    QStringList l{QStringLiteral("</table>"),
                  QStringLiteral("<hr>"),
                  QStringLiteral("<font color=\"black\">\r\n<b>Total:</b><br>"),
                  QStringLiteral("Worked:%1<br>").arg(worked),
                  QStringLiteral("Confirmed:%1<br>").arg(confirmed),
                  QStringLiteral("<b>Different %1:</b><br>").arg(QLatin1String(what))};
    if (oneBand)
        l << QStringLiteral("On this band:%1<br>").arg(listed);
    l << QStringLiteral("On all bands:") + allBands << QStringLiteral("</font>") << QStringLiteral("</body>")
      << QStringLiteral("</html>");
    return l;
}

// Under a temporary name that is renamed at the end, replacing an older
// file; raises when either side fails.
void CopyReplacing(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Cannot read the file \"%1\": %2").arg(from, source.errorString()));
    const QByteArray bytes = source.readAll();
    QSaveFile target(to);
    // A short write counts as a failure too. Without a successful commit() QSaveFile discards its
    // temporary file, so an older target keeps its content.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
        throw EHavrikError(QStringLiteral("Cannot write the file \"%1\": %2").arg(to, target.errorString()));
}

} // namespace

TfrmBigSquareStat::TfrmBigSquareStat(QWidget *owner) : TfrmBigSquareStat(cSquareKind, owner) {}

TfrmBigSquareStat::TfrmBigSquareStat(const TPageKind &kind, QWidget *owner)
    : TStatDialog(owner), Kind(kind), ui(std::make_unique<Ui::TfrmBigSquareStat>())
{
    ui->setupUi(this);
    // Set after setupUi() so that the kind's name and caption replace those of the form, which
    // both windows share.
    setObjectName(QLatin1String(kind.FormName));
    setWindowTitle(QLatin1String(kind.Caption));
    ui->IpHtmlPanel1->setFont(QFont(QStringLiteral("Sans"), 8));
    dlgSave = NewSaveDialog(this, QStringLiteral("HTML files (*.html)"), QStringLiteral("html"));
    tmrBlink = new QTimer(this);
    tmrBlink->setObjectName(QStringLiteral("tmrBlink"));
    tmrBlink->setInterval(1000);
    connect(tmrBlink, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrBlinkTimer(); }); });
    ConnectGuarded(ui->btnRefresh, this, [this] { btnRefreshClick(); });
    ConnectGuarded(ui->btnSaveTo, this, [this] { btnSaveToClick(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Takes no arguments, so the one handler fits both the combo's index signal and the boxes'
    // toggled signal.
    const auto changed = [this] { RunGuarded(this, [this] { cmbBandsChange(); }); };
    connect(ui->cmbBands, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox *box : {ui->chkQSL, ui->chkLoTW, ui->chkeQSL})
        connect(box, &QCheckBox::toggled, this, changed);
}

// Defaulted here, where the Ui class is complete, as unique_ptr needs the full type to delete it.
TfrmBigSquareStat::~TfrmBigSquareStat() = default;

void TfrmBigSquareStat::ShowModal(QWidget *owner)
{
    // The window lives on the stack, so the global pointer is good during exec() and is reset
    // before the window is destroyed.
    TfrmBigSquareStat window(owner);
    frmBigSquareStat = &window;
    window.exec();
    frmBigSquareStat = nullptr;
}

void TfrmBigSquareStat::FormShow()
{
    const QString section = QLatin1String(Kind.Section);
    PageFile = dmData->HomeDir + QLatin1String(Kind.PageName);
    {
        // Signals stay blocked while the combo and the boxes are filled, so restoring them does
        // not call the change handler for each step; it is called once at the end.
        const QSignalBlocker quiet(ui->cmbBands);
        ui->cmbBands->clear();
        dmUtils->FillEnabledBandCombo(ui->cmbBands);
        ui->cmbBands->insertItem(0, QStringLiteral("ALL"));
        const int band = ConfigIni->ReadInteger(section, QStringLiteral("Band"), 0);
        // The band is stored as a position in the combo, with 0 for "ALL". A position outside the
        // present list falls back to "ALL": with 5 items, a stored 7 or -1 gives 0.
        ui->cmbBands->setCurrentIndex(band >= 0 && band < ui->cmbBands->count() ? band : 0);
    }
    for (const auto &[box, key] : {std::pair{ui->chkQSL, "QSL"}, {ui->chkLoTW, "LoTW"}, {ui->chkeQSL, "eQSL"}}) {
        const QSignalBlocker quiet(box);
        box->setChecked(ConfigIni->ReadBool(section, QLatin1String(key), false));
    }
    dlgSave->setDirectory(ConfigIni->ReadString(section, QStringLiteral("Directory"), dmData->UserHomeDir));
    ui->pbTot->setRange(0, 1);
    ui->pbTot->setValue(0);
    ui->lblFIlterActive->setVisible(dmData->IsFilter);
    cmbBandsChange();
}

// The page shown no longer matches the settings, so the button asks for a refresh and the progress
// bar goes back to its start. Nothing is queried here.
void TfrmBigSquareStat::cmbBandsChange()
{
    StartBlink();
    ui->pbTot->setValue(ui->pbTot->minimum());
}

void TfrmBigSquareStat::StartBlink()
{
    // Further changes while the button already blinks leave the timer's rhythm and the button text
    // alone.
    if (tmrBlink->isActive())
        return;
    tmrBlink->start();
    tmrBlinkStartTimer();
}

void TfrmBigSquareStat::StopBlink()
{
    if (!tmrBlink->isActive())
        return;
    tmrBlink->stop();
    tmrBlinkStopTimer();
}

void TfrmBigSquareStat::tmrBlinkStartTimer()
{
    ui->btnRefresh->setText(QStringLiteral("Press to"));
    ui->btnRefresh->setStyleSheet(QStringLiteral("color: green;"));
}

void TfrmBigSquareStat::tmrBlinkTimer()
{
    // The text follows the parity of the clock's second, not a stored state: at second 7 it reads
    // "run statistic", at second 8 "Press to".
    ui->btnRefresh->setText(QTime::currentTime().second() % 2 ? QStringLiteral("run statistic")
                                                              : QStringLiteral("Press to"));
    ui->btnRefresh->setStyleSheet(QStringLiteral("color: green;"));
}

void TfrmBigSquareStat::tmrBlinkStopTimer()
{
    ui->btnRefresh->setText(QStringLiteral("Refresh statistic"));
    ui->btnRefresh->setStyleSheet(QString());
}

bool TfrmBigSquareStat::AnyBoxChecked() const
{
    return ui->chkQSL->isChecked() || ui->chkLoTW->isChecked() || ui->chkeQSL->isChecked();
}

void TfrmBigSquareStat::btnRefreshClick()
{
    StopBlink();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Refresh();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TfrmBigSquareStat::Refresh()
{
    QString source = QStringLiteral("havrik_main");
    QStringList parts;
    if (ui->chkQSL->isChecked())
        parts << QStringLiteral("(qsl_r = 'Q')");
    if (ui->chkLoTW->isChecked())
        parts << QStringLiteral("(lotw_qslr = 'L')");
    if (ui->chkeQSL->isChecked())
        parts << QStringLiteral("(eqsl_qsl_rcvd = 'E')");
    // With QSL and eQSL ticked this gives "(qsl_r = 'Q') or (eqsl_qsl_rcvd = 'E')"; with no box
    // ticked it is empty.
    const QString cfm = parts.join(QStringLiteral(" or "));
    // Index 0 is "ALL" and -1 is an empty combo; both give an empty band, which PageBody() takes
    // as no band condition.
    const QString band = ui->cmbBands->currentIndex() > 0 ? ui->cmbBands->currentText() : QString();

    const bool filtered = dmData->IsFilter;
    if (filtered) {
        // With a filter active the queries read from a view made of the filter's SQL instead of
        // the main table. The view is dropped before it is created, as its name is fixed.
        source = TdmSqlStat::cStatisticFilterView;
        try {
            dmSqlStat->DropView(source);
            dmSqlStat->CreateView(source, dmData->FilterSql);
        } catch (const std::exception &) {
            // Without the view every query that follows would fail.
            MessageDlg(QStringLiteral("Error"), QStringLiteral("Can not create filter view!"), mtError, mbOK, this);
            return;
        }
    }
    QStringList page;
    int progressMax = 1;
    // All lines are collected in memory first, so a failing query leaves the previous page file as
    // it was. The view is dropped on this path too, then the exception goes on.
    try {
        page = WriteHtmlHead();
        page << PageBody(source, band, cfm, progressMax);
    } catch (...) {
        if (filtered)
            dmSqlStat->DropView(source);
        throw;
    }
    // The view is not needed once the page's lines are read.
    if (filtered)
        dmSqlStat->DropView(source);
    SaveTextLines(PageFile, page);
    // The maximum is kept at 1 or more: an empty county list reports 0, and a QProgressBar with
    // range 0 to 0 shows a busy indicator instead of a full bar.
    ui->pbTot->setRange(0, std::max(progressMax, 1));
    ui->pbTot->setValue(ui->pbTot->maximum());
    const QString shown = PageFile + QStringLiteral(".html");
    CopyReplacing(PageFile, shown);
    const QUrl url = QUrl::fromLocalFile(shown);
    // Each refresh writes to the same name, so from the second one on the source is already equal
    // and the new content has to be fetched with reload().
    if (ui->IpHtmlPanel1->source() == url)
        ui->IpHtmlPanel1->reload();
    else
        ui->IpHtmlPanel1->setSource(url);
}

// Opens the html and body tags that TotalLines() closes. The callsign and the band text are
// escaped; the caption is one of the constants above.
QStringList TfrmBigSquareStat::WriteHtmlHead() const
{
    const QString call = HtmlText(ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()));
    const QString caption = QLatin1String(Kind.Caption);
    const QString band = ui->cmbBands->currentText();
    return {QStringLiteral("<html>"),
            QStringLiteral("<head>"),
            QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"),
            QStringLiteral("<meta name=\"generator\" content=\"HAVRIK 3.4.0_Win")
                + (HasHomePage() ? QStringLiteral(", ") + QLatin1String(cHomePage) : QString()) + QStringLiteral("\">"),
            QStringLiteral("<title>") + caption + QStringLiteral(" (") + call + QStringLiteral(")</title>"),
            QStringLiteral("</head>"),
            QStringLiteral("<body>"),
            QStringLiteral("<font color=\"black\">"),
            QStringLiteral("<h1>") + caption + QStringLiteral("</h1><br>"),
            QStringLiteral("Station:") + call + QStringLiteral("; Band: ") + HtmlText(band),
            QStringLiteral("</font>"),
            QStringLiteral("<br>")};
}

QStringList TfrmBigSquareStat::PageBody(const QString &source, const QString &band, const QString &cfm,
                                        int &progressMax)
{
    // Both counts take the whole source without band or confirmation condition. They end up in "On
    // all bands" as fields/squares, for example "2/3".
    const int fields = dmSqlStat->CountWorkedFields(source);
    const int squares = dmSqlStat->CountWorkedSquares(source);
    TSquareStatuses list;
    dmSqlStat->LoadSquareStatus(list, source, band.isEmpty() ? QString() : TdmSqlStat::BandExtraSql(band), cfm);

    const bool withCfm = AnyBoxChecked();
    QStringList l{QStringLiteral("<table>")};
    int listedFields = 0, confirmedTotal = 0;
    // One table row per field, the first two characters of a square. The inner loop moves i on and
    // takes at least the square it starts with, so the outer loop needs no step. Squares of one
    // field must be adjacent, or the field gets a second row and is counted twice. JN79, JO60 and
    // JO70 give row JN with WKD 1 and row JO with WKD 2, then a total of 3 worked and 2 listed
    // fields.
    for (qsizetype i = 0; i < list.size();) {
        const QString field = list[i].Square.left(2);
        QStringList cells;
        int worked = 0, confirmed = 0;
        for (; i < list.size() && list[i].Square.left(2) == field; ++i) {
            const bool cfmd = list[i].Confirmed;
            // Confirmed squares are black, the others gray.
            cells << (cfmd ? QStringLiteral("<font color=\"black\">") : QStringLiteral("<font color=\"gray\">"))
                         + HtmlText(list[i].Square) + QStringLiteral("</font>");
            ++worked;
            confirmed += cfmd ? 1 : 0;
        }
        ++listedFields;
        confirmedTotal += confirmed;
        l << HeadingCell(field) << QStringLiteral("<td align=\"left\">") << QStringLiteral("<font color=\"black\">")
          << cells.join(QStringLiteral(", ")) + QStringLiteral("</font>") << QStringLiteral("</td>")
          << CountCell(worked, withCfm, confirmed);
    }
    progressMax = 1;
    l << TotalLines("squares", int(list.size()), confirmedTotal, !band.isEmpty(), listedFields,
                    QStringLiteral("%1/%2").arg(fields).arg(squares));
    return l;
}

void TfrmBigSquareStat::btnSaveToClick()
{
    // PageFile is empty until FormShow() has run, and the file exists once a refresh has written
    // it.
    if (PageFile.isEmpty() || !QFileInfo::exists(PageFile)) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("There is no page to save yet. Press \"Refresh statistic\" first."),
                   mtInformation, mbOK, this);
        return;
    }
    const QString file = RunSaveDialog(dlgSave);
    if (file.isEmpty())
        return;
    // The folder is remembered before the copy, so it is kept for the next time even when the copy
    // fails.
    ConfigIni->WriteString(QLatin1String(Kind.Section), QStringLiteral("Directory"),
                           QFileInfo(file).absolutePath() + QLatin1Char('/'));
    dlgSave->setDirectory(QFileInfo(file).absolutePath());
    CopyReplacing(PageFile, file);
}

void TfrmBigSquareStat::FormClose()
{
    StopBlink();
    const QString section = QLatin1String(Kind.Section);
    // An empty combo has index -1, which is stored as 0, the "ALL" entry.
    ConfigIni->WriteInteger(section, QStringLiteral("Band"), std::max(ui->cmbBands->currentIndex(), 0));
    ConfigIni->WriteBool(section, QStringLiteral("QSL"), ui->chkQSL->isChecked());
    ConfigIni->WriteBool(section, QStringLiteral("LoTW"), ui->chkLoTW->isChecked());
    ConfigIni->WriteBool(section, QStringLiteral("eQSL"), ui->chkeQSL->isChecked());
    // Both the written page and its ".html" copy for the panel go; copies saved elsewhere by the
    // user stay.
    if (!PageFile.isEmpty()) {
        QFile::remove(PageFile);
        QFile::remove(PageFile + QStringLiteral(".html"));
    }
}

// ---------------------------------------------------------------- counties

TfrmCountyStat::TfrmCountyStat(QWidget *owner) : TfrmBigSquareStat(cCountyKind, owner) {}

void TfrmCountyStat::ShowModal(QWidget *owner)
{
    TfrmCountyStat window(owner);
    frmCountyStat = &window;
    window.exec();
    frmCountyStat = nullptr;
}

// County version of the table: one row per list entry, with an empty middle cell to keep the three
// columns. The totals add up the counts of the rows, while "On this band" is the number of
// counties. Two counties with 3 and 2 worked give "Worked:5" and, with a band chosen, "On this
// band:2".
QStringList TfrmCountyStat::PageBody(const QString &source, const QString &band, const QString &cfm,
                                     int &progressMax)
{
    const int counties = dmSqlStat->CountCounties(source);
    TCountyQsoCounts list;
    dmSqlStat->LoadCountyCounts(list, source, band.isEmpty() ? QString() : TdmSqlStat::BandExtraSql(band), cfm);

    const bool withCfm = AnyBoxChecked();
    QStringList l{QStringLiteral("<table>")};
    int worked = 0, confirmed = 0;
    for (const TCountyQsoCount &county : list) {
        worked += county.Worked;
        confirmed += county.Confirmed;
        l << HeadingCell(county.County) << QStringLiteral("<td align=\"left\">") << QStringLiteral("<font color=\"black\">")
          << QStringLiteral("</font>") << QStringLiteral("</td>") << CountCell(county.Worked, withCfm, county.Confirmed);
    }
    // May be 0 for an empty list; Refresh() raises it to 1.
    progressMax = int(list.size());
    l << TotalLines("counties", worked, confirmed, !band.isEmpty(), int(list.size()), QString::number(counties));
    return l;
}
