#pragma once
// What the award statistics windows share: the confirmation types and
// their SQL conditions, the one-letter cell marks, the mode and profile
// filter, the settings of the remembered type, and the frame of the HTML
// pages. Nothing here touches the database; GUI thread for the dialogs.
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QTableWidget;
class QWidget;

// Confirmation types 0..6; the items of every cmbCfmType, in this order.
inline constexpr int cCfmTypeCount = 7;
QStringList CfmTypeItems();
// The condition on qsl_r, lotw_qslr and eqsl_qsl_rcvd, one expression that
// can be joined with AND; empty for a type outside 0..6.
QString CfmTypeCondition(int type);

// The cell-mark rule: the letter of the first source the row carries that
// the type counts (Q, then L, then E) replaces whatever the cell holds;
// otherwise "X", but only into a cell that is still empty (equal to
// emptyText). Returns the new cell.
QString AwardCellMark(const QString &cell, const QString &emptyText, int type, const QString &qslR,
                      const QString &lotwQslR, const QString &eqslQslRcvd);

// The mode and profile filter: modeIndex 0 "ALL" gives no mode part, 1
// "SSB+CW" CW or SSB, any other the mode text; profiles is empty or whole
// numbers separated by ";" (blank items skipped). False, with the item in
// badItem, when an item is not a whole number; the filter is then empty.
bool BuildQsoFilter(int modeIndex, const QString &modeText, const QString &profiles, QString &filter,
                    QString &badItem);
// "Profile "2a" is not a whole number ..." in an error box; for the refresh
// handlers when BuildQsoFilter refused an item.
void ReportBadProfile(const QString &item, QWidget *parent);

// "<", ">" and "&" of a text from the log or the reference tables.
QString HtmlText(const QString &text);

// The page frame: every line up to the heading's "<BR>", and the footer.
// The page name and the station callsign ([Station] Call) are escaped.
QStringList HtmlPageHead(const QString &pageName);
QStringList HtmlPageFoot();

// Writes the lines in UTF-8, each ended by a line feed, under a temporary
// name that is renamed at the end; an existing file is replaced. Raises
// EHavrikError naming the file when it cannot be written.
void SaveTextLines(const QString &fileName, const QStringList &lines);

// Runs a save dialog and returns the chosen file, empty when cancelled.
// Tests put an answerer in place of the dialog (it gets the dialog as set
// up, so filter, suffix and folder can be looked at).
using TSaveDialogAnswerer = std::function<QString(QFileDialog *dialog)>;
TSaveDialogAnswerer SetSaveDialogAnswerer(TSaveDialogAnswerer answerer);
QString RunSaveDialog(QFileDialog *dialog);
// A save dialog as the statistics windows use it, owned by parent.
QFileDialog *NewSaveDialog(QWidget *parent, const QString &filter, const QString &suffix);

// Cells of the string grids (row 0 is the heading row of every grid).
QString GridText(const QTableWidget *grid, int column, int row);
void SetGridText(QTableWidget *grid, int column, int row, const QString &text);
// Row 0 bold by [Fonts] GridBoldTitle and not selectable.
void StyleHeadingRow(QTableWidget *grid);
// A cell text as the HTML page shows an empty one.
QString NbspWhenEmpty(const QString &text);
// The grids' marks line up only in a fixed-pitch font: a configured or
// default font that is not one gives way to the system's fixed font of the
// same size.
void KeepFixedPitch(QTableWidget *grid);
// Number of enabled bands: the table's slots up to the first empty one.
int StatBandCount();
// The seven types into a cmbCfmType, the last one chosen.
void FillCfmTypeCombo(class QComboBox *combo);
// The award windows' choices as stored: the mode list ("ALL", "SSB+CW",
// then the program's modes) with the stored mode, the profiles text and
// the confirmation type (6 when out of range), which it returns.
int LoadStatChoices(class QComboBox *mode, class QLineEdit *profiles, class QComboBox *cfmType,
                    const QString &section, const QString &profilesKey, const QString &modeKey,
                    const QString &typeSection);
// A click runs the handler through RunGuarded on the window.
void ConnectGuarded(class QAbstractButton *button, QWidget *window, std::function<void()> handler);

// What the grid windows (WAZ, ITU, WAC, WAS and DOK) share.
class QLineEdit;
class TSQLQuery;
using TSelectProfile = std::function<bool(QWidget *owner, int &profile)>;
// The chosen profile's number added to the edit: alone when it is empty,
// directly after a closing ";", else after one. Without a profile list the
// button's caption is reported as not available yet.
void AddSelectedProfile(const TSelectProfile &select, QWidget *window, const QString &caption, QLineEdit *edit);
// The station list from a query of callsign, freq, mode and item, which it
// closes: callsign to 20, lower-case band to 8, mode and item to their
// widths; an empty line before each band.
QStringList StationLines(TSQLQuery *list, int modeWidth, int itemWidth);
// A "Q", "L" or "E" cell.
bool IsConfirmMark(const QString &cell);
// Rows "WKD" and "CFM" of the summary grid: per band column of the grid,
// from firstColumn up to (not including) endColumn, the rows with a mark
// and the rows confirmed, into summary column c - firstColumn + 1.
void FillBandCounts(const QTableWidget *grid, QTableWidget *sum, int firstColumn, int endColumn);
// TOTAL of one grid row over those columns: "Q" when any is confirmed,
// else "X" when any is worked, else empty.
QString TotalMark(const QTableWidget *grid, int row, int firstColumn, int endColumn);
// The page's summary table, from its "<TABLE" line to the end of the CFM row.
QStringList HtmlSummaryTable(const QTableWidget *sum);
