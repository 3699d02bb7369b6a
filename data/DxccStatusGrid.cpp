/*
 * Fills a table with one entity's band and mode status from two database lists. FillDXCCStatusGrid
 * clears and labels the table, blanks the band cells, writes the letters of the confirmations list
 * and then puts an X only into cells that the second list names and that are still blank, so the
 * confirmations have to come first. Each list is closed before the next one opens, and also when
 * an exception passes through.
 */
#include "data/DxccStatusGrid.h"

#include "core/BandPlan.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"

#include <QTableWidget>

namespace {

const QString cEmptyCell = QStringLiteral("   ");

// One column per band slot besides the label column, so that a band in the
// last slot still has a column of its own.
constexpr int cMaxGridColumns = cBandCount + 1;

// The arguments are column then row, the reverse of Qt's own order. An existing item is reused and
// only its text changes; a new one belongs to the table after setItem.
void SetCell(QTableWidget *grid, int column, int row, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(row, column)) {
        item->setText(text);
        return;
    }
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// A position without an item reads as an empty string, so callers cannot count on three
// characters.
QString Cell(const QTableWidget *grid, int column, int row)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Number of enabled band slots before the first empty one.
int EnabledBandCount(const TdmUtils &utils)
{
    int n = 0;
    while (n < cBandCount && !utils.EnabledBands[static_cast<size_t>(n)].Name.isEmpty())
        ++n;
    return n;
}

QString BlankCell(QChar blank) { return QString(3, blank); }

} // namespace

// The comparison is exact and case-sensitive: "FM" gives 1, while "ssb" or an empty mode falls
// through to 3.
int StatusGridModeRow(const QString &mode)
{
    if (mode == QLatin1String("SSB") || mode == QLatin1String("FM") || mode == QLatin1String("AM"))
        return 1;
    if (mode == QLatin1String("CW") || mode == QLatin1String("CWQ") || mode == QLatin1String("CWR"))
        return 2;
    return 3;
}

void ClearDXCCStatusGrid(QTableWidget *grid)
{
    if (grid->rowCount() < 4)
        grid->setRowCount(4);
    for (int row = 0; row < grid->rowCount(); ++row)
        for (int column = 0; column < grid->columnCount(); ++column)
            SetCell(grid, column, row, cEmptyCell);
    // The loop above blanks column 0 as well, so the labels have to be written after it.
    SetCell(grid, 0, 1, QStringLiteral("SSB"));
    SetCell(grid, 0, 2, QStringLiteral("CW"));
    SetCell(grid, 0, 3, QStringLiteral("DIGI"));
}

void FillStatusGridBands(QTableWidget *grid, const TdmUtils &utils)
{
    // Widened first so that column i + 1 exists for every label; the count is then cut to fit, so
    // 3 bands leave columns 0 to 3.
    grid->setColumnCount(cMaxGridColumns);
    const int bands = EnabledBandCount(utils);
    for (int i = 0; i < bands; ++i)
        SetCell(grid, i + 1, 0, utils.EnabledBands[static_cast<size_t>(i)].Label);
    grid->setColumnCount(bands + 1);
}

void FillDXCCStatusGrid(int adif, quint16 &lastAdif, QTableWidget *grid, const QString &callsign,
                        const TdmUtils &utils)
{
    QString extra;
    if (!callsign.isEmpty())
        extra = TdmSqlStat::CallExtraSql(callsign);
    else if (adif == lastAdif)
        return;
    const bool dots =
        ConfigIni && ConfigIni->ReadBool(QStringLiteral("Fonts"), QStringLiteral("GridDotsInsteadSpaces"), false);
    const bool allSources =
        ConfigIni && ConfigIni->ReadBool(QStringLiteral("LoTW"), QStringLiteral("NewQSOLoTW"), false);
    const QChar blank = dots ? QLatin1Char('.') : QLatin1Char(' ');

    grid->setColumnCount(cMaxGridColumns);
    ClearDXCCStatusGrid(grid);
    FillStatusGridBands(grid, utils);
    const int bands = EnabledBandCount(utils);
    // Clearing left spaces here. With dots chosen, the cells must hold "..." instead, or the
    // comparison with unworked in the second pass would never match and no X would appear.
    for (int i = 0; i < bands; ++i)
        for (int row = 1; row <= 3; ++row)
            SetCell(grid, i + 1, row, BlankCell(blank));
    grid->setColumnCount(bands + 1);

    TSQLQuery *list = dmSqlStat->OpenDxccConfirmations(adif, extra, allSources);
    try {
        for (; !list->Eof(); list->Next()) {
            const int band = utils.EnabledBandIndex(list->Fields(0)->AsString());
            if (band < 0)
                continue;
            const int column = band + 1;
            const int row = StatusGridModeRow(list->Fields(1)->AsString());
            // Several modes share a row, so letters add up: an SSB record with "Q" and an FM
            // record with "L" on the same band give "QL " when the blank is a space.
            QString text = Cell(grid, column, row);
            // Positions 0 to 2 are written below, so a text of another length is replaced first.
            if (text.size() != 3)
                text = BlankCell(blank);
            if (list->Fields(2)->AsString() == QLatin1String("Q"))
                text[0] = QLatin1Char('Q');
            if (list->Fields(3)->AsString() == QLatin1String("L"))
                text[1] = QLatin1Char('L');
            if (list->Fields(4)->AsString() == QLatin1String("E"))
                text[2] = QLatin1Char('E');
            SetCell(grid, column, row, text);
        }
    } catch (...) {
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();

    list = dmSqlStat->OpenDxccBandModes(adif, extra);
    try {
        const QString unworked = BlankCell(blank);
        for (; !list->Eof(); list->Next()) {
            const int band = utils.EnabledBandIndex(list->Fields(0)->AsString());
            if (band < 0)
                continue;
            const int row = StatusGridModeRow(list->Fields(1)->AsString());
            // A cell with any letter, such as "Q..", differs from the blank and keeps it; a second
            // record for a cell already marked changes nothing.
            if (Cell(grid, band + 1, row) == unworked)
                SetCell(grid, band + 1, row, QStringLiteral(" X "));
        }
    } catch (...) {
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();
    // Remembered only once the grid is complete: a failed rebuild is tried
    // again on the next call instead of leaving a half-filled grid standing.
    if (callsign.isEmpty())
        lastAdif = static_cast<quint16>(adif);
}
