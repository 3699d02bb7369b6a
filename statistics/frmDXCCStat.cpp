/*
 * Shows DXCC entities worked and confirmed per band and mode group, with a summary grid and count
 * labels, and exports all three as an HTML page. Every refresh starts in btnRefreshClick, which
 * fixes CfmType first because the counts, the caption and both grids depend on it. FillStatGrid
 * then walks one query to build the entity rows and goes on to the summary and its Total column.
 * The two grids and the labels are the only data the export uses, so the page repeats what the
 * window shows.
 */
#include "statistics/frmDXCCStat.h"
#include "ui_frmDXCCStat.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "statistics/AwardStat.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QShowEvent>

namespace {

const QString cSection = QStringLiteral("DXCC");
// Leaves out entities whose reference ends in an asterisk. It names the table dxcc_id, so it fits
// only queries that include that table.
const QString cDeletedRef = QStringLiteral("(dxcc_id.dxcc_ref not like '%*')");

// Summary rows 1..9 by grid name and by the name the page gives them.
const char *const cSummaryNames[10] = {"",         "DXCC",       "DXCC CFM",       "", "DXCC PHONE",
                                       "DXCC CFM PHONE", "DXCC CW", "DXCC CFM CW", "DXCC DIGI", "DXCC CFM DIGI"};

// Read from the configuration at each use, so a changed preference takes effect with the next
// refresh.
bool ShowDeleted()
{
    return ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("ShowDeleted"), false);
}

// Leaves out empty parts so that no stray " and " remains: "a", "" and "b" give "a and b", and
// nothing but empty parts gives an empty string.
QString Joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(QStringLiteral(" and "));
}

