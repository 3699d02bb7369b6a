/*
 * Builds the DOK progress grid from two sources: a table read from the CSV files gives the rows,
 * and a database query gives the marks. The base dialog's first show runs FormShow, which restores
 * the saved choices, loads the table and then refreshes. A refresh first turns the controls into
 * CfmType and QsoFilter, then ShowStatistic lays out the rows, marks them and ends with the
 * summary. The station list reuses those two members, while the HTML export reads the finished
 * grids, so both describe the last refresh and not controls changed since.
 */
#include "statistics/frmDOKStat.h"
#include "ui_frmDOKStat.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"
#include "statistics/frmShowStations.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTextStream>

namespace {

// Configuration section for this window's choices; some keys in it also carry the kind number, see
// Key.
const QString cSection = QStringLiteral("DOKStat");

// The lines of a text file in order; a last line feed ends the last line.
QStringList ReadLines(const QString &fileName)
{
    // A file that cannot be opened gives the same empty list as a file without lines, so callers
    // test for existence first.
    QStringList lines;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

void Debug(const QString &line)
{
    // Loading logs one line per entry, so the level test keeps the console quiet in normal use.
    if (dmData && dmData->DebugLevel >= 1)
        ConsoleWriteLine(line);
}

} // namespace

// Actions go through the guarded wrappers, while Close is wired straight to reject.
TfrmDOKStat::TfrmDOKStat(QWidget *owner) : TStatDialog(owner), ui(std::make_unique<Ui::TfrmDOKStat>())
{
    ui->setupUi(this);
    FillCfmTypeCombo(ui->cmbCfmType);
    dlgSave = NewSaveDialog(this, QStringLiteral("html (*.html *.HTML)"), QStringLiteral("html"));
    ConnectGuarded(ui->btnRefresh, this, [this] { btnRefreshClick(); });
    ConnectGuarded(ui->btnSelectProfile, this, [this] { btnSelectProfileClick(); });
    ConnectGuarded(ui->btnShowStationList, this, [this] { btnShowStationListClick(); });
    ConnectGuarded(ui->btnHTMLExport, this, [this] { btnHTMLExportClick(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires on a choice by the operator and not on setCurrentIndex, so restoring the
    // saved choice in FormShow starts no refresh before the table is loaded.
    connect(ui->cbChoosingDokType, &QComboBox::activated, this,
            [this] { RunGuarded(this, [this] { cbChoosingDokTypeChange(); }); });
    // clicked is used for the same reason: setChecked in FormShow does not emit it.
    connect(ui->cbHideEmpty, &QCheckBox::clicked, this, [this] { RunGuarded(this, [this] { cbHideEmptyChange(); }); });
    FormCreate();
}

// Defined here because the unique_ptr needs the complete Ui class, which the header only declares
// forward.
TfrmDOKStat::~TfrmDOKStat() = default;

QString TfrmDOKStat::DokFolder()
{
    return dmData->HomeDir + QStringLiteral("dok_data/");
}

// Tests that both files exist but not what they hold; FormShow reports a table that turns out
// empty. The window lives on the stack, so it and its table are gone once exec returns.
void TfrmDOKStat::ShowModal(QWidget *owner)
{
    const QString folder = DokFolder();
    if (!QFile::exists(folder + QStringLiteral("dok.csv")) || !QFile::exists(folder + QStringLiteral("sdok.csv"))) {
        MessageDlg(QStringLiteral("Info ..."),
                   QStringLiteral("DOK table is empty. Please ensure that the folder ") + dmData->HomeDir
                       + QStringLiteral("dok_data exists and the files dok.csv and sdok.csv therein.\n"
                                        "You might also consider enabling the automatic update function in "
                                        "preferences."),
                   mtInformation, mbOK, owner);
        return;
    }
    TfrmDOKStat window(owner);
    // Must be set before exec, because FormShow builds its configuration keys from it.
    window.StatKind = 0;
    window.exec();
}

void TfrmDOKStat::FormCreate()
{
    dmUtils->RestoreWindowPlacement(this);
}

// Appends the kind, so "mode" with kind 0 is stored as "mode0" and every kind would keep its own
// value.
QString TfrmDOKStat::Key(const char *name) const
{
    return QLatin1String(name) + QString::number(StatKind);
}

// Rebuilds the table from scratch, DOKs first and SDOKs after them. Fields are cut to the lengths
// stated at TDokEntry, and value() gives an empty string for a field that a short line lacks.
bool TfrmDOKStat::LoadDOKTable()
{
    DokTable.clear();
    const QString folder = DokFolder();
    const QString dokFile = folder + QStringLiteral("dok.csv");
    if (QFile::exists(dokFile)) {
        const QStringList lines = ReadLines(dokFile);
        // Place 0 is a dummy with an empty Kind. The lookups skip it by that empty Kind, and the
        // loops over the table start at 1.
        DokTable.append(TDokEntry());
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char(';'));
            // The file's order is code, extra, name: a line "A;B;C" gives Code "A", Name "C" and
            // Extra "B".
            DokTable.append({QStringLiteral("DOK"), f.value(0).left(12), f.value(2).left(50), f.value(1).left(50)});
        }
        for (qsizetype i = 1; i < DokTable.size(); ++i)
            Debug(QString::asprintf("%04d: ", int(i)) + DokTable[i].Code + QStringLiteral(" -> ") + DokTable[i].Name);
        Debug(QString::number(DokTable.size()) + QStringLiteral(" German DOKs loaded"));
    }
    const QString sdokFile = folder + QStringLiteral("sdok.csv");
    if (QFile::exists(sdokFile)) {
        const QStringList lines = ReadLines(sdokFile);
        QString previous;
        // Without this flag a first line with an empty code would equal the still empty previous
        // and be dropped.
        bool first = true;
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char(';'));
            const QString code = f.value(0).left(12);
            // Drops a repeated code only when it directly follows its twin: codes X, X, Y, X leave
            // X, Y, X. The first name is the one kept.
            if (!first && code == previous)
                continue;
            first = false;
            previous = code;
            DokTable.append({QStringLiteral("SDOK"), code, f.value(1).left(50), QString()});
            Debug(QString::asprintf("%04d: ", int(DokTable.size() - 1)) + code + QStringLiteral(" -> ")
                  + DokTable.last().Name);
        }
        Debug(QString::number(DokTable.size()) + QStringLiteral(" German SDOKs loaded"));
    }
    return !DokTable.isEmpty();
}

