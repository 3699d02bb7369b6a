/*
 * Common ground of the award and statistics windows: it turns the user's choice of mode, profiles
 * and confirmation type into SQL conditions, marks and counts grid cells, and writes the result as
 * text or HTML. A confirmation type is a number from 0 to 6 that the item texts, the SQL
 * conditions and the cell marks must read alike. Grids keep their headings in row 0, so data
 * starts at row 1. Page head, tables and foot are lists of lines that can be joined and handed to
 * SaveTextLines. Settings, band data and the open query come from the program-wide objects, which
 * most helpers use without testing for null.
 */
#include "statistics/AwardStat.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "core/Version.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlStat.h"
#include "platform/db/SQLQuery.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTableWidget>

namespace {

// While set, it answers RunSaveDialog in place of the user, for all windows at once.
TSaveDialogAnswerer SaveAnswerer;

// Sources in mark order: paper, LoTW, eQSL.
struct TSourceSet
{
    bool Paper, Lotw, Eqsl;
};

// Must name the same sources per type as CfmTypeCondition, or the marks in a grid would disagree
// with the rows the SQL selects. An unknown type accepts no source.
TSourceSet SourcesOf(int type)
{
    switch (type) {
    case 0: return {true, false, false};
    case 1: return {true, true, false};
    case 2: return {false, true, false};
    case 3: return {true, false, true};
    case 4: return {false, true, true};
    case 5: return {false, false, true};
    case 6: return {true, true, true};
    default: return {false, false, false};
    }
}

} // namespace

// The position in this list is the type number, as LoadStatChoices uses the type directly as the
// combo index. Reordering the texts would change the meaning of stored settings.
QStringList CfmTypeItems()
{
    return {QStringLiteral("paper QSL only"),
            QStringLiteral("paper and LoTW"),
            QStringLiteral("LoTW only"),
            QStringLiteral("paper QSL and eQSL"),
            QStringLiteral("LoTW and eQSL"),
            QStringLiteral("eQSL only"),
            QStringLiteral("paper QSL, LoTW and eQSL")};
}

// Conditions with several sources carry outer parentheses, so they can follow an "and" unchanged.
// An unknown type gives an empty text, which the caller must not join with "and".
QString CfmTypeCondition(int type)
{
    switch (type) {
    case 0: return QStringLiteral("(qsl_r = 'Q')");
    case 1: return QStringLiteral("((qsl_r = 'Q') or (lotw_qslr = 'L'))");
    case 2: return QStringLiteral("(lotw_qslr = 'L')");
    case 3: return QStringLiteral("((qsl_r = 'Q') or (eqsl_qsl_rcvd = 'E'))");
    case 4: return QStringLiteral("((eqsl_qsl_rcvd = 'E') or (lotw_qslr = 'L'))");
    case 5: return QStringLiteral("(eqsl_qsl_rcvd = 'E')");
    case 6: return QStringLiteral("((eqsl_qsl_rcvd = 'E') or (lotw_qslr = 'L') or (qsl_r = 'Q'))");
    default: return QString();
    }
}

// Gives the new text of a cell after one more QSO. The first accepted source wins in the order
// paper, LoTW, eQSL: with type 4 a QSO confirmed on paper and by LoTW gives "L", since paper does
// not count there.
QString AwardCellMark(const QString &cell, const QString &emptyText, int type, const QString &qslR,
                      const QString &lotwQslR, const QString &eqslQslRcvd)
{
    const TSourceSet s = SourcesOf(type);
    if (s.Paper && qslR == QLatin1String("Q"))
        return QStringLiteral("Q");
    if (s.Lotw && lotwQslR == QLatin1String("L"))
        return QStringLiteral("L");
    if (s.Eqsl && eqslQslRcvd == QLatin1String("E"))
        return QStringLiteral("E");
    // An unconfirmed QSO turns just an untouched cell into "X"; a mark from an earlier QSO stays.
    return cell == emptyText ? QStringLiteral("X") : cell;
}

