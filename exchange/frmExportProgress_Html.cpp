// The HTML job: the log or the log window's filtered list as one page with
// a summary and the chosen columns, each with its [Export] caption and width.
#include "exchange/frmExportProgress.h"

#include "ui_frmExportProgress.h"

#include "core/MyIni.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "exchange/AdifWriter.h"
#include "logging/dmSatellite.h"
#include "platform/db/DataSet.h"

#include <QStringList>

#include <array>

namespace {

// The columns of the page in their order: the flag that switches a column
// on, its width key with the header's and the data cells' default, its
// caption key and default, and whether an empty value shows as "&nbsp;".
struct THtmlColumn
{
    TExportColumn Flag;
    const char *WidthKey;
    // Both defaults belong to the same key, so they count only while [Export] lacks it: WRST_S
    // then gives 2 * 95 / 10 = 19 pixels in the header and 4 * 95 / 10 = 38 in the data cells.
    int HeaderWidth;
    int CellWidth;
    const char *CaptionKey;
    const char *Caption;
    bool NbspWhenEmpty;
};

// The position of an entry is its number in the switch of WriteHtmlRow, so an entry added, removed
// or moved here needs the same change there. HtmlPageHead walks the same table with the same
// flags, which keeps captions above their values. ecContestNr and ecContestMsg stand twice, so one
// flag switches on both the received and the sent column.
constexpr std::array<THtmlColumn, 49> cHtmlColumns{{
    {ecDate, "WDate", 10, 10, "WDate1", "Date", false},
    {ecTimeOn, "Wtime_on", 5, 5, "Wtime_on1", "Time on", false},
    {ecTimeOff, "Wtime_off", 5, 5, "Wtime_off1", "Time off", true},
    {ecCallSign, "WCallSign", 10, 10, "WCallSign1", "Call", false},
    {ecFreq, "WFreq", 10, 10, "WFreq1", "Freq", false},
    {ecMode, "WMode", 6, 6, "WMode1", "Mode", false},
    {ecRstS, "WRST_S", 2, 4, "WRST_S1", "RSTs", false},
    {ecRstR, "WRST_R", 2, 4, "WRST_R1", "RSTr", false},
    {ecName, "WName", 20, 20, "WName1", "Name", true},
    {ecQth, "WQTH", 20, 20, "WQTH1", "QTH", true},
    {ecQslS, "WQSL_S", 2, 2, "WQSL_S1", "QSLs", true},
    {ecQslR, "WQSL_R", 2, 2, "WQSL_R1", "QSLr", true},
    {ecQslVia, "WQSL_VIA", 10, 10, "WQSL_VIA1", "QSL via", true},
    {ecIota, "WIOTA", 7, 7, "WIOTA1", "IOTA", true},
    {ecAward, "WAward", 10, 10, "WAward1", "Award", true},
    {ecLocator, "WLocator", 6, 6, "WLocator1", "Loc", true},
    {ecMyLoc, "WMyLoc", 6, 6, "WMyLoc1", "MyLoc", true},
    {ecOperator, "WOperator", 10, 10, "WOperator1", "Operator", true},
    {ecDistance, "WDistance", 5, 5, "WDistance1", "QRB", true},
    {ecPower, "WPower", 4, 4, "WPower1", "Pwr", true},
    {ecCounty, "WCounty", 10, 10, "WCounty1", "County", true},
    {ecDxcc, "WDXCC", 4, 4, "WDXCC1", "DXCC", false},
    {ecRemarks, "WRemarks", 100, 100, "WRemarks1", "Cmnt", true},
    {ecWaz, "WWAZ", 3, 3, "WWAZ1", "WAZ", true},
    {ecItu, "WITU", 3, 3, "WITU1", "ITU", true},
    {ecState, "WState", 10, 10, "WState1", "State", true},
    {ecNote, "WNote", 50, 50, "WNote1", "Note", true},
    // The settings store reads keys without regard to case, so these also
    // read the header's spelling (WLQslS and so on).
    {ecLQslS, "WLQSLS", 2, 2, "WLQSLS1", "LQSLs", true},
    {ecLQslSDate, "WLQSLSDate", 10, 10, "WLQSLSDate1", "LQSLSdat", true},
    {ecLQslR, "WLQSLR", 2, 2, "WLQSLR1", "LQSLr", true},
    {ecLQslRDate, "WLQSLRDate", 10, 10, "WLQSLRDate1", "LQSLRdat", true},
    {ecContinent, "WContinent", 2, 2, "WContinent1", "Contin", true},
    {ecQslSDate, "WQSLSDate", 10, 10, "WQSLSDate1", "QSLSdat", true},
    {ecQslRDate, "WQSLRDate", 10, 10, "WQSLRDate1", "QSLRdat", true},
    {eceQslS, "WeQSLS", 2, 2, "WeQSLS1", "eQSLs", true},
    {eceQslSDate, "WeQSLSDate", 10, 10, "WeQSLSDate1", "eQSLSdat", true},
    {eceQslR, "WeQSLR", 2, 2, "WeQSLR1", "eQSLr", true},
    {eceQslRDate, "WeQSLRDate", 10, 10, "WeQSLRDate1", "eQSLRdat", true},
    {ecProp, "WProp", 6, 6, "WProp1", "Propag", true},
    {ecRxFreq, "WRxFreq", 10, 10, "WRxFreq1", "RX Freq", true},
    {ecSatName, "WSatName", 10, 10, "WSatName1", "Satellite", true},
    {ecSatMode, "WSatMode", 10, 10, "WSatMode1", "SAT Mode", false},
    {ecProfile, "WProfile", 10, 20, "WProfile1", "Profile", false},
    {ecContestName, "WContestName", 10, 20, "WContestName1", "", true},
    {ecContestNr, "WContestNr", 10, 4, "WContestNr1R", "Cont NrR", true},
    {ecContestMsg, "WContestMsg", 10, 10, "WContestMsg1R", "Cont MsgR", true},
    {ecContestNr, "WContestNr", 10, 4, "WContestNr1S", "Cont NrS", true},
    {ecContestMsg, "WContestMsg", 10, 10, "WContestMsg1S", "Cont MsgS", true},
    {ecDarcDok, "Darc_Dok", 10, 10, "DARC DOK", "DARC DOK", true},
}};

// HtmlEscape recognises a blank cell by this exact text, so code that wants one has to pass this
// constant and not a spelling of its own.
const QString cNbsp = QStringLiteral("&nbsp;");

QString ExportSection() { return QLatin1String(cExportSection); }

// A date column as "YYYY-MM-DD" when it holds anything.
QString DateCell(const TField *field)
{
    // The raw text is tested first, so a missing date comes back empty and WriteHtmlRow can
    // replace it with the blank marker. The QSO date in column 1 doesn't go through this test.
    return field->AsString().isEmpty() ? QString() : AdifDateColumnText(field);
}

} // namespace