// The wait cursor for the length of a refresh, whatever ends it.
struct TWaitCursor
{
    // Qt stacks override cursors, so each set needs exactly one restore; the destructor supplies
    // it even when a query throws.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TfrmDXCCStat::TfrmDXCCStat(QWidget *owner) : TStatDialog(owner), ui(std::make_unique<Ui::TfrmDXCCStat>())
{
    ui->setupUi(this);
    FillCfmTypeCombo(ui->cmbCfmType);
    dlgSave = NewSaveDialog(this, QStringLiteral("html (*.html *.HTML)"), QStringLiteral("html"));
    ConnectGuarded(ui->btnRefresh, this, [this] { btnRefreshClick(); });
    ConnectGuarded(ui->btnHTMLExport, this, [this] { btnHTMLExportClick(); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

// Defined here because the unique_ptr needs the complete Ui class.
TfrmDXCCStat::~TfrmDXCCStat() = default;

void TfrmDXCCStat::FormCreate()
{
    dmUtils->RestoreWindowPlacement(this);
}

// Fonts come first because the summary's height is computed from them. The stored confirmation
// type is put into the combo before the refresh, which reads it back from there.
void TfrmDXCCStat::FormShow()
{
    dmUtils->ApplyFontSettings(this);
    KeepFixedPitch(ui->grdDXCCStat);
    KeepFixedPitch(ui->grdStatSum);
    // QFontInfo reports the size of the font really in use, while a QFont set in pixels would give
    // -1 points.
    const QFontInfo sumFont(ui->grdStatSum->font());
    // Room for the ten summary rows: a 10 point font gives 10 * 10 + 60 = 160 pixels.
    ui->grdStatSum->setMinimumHeight(10 * sumFont.pointSize() + 60);
    SetupBandColumns();
    SetGridText(ui->grdDXCCStat, 0, 0, QStringLiteral("DXCC"));
    SetGridText(ui->grdDXCCStat, 1, 0, QStringLiteral("Country"));
    int type = ConfigIni->ReadInteger(cSection, QStringLiteral("LastStat"), 6);
    // A stored number outside the known types falls back to 6, the same default as when nothing is
    // stored.
    if (type < 0 || type >= cCfmTypeCount)
        type = 6;
    ui->cmbCfmType->setCurrentIndex(type);
    CfmType = type;
    btnRefreshClick();
}

void TfrmDXCCStat::FormClose()
{
    dmUtils->StoreWindowPlacement(this);
}

QString TfrmDXCCStat::GetCfmCondition(int type) const
{
    return CfmTypeCondition(type);
}

// Joins the three marks in the fixed order phone, CW, digital, each followed by a space, with a
// space standing in for an empty mark. Marks "X", "" and "C" give "X", three spaces, "C" and a
// space. One-character marks therefore line up from row to row, which relies on the grid's fixed
// pitch font.
QString TfrmDXCCStat::CellText(const QString &phone, const QString &cw, const QString &digi)
{
    QString text;
    for (const QString *slot : {&phone, &cw, &digi})
        text += (slot->isEmpty() ? QStringLiteral(" ") : *slot) + QLatin1Char(' ');
    return text;
}

// Index into a band's three marks, in the order CellText prints them: 0 phone, 1 CW, 2 everything
// else. An empty or unknown mode also lands in 2.
int TfrmDXCCStat::GridSlot(const QString &mode)
{
    if (mode == QLatin1String("SSB") || mode == QLatin1String("FM") || mode == QLatin1String("AM"))
        return 0;
    if (mode == QLatin1String("CW") || mode == QLatin1String("CWQ"))
        return 1;
    return 2;
}

// SQL condition for a mode group, numbered like the slots. The last group is defined by exclusion,
// so a mode named in neither of the other two counts as digital.
QString TfrmDXCCStat::CountModeCondition(int group)
{
    switch (group) {
    case 0: return QStringLiteral("((mode = 'SSB') or (mode = 'AM') or (mode = 'FM'))");
    case 1: return QStringLiteral("((mode = 'CW') or (mode = 'CWR'))");
    default: return QStringLiteral("(mode not in ('CW','CWR','SSB','FM','AM'))");
    }
}

void TfrmDXCCStat::SetCaption()
{
    // Indexed by CfmType, which is the combo's index, so the order here must follow the combo's
    // entries.
    static const char *const captions[cCfmTypeCount] = {
        "DXCC statistics - confirmed only",    "DXCC statistics - LoTW and confirmed",
        "DXCC statistics - LoTW only",         "DXCC statistics - confirmed and eQSL",
        "DXCC statistics - LoTW and eQSL",     "DXCC statistics - eQSL only",
        "DXCC statistics - paper, eQSL and LoTW"};
    if (CfmType >= 0 && CfmType < cCfmTypeCount)
        setWindowTitle(QString::fromLatin1(captions[CfmType]));
}

// Sets the column counts outright, which drops the Total column left in the summary by an earlier
// refresh; AddTotalColumn appends it again. Bands begin at column 2 in the main grid and at column
// 1 in the summary.
void TfrmDXCCStat::SetupBandColumns()
{
    const int bands = StatBandCount();
    ui->grdDXCCStat->setColumnCount(bands + 2);
    ui->grdStatSum->setColumnCount(bands + 1);
    if (ui->grdDXCCStat->rowCount() < 1)
        ui->grdDXCCStat->setRowCount(1);
    // The heading and rows 1 to 9 of cSummaryNames.
    ui->grdStatSum->setRowCount(10);
    for (int i = 0; i < bands; ++i) {
        const QString label = dmUtils->EnabledBands[size_t(i)].Label;
        SetGridText(ui->grdDXCCStat, i + 2, 0, label);
        SetGridText(ui->grdStatSum, i + 1, 0, label);
    }
    ui->grdDXCCStat->setColumnWidth(1, 160);
    ui->grdStatSum->setColumnWidth(0, 110);
    StyleHeadingRow(ui->grdDXCCStat);
    StyleHeadingRow(ui->grdStatSum);
}

// Builds the condition from up to three parts. A negative group means all modes, so (-1, true,
// false) joins the confirmation condition and the exclusion of deleted entities. The confirmation
// part comes from CfmType, which must be set before the call.
int TfrmDXCCStat::CountEntities(int group, bool confirmed, bool showDeleted)
{
    return dmSqlStat->CountDxccStatWhere(Joined({group >= 0 ? CountModeCondition(group) : QString(),
                                                 confirmed ? GetCfmCondition(CfmType) : QString(),
                                                 showDeleted ? QString() : cDeletedRef}));
}

void TfrmDXCCStat::btnRefreshClick()
{
    TWaitCursor wait;
    int type = ui->cmbCfmType->currentIndex();
    if (type < 0)
        type = 6;
    ConfigIni->WriteInteger(cSection, QStringLiteral("LastStat"), type);
    // Set before anything is counted, because SetCaption, CountEntities and the grid marks all
    // read it.
    CfmType = type;
    SetCaption();
    // Read once so that the seven label counts made through CountEntities share one setting.
    const bool deleted = ShowDeleted();

    ui->lblFoneWKD->setText(QStringLiteral("WKD: ") + QString::number(CountEntities(0, false, deleted)));
    ui->lblFoneCmf->setText(QStringLiteral("CFM: ") + QString::number(CountEntities(0, true, deleted)));
    ui->lblCWWKD->setText(QStringLiteral("WKD: ") + QString::number(CountEntities(1, false, deleted)));
    ui->lblCWCmf->setText(QStringLiteral("CFM: ") + QString::number(CountEntities(1, true, deleted)));
    ui->lblDIGIWKD->setText(QStringLiteral("WKD: ") + QString::number(CountEntities(2, false, deleted)));
    ui->lblDIGICmf->setText(QStringLiteral("CFM: ") + QString::number(CountEntities(2, true, deleted)));
    ui->lblWkdMix->setText(QStringLiteral("WKD: ") + QString::number(dmDXCC->DXCCCount()));
    ui->lblCfmMix->setText(QStringLiteral("CFM: ") + QString::number(CountEntities(-1, true, deleted)));

    FillStatGrid();
}

// Turns a list of entity, band and mode rows into one grid row per entity. The marks of the
// current entity are collected in memory and written when the prefix changes, so the rows of one
// entity must arrive together; a prefix that came back later would get a second grid row.
void TfrmDXCCStat::FillStatGrid()
{
    QTableWidget *grid = ui->grdDXCCStat;
    grid->clearContents();
    grid->setRowCount(2);
    SetupBandColumns();
    SetGridText(grid, 0, 0, QStringLiteral("DXCC"));
    SetGridText(grid, 1, 0, QStringLiteral("Country"));
    StyleHeadingRow(grid);
    // With this option an unworked slot shows a dot instead of a space, so it is easier to see
    // which of the three positions a mark is in.
    const bool dots =
        ConfigIni->ReadBool(QStringLiteral("Fonts"), QStringLiteral("GridDotsInsteadSpaces"), false);
    const QString empty = dots ? QStringLiteral(".") : QString();
    const int bands = StatBandCount();
    // One entry per enabled band, each holding the phone, CW and digital marks of the entity being
    // read.
    std::vector<std::array<QString, 3>> marks(size_t(bands), {empty, empty, empty});

    // Writes all bands, including those without a contact, so every cell has its three positions
    // filled.
    auto writeCells = [&](int row) {
        for (int b = 0; b < bands; ++b) {
            const auto &s = marks[size_t(b)];
            SetGridText(grid, b + 2, row, CellText(s[0], s[1], s[2]));
        }
    };

    TSQLQuery *list = dmSqlStat->OpenDxccStatusGrid(ShowDeleted());
    try {
        int row = 0;
        QString current;
        for (; !list->Eof(); list->Next()) {
            const QString prefix = list->Fields(0)->AsString();
            // The test for row 0 makes the very first record open a row even if its prefix is
            // empty and so equals the initial current.
            if (row == 0 || prefix != current) {
                if (row > 0) {
                    writeCells(row);
                    // Cleared after writing, or the next entity would inherit these marks.
                    for (auto &s : marks)
                        s = {empty, empty, empty};
                }
                ++row;
                // The grid starts with two rows, so entity 1 fits and entity 2 grows it to three.
                if (grid->rowCount() <= row)
                    grid->setRowCount(row + 1);
                SetGridText(grid, 0, row, prefix);
                SetGridText(grid, 1, row, list->Fields(1)->AsString());
                current = prefix;
            }
            const int band = dmUtils->EnabledBandIndex(list->Fields(2)->AsString());
            // Comes after the row was opened, so an entity found only on bands that are not
            // enabled is still listed, with empty marks.
            if (band < 0 || band >= bands)
                continue;
            QString &slot = marks[size_t(band)][size_t(GridSlot(list->Fields(3)->AsString()))];
            // The slot's present mark goes in with the new confirmations, so several contacts in
            // one slot build on each other.
            slot = AwardCellMark(slot, empty, CfmType, list->Fields(4)->AsString(), list->Fields(5)->AsString(),
                                 list->Fields(6)->AsString());
        }
        // The last entity has no prefix change after it and must be written here. Without any
        // record the spare second row is removed and the heading alone remains.
        if (row > 0)
            writeCells(row);
        else
            grid->setRowCount(1);
    } catch (...) {
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();
    // Runs after CloseList because it opens a query of its own. The Total column comes last, since
    // it adds up the cells filled here.
    FillSummaryGrid();
    AddTotalColumn();
}

// Clears and names the rows, then prepares two parallel lists: the condition at place i fills the
// grid row at place i of rows. Both must be extended together and in the same order.
void TfrmDXCCStat::FillSummaryGrid()
{
    QTableWidget *grid = ui->grdStatSum;
    for (int row = 1; row < 10; ++row) {
        for (int c = 0; c < grid->columnCount(); ++c)
            SetGridText(grid, c, row, QString());
        SetGridText(grid, 0, row, QString::fromLatin1(cSummaryNames[row]));
    }
    const bool showDeleted = ShowDeleted();
    const QString deleted = showDeleted ? QString() : QLatin1Char('(') + dmDXCC->NotDeletedCondition() + QLatin1Char(')');
    // The brackets keep a condition containing "or" in one piece when it is joined with " and ".
    const QString cfm = QLatin1Char('(') + GetCfmCondition(CfmType) + QLatin1Char(')');
    // All nine rows from one pass over the log: worked and confirmed, then
    // the same per mode group.
    QStringList conditions{Joined({deleted}), Joined({cfm, deleted})};
    std::vector<int> rows{1, 2};
    for (int group = 0; group < 3; ++group) {
        const QString mode = QLatin1Char('(') + CountModeCondition(group) + QLatin1Char(')');
        conditions << Joined({deleted, mode}) << Joined({cfm, deleted, mode});
        // Group 0 takes rows 4 and 5, group 1 rows 6 and 7, group 2 rows 8 and 9, worked before
        // confirmed; row 3 stays blank.
        rows.push_back(4 + 2 * group);
        rows.push_back(5 + 2 * group);
    }
    FillSummaryRows(dmSqlStat->OpenDxccSummaryByBand(conditions), rows);
}

// Takes an opened query and closes it on both ways out. Field 0 is the band and field i + 1 the
// count for condition i, so with rows 1, 2, 4 the third count is field 3 and goes to grid row 4.
void TfrmDXCCStat::FillSummaryRows(TSQLQuery *list, const std::vector<int> &rows)
{
    try {
        const int bands = StatBandCount();
        for (; !list->Eof(); list->Next()) {
            const int band = dmUtils->EnabledBandIndex(list->Fields(0)->AsString());
            if (band < 0 || band >= bands)
                continue;
            for (size_t i = 0; i < rows.size(); ++i) {
                const QString count = list->Fields(int(i) + 1)->AsString();
                // An empty count is shown as 0. Bands absent from the result are left blank here
                // and get their 0 in AddTotalColumn.
                SetGridText(ui->grdStatSum, band + 1, rows[i], count.isEmpty() ? QStringLiteral("0") : count);
            }
        }
    } catch (...) {
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();
}

// Appends a column with the sum over the bands and writes 0 into blank band cells on the way: 12,
// blank and 30 become 12, 0 and 30 with a total of 42. It must run once after each
// SetupBandColumns, since a second call would add the first total in as if it were a band.
void TfrmDXCCStat::AddTotalColumn()
{
    QTableWidget *grid = ui->grdStatSum;
    const int total = grid->columnCount();
    grid->setColumnCount(total + 1);
    SetGridText(grid, total, 0, QStringLiteral("Total"));
    StyleHeadingRow(grid);
    for (int row = 1; row < grid->rowCount(); ++row) {
        // The spacer row has no name and stays blank instead of filling with zeros.
        if (GridText(grid, 0, row).isEmpty())
            continue;
        qint64 sum = 0;
        for (int c = 1; c < total; ++c) {
            if (GridText(grid, c, row).isEmpty())
                SetGridText(grid, c, row, QStringLiteral("0"));
            sum += GridText(grid, c, row).toLongLong();
        }
        SetGridText(grid, total, row, QString::number(sum));
    }
}

void TfrmDXCCStat::btnHTMLExportClick()
{
    // Each export starts in the home folder, wherever the last page was saved.
    dlgSave->setDirectory(dmData->UserHomeDir);
    const QString file = RunSaveDialog(dlgSave);
    if (!file.isEmpty())
        ExportHTML(file);
}

// Writes the entity table, the summary table and the four count boxes from the widgets alone,
// without a query.
void TfrmDXCCStat::ExportHTML(const QString &fileName)
{
    const QTableWidget *grid = ui->grdDXCCStat;
    const QTableWidget *sum = ui->grdStatSum;
    // The main grid has no Total column, so what follows prefix and country is bands. The summary
    // does have one, and its loops run to columnCount to include it.
    const int bands = grid->columnCount() - 2;
    QStringList l = HtmlPageHead(QStringLiteral("DXCC statistics"));
    l << QString() << QString()
      << QStringLiteral("<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\" style=\"font-family: Courier;\">");
    l << QStringLiteral("<col width=\"40\">") << QStringLiteral("<col width=\"300\">");
    for (int b = 0; b < bands; ++b)
        l << QStringLiteral("<col width=\"60\">");

    l << QStringLiteral("<tr valign=\"top\">") << QStringLiteral("<td width=\"40\" bgcolor=\"#333366\" class=\"hlava\">")
      << QStringLiteral("<div align=\"center\" class=\"popis\">Prefix</div>") << QStringLiteral("<p align=\"center\"><br>")
      << QStringLiteral("</p>") << QStringLiteral("</td>")
      << QStringLiteral("<td width=\"300\" bgcolor=\"#333366\" class=\"hlava\">")
      << QStringLiteral("<div align=\"center\" class=\"popis\">Country</div>") << QStringLiteral("</td>");
    for (int b = 0; b < bands; ++b)
        l << QStringLiteral("<td width=\"40\" bgcolor=\"#333366\" class=\"hlava\">")
          << QStringLiteral("<div align=\"center\" class=\"popis\">") + HtmlText(GridText(grid, b + 2, 0))
                 + QStringLiteral("<br>F&nbsp;C&nbsp;D</div>")
          << QStringLiteral("</td>");
    l << QStringLiteral("</tr>");

    for (int row = 1; row < grid->rowCount(); ++row) {
        l << QStringLiteral("<tr valign=\"top\">") << QStringLiteral("<td width=\"40\" bgcolor=\"#333366\" class=\"hlava\">")
          << QStringLiteral("<div align=\"center\" class=\"popis\">") + HtmlText(GridText(grid, 0, row))
          << QStringLiteral("</div>") << QStringLiteral("</td>")
          << QStringLiteral("<td width=\"200\" bgcolor=\"#333366\" class=\"hlava\">")
          << QStringLiteral("<div align=\"center\" class=\"popis\">") + HtmlText(GridText(grid, 1, row))
          << QStringLiteral("</div>") << QStringLiteral("</td>") << QString();
        for (int b = 0; b < bands; ++b)
            l << QStringLiteral("<td width=\"40\">")
              << QStringLiteral("<p>") + dmUtils->ReplaceSpacesNbsp(HtmlText(GridText(grid, b + 2, row)))
              << QStringLiteral("</p>") << QStringLiteral("</td>");
        l << QStringLiteral("</tr>");
    }
    l << QStringLiteral("</table>") << QStringLiteral("<br>") << QStringLiteral("<br>") << QStringLiteral("<!-- Hmm ... -->");

    // Each band counts 60 and the name column 300, so 10 bands give a width of 900.
    l << QStringLiteral("<TABLE WIDTH=\"%1\" BORDER=1 CELLPADDING=2 CELLSPACING=0>").arg(60 * bands + 300)
      << QStringLiteral("<COL WIDTH=200>");
    for (int c = 1; c < sum->columnCount(); ++c)
        l << QStringLiteral("<COL WIDTH=40>");
    l << QStringLiteral("<TR VALIGN=TOP>") << QStringLiteral("<TD WIDTH=200 bgcolor=\"#333366\" class=\"hlava\">")
      << QStringLiteral("<P ALIGN=CENTER><FONT SIZE=2>&nbsp</FONT></P>") << QStringLiteral("</TD>");
    for (int c = 1; c < sum->columnCount(); ++c)
        l << QStringLiteral("<TD WIDTH=40 bgcolor=\"#333366\" class=\"hlava\">")
          << QStringLiteral("<div align=\"center\" class=\"popis\">") + HtmlText(GridText(sum, c, 0))
                 + QStringLiteral("</div>")
          << QStringLiteral("</TD>");
    l << QStringLiteral("</TR>");

    // Pairs grid rows with the page's own names; row 3, the spacer, is not listed.
    static const struct
    {
        int Row;
        const char *Name;
    } rows[] = {{1, "DXCC Count"}, {2, "DXCC CFM"},        {4, "DXCC PHONE"}, {5, "DXCC CFM PHONE"},
                {6, "DXCC CW"},    {7, "DXCC CFM CW"},     {8, "DXCC DIGI"},  {9, "DXCC CFM DIGI"}};
    for (const auto &r : rows) {
        // Decided by the name, so a row whose name contains "CFM" is printed in bold.
        const bool confirmed = QLatin1String(r.Name).contains(QLatin1String("CFM"));
        l << QStringLiteral("<TR>") << QStringLiteral("<TD WIDTH=200 bgcolor=\"#333366\" class=\"hlava\">")
          << QStringLiteral("<div align=\"center\" class=\"popis\">") + QLatin1String(r.Name) + QStringLiteral("</div>")
          << QStringLiteral("</TD>");
        for (int c = 1; c < sum->columnCount(); ++c) {
            const QString value = HtmlText(GridText(sum, c, r.Row));
            if (confirmed)
                l << QStringLiteral("<TD WIDTH=40>")
                  << QStringLiteral("<P ALIGN=CENTER><FONT SIZE=2><B>") + value + QStringLiteral("</B></FONT></P>");
            else
                l << (r.Row == 1 ? QStringLiteral("<TD WIDTH=60>") : QStringLiteral("<TD WIDTH=40>"))
                  << QStringLiteral("<P ALIGN=CENTER><FONT SIZE=2>") + value + QStringLiteral("</FONT></P>");
            l << QStringLiteral("</TD>");
        }
        l << QStringLiteral("</TR>");
    }
    l << QStringLiteral("</TABLE>") << QStringLiteral("<br><br>");

    // Not static, unlike the row list above, because it holds this window's label pointers. The
    // texts are taken as shown, with their "WKD: " and "CFM: " prefixes.
    const struct
    {
        const char *Legend;
        QLabel *Worked, *Confirmed;
    } boxes[] = {{"Phone", ui->lblFoneWKD, ui->lblFoneCmf},
                 {"CW", ui->lblCWWKD, ui->lblCWCmf},
                 {"DIGI", ui->lblDIGIWKD, ui->lblDIGICmf},
                 {"MIX", ui->lblWkdMix, ui->lblCfmMix}};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        l << QStringLiteral("<fieldset style=\"width:100\">")
          << QStringLiteral("<legend>") + QLatin1String(boxes[i].Legend) + QStringLiteral("</legend>")
          << HtmlText(boxes[i].Worked->text()) << QStringLiteral("<br>") << HtmlText(boxes[i].Confirmed->text())
          << QStringLiteral("</fieldset>");
        // Spacing goes between the four boxes and not after the last one.
        if (i < 3)
            l << QStringLiteral("<br><br>");
    }
    l << HtmlPageFoot();
    SaveTextLines(fileName, l);
}