// Index 0 sets no mode condition, 1 means SSB and CW, and higher ones use the text, matching the
// order LoadStatChoices builds. Index 2 with "CW" and profiles "1; 3" gives (mode = 'CW') and
// ((profile = 1) or (profile = 3)). On false the filter is empty and badItem holds the refused
// entry.
bool BuildQsoFilter(int modeIndex, const QString &modeText, const QString &profiles, QString &filter,
                    QString &badItem)
{
    filter.clear();
    badItem.clear();
    QString mode;
    if (modeIndex == 1)
        mode = QStringLiteral("((mode = 'CW') or (mode = 'SSB'))");
    else if (modeIndex > 1)
        mode = QStringLiteral("(mode = ") + QuoteSqlString(modeText) + QLatin1Char(')');

    // Profile numbers enter the statement as numbers, so anything else is
    // refused before it gets there.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
    QStringList numbers;
    for (const QString &part : profiles.split(QLatin1Char(';'))) {
        const QString item = part.trimmed();
        // Empty entries are skipped, so "1;;3" and a trailing ";" are accepted.
        if (item.isEmpty())
            continue;
        // Nine digits at most fit an int, so the conversion below cannot overflow; "007" becomes
        // 7.
        if (!whole.match(item).hasMatch()) {
            badItem = item;
            return false;
        }
        numbers << QStringLiteral("(profile = ") + QString::number(item.toInt()) + QLatin1Char(')');
    }
    QString profile;
    // Several profiles need the outer parentheses because "and" binds tighter than "or"; without
    // them the mode would restrict the first profile alone.
    if (numbers.size() == 1)
        profile = numbers.first();
    else if (numbers.size() > 1)
        profile = QLatin1Char('(') + numbers.join(QStringLiteral(" or ")) + QLatin1Char(')');

    // With one part empty the plain joining yields the other one, and with both empty an empty
    // filter, to which the caller must not add an "and".
    if (!mode.isEmpty() && !profile.isEmpty())
        filter = mode + QStringLiteral(" and ") + profile;
    else
        filter = mode + profile;
    return true;
}

void ReportBadProfile(const QString &item, QWidget *parent)
{
    MessageDlg(QStringLiteral("Error"),
               QStringLiteral("Profile \"%1\" is not a whole number. Enter profile numbers separated by \";\".")
                   .arg(item),
               mtError, mbOK, parent);
}

// Works character by character, so the ampersand of a replacement is not escaped again. Quotes
// stay as they are, which suits text between tags but not attribute values.
QString HtmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

// Falls back to the built-in version when no data module exists.
static QString VersionText()
{
    return dmData ? dmData->ProgramVersion : QString::fromLatin1(cProgramVersion);
}

// Takes the page name as plain text and escapes it here; an already escaped name would show its
// escapes. Without settings the callsign is empty.
QStringList HtmlPageHead(const QString &pageName)
{
    const QString call =
        HtmlText(ConfigIni ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())
                           : QString());
    const QString name = HtmlText(pageName);
    return {QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"),
            QStringLiteral("<HTML>"),
            QStringLiteral("<HEAD>"),
            QStringLiteral("<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"text/html; charset=utf8\">"),
            QStringLiteral("<TITLE> ") + name + QStringLiteral(" of ") + call + QStringLiteral(" </TITLE>"),
            QStringLiteral("<META NAME=\"GENERATOR\" CONTENT=\"HAVRIK ver. ") + VersionText() + QStringLiteral("\">"),
            QStringLiteral("<style type=\"text/css\">"),
            QStringLiteral("<!--"),
            QStringLiteral(".popis {color: #FFFFFF}"),
            QStringLiteral(".hlava {"),
            QStringLiteral("\tcolor: #333366;"),
            QStringLiteral("\tfont-family: Verdana, Arial, Helvetica, sans-serif;"),
            QStringLiteral("\tfont-size: 12px;"),
            QStringLiteral("\tfont-weight: bold;"),
            QStringLiteral("}"),
            QStringLiteral("-->"),
            QStringLiteral("</style>"),
            QStringLiteral("</HEAD>"),
            QStringLiteral("<BODY>"),
            QStringLiteral("<BR>"),
            QStringLiteral("<H1 ALIGN=CENTER> ") + name + QStringLiteral(" of ") + call + QStringLiteral("</H1>"),
            QStringLiteral("<BR>")};
}