// The order matters: choices are restored first, fonts are applied before row heights are measured
// from them, and the table is loaded before the refresh that lists it.
void TfrmDOKStat::FormShow()
{
    QsoFilter.clear();
    CfmType = LoadStatChoices(ui->cmbMode, ui->edtProfiles, ui->cmbCfmType, cSection, Key("profiles"), Key("mode"),
                              cSection);
    const int which = ConfigIni->ReadInteger(cSection, QStringLiteral("whichDOKs"), 0);
    // A stored index outside the combo's entries falls back to the first one, which takes both
    // kinds.
    ui->cbChoosingDokType->setCurrentIndex(which >= 0 && which < ui->cbChoosingDokType->count() ? which : 0);
    ui->cbHideEmpty->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("hideEmpty"), false));

    dmUtils->ApplyFontSettings(this);
    KeepFixedPitch(ui->grdStat);
    KeepFixedPitch(ui->grdSumStat);
    SetupBandColumns();
    const int width = ConfigIni->ReadInteger(cSection, Key("width"), 0);
    // A width of 0 means nothing has been stored yet, so 110 is used.
    ui->grdStat->setColumnWidth(0, width > 0 ? width : 110);
    ui->grdStat->setColumnWidth(1, 200);
    for (QTableWidget *grid : {ui->grdStat, ui->grdSumStat}) {
        int height = 25;
        if (ConfigIni->ReadBool(QStringLiteral("Fonts"), QStringLiteral("GridSmallRows"), false)) {
            const int font = QFontMetrics(grid->font()).height();
            const int dokFont = QFontMetrics(ui->grdStat->font()).height();
            height = dokFont > 0 ? font + 8 : 20;
        }
        grid->verticalHeader()->setDefaultSectionSize(height);
    }
    if (LoadDOKTable())
        btnRefreshClick();
    else
        MessageDlg(QStringLiteral("Problem"),
                   QStringLiteral("DOK table is empty. Please make sure that the content of dok.csv and sdok.csv is "
                                  "valid."),
                   mtCustom, mbOK, this);
}