int TfrmExportProgress::WidthToPixels(const QString &setting)
{
    bool ok = false;
    int width = setting.trimmed().toInt(&ok);
    if (!ok)
        width = 1;
    // The product is taken in 64 bits because width * 95 passes the int range from about 22.6
    // million on. The division drops the fraction: 5 gives 475 / 10 = 47, and a setting that is no
    // number counts as 1 and gives 9.
    return static_cast<int>(static_cast<qint64>(width) * 95 / 10);
}

QString TfrmExportProgress::HtmlEscape(const QString &value)
{
    // The whole value must equal the marker; the same letters inside a longer text are escaped
    // like the rest. Since the loop reads value and writes to out, the ampersand of an entity just
    // added isn't escaped again: "A&B" becomes "A&amp;B".
    if (value == cNbsp)
        return value;
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString TfrmExportProgress::HtmlLanguageCode()
{
    QString word = qEnvironmentVariable("LANG");
    // Without a dot indexOf gives -1, and left(-1) returns the whole string, so "cs_CZ" works as
    // well as "cs_CZ.UTF-8".
    word = word.left(word.indexOf(QLatin1Char('.')));
    const qsizetype underscore = word.indexOf(QLatin1Char('_'));
    // An unset LANG, "C" and "C.UTF-8" all end here, as none of them has an underscore left to
    // turn into a hyphen.
    if (word.isEmpty() || underscore < 0)
        return QStringLiteral("en-EN");
    word[underscore] = QLatin1Char('-');
    return word;
}

QString TfrmExportProgress::HtmlWidthStyle(const QString &widthKey, int defaultWidth)
{
    if (AutoColumn)
        return QString();
    // The default is part of the cache key because the result depends on it when the setting is
    // missing. Two columns with the same key and default share an entry, as both contest number
    // columns do with "WContestNr|4".
    const QString cacheKey = widthKey + QLatin1Char('|') + QString::number(defaultWidth);
    auto it = WidthStyles.find(cacheKey);
    if (it == WidthStyles.end()) {
        // The settings are read on a cache miss only: 30 columns over 10,000 rows cost at most 30
        // reads and not 300,000. ExportHTML empties the cache before a job, so widths changed
        // between two jobs take effect.
        const int p = WidthToPixels(ConfigIni->ReadString(ExportSection(), widthKey, QString::number(defaultWidth)));
        it = WidthStyles.insert(cacheKey, QStringLiteral(" style=\"width: %1px\" ").arg(p));
    }
    return *it;
}

QString TfrmExportProgress::HtmlHeaderCell(const QString &widthKey, int defaultWidth, const QString &captionKey,
                                           const QString &defaultCaption)
{
    const QString caption = ConfigIni->ReadString(ExportSection(), captionKey, defaultCaption);
    if (AutoColumn)
        return QStringLiteral("<th class=\"hlava\"><div class=\"popis\">") + caption + QStringLiteral("</div></th>");
    // HtmlPageHead asks for a header cell once per chosen column, so this read goes without the
    // WidthStyles cache. The same number goes to the cell and to the div inside it; an unset WDate
    // gives 95 pixels for both.
    const QString p = QString::number(
        WidthToPixels(ConfigIni->ReadString(ExportSection(), widthKey, QString::number(defaultWidth))));
    return QStringLiteral("<th style=\"width: ") + p + QStringLiteral("px\" class=\"hlava\"><div style=\"width: ") + p +
           QStringLiteral("px\" class=\"popis\">") + caption + QStringLiteral("</div></th>");
}

QString TfrmExportProgress::HtmlCell(const QString &widthKey, int defaultWidth, const QString &value)
{
    // Escaping happens here, so callers pass the plain text; a value escaped beforehand would show
    // its entities on the page. The width key follows as an HTML comment and tells in the page
    // source which setting a cell belongs to.
    return QStringLiteral("<td><div ") + HtmlWidthStyle(widthKey, defaultWidth) + QStringLiteral(" class=\"norm\">") +
           HtmlEscape(value) + QStringLiteral("</div></td><!-- ") + widthKey + QStringLiteral(" -->");
}

// Returns the page up to the end of the header row, leaving the table and the body open for the
// rows of WriteHtmlRow and the closing tags of ExportHTML. Flags, AutoColumn and ShowMiles must be
// set before the call, since they decide the columns, the style sheet and the units.
QString TfrmExportProgress::HtmlPageHead(const QString &stationCall)
{
    qint64 total = 0;
    qint32 longest = 0, squares = 0;
    const int count = dmData->GetQSOCount();
    dmData->GetDistanceStatistics(total, longest, squares);
    const QString version = dmData->ProgramVersion;
    const QString unitEnd = ShowMiles ? QStringLiteral(" mi</td></tr>") : QStringLiteral(" km</td></tr>");
    // The statistics stay in kilometres and are converted only as they are printed; unitEnd above
    // tests the same ShowMiles, so number and unit agree.
    auto distance = [this](double km) {
        return QString::number(ShowMiles ? dmUtils->KmToMiles(km) : static_cast<qint64>(km));
    };
    const QString font = QStringLiteral("\tfont-family: Verdana, Arial, Helvetica, sans-serif;");
    const QString size = QStringLiteral("\tfont-size: 16px;");
    // With fixed widths a text longer than its column is cut off at the edge. With AutoColumn
    // these rules are left out and the columns can grow to their contents.
    QStringList fixedOnly;
    if (!AutoColumn)
        fixedOnly << QStringLiteral("   overflow: hidden;") << QStringLiteral("   text-overflow: clip;");
    const QStringList shared = QStringList{font, size, QStringLiteral("   white-space: nowrap;")} + fixedOnly;

    QStringList l;
    l << QStringLiteral("<!DOCTYPE HTML>") << QStringLiteral("<html lang=\"") + HtmlLanguageCode() + QStringLiteral("\">")
      << QStringLiteral("<head>")
      << QStringLiteral("<META NAME=\"GENERATOR\" CONTENT=\"HAVRIK ver. ") + version + QStringLiteral("\">")
      << QStringLiteral("<META charset=\"UTF-8\">")
      << QStringLiteral("<META NAME=\"viewport\" content=\"width=device-width, initial-scale=1.0\">")
      << QStringLiteral("<title>List of QSO from HAVRIK - ") + stationCall + QStringLiteral("</title>")
      << QStringLiteral("<style>");
    l << QStringLiteral(".cntr {") << QStringLiteral("\ttext-align:center;") << QStringLiteral("}");
    l << QStringLiteral(".norm {") << QStringLiteral("\tcolor: #000000;") << shared << QStringLiteral("}");
    l << QStringLiteral(".popis {") << QStringLiteral("\tcolor: #FFFFFF;") << shared << QStringLiteral("}");
    l << QStringLiteral(".hlava {") << QStringLiteral("\tbackground-color: #333366;") << shared << QStringLiteral("} ");
    l << QStringLiteral("table.a { ") << QStringLiteral("   border-style: none;") << QStringLiteral("   table-layout: auto;")
      << QStringLiteral("} ");
    l << QStringLiteral("table.b { ") << QStringLiteral("\tmargin-left: auto;") << QStringLiteral("\tmargin-right: auto;")
      << QStringLiteral("   border-width: 5px;") << QStringLiteral("   border-spacing: 1px;")
      << QStringLiteral("   border-style: solid;") << QStringLiteral("   white-space: nowrap;")
      << (AutoColumn ? QStringLiteral("    table-layout: auto;") : QStringLiteral("    table-layout: fixed;"))
      << fixedOnly << QStringLiteral("} ");
    l << QStringLiteral("td.a {") << QStringLiteral("   border: none;") << font << size << QStringLiteral("}");
    l << QStringLiteral("th {") << QStringLiteral("   border: 1px solid #333366;") << QStringLiteral("}");
    l << QStringLiteral("td {") << QStringLiteral("   border: 1px solid black;") << QStringLiteral("}");
    l << QStringLiteral("</style>") << QStringLiteral("</head>") << QString() << QStringLiteral("<body>");
    l << QStringLiteral("<h1 class=\"cntr\">QSO from station log of ") + stationCall + QStringLiteral(" </h1>");
    l << QStringLiteral("<br/>") << QStringLiteral("<table class=\"a\">");
    // The value cell is left open: the number is appended after arg(), and the closing tags come
    // with it, for the two distances from unitEnd.
    const QString row = QStringLiteral("<tr><td class=\"a\">%1</td><td class=\"a\">");
    l << row.arg(QStringLiteral("QSO count:")) + QString::number(count) + QStringLiteral("</td></tr>");
    l << row.arg(QStringLiteral("Main grid count:")) + QString::number(squares) + QStringLiteral("</td></tr>");
    l << row.arg(QStringLiteral("QSO total distance:")) + distance(static_cast<double>(total)) + unitEnd;
    l << row.arg(QStringLiteral("Longest QSO:")) + distance(longest) + unitEnd;
    l << QStringLiteral("</table>") << QStringLiteral("<br/><br/>") << QStringLiteral("<table class=\"b\">")
      << QStringLiteral("<tr>");
    // The test and the order are those of WriteHtmlRow, so with only ecDate and ecCallSign on, the
    // header and the data rows both get two cells.
    for (const THtmlColumn &c : cHtmlColumns)
        if (Flags[c.Flag])
            l << HtmlHeaderCell(QLatin1String(c.WidthKey), c.HeaderWidth, QLatin1String(c.CaptionKey),
                                QString::fromUtf8(c.Caption));
    l << QStringLiteral("</tr>");
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Makes one table row from the source's current record: it walks cHtmlColumns, fetches the value
// of each column switched on and lets HtmlCell escape and wrap it. The finished row goes to
// Buffer, and the file is written when that is full.
void TfrmExportProgress::WriteHtmlRow(const TSourceFields &f)
{
    const TdmUtils &u = *dmUtils;
    auto text = [](const TField *column) { return column->AsString(); };
    QString freq, rxfreq;
    // The satellite mode is worked out from both frequencies, so they are needed for it even when
    // their own columns are off. Making them once here also serves columns 5 and 40.
    if (Flags[ecFreq] || Flags[ecSatMode])
        freq = AdifFreqText(f.freq);
    if (Flags[ecRxFreq] || Flags[ecSatMode])
        rxfreq = AdifFreqText(f.rxfreq);

    QString row = QStringLiteral("<tr>\r\n");
    for (std::size_t i = 0; i < cHtmlColumns.size(); ++i) {
        const THtmlColumn &c = cHtmlColumns[i];
        if (!Flags[c.Flag])
            continue;
        QString value;
        // i + 1 is the entry's place in cHtmlColumns counted from 1; the flag can't serve here,
        // because the contest flags stand for two entries.
        switch (i + 1) {
        case 1: value = AdifDateColumnText(f.qsodate); break;
        case 2: value = text(f.time_on); break;
        case 3: value = text(f.time_off); break;
        case 4: value = text(f.callsign); break;
        case 5: value = freq; break;
        case 6: value = text(f.mode); break;
        case 7: value = text(f.rst_s); break;
        case 8: value = text(f.rst_r); break;
        case 9: value = text(f.name); break;
        case 10: value = text(f.qth); break;
        case 11: value = text(f.qsl_s); break;
        case 12: value = text(f.qsl_r); break;
        case 13: value = text(f.qsl_via); break;
        case 14: value = text(f.iota); break;
        case 15: value = text(f.award); break;
        case 16: value = text(f.loc); break;
        case 17: value = text(f.my_loc); break;
        case 18: value = text(f.operator_); break;
        case 19: {
            QString azimuth;
            u.LocatorDistanceAzimuth(u.CompleteLocator(text(f.my_loc)), text(f.loc), value, azimuth);
            if (ShowMiles && !value.isEmpty())
                value = QString::number(u.KmToMiles(value.toDouble()));
            break;
        }
        case 20: value = text(f.pwr); break;
        case 21: value = text(f.county); break;
        case 22: value = text(f.dxcc_ref); break;
        case 23: value = text(f.remarks); break;
        case 24: value = text(f.waz); break;
        case 25: value = text(f.itu); break;
        case 26: value = text(f.state); break;
        case 27: break; // the notes stay in the ADIF export
        case 28: value = text(f.lotw_qsls); break;
        case 29: value = DateCell(f.lotw_qslsdate); break;
        case 30: value = text(f.lotw_qslr); break;
        case 31: value = DateCell(f.lotw_qslrdate); break;
        case 32: value = text(f.cont); break;
        case 33: value = DateCell(f.qsls_date); break;
        case 34: value = DateCell(f.qslr_date); break;
        case 35: value = text(f.eqsl_qsl_sent); break;
        case 36: value = DateCell(f.eqsl_qslsdate); break;
        case 37: value = text(f.eqsl_qsl_rcvd); break;
        case 38: value = DateCell(f.eqsl_qslrdate); break;
        case 39: value = text(f.prop_mode); break;
        // A receive frequency of "0" is shown as blank. The variable itself keeps the "0", which
        // is what GetSatMode gets in column 42.
        case 40: value = rxfreq == QLatin1String("0") ? QString() : rxfreq; break;
        case 41: value = text(f.satellite); break;
        case 42:
            // For other propagation modes the value stays empty, and since this column has
            // NbspWhenEmpty off, its cell is written with nothing in it.
            if (text(f.prop_mode) == QLatin1String("SAT"))
                value = TdmSatellite::GetSatMode(freq, rxfreq);
            break;
        case 43: {
            const int number = f.profile->AsInteger();
            // Both 0 and -1 count as no profile. The blank marker is set here by hand because the
            // table has NbspWhenEmpty off for this column. Other numbers are looked up in the
            // cache that ExportHTML loads before the walk.
            value = number == 0 || number == -1 ? cNbsp : dmSqlUserData->GetCachedProfile(number);
            break;
        }
        case 44: value = text(f.contestname); break;
        // Received number, received message, sent number, sent message: the order follows the
        // captions NrR, MsgR, NrS and MsgS in the table.
        case 45: value = text(f.srx); break;
        case 46: value = text(f.srx_string); break;
        case 47: value = text(f.stx); break;
        case 48: value = text(f.stx_string); break;
        case 49: value = text(f.dok); break;
        default: break;
        }
        if (c.NbspWhenEmpty && value.isEmpty())
            value = cNbsp;
        row += HtmlCell(QLatin1String(c.WidthKey), c.CellWidth, value);
        row += QLatin1String("\r\n");
    }
    row += QLatin1String("</tr>\r\n");
    // The row is added whole and the size is tested afterwards, so Buffer may pass 65536 bytes by
    // part of a row; OpenExportFile reserves 4096 more for that. What is left below the limit
    // after the last row is written by ExportHTML. A failed write raises out of here and ends the
    // walk.
    Buffer += row.toUtf8();
    if (Buffer.size() >= 65536)
        FlushBuffer();
}

// Runs the HTML job from the settings to the closed file. An error up to and including
// OpenExportFile leaves FBusy false, so the window can still be closed by hand; after that
// FinishExport does the closing in both outcomes.
void TfrmExportProgress::ExportHTML()
{
    LoadColumns();
    const QString section = ExportSection();
    AutoColumn = ConfigIni->ReadBool(section, QLatin1String(cAutoColumnKey), false);
    ShowMiles = ConfigIni->ReadBool(QStringLiteral("Program"), QStringLiteral("ShowMiles"), false);
    // A job that failed leaves its widths in the cache, as the catch below doesn't clear it;
    // without this line the next one could use outdated settings.
    WidthStyles.clear();
    StationCall = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
    // The head is built from Flags, AutoColumn, ShowMiles and the call, so this can't move above
    // the lines that read them.
    OpenExportFile(HtmlPageHead(StationCall).toUtf8());

    // From here on the closing step runs whatever happens.
    FBusy = true;
    bool succeeded = false;
    try {
        // WalkSource repaints when this counter divides by the interval given below, here at rows
        // 0, 100, 200 and so on.
        RecordCounter = 0;
        ui->pBarProg->setValue(0);
        ui->pBarProg->setMaximum(qMax(dmData->GetQSOCount(), 0));
        // Has to come before the walk, where WriteHtmlRow takes profiles from this cache;
        // FinishExport clears it again.
        dmSqlUserData->LoadProfileCache();
        // WriteHtmlRow reads through the source's fields and ignores the row object, so engineRows
        // must stay off: the engine's reader moves on without source->Next(), which these fields
        // depend on. The select list is left empty too, so a whole-log walk reads all columns and
        // none of those the table may need is missing.
        WalkExportSource([this](const TSourceFields &f, TExportRow &) { WriteHtmlRow(f); }, 100);
        const QString version = dmData->ProgramVersion;
        const QStringList end{QStringLiteral("</table>"), QStringLiteral("<br> <br>"),
                              HasHomePage() ? QStringLiteral("<h5 class=\"cntr\"> <a href=\"") + QLatin1String(cHomePage) +
                                                  QStringLiteral("\">HAVRIK ver. ") + version + QStringLiteral(" </a></h5>")
                                            : QStringLiteral("<h5 class=\"cntr\"> HAVRIK ver. ") + version +
                                                  QStringLiteral(" </h5>"),
                              QStringLiteral("</body>"), QStringLiteral("</html>")};
        Buffer += (end.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
        // FinishExport clears Buffer without writing it, so the last rows and the closing tags
        // must reach the file before the commit.
        FlushBuffer();
        succeeded = true;
    } catch (...) {
        // Drops the unfinished file, ends the busy state and closes the window as rejected; the
        // exception then goes on to the guard around the timer's handler, which started the job.
        FinishExport(false);
        throw;
    }
    WidthStyles.clear();
    // Stands outside the try block because it raises by itself when the commit fails; inside, the
    // catch would run the closing step a second time.
    FinishExport(succeeded);
}