QStringList HtmlPageFoot()
{
    return {QStringLiteral("<BR> <BR>"),
            HasHomePage() ? QStringLiteral("<H5 ALIGN=CENTER> <A HREF=\"") + QLatin1String(cHomePage)
                                + QStringLiteral("\">HAVRIK ver. ") + VersionText() + QStringLiteral(" </A></H5>")
                          : QStringLiteral("<H5 ALIGN=CENTER> HAVRIK ver. ") + VersionText() + QStringLiteral(" </H5>"),
            QStringLiteral("</BODY>"),
            QStringLiteral("</HTML>")};
}

// QSaveFile writes to a temporary file and replaces the target at commit, so a failed export
// leaves an existing file as it was. Both failures reach the caller as EHavrikError.
void SaveTextLines(const QString &fileName, const QStringList &lines)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EHavrikError(QStringLiteral("Cannot create the file \"%1\": %2").arg(fileName, file.errorString()));
    for (const QString &line : lines) {
        // The file is opened without text translation, so lines end in a single line feed on every
        // platform, and the bytes are UTF-8 as the page head declares.
        const QByteArray bytes = line.toUtf8() + '\n';
        if (file.write(bytes) != bytes.size())
            break; // commit reports it
    }
    if (!file.commit())
        throw EHavrikError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, file.errorString()));
}

// Returns the previous answerer after the swap, so a caller can put it back later; an empty one
// brings back the real dialog.
TSaveDialogAnswerer SetSaveDialogAnswerer(TSaveDialogAnswerer answerer)
{
    std::swap(SaveAnswerer, answerer);
    return answerer;
}

QString RunSaveDialog(QFileDialog *dialog)
{
    if (SaveAnswerer)
        return SaveAnswerer(dialog);
    // An empty result stands for a cancelled dialog, so callers must test for it before they
    // write.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}

// Builds the dialog without running it; the parent owns it and frees it. The suffix is added to
// names typed without one.
QFileDialog *NewSaveDialog(QWidget *parent, const QString &filter, const QString &suffix)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("dlgSave"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(suffix);
    // An existing file is replaced without a question.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    return dialog;
}

// Takes the column before the row, the reverse of Qt's own order. A cell without an item reads as
// empty.
QString GridText(const QTableWidget *grid, int column, int row)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// An existing item keeps its font, colour and flags, as just its text changes; a new one passes
// into the grid's ownership.
void SetGridText(QTableWidget *grid, int column, int row, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        grid->setItem(row, column, item);
    } else {
        item->setText(text);
    }
}

void StyleHeadingRow(QTableWidget *grid)
{
    if (grid->rowCount() < 1)
        return;
    const bool bold = ConfigIni && ConfigIni->ReadBool(QStringLiteral("Fonts"), QStringLiteral("GridBoldTitle"), false);
    QFont font = grid->font();
    font.setBold(bold);
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Cells without an item are created first, since font, flags and background can be set on
        // an item alone.
        if (!grid->item(0, c))
            SetGridText(grid, c, 0, QString());
        QTableWidgetItem *item = grid->item(0, c);
        item->setFont(font);
        // Enabled alone means the heading cells can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(grid->palette().button());
    }
}

// Browsers may draw an empty table cell without its border. Apply it after HtmlText, which would
// otherwise escape the ampersand of the placeholder.
QString NbspWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("&nbsp;") : text;
}