// Stores the choices at closing, before FormClose stores the placement. An index of -1, meaning
// nothing is selected, is written as 0 so that the next start reads a usable value. The
// confirmation type is not written here, since each successful refresh already does that.
void TfrmDOKStat::FormCloseQuery()
{
    ConfigIni->WriteInteger(cSection, QStringLiteral("whichDOKs"), std::max(ui->cbChoosingDokType->currentIndex(), 0));
    ConfigIni->WriteBool(cSection, QStringLiteral("hideEmpty"), ui->cbHideEmpty->isChecked());
    ConfigIni->WriteString(cSection, Key("profiles"), ui->edtProfiles->text());
    ConfigIni->WriteInteger(cSection, Key("mode"), std::max(ui->cmbMode->currentIndex(), 0));
    ConfigIni->WriteInteger(cSection, Key("width"), ui->grdStat->columnWidth(0));
}

void TfrmDOKStat::FormClose()
{
    dmUtils->StoreWindowPlacement(this);
}

QString TfrmDOKStat::GetCfmCondition(int type) const
{
    return CfmTypeCondition(type);
}

void TfrmDOKStat::cbChoosingDokTypeChange()
{
    // Clicking the button takes the refresh through its guarded handler, and nothing happens while
    // the button is disabled.
    ui->btnRefresh->click();
}

void TfrmDOKStat::cbHideEmptyChange()
{
    ui->btnRefresh->click();
}

// Validates first and commits after: the members and the stored values change only once the filter
// could be built. After a bad profile the old grid stays, and CfmType and QsoFilter still match
// it, so the station list agrees with what is shown.
void TfrmDOKStat::btnRefreshClick()
{
    int type = ui->cmbCfmType->currentIndex();
    if (type < 0)
        type = 6;
    QString filter, bad;
    if (!BuildQsoFilter(ui->cmbMode->currentIndex(), ui->cmbMode->currentText(), ui->edtProfiles->text(), filter,
                        bad)) {
        ReportBadProfile(bad, this);
        return;
    }
    CfmType = type;
    QsoFilter = filter;
    ConfigIni->WriteInteger(cSection, QStringLiteral("LastStat"), type);
    ConfigIni->WriteInteger(cSection, QStringLiteral("whichDOKs"), std::max(ui->cbChoosingDokType->currentIndex(), 0));
    if (StatKind == 0)
        ShowStatistic();
}

// Returns the kind of the first entry with this exact code, so a code found in both files counts
// as a DOK. An unknown code gives an empty string, which KindTaken accepts only when both kinds
// are shown.
QString TfrmDOKStat::DokKind(const QString &code) const
{
    for (const TDokEntry &e : DokTable)
        if (!e.Kind.isEmpty() && e.Code == code)
            return e.Kind;
    return QString();
}

QString TfrmDOKStat::DokName(const QString &code) const
{
    for (const TDokEntry &e : DokTable)
        if (!e.Kind.isEmpty() && e.Code == code)
            return e.Name;
    return QString();
}

// Starts below the heading row and compares the whole text. The -1 for a DOK without a row is
// passed on to MarkCell, which ignores it.
int TfrmDOKStat::FindDokRow(const QString &dok) const
{
    for (int r = 1; r < ui->grdStat->rowCount(); ++r)
        if (GridText(ui->grdStat, 0, r) == dok)
            return r;
    return -1;
}

bool TfrmDOKStat::KindTaken(const QString &kind) const
{
    switch (ui->cbChoosingDokType->currentIndex()) {
    case cOnlyDok: return kind == QLatin1String("DOK");
    case cOnlySdok: return kind == QLatin1String("SDOK");
    default: return true;
    }
}

void TfrmDOKStat::AddRow(const QString &code, const QString &name)
{
    const int row = ui->grdStat->rowCount();
    ui->grdStat->setRowCount(row + 1);
    SetGridText(ui->grdStat, 0, row, code);
    SetGridText(ui->grdStat, 1, row, name);
}

