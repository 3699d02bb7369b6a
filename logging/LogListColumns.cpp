/*
 * Holds the rules for the log list's columns: the table of known fields, which of them stay hidden
 * or are centred, how a frequency is written, and how a column is switched on or off. The two name
 * checks compare case-sensitively and expect upper-case names, so SetLogColumnVisible converts a
 * field name before it asks. The tables are built on first use and then shared.
 */
#include "logging/LogListColumns.h"

#include <QStringList>

// The reference stays valid for the rest of the program, so callers can keep it without copying
// the table.
const std::vector<TLogColumnKey> &LogColumnKeys()
{
    static const std::vector<TLogColumnKey> keys = {
        {"QSODATE", "Date", true},
        {"TIME_ON", "time_on", true},
        {"TIME_OFF", "time_off", false},
        {"CALLSIGN", "CallSign", true},
        {"MODE", "Mode", true},
        {"FREQ", "Freq", true},
        {"RST_S", "RST_S", true},
        {"RST_R", "RST_R", true},
        {"NAME", "Name", true},
        {"QTH", "QTH", true},
        {"QSL_S", "QSL_S", true},
        {"QSL_R", "QSL_R", true},
        {"QSL_VIA", "QSL_VIA", false},
        {"LOC", "Locator", false},
        {"MY_LOC", "MyLoc", false},
        {"IOTA", "IOTA", false},
        {"AWARD", "Award", false},
        {"COUNTY", "County", false},
        {"PWR", "Power", false},
        {"DXCC_REF", "DXCC", false},
        {"REMARKS", "Remarks", false},
        {"WAZ", "WAZ", false},
        {"ITU", "ITU", false},
        {"STATE", "State", false},
        {"LOTW_QSLSDATE", "LoTWQSLSDate", false},
        {"LOTW_QSLRDATE", "LoTWQSLRDate", false},
        {"LOTW_QSLS", "LoTWQSLS", false},
        {"LOTW_QSLR", "LOTWQSLR", false},
        {"CONT", "Cont", false},
        {"QSLS_DATE", "QSLSDate", false},
        {"QSLR_DATE", "QSLRDate", false},
        {"EQSL_QSL_SENT", "eQSLQSLS", false},
        {"EQSL_QSLSDATE", "eQSLQSLSDate", false},
        {"EQSL_QSL_RCVD", "eQSLQSLR", false},
        {"EQSL_QSLRDATE", "eQSLQSLRDate", false},
        {"QSLR", "QSLRAll", false},
        {"COUNTRY", "Country", false},
        {"PROP_MODE", "Propagation", false},
        {"RXFREQ", "RXFreq", false},
        {"SATELLITE", "SatelliteName", false},
        {"CONTESTNAME", "ContestName", false},
        {"STX", "STX", false},
        {"SRX", "SRX", false},
        {"STX_STRING", "ContMsgSent", false},
        {"SRX_STRING", "ContMsgRcvd", false},
        {"DOK", "DarcDok", false},
        {"OPERATOR", "Operator", false},
    };
    return keys;
}

// A lower-case name such as "band" is not found and gives false.
bool IsAlwaysHiddenColumn(const QString &upperFieldName)
{
    static const QStringList names = {
        QStringLiteral("BAND"),     QStringLiteral("QSO_DXCC"), QStringLiteral("PROFILE"),
        QStringLiteral("ID_HAVRIK_MAIN"), QStringLiteral("IDCALL"), QStringLiteral("CLUB_NR1"),
        QStringLiteral("CLUB_NR2"), QStringLiteral("CLUB_NR3"), QStringLiteral("CLUB_NR4"),
        QStringLiteral("CLUB_NR5")};
    return names.contains(upperFieldName);
}

bool IsCentredColumn(const QString &upperFieldName)
{
    static const QStringList names = {
        QStringLiteral("TIME_ON"),   QStringLiteral("TIME_OFF"),  QStringLiteral("MODE"),
        QStringLiteral("QSL_S"),     QStringLiteral("QSL_R"),     QStringLiteral("DXCC_REF"),
        QStringLiteral("IOTA"),      QStringLiteral("LOC"),       QStringLiteral("MY_LOC"),
        QStringLiteral("WAZ"),       QStringLiteral("ITU"),       QStringLiteral("STATE"),
        QStringLiteral("LOTW_QSLS"), QStringLiteral("LOTW_QSLR"), QStringLiteral("EQSL_QSL_SENT"),
        QStringLiteral("EQSL_QSL_RCVD"), QStringLiteral("QSLR")};
    return names.contains(upperFieldName);
}

// Numbers get three decimals, so 7.1 is shown as "7.100". Null and zero both give an empty cell.
QString FreqCellText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    bool ok = false;
    const double freq = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        return value.toString();
    if (freq == 0)
        return QString();
    return QString::number(freq, 'f', 3);
}

// Names are compared without regard to case. The loop does not stop at a match, so duplicate
// entries of a field all change together.
bool SetLogColumnVisible(TLogListColumns &columns, const QString &name, bool visible)
{
    bool found = false;
    for (TLogListColumn &column : columns) {
        const QString upper = column.FieldName.toUpper();
        // Runs for each column on each call, so an always-hidden column that was stored as visible
        // is switched off even when another name was asked for.
        if (IsAlwaysHiddenColumn(upper))
            column.Visible = false;
        if (upper == name.toUpper()) {
            column.Visible = visible;
            // A column of width 0 would stay unseen although marked visible; a width already set
            // is kept.
            if (visible && column.Width == 0)
                column.Width = 60;
            found = true;
        }
    }
    // Showing a field that the list lacks appends it at the end, while hiding one changes nothing.
    if (!found && visible)
        columns.push_back({name.toLower(), 60, true});
    // Tells whether the column was there before the call, so it is false for one that was just
    // appended.
    return found;
}