void KeepFixedPitch(QTableWidget *grid)
{
    // QFontInfo describes the font really in use, not the one asked for, so a missing fixed font
    // is noticed and replaced.
    const QFont font = grid->font();
    if (QFontInfo(font).fixedPitch())
        return;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size is -1 for a font set in pixels; the system font then keeps its own size.
    if (font.pointSize() > 0)
        fixed.setPointSize(font.pointSize());
    grid->setFont(fixed);
}

// Counts up to the first band without a name, so the enabled bands must stand at the front of the
// array without gaps.
int StatBandCount()
{
    int n = 0;
    while (n < int(dmUtils->EnabledBands.size()) && !dmUtils->EnabledBands[size_t(n)].Name.isEmpty())
        ++n;
    return n;
}

void FillCfmTypeCombo(QComboBox *combo)
{
    combo->clear();
    combo->addItems(CfmTypeItems());
    // The last choice, which accepts all three sources, is the preset.
    combo->setCurrentIndex(cCfmTypeCount - 1);
}

// The confirmation combo must already hold its items, as this just selects one. Returns the type
// selected.
int LoadStatChoices(QComboBox *mode, QLineEdit *profiles, QComboBox *cfmType, const QString &section,
                    const QString &profilesKey, const QString &modeKey, const QString &typeSection)
{
    mode->clear();
    dmUtils->FillModeCombo(mode);
    // Both entries go in at the top, so "ALL" ends at 0, "SSB+CW" at 1 and the modes follow from
    // 2, the order BuildQsoFilter expects.
    mode->insertItem(0, QStringLiteral("SSB+CW"));
    mode->insertItem(0, QStringLiteral("ALL"));
    profiles->setText(ConfigIni->ReadString(section, profilesKey, QString()));
    const int stored = ConfigIni->ReadInteger(section, modeKey, 0);
    // A stored index beyond the present mode list falls back to "ALL".
    mode->setCurrentIndex(stored >= 0 && stored < mode->count() ? stored : 0);
    int type = ConfigIni->ReadInteger(typeSection, QStringLiteral("LastStat"), 6);
    if (type < 0 || type >= cCfmTypeCount)
        type = 6;
    cfmType->setCurrentIndex(type);
    return type;
}

void ConnectGuarded(QAbstractButton *button, QWidget *window, std::function<void()> handler)
{
    QObject::connect(button, &QAbstractButton::clicked, window,
                     [window, handler] { RunGuarded(window, handler); });
}

void AddSelectedProfile(const TSelectProfile &select, QWidget *window, const QString &caption, QLineEdit *edit)
{
    if (!select) {
        ShowNotAvailable(caption, window);
        return;
    }
    int profile = 0;
    // A false result leaves the field as it was.
    if (!select(window, profile))
        return;
    QString text = edit->text();
    // Adds the separator just where it is missing: picking 3 turns "1" and "1;" both into "1;3",
    // and an empty field into "3".
    if (text.isEmpty() || text.endsWith(QLatin1Char(';')))
        text += QString::number(profile);
    else
        text += QLatin1Char(';') + QString::number(profile);
    edit->setText(text);
}

// Reads the open query to its end and closes it on every path, so the caller must not use it
// afterwards. The rows should come grouped by band, since every change of band starts a new block.
QStringList StationLines(TSQLQuery *list, int modeWidth, int itemWidth)
{
    QStringList lines;
    try {
        QString lastBand;
        bool first = true;
        for (; !list->Eof(); list->Next()) {
            const QString band = dmUtils->LowerBandFromFreq(list->Fields(1)->AsString());
            // The flag is needed beside the comparison: a first row whose band is empty would
            // equal the initial lastBand and get no blank line.
            if (first || band != lastBand)
                lines << QString();
            first = false;
            lastBand = band;
            lines << dmUtils->PadRight(list->Fields(0)->AsString(), 20) + dmUtils->PadRight(band, 8)
                         + dmUtils->PadRight(list->Fields(2)->AsString(), modeWidth)
                         + dmUtils->PadRight(list->Fields(3)->AsString(), itemWidth);
        }
    } catch (...) {
        // The list is closed before the error travels on, so the next statistic does not meet an
        // open query.
        dmSqlStat->CloseList();
        throw;
    }
    dmSqlStat->CloseList();
    return lines;
}

