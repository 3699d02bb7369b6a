/*
 * Shows progress for one of four awards, chosen by StatKind, as a grid of items by band with a
 * summary below. A refresh validates the filter, stores it with the confirmation type, and runs
 * the Show method of the award. That method prepares the grid, opens its query and hands it to
 * FillFromQuery, which marks the cells, closes the query and adds the totals. The station list
 * reuses the stored filter and type, while the HTML export reads the grids as they stand. StatKind
 * must be set before the window shows, because the settings keys depend on it.
 */
#include "statistics/frmWAZITUStat.h"
#include "ui_frmWAZITUStat.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"
#include "statistics/frmShowStations.h"

#include <QFileDialog>
#include <QShowEvent>

namespace {

const QString cKindSection = QStringLiteral("WAZITUStat");
// The confirmation type has a section of its own without the award number, so the four awards
// share one choice; mode, profiles and width are kept per award.
const QString cTypeSection = QStringLiteral("WAZITU");

// The order fixes the grid rows: ContinentRow returns the index plus one, and ShowWAC takes its
// row labels from the same array.
const char *const cContinents[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
// StateRow derives the row from this order, while the labels come from dmUtils->UsStates. Both
// lists must keep the same order, or marks land beside the wrong state.
const char *const cStates[] = {"AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "IA", "ID",
                               "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT",
                               "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY", "OH", "OK", "OR", "PA", "RI",
                               "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};
// The outer parentheses keep the three alternatives together when ShowWAS appends "and" with the
// filter; without them the filter would bind to the last one only.
const QString cUsEntities = QStringLiteral("((adif = 291) or (adif = 6) or (adif = 110))");

QStringList Numbers(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

} // namespace

TfrmWAZITUStat::TfrmWAZITUStat(QWidget *owner) : TStatDialog(owner), ui(std::make_unique<Ui::TfrmWAZITUStat>())
{
    ui->setupUi(this);
    FillCfmTypeCombo(ui->cmbCfmType);
    dlgSave = NewSaveDialog(this, QStringLiteral("html (*.html *.HTML)"), QStringLiteral("html"));
    ConnectGuarded(ui->btnRefresh, this, [this] { btnRefreshClick(); });
    ConnectGuarded(ui->btnSelectProfile, this, [this] { btnSelectProfileClick(); });
    ConnectGuarded(ui->btnShowSationList, this, [this] { btnShowSationListClick(); });
    ConnectGuarded(ui->btnHTMLExport, this, [this] { btnHTMLExportClick(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TfrmWAZITUStat::~TfrmWAZITUStat() = default;

void TfrmWAZITUStat::FormCreate()
{
    dmUtils->RestoreWindowPlacement(this);
}

// Appends the award number, so "mode" becomes "mode3" for cWAS and each award keeps its own
// settings.
QString TfrmWAZITUStat::Key(const char *name) const
{
    return QLatin1String(name) + QString::number(StatKind);
}

void TfrmWAZITUStat::FormShow()
{
    // Dropped so that a first refresh stopped by a bad profile does not leave a filter from
    // earlier.
    QsoFilter.clear();
    CfmType = LoadStatChoices(ui->cmbMode, ui->edtProfiles, ui->cmbCfmType, cKindSection, Key("profiles"), Key("mode"),
                              cTypeSection);

    dmUtils->ApplyFontSettings(this);
    KeepFixedPitch(ui->grdStat);
    KeepFixedPitch(ui->grdSumStat);
    const int width = ConfigIni->ReadInteger(cKindSection, Key("width"), 0);
    SetupBandColumns();
    // Without a stored width the first column gets 140 pixels for the states and 40 for the short
    // labels of the other awards.
    ui->grdStat->setColumnWidth(0, width > 0 ? width : (StatKind == cWAS ? 140 : 40));
    btnRefreshClick();
}

void TfrmWAZITUStat::FormCloseQuery()
{
    ConfigIni->WriteString(cKindSection, Key("profiles"), ui->edtProfiles->text());
    // With nothing selected the index is -1; 0 is stored instead.
    ConfigIni->WriteInteger(cKindSection, Key("mode"), ui->cmbMode->currentIndex() < 0 ? 0 : ui->cmbMode->currentIndex());
    ConfigIni->WriteInteger(cKindSection, Key("width"), ui->grdStat->columnWidth(0));
}

void TfrmWAZITUStat::FormClose()
{
    dmUtils->StoreWindowPlacement(this);
}

QString TfrmWAZITUStat::GetCfmCondition(int type) const
{
    return CfmTypeCondition(type);
}

void TfrmWAZITUStat::btnRefreshClick()
{
    int type = ui->cmbCfmType->currentIndex();
    if (type < 0)
        type = 6;
    QString filter, bad;
    // The filter is built in local variables first. When a profile is rejected the method returns
    // with CfmType, QsoFilter and the grid untouched, so the station list still matches the marks
    // on screen.
    if (!BuildQsoFilter(ui->cmbMode->currentIndex(), ui->cmbMode->currentText(), ui->edtProfiles->text(), filter,
                        bad)) {
        ReportBadProfile(bad, this);
        return;
    }
    CfmType = type;
    QsoFilter = filter;
    ConfigIni->WriteInteger(cTypeSection, QStringLiteral("LastStat"), type);
    switch (StatKind) {
    case cITU: ShowITU(); break;
    case cWAC: ShowWAC(); break;
    case cWAS: ShowWAS(); break;
    default: ShowWAZ(); break;
    }
}

int TfrmWAZITUStat::ContinentRow(const QString &continent)
{
    for (int i = 0; i < int(std::size(cContinents)); ++i)
        if (continent == QLatin1String(cContinents[i]))
            return i + 1;
    return -1;
}

int TfrmWAZITUStat::StateRow(const QString &state)
{
    for (int i = 0; i < int(std::size(cStates)); ++i)
        if (state == QLatin1String(cStates[i]))
            return i + 1;
    return -1;
}

// Zones 1 to 75 are their own row, and the two outlying zones follow directly: 78 goes to row 76
// and 90 to row 77. ShowITU lists its labels in the same order.
int TfrmWAZITUStat::ItuRow(int zone)
{
    if (zone >= 1 && zone <= 75)
        return zone;
    if (zone == 78)
        return 76;
    if (zone == 90)
        return 77;
    return -1;
}

// Sets both grids to one label column plus one column per band, which also cuts off the TOTAL
// column that an earlier refresh appended.
void TfrmWAZITUStat::SetupBandColumns()
{
    const int bands = StatBandCount();
    ui->grdStat->setColumnCount(bands + 1);
    ui->grdSumStat->setColumnCount(bands + 1);
    ui->grdSumStat->setRowCount(3);
    // Row 0 holds the headings, so it has to exist before the band labels are written.
    if (ui->grdStat->rowCount() < 1)
        ui->grdStat->setRowCount(1);
    for (int i = 0; i < bands; ++i) {
        const QString label = dmUtils->EnabledBands[size_t(i)].Label;
        SetGridText(ui->grdStat, i + 1, 0, label);
        SetGridText(ui->grdSumStat, i + 1, 0, label);
    }
}

// The blanking comes first because it also removes the heading texts, which SetupBandColumns then
// writes again. The row count is the number of labels plus the heading row, and SetCell relies on
// it as its upper limit.
void TfrmWAZITUStat::PrepareGrid(const QString &caption, const QString &heading, const QStringList &labels)
{
    ui->grdStat->clearContents();
    ui->grdSumStat->clearContents();
    SetupBandColumns();
    setWindowTitle(caption);
    SetGridText(ui->grdStat, 0, 0, heading);
    ui->grdStat->setRowCount(int(labels.size()) + 1);
    for (int i = 0; i < labels.size(); ++i)
        SetGridText(ui->grdStat, 0, i + 1, labels[i]);
}

QString TfrmWAZITUStat::WhereClause(const QString &condition) const
{
    return condition.isEmpty() ? QString() : QStringLiteral("where ") + condition;
}

// Expects the award item in field 0, the band in field 1 and the three confirmation fields in 2 to
// 4. rowOf turns the item into a grid row or -1. The query is closed on both paths, and the
// summary is computed only after a complete read.
void TfrmWAZITUStat::FillFromQuery(TSQLQuery *list, const std::function<int(TSQLQuery *)> &rowOf)
{
    try {
        const int bands = StatBandCount();
        for (; !list->Eof(); list->Next()) {
            const int band = dmUtils->EnabledBandIndex(list->Fields(1)->AsString());
            // QSOs on a band that is not enabled have no column and are left out of the totals
            // too.
            if (band < 0 || band >= bands)
                continue;
            // Band indexes start at 0 and column 0 holds the labels, hence the shift by one.
            SetCell(list->Fields(2)->AsString(), list->Fields(3)->AsString(), list->Fields(4)->AsString(), band + 1,
                    rowOf(list));
        }
    } catch (...) {
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();
    FillSummaryGrid();
}

void TfrmWAZITUStat::ShowWAZ()
{
    PrepareGrid(QStringLiteral("WAZ statistic"), QStringLiteral("WAZ"), Numbers(1, 40));
    FillFromQuery(dmSqlStat->OpenWazStat(WhereClause(QsoFilter)), [](TSQLQuery *q) {
        const int zone = q->Fields(0)->AsInteger();
        // A zone outside 1 to 40 becomes -1, which SetCell ignores.
        return zone >= 1 && zone <= 40 ? zone : -1;
    });
}

void TfrmWAZITUStat::ShowITU()
{
    // 75 numbered labels and two more make 77 rows, matching the highest row ItuRow returns.
    PrepareGrid(QStringLiteral("ITU statistic"), QStringLiteral("ITU"), Numbers(1, 75) << QStringLiteral("78")
                                                                                  << QStringLiteral("90"));
    FillFromQuery(dmSqlStat->OpenItuStat(WhereClause(QsoFilter)),
                  [](TSQLQuery *q) { return ItuRow(q->Fields(0)->AsInteger()); });
}

void TfrmWAZITUStat::ShowWAC()
{
    QStringList labels;
    for (const char *c : cContinents)
        labels << QLatin1String(c);
    PrepareGrid(QStringLiteral("WAC statistic"), QStringLiteral("Cont"), labels);
    FillFromQuery(dmSqlStat->OpenContinentStat(WhereClause(QsoFilter)),
                  [](TSQLQuery *q) { return ContinentRow(q->Fields(0)->AsString()); });
}

void TfrmWAZITUStat::ShowWAS()
{
    PrepareGrid(QStringLiteral("WAS statistic"), QStringLiteral("State"), dmUtils->UsStates);
    // The entity condition applies with or without a filter, so the state codes of other entities
    // do not count as US states.
    const QString condition = QsoFilter.isEmpty() ? cUsEntities : cUsEntities + QStringLiteral(" and ") + QsoFilter;
    FillFromQuery(dmSqlStat->OpenStateStat(WhereClause(condition)),
                  [](TSQLQuery *q) { return StateRow(q->Fields(0)->AsString()); });
}

void TfrmWAZITUStat::SetCell(const QString &qslR, const QString &lotwQslR, const QString &eqslQslRcvd, int column,
                             int row)
{
    // Drops unknown items, which arrive as -1, and protects heading row 0.
    if (row < 1 || row >= ui->grdStat->rowCount())
        return;
    // The mark already in the cell is passed in with the new fields, since several query rows can
    // fall on the same item and band.
    SetGridText(ui->grdStat, column, row,
                AwardCellMark(GridText(ui->grdStat, column, row), QString(), CfmType, qslR, lotwQslR, eqslQslRcvd));
}

void TfrmWAZITUStat::FillSummaryGrid()
{
    QTableWidget *grid = ui->grdStat;
    QTableWidget *sum = ui->grdSumStat;
    // Taken before the grid is widened, so it is both the width without TOTAL and the index of the
    // new TOTAL column. The grid must not have that column yet; PrepareGrid sees to it.
    const int columns = grid->columnCount();
    FillBandCounts(grid, sum, 1, columns);

    grid->setColumnCount(columns + 1);
    SetGridText(grid, columns, 0, QStringLiteral("TOTAL"));
    int worked = 0, confirmed = 0;
    for (int r = 1; r < grid->rowCount(); ++r) {
        const QString total = TotalMark(grid, r, 1, columns);
        SetGridText(grid, columns, r, total);
        // An item counts as worked with whatever mark its total has and as confirmed only with
        // "Q". Three rows totalling "Q", another mark and nothing give 2 worked and 1 confirmed.
        worked += total.isEmpty() ? 0 : 1;
        confirmed += total == QLatin1String("Q") ? 1 : 0;
    }
    sum->setColumnCount(columns + 1);
    SetGridText(sum, columns, 0, QStringLiteral("TOTAL"));
    SetGridText(sum, columns, 1, QString::number(worked));
    SetGridText(sum, columns, 2, QString::number(confirmed));
    StyleHeadingRow(grid);
    StyleHeadingRow(sum);
}

void TfrmWAZITUStat::btnSelectProfileClick()
{
    AddSelectedProfile(SelectProfile, this, ui->btnSelectProfile->text(), ui->edtProfiles);
}

// Uses the type and filter of the last successful refresh, not the current state of the controls.
// The first line is the award's heading, followed by the stations.
QStringList TfrmWAZITUStat::StationListLines()
{
    static const char *const headings[] = {"WAZ", "ITU", "WAC", "USA states"};
    // A kind outside the four awards is treated as WAZ, as in btnRefreshClick, and keeps the index
    // inside the headings array.
    const int kind = StatKind >= cWAZ && StatKind <= cWAS ? StatKind : cWAZ;
    QStringList lines{QLatin1String(headings[kind])};
    const QString cfm = GetCfmCondition(CfmType);
    TSQLQuery *list = nullptr;
    switch (kind) {
    case cITU: list = dmSqlStat->OpenItuStations(cfm, QsoFilter); break;
    case cWAC: list = dmSqlStat->OpenContinentStations(cfm, QsoFilter); break;
    // The Open...Stations calls take the bare filter, without the "where" that the statistic
    // queries get.
    case cWAS: list = dmSqlStat->OpenStateStations(cfm, QsoFilter); break;
    default: list = dmSqlStat->OpenWazStations(cfm, QsoFilter); break;
    }
    lines << StationLines(list, 5, 5);
    return lines;
}

void TfrmWAZITUStat::btnShowSationListClick()
{
    TfrmShowStations::ShowModal(this, StationListLines());
}

void TfrmWAZITUStat::btnHTMLExportClick()
{
    const QString file = RunSaveDialog(dlgSave);
    if (!file.isEmpty())
        ExportHTML(file);
}

// Builds the page from the displayed grids without querying the log: the award table first, then
// the summary table. The column count includes TOTAL, so that column is exported like a band.
void TfrmWAZITUStat::ExportHTML(const QString &fileName)
{
    const QTableWidget *grid = ui->grdStat;
    const QTableWidget *sum = ui->grdSumStat;
    static const char *const words[] = {"Zone", "Zone", "Cont", "State"};
    const int kind = StatKind >= cWAZ && StatKind <= cWAS ? StatKind : cWAZ;
    const QString head = QStringLiteral("<TD WIDTH=20  bgcolor=\"#333366\" class=\"hlava\">");
    const QString div = QStringLiteral("<P><div align=\"center\" class=\"popis\">");

    QStringList l = HtmlPageHead(windowTitle());
    l << QStringLiteral("<CENTER>") << QString()
      << QStringLiteral("<TABLE WIDTH=\"%1\" BORDER=1 CELLPADDING=2 CELLSPACING=0>").arg(50 * (grid->columnCount() - 1) + 30)
      << QStringLiteral("<COL WIDTH=30>");
    l << QStringLiteral("<TR VALIGN=TOP>") << head << div + QLatin1String(words[kind]) + QStringLiteral("</div></P>")
      << QStringLiteral("</TD>");
    for (int c = 1; c < grid->columnCount(); ++c)
        l << head << div + HtmlText(GridText(grid, c, 0)) + QStringLiteral("</div></P>") << QStringLiteral("</TD>");
    l << QStringLiteral("</TR>");
    for (int r = 1; r < grid->rowCount(); ++r) {
        l << QStringLiteral("<TR VALIGN=TOP>") << QStringLiteral("<TD WIDTH=50  bgcolor=\"#333366\" class=\"hlava\">")
          << div + HtmlText(GridText(grid, 0, r)) << QStringLiteral("</div></P>") << QStringLiteral("</TD>");
        for (int c = 1; c < grid->columnCount(); ++c)
            l << QStringLiteral("<TD WIDTH=20>") << QStringLiteral("<P ALIGN=\"CENTER\">")
              << NbspWhenEmpty(HtmlText(GridText(grid, c, r))) << QStringLiteral("</P>") << QStringLiteral("</TD>");
    }
    l << QStringLiteral("</TR>") << QStringLiteral("</TABLE>") << QStringLiteral("</CENTER>") << QStringLiteral("<BR>")
      << QStringLiteral("<BR>") << QStringLiteral("<!-- Hmm ... -->");

    l << QStringLiteral("<CENTER>") << HtmlSummaryTable(sum);
    l << QStringLiteral("</TABLE>") << QStringLiteral("</CENTER>");
    l << HtmlPageFoot();
    SaveTextLines(fileName, l);
}
