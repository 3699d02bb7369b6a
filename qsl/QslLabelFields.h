#pragma once
// The 29 fields of a QSO block of the QSL label file, in writing order:
// the [QSLExport] key the export reads (keys match in any letter case), the
// spelling the field chooser stores, its check box, and whether the chooser
// ticks it for a key never stored.
#include <array>

struct TQslLabelField
{
    const char *Key;
    const char *StoredKey;
    const char *Box;
    bool ShownByDefault;
};

inline constexpr int cQslLabelFieldCount = 29;
inline constexpr int cQslLabelRstS = 6; // indexes of the fields that can be split
inline constexpr int cQslLabelRstR = 7;

inline constexpr std::array<TQslLabelField, cQslLabelFieldCount> cQslLabelFields{{
    {"Date", "Date", "chkDate", true},
    {"time_on", "time_on", "chkTimeOn", true},
    {"time_off", "time_off", "chkTimeOff", false},
    {"CallSign", "CallSign", "chkCallSign", true},
    {"Mode", "Mode", "chkMode", true},
    {"Freq", "Freq", "chkFreq", false},
    {"RST_S", "RST_S", "chkRST_S", true},
    {"RST_R", "RST_R", "chkRST_R", false},
    {"Name", "Name", "chkName", false},
    {"QTH", "QTH", "chkQTH", false},
    {"band", "Band", "chkBand", true},
    {"Propagation", "Propagation", "chkPropagation", false},
    {"Satellite", "Satellite", "chkSatellite", false},
    {"ContestName", "ContestName", "chkContestname", false},
    {"QSL_S", "QSL_S", "chkQSL_S", false},
    {"QSL_R", "QSL_R", "chkQSL_R", false},
    {"QSL_VIA", "QSL_VIA", "chkQSL_VIA", true},
    {"locator", "Locator", "chkLoc", false},
    {"MyLoc", "MyLoc", "chkMyLoc", false},
    {"Distance", "Distance", "chkDistance", false},
    {"IOTA", "IOTA", "chkIOTA", false},
    {"award", "Award", "chkAward", false},
    {"power", "Power", "chkPower", false},
    {"Remarks", "Remarks", "chkRemarks", true},
    {"QSLMsg", "QSLMsg", "chkQSLMsg", true},
    {"ContestNrS", "ContestNrS", "chkContestNrS", false},
    {"ContestMsgS", "ContestMsgS", "chkContestMsgS", false},
    {"ContestNrR", "ContestNrR", "chkContestNrR", false},
    {"ContestMsgR", "ContestMsgR", "chkContestMsgR", false},
}};