bool IsConfirmMark(const QString &cell)
{
    return cell == QLatin1String("Q") || cell == QLatin1String("L") || cell == QLatin1String("E");
}

// The sum grid needs rows 1 and 2 and one column more than the range, as its column 0 holds the
// labels: grid column firstColumn goes to sum column 1. endColumn itself is not counted.
void FillBandCounts(const QTableWidget *grid, QTableWidget *sum, int firstColumn, int endColumn)
{
    SetGridText(sum, 0, 1, QStringLiteral("WKD"));
    SetGridText(sum, 0, 2, QStringLiteral("CFM"));
    for (int c = firstColumn; c < endColumn; ++c) {
        int worked = 0, confirmed = 0;
        for (int r = 1; r < grid->rowCount(); ++r) {
            const QString cell = GridText(grid, c, r);
            // Any text counts as worked, so confirmed cells are in both totals: a column with "X",
            // "Q" and an empty cell gives 2 worked and 1 confirmed.
            worked += cell.isEmpty() ? 0 : 1;
            confirmed += IsConfirmMark(cell) ? 1 : 0;
        }
        SetGridText(sum, c - firstColumn + 1, 1, QString::number(worked));
        SetGridText(sum, c - firstColumn + 1, 2, QString::number(confirmed));
    }
}

// Sums up one row over the band columns. Any confirmation gives "Q", also when the cell holds "L"
// or "E"; otherwise a single "X" is enough for "X".
QString TotalMark(const QTableWidget *grid, int row, int firstColumn, int endColumn)
{
    bool anyWorked = false;
    for (int c = firstColumn; c < endColumn; ++c) {
        const QString cell = GridText(grid, c, row);
        if (IsConfirmMark(cell))
            return QStringLiteral("Q");
        anyWorked = anyWorked || cell == QLatin1String("X");
    }
    return anyWorked ? QStringLiteral("X") : QString();
}

QStringList HtmlSummaryTable(const QTableWidget *sum)
{
    const QString head = QStringLiteral("<TD WIDTH=20 bgcolor=\"#333366\" class=\"hlava\">");
    const QString div = QStringLiteral("<P><div align=\"center\" class=\"popis\">");
    const QString divEnd = QStringLiteral("</div></P>");
    // The width allows 20 for the label column and 50 for each band: 11 columns give 11 * 50 - 30
    // = 520.
    QStringList l{QStringLiteral("<TABLE WIDTH=\"%1\" BORDER=1 CELLPADDING=2 CELLSPACING=0>").arg(sum->columnCount() * 50 - 30),
                  QStringLiteral("<COL WIDTH=20>"), QStringLiteral("<TR>")};
    for (int c = 0; c < sum->columnCount(); ++c)
        l << head << div + NbspWhenEmpty(HtmlText(GridText(sum, c, 0))) + divEnd << QStringLiteral("</TD>");
    l << QStringLiteral("</TR>");
    // The labels are written from the code, so column 0 of the sum grid is not read here and the
    // cells start at column 1.
    for (int r = 1; r <= 2; ++r) {
        l << QStringLiteral("<TR>") << head << div + (r == 1 ? QStringLiteral("WKD") : QStringLiteral("CFM")) + divEnd
          << QStringLiteral("</TD>");
        for (int c = 1; c < sum->columnCount(); ++c)
            l << QStringLiteral("<TD WIDTH=60>")
              << QStringLiteral("<P ALIGN=CENTER><FONT SIZE=2>") + HtmlText(GridText(sum, c, r))
                     + QStringLiteral("</FONT></P>")
              << QStringLiteral("</TD>");
        l << QStringLiteral("</TR>");
    }
    return l;
}