// Sets the column counts outright, which also removes the TOTAL column that FillSummary added in
// the previous refresh. The main grid has two columns ahead of the bands and the summary has one,
// so band 0 is column 2 in the one and column 1 in the other.
void TfrmDOKStat::SetupBandColumns()
{
    const int bands = StatBandCount();
    ui->grdStat->setColumnCount(bands + 2);
    ui->grdSumStat->setColumnCount(bands + 1);
    ui->grdSumStat->setRowCount(3);
    if (ui->grdStat->rowCount() < 1)
        ui->grdStat->setRowCount(1);
    for (int i = 0; i < bands; ++i) {
        const QString label = dmUtils->EnabledBands[size_t(i)].Label;
        SetGridText(ui->grdStat, i + 2, 0, label);
        SetGridText(ui->grdSumStat, i + 1, 0, label);
    }
    // Column bands + 1 is the last band; without any band it would be the name column, which has
    // to keep its width.
    if (bands > 0)
        ui->grdStat->setColumnWidth(bands + 1, 50);
}

// Lays out the rows, then the band columns, then the marks, then the summary. MarkCell needs the
// rows and columns in place, and the summary counts finished marks.
void TfrmDOKStat::ShowStatistic()
{
    QTableWidget *grid = ui->grdStat;
    grid->clearContents();
    ui->grdSumStat->clearContents();
    grid->setRowCount(1);
    SetGridText(grid, 0, 0, QStringLiteral("DOK"));
    SetGridText(grid, 1, 0, QStringLiteral("Name"));
    setWindowTitle(QStringLiteral("DOK Statistic"));

    if (ui->cbHideEmpty->isChecked()) {
        // The logged DOKs are read out and the query is closed before the statistic query opens
        // further down.
        QStringList logged;
        TSQLQuery *list = dmSqlStat->OpenDokList();
        try {
            for (; !list->Eof(); list->Next())
                logged << list->Fields(0)->AsString();
        } catch (...) {
            dmSqlStat->CloseList();
            throw;
        }
        dmSqlStat->CloseList();
        for (const QString &dok : logged)
            if (KindTaken(DokKind(dok)))
                AddRow(dok, DokName(dok));
    } else {
        for (qsizetype i = 1; i < DokTable.size(); ++i)
            if (KindTaken(DokTable[i].Kind))
                AddRow(DokTable[i].Code, DokTable[i].Name);
    }
    SetupBandColumns();

    QString where = QStringLiteral("where (adif=230)");
    if (!QsoFilter.isEmpty())
        where += QStringLiteral(" and ") + QsoFilter;
    const int bands = StatBandCount();
    TSQLQuery *list = dmSqlStat->OpenDokStat(where);
    try {
        for (; !list->Eof(); list->Next()) {
            const int band = dmUtils->EnabledBandIndex(list->Fields(1)->AsString());
            // Contacts on a band that is not enabled have no column and are passed over.
            if (band < 0 || band >= bands)
                continue;
            MarkCell(list->Fields(2)->AsString(), list->Fields(3)->AsString(), list->Fields(4)->AsString(), band + 2,
                     FindDokRow(list->Fields(0)->AsString()));
        }
    } catch (...) {
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();
    FillSummary();
}

// Hands the cell's present mark to AwardCellMark along with the new confirmations, so several
// result rows for one DOK and band build on each other. Rows outside the grid, including -1 from
// FindDokRow, are ignored.
void TfrmDOKStat::MarkCell(const QString &qslR, const QString &lotwQslR, const QString &eqslQslRcvd, int column,
                           int row)
{
    if (row < 1 || row >= ui->grdStat->rowCount())
        return;
    SetGridText(ui->grdStat, column, row,
                AwardCellMark(GridText(ui->grdStat, column, row), QString(), CfmType, qslR, lotwQslR, eqslQslRcvd));
}

// Takes the column count before adding TOTAL, so the counts cover bands alone. With 3 bands there
// are 5 columns, the bands are 2 to 4 and TOTAL becomes column 5. A second call without
// SetupBandColumns in between would treat TOTAL as a band.
void TfrmDOKStat::FillSummary()
{
    QTableWidget *grid = ui->grdStat;
    const int columns = grid->columnCount();
    FillBandCounts(grid, ui->grdSumStat, 2, columns);
    grid->setColumnCount(columns + 1);
    SetGridText(grid, columns, 0, QStringLiteral("TOTAL"));
    grid->setColumnWidth(columns, 100);
    for (int r = 1; r < grid->rowCount(); ++r)
        SetGridText(grid, columns, r, TotalMark(grid, r, 2, columns));
    StyleHeadingRow(grid);
    StyleHeadingRow(ui->grdSumStat);
}

void TfrmDOKStat::btnSelectProfileClick()
{
    AddSelectedProfile(SelectProfile, this, ui->btnSelectProfile->text(), ui->edtProfiles);
}

// Uses the confirmation type and filter of the last refresh rather than the controls; another kind
// than 0 gives an empty list.
QStringList TfrmDOKStat::StationListLines()
{
    if (StatKind != 0)
        return {};
    return StationLines(dmSqlStat->OpenDokStations(GetCfmCondition(CfmType), QsoFilter), 7, 12);
}

void TfrmDOKStat::btnShowStationListClick()
{
    TfrmShowStations::ShowModal(this, StationListLines());
}

void TfrmDOKStat::btnHTMLExportClick()
{
    const QString file = RunSaveDialog(dlgSave);
    if (!file.isEmpty())
        ExportHTML(file);
}

// Writes the page from the cells as displayed, without a new query, so hidden DOKs stay out and
// TOTAL is included as an ordinary column.
void TfrmDOKStat::ExportHTML(const QString &fileName)
{
    const QTableWidget *grid = ui->grdStat;
    const QTableWidget *sum = ui->grdSumStat;
    const QString head = QStringLiteral("<TD WIDTH=20  bgcolor=\"#333366\" class=\"hlava\">");
    const QString div = QStringLiteral("<P><div align=\"center\" class=\"popis\">");
    const QString divEnd = QStringLiteral("</div></P>");

    QStringList l = HtmlPageHead(windowTitle());
    l << QStringLiteral("<CENTER>") << QString()
      << QStringLiteral("<TABLE WIDTH=\"%1\" BORDER=1 CELLPADDING=2 CELLSPACING=0>").arg(grid->columnCount() * 50 - 20)
      << QStringLiteral("<COL WIDTH=30>") << QStringLiteral("<TR VALIGN=TOP>") << head;
    if (StatKind == 0)
        l << div + QStringLiteral("DOK") + divEnd;
    l << QStringLiteral("</P>") << QStringLiteral("</TD>");
    for (int c = 1; c < grid->columnCount(); ++c)
        l << head << div + HtmlText(GridText(grid, c, 0)) + divEnd << QStringLiteral("</TD>");
    l << QStringLiteral("</TR>");
    for (int r = 1; r < grid->rowCount(); ++r) {
        l << QStringLiteral("<TR VALIGN=TOP>") << QStringLiteral("<TD WIDTH=50  bgcolor=\"#333366\" class=\"hlava\">")
          << div + HtmlText(GridText(grid, 0, r)) << divEnd << QStringLiteral("</TD>");
        for (int c = 1; c < grid->columnCount(); ++c)
            l << QStringLiteral("<TD WIDTH=20>") << QStringLiteral("<P ALIGN=\"CENTER\">")
              << NbspWhenEmpty(HtmlText(GridText(grid, c, r))) << QStringLiteral("</P>") << QStringLiteral("</TD>");
        l << QStringLiteral("</TR>");
    }
    l << QStringLiteral("</TABLE>") << QStringLiteral("</CENTER>") << QStringLiteral("<BR>") << QStringLiteral("<BR>")
      << QStringLiteral("<!-- Hmm ... -->") << QStringLiteral("<CENTER>");

    l << HtmlSummaryTable(sum);
    l << QStringLiteral("</TABLE>") << QStringLiteral("</CENTER>") << HtmlPageFoot();
    SaveTextLines(fileName, l);
}
