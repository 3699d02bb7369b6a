/*
 * Describes every column the log exports can write and derives the flags for one export from that
 * table. The flags come either from the [Export] settings or, for the backup, from a fixed choice
 * that reads no settings. ExportColumnsRefusal then judges a set of flags, whichever way it was
 * made. The table, the flags and the enum share one index, so their order has to agree.
 */
#include "exchange/ExportColumns.h"

#include "core/MyIni.h"

// Row n belongs to the TExportColumn of value n, so a new column needs its enum name and its row
// at the same place; a row left out would shift the later ones and leave null pointers at the end.
// Example: ecCallSign is 3, and the fourth row gives the key CallSign (on by default), the width
// key WCallSign with "10" and the heading key WCallSign1 with "Call". Key and WidthKey are the
// names in the settings, so renaming one makes the value a user has saved under it go unread.
// Caption also appears in the refusal text.
const std::array<TExportColumnDef, ecColumnCount> ExportColumnDefs{{
    {"Date", "chkexDate", "Date", true, "WDate", "10", "Date"},
    {"Time on", "chkexTimeon", "time_on", true, "Wtime_on", "5", "Time on"},
    {"Time off", "chkexTimeoff", "time_off", false, "Wtime_off", "5", "Time off"},
    {"Call", "chkexCall", "CallSign", true, "WCallSign", "10", "Call"},
    {"Mode", "chkexMode", "Mode", true, "WMode", "6", "Mode"},
    {"Freq", "chkexFreq", "Freq", true, "WFreq", "10", "Freq"},
    {"RST sent", "chkexRSTS", "RST_S", true, "WRST_S", "4", "RSTs"},
    {"RST rcvd", "chkexRSTR", "RST_R", true, "WRST_R", "4", "RSTr"},
    {"Name", "chkexName", "Name", true, "WName", "20", "Name"},
    {"QTH", "chkexQTH", "QTH", true, "WQTH", "20", "QTH"},
    {"QSL sent", "chkexQSLS", "QSL_S", true, "WQSL_S", "2", "QSLs"},
    {"QSL received", "chkexQSLR", "QSL_R", true, "WQSL_R", "2", "QSLr"},
    {"QSL manager", "chkexQSLVIA", "QSL_VIA", true, "WQSL_VIA", "10", "QSL via"},
    {"Locator", "chkexLoc", "Locator", false, "WLocator", "6", "Loc"},
    {"My locator", "chkexMyLoc", "MyLoc", false, "WMyLoc", "6", "MyLoc"},
    {"Operator", "chkexOperator", "Operator", false, "WOperator", "10", "Operator"},
    {"Distance", "chkexDistance", "Distance", false, "WDistance", "5", "QRB"},
    {"IOTA", "chkexIOTA", "IOTA", false, "WIOTA", "7", "IOTA"},
    {"Award", "chkexAward", "Award", false, "WAward", "10", "Award"},
    {"County", "chkexCounty", "County", false, "WCounty", "10", "County"},
    {"Power", "chkexPower", "Power", false, "WPower", "4", "Pwr"},
    {"DXCC", "chkexDXCC", "DXCC", false, "WDXCC", "4", "DXCC"},
    {"Cmnt to QSO", "chkexRemarks", "Remarks", false, "WRemarks", "100", "Cmnt"},
    {"WAZ", "chkexWAZ", "WAZ", false, "WWAZ", "3", "WAZ"},
    {"ITU", "chkexITU", "ITU", false, "WITU", "3", "ITU"},
    {"Note", "chkexNote", "Note", false, "WNote", "50", "Note"},
    {"Profile", "chkProfile", "Profile", false, "WProfile", "20", "Profile"},
    {"State", "chkexState", "State", false, "WState", "10", "State"},
    {"LoTW QSL sent", "chkexLQSLS", "LQSLS", false, "WLQSLS", "2", "LQSLs"},
    {"LoTW QSLS date", "chkexLQSLSDate", "LQSLSDate", false, "WLQSLSDate", "10", "LQSLSdat"},
    {"LoTW QSL rcvd", "chkexLQSLR", "LQSLR", false, "WLQSLR", "2", "LQSLr"},
    {"LoTW QSLR date", "chkexLQSLRDate", "LQSLRDate", false, "WLQSLRDate", "10", "LQSLRdat"},
    {"Continent", "chkExCont", "Continent", false, "WContinent", "2", "Contin"},
    {"QSL sent date", "chkexQSLSDate", "QSLSDate", false, "WQSLSDate", "10", "QSLSdat"},
    {"QSL rcvd date", "chkexQSLRDate", "QSLRDate", false, "WQSLRDate", "10", "QSLRdat"},
    {"eQSL QSL sent", "chkexeQSLS", "eQSLS", false, "WeQSLS", "2", "eQSLs"},
    {"eQSL QSLS date", "chkexeQSLSDate", "eQSLSDate", false, "WeQSLSDate", "10", "eQSLSdat"},
    {"eQSL QSL rcvd", "chkexeQSLR", "eQSLR", false, "WeQSLR", "2", "eQSLr"},
    {"eQSL QSLR date", "chkexeQSLRDate", "eQSLRDate", false, "WeQSLRDate", "10", "eQSLRdat"},
    {"Propagation", "chkExPropagation", "Prop", false, "WProp", "6", "Propag"},
    {"RX frequency", "chkExRXFreq", "RxFreq", false, "WRxFreq", "10", "RX Freq"},
    {"Satellite name", "chkExSat", "SatName", false, "WSatName", "10", "Satellite"},
    {"SAT Mode", "chkExSatMode", "SatMode", false, "WSatMode", "10", "SAT Mode"},
    {"Contest name", "chkexContestName", "Contestname", false, "WContestName", "20", "Contest"},
    {"Contest nr", "chkexContestNr", "ContestNr", false, "WContestNr", "4", "Cont Nr"},
    {"Contest msg", "chkexContestMsg", "ContestMsg", false, "WContestMsg", "10", "Cont Msg"},
    {"DARC DOK", "chkDarcDok", "DarcDok", false, "WDarcDok", "10", "DarcDok"},
}};

