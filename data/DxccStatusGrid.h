#pragma once
// The QSO window's DXCC status grid: per enabled band (columns from 1) and
// mode group (rows 1 SSB, 2 CW, 3 DIGI) a three-character cell with "Q"
// (paper QSL), "L" (LoTW) and "E" (eQSL) at positions 1 to 3, " X " for
// worked but unconfirmed, and blank characters for not worked. The blank is
// a space, or "." with [Fonts] GridDotsInsteadSpaces. GUI thread; database
// errors of the two lists reach the caller.
#include <QString>

class QTableWidget;
class TdmUtils;

// 1 SSB ("SSB", "FM", "AM"), 2 CW ("CW", "CWQ", "CWR"), 3 DIGI (any other).
int StatusGridModeRow(const QString &mode);

// Every cell "   " (three spaces), then the mode labels in column 0;
// the grid gets at least four rows.
void ClearDXCCStatusGrid(QTableWidget *grid);
// The labels of utils' enabled bands in row 0 from column 1; the column
// count becomes the number of bands + 1.
void FillStatusGridBands(QTableWidget *grid, const TdmUtils &utils);
// The grid for the entity. Without a callsign the grid is the cache of the
// last-shown entity: for that entity nothing is done and no query runs,
// otherwise lastAdif becomes the entity. With a callsign only that
// station's QSOs count and the grid is always rebuilt (lastAdif unchanged).
// Reads [LoTW] NewQSOLoTW: LoTW and eQSL confirm besides paper QSLs.
void FillDXCCStatusGrid(int adif, quint16 &lastAdif, QTableWidget *grid, const QString &callsign,
                        const TdmUtils &utils);
