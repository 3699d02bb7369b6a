#pragma once
// The default band plan a new band table starts with: band, lower and upper
// edge, end of the CW segment, start of the data and of the phone segment,
// in MHz, as the texts that go into the statement. The edges hold the ADIF
// band ranges, which take in every region's allocation, so a QSO that ADIF
// calls valid is never refused; where an older row was already wider it
// keeps its edge, so no frequency taken before is refused now.
#include <array>

struct TDefaultBandRow
{
    const char *Band;
    const char *Begin;
    const char *End;
    const char *Cw;
    const char *Rtty;
    const char *Ssb;
};

inline constexpr std::array<TDefaultBandRow, 31> DefaultBandRows = {{
    {"2190M", "0.135", "0.139", "0.135", "0.139", "0.139"},
    {"630M", "0.472", "0.480", "0.472", "0.472", "0.480"},
    {"160M", "1.80", "2.0", "1.838", "1.839", "1.843"},
    {"80M", "3.5", "4.0", "3.580", "3.580", "3.620"},
    {"60M", "5.0", "5.9", "5.2", "5.2", "5.3"},
    {"40M", "7.0", "7.300", "7.035", "7.035", "7.043"},
    {"30M", "10.100", "10.150", "10.140", "10.142", "10.150"},
    {"20M", "14.000", "14.350", "14.070", "14.070", "14.112"},
    {"17M", "18.068", "18.168", "18.095", "18.095", "18.111"},
    {"15M", "21.000", "21.450", "21.070", "21.070", "21.120"},
    {"12M", "24.890", "24.990", "24.915", "24.915", "24.931"},
    {"10M", "28.000", "30.000", "28.070", "28.070", "28.300"},
    {"8M", "40.0000", "45.0000", "40.3000", "40.3000", "40.6800"},
    {"6M", "50.000", "54.000", "50.110", "50.110", "50.120"},
    {"5M", "54.0000", "69.9000", "59.5000", "59.6000", "59.6000"},
    {"4M", "70.000", "71.000", "70.150", "70.150", "70.150"},
    {"2M", "144.00", "148.00", "144.110", "144.110", "144.150"},
    {"1.25M", "219.00", "225.00", "221.0", "221.0", "222.0"},
    {"70CM", "420.000", "450.000", "432.100", "432.100", "433.600"},
    {"33CM", "902.000", "928.000", "903.000", "903.000", "910.000"},
    {"23CM", "1240.000", "1300.000", "1245.000", "1250.000", "1260.000"},
    {"13CM", "2300", "2450", "2310", "2310", "2320"},
    {"9CM", "3300", "3500", "3400", "3400", "3420"},
    {"6CM", "5650", "5925", "5670", "5670", "5675"},
    {"3CM", "10000", "10500", "10500", "10500", "10500"},
    {"1.25CM", "24000", "24250", "24240", "24250", "24250"},
    {"6MM", "47000", "47200", "47100", "47100", "47200"},
    {"4MM", "75500", "81500", "75500", "81500", "81500"},
    {"2.5MM", "119980", "123000", "122250", "123000", "123000"},
    {"2MM", "134000", "149000", "141000", "141000", "141000"},
    {"1MM", "241000", "250000", "241000", "248000", "248000"},
}};

// Edges of the rows older logs were given, before they took the ADIF ranges.
// The upgrade moves a row to the new edges only while it still has these,
// so a row the user edited stays as it is.
struct TWidenedBandEdges
{
    const char *Band;
    const char *OldBegin;
    const char *OldEnd;
    const char *Begin;
    const char *End;
};

inline constexpr std::array<TWidenedBandEdges, 10> WidenedBandEdges = {{
    {"80M", "3.5", "3.8", "3.5", "4.0"},
    {"40M", "7.0", "7.2", "7.0", "7.3"},
    {"6M", "50", "52", "50", "54"},
    {"2M", "144", "146", "144", "148"},
    {"70CM", "430", "440", "420", "450"},
    {"9CM", "3400", "3475", "3300", "3500"},
    {"6CM", "5650", "5850", "5650", "5925"},
    {"2.5MM", "122250", "123000", "119980", "123000"},
    {"2MM", "134000", "141000", "134000", "149000"},
    {"1MM", "241000", "248000", "241000", "250000"},
}};