// Reads just the flags; widths and headings stay in the settings. With an empty [Export] section
// the first thirteen columns except Time off are on and the rest are off.
TExportColumnFlags LoadExportColumnFlags(const TMyIni &ini)
{
    const QString section = QLatin1String(cExportSection);
    TExportColumnFlags flags;
    for (size_t i = 0; i < ExportColumnDefs.size(); ++i)
        flags.On[i] = ini.ReadBool(section, QLatin1String(ExportColumnDefs[i].Key), ExportColumnDefs[i].On);
    // AscTime has no row in the table, so its default of false is repeated here and in the
    // preferences form; the two must stay equal.
    flags.AscTime = ini.ReadBool(section, QLatin1String(cAscTimeKey), false);
    return flags;
}

TExportColumnFlags BackupExportColumnFlags()
{
    TExportColumnFlags flags;
    // Filling first and then switching off Distance means a column added to the enum later joins
    // the backup without a change here.
    flags.On.fill(true);
    flags.On[ecDistance] = false;
    flags.AscTime = false;
    return flags;
}

QString ExportColumnsRefusal(const TExportColumnFlags &flags)
{
    // One of the two is enough: a choice with the date but no call passes, although the text below
    // asks for both. The backup's flags have both and so pass.
    if (flags[ecCallSign] || flags[ecDate])
        return QString();
    // The names come from the table's captions, so the message asks for "Call" and "Date" just as
    // the table spells them.
    return QStringLiteral("The chosen columns hold neither the call nor the date, so the exported QSOs could not be "
                          "told apart.\nTick %1 and %2 in the export's column choice.")
        .arg(QLatin1String(ExportColumnDefs[ecCallSign].Caption), QLatin1String(ExportColumnDefs[ecDate].Caption));
}
