#pragma once
// The band plan in memory and the constant tables around it: band names,
// the settings keys and column labels of the bands, the built-in modes, and
// the frequency-to-band lookup shared with the DX-cluster module.
#include "core/Fixed4.h"

#include <QLatin1String>
#include <QString>

#include <array>
#include <optional>
#include <vector>

inline constexpr int cBandCount = 31;

// One row of the band-limit table; a row never filled has an empty name and
// both limits 0.
struct TBandLimit
{
    QString Band;
    TFixed4 Lower;
    TFixed4 Upper;
};
using TBandLimits = std::array<TBandLimit, cBandCount>;

// The columns of one `bands` row that the band plan reads.
struct TBandRow
{
    QString band;
    TFixed4 b_begin;
    TFixed4 b_end;
    TFixed4 cw;
    TFixed4 rtty;
    TFixed4 ssb;
};

// One slot of the enabled bands: band name and column label.
struct TEnabledBand
{
    QString Name;
    QString Label;
};
using TEnabledBands = std::array<TEnabledBand, cBandCount>;

// Fixed order; 5M comes before 6M and 8M after it. Pick lists offer the
// first 30.
inline constexpr std::array<QLatin1String, cBandCount> BandNames{{
    QLatin1String("2190M"), QLatin1String("630M"), QLatin1String("160M"), QLatin1String("80M"),
    QLatin1String("60M"),   QLatin1String("40M"),  QLatin1String("30M"),  QLatin1String("20M"),
    QLatin1String("17M"),   QLatin1String("15M"),  QLatin1String("12M"),  QLatin1String("10M"),
    QLatin1String("5M"),    QLatin1String("6M"),   QLatin1String("8M"),   QLatin1String("4M"),
    QLatin1String("2M"),    QLatin1String("1.25M"), QLatin1String("70CM"), QLatin1String("33CM"),
    QLatin1String("23CM"),  QLatin1String("13CM"), QLatin1String("9CM"),  QLatin1String("6CM"),
    QLatin1String("3CM"),   QLatin1String("1.25CM"), QLatin1String("6MM"), QLatin1String("4MM"),
    QLatin1String("2.5MM"), QLatin1String("2MM"),  QLatin1String("1MM"),
}};

// A band the operator can switch on: its [Bands] key with the key's default
// and its two column labels. In the order the enabled bands are built
// (4M and 1.25M before 2M); 8M and 5M have no entry, so they are never on.
struct TBandSetting
{
    QLatin1String Band;
    QLatin1String Key;
    bool Default;
    QLatin1String MHzLabel;
    QLatin1String MetreLabel;
};

inline constexpr std::array<TBandSetting, 29> BandSettings{{
    {QLatin1String("2190M"), QLatin1String("137kHz"), false, QLatin1String("136k"), QLatin1String("2.2k")},
    {QLatin1String("630M"), QLatin1String("472kHz"), false, QLatin1String("472k"), QLatin1String("0.5k")},
    {QLatin1String("160M"), QLatin1String("160m"), true, QLatin1String("1.8"), QLatin1String("160")},
    {QLatin1String("80M"), QLatin1String("80m"), true, QLatin1String("3.5"), QLatin1String("80")},
    {QLatin1String("60M"), QLatin1String("60m"), false, QLatin1String("5"), QLatin1String("60")},
    {QLatin1String("40M"), QLatin1String("40m"), true, QLatin1String("7"), QLatin1String("40")},
    {QLatin1String("30M"), QLatin1String("30m"), true, QLatin1String("10.1"), QLatin1String("30")},
    {QLatin1String("20M"), QLatin1String("20m"), true, QLatin1String("14"), QLatin1String("20")},
    {QLatin1String("17M"), QLatin1String("17m"), true, QLatin1String("18"), QLatin1String("17")},
    {QLatin1String("15M"), QLatin1String("15m"), true, QLatin1String("21"), QLatin1String("15")},
    {QLatin1String("12M"), QLatin1String("12m"), true, QLatin1String("24"), QLatin1String("12")},
    {QLatin1String("10M"), QLatin1String("10m"), true, QLatin1String("28"), QLatin1String("10")},
    {QLatin1String("6M"), QLatin1String("6m"), true, QLatin1String("50"), QLatin1String("6m")},
    {QLatin1String("4M"), QLatin1String("4m"), false, QLatin1String("70"), QLatin1String("4m")},
    {QLatin1String("1.25M"), QLatin1String("1.25m"), false, QLatin1String("220"), QLatin1String("1.25m")},
    {QLatin1String("2M"), QLatin1String("2m"), true, QLatin1String("144"), QLatin1String("2m")},
    {QLatin1String("70CM"), QLatin1String("70cm"), true, QLatin1String("430"), QLatin1String("70c")},
    {QLatin1String("33CM"), QLatin1String("33cm"), false, QLatin1String("902"), QLatin1String("33c")},
    {QLatin1String("23CM"), QLatin1String("23cm"), false, QLatin1String("1260"), QLatin1String("23c")},
    {QLatin1String("13CM"), QLatin1String("13cm"), false, QLatin1String("2300"), QLatin1String("13c")},
    {QLatin1String("9CM"), QLatin1String("8cm"), false, QLatin1String("3400"), QLatin1String("8cm")},
    {QLatin1String("6CM"), QLatin1String("5cm"), false, QLatin1String("5650"), QLatin1String("5cm")},
    {QLatin1String("3CM"), QLatin1String("3cm"), false, QLatin1String("10G"), QLatin1String("3cm")},
    {QLatin1String("1.25CM"), QLatin1String("1cm"), false, QLatin1String("24G"), QLatin1String("1cm")},
    {QLatin1String("6MM"), QLatin1String("47GHz"), false, QLatin1String("47G"), QLatin1String("6mm")},
    {QLatin1String("4MM"), QLatin1String("76GHz"), false, QLatin1String("76G"), QLatin1String("4mm")},
    {QLatin1String("2.5MM"), QLatin1String("122GHz"), false, QLatin1String("122G"), QLatin1String("2.5mm")},
    {QLatin1String("2MM"), QLatin1String("134GHz"), false, QLatin1String("134G"), QLatin1String("2mm")},
    {QLatin1String("1MM"), QLatin1String("241GHz"), false, QLatin1String("241G"), QLatin1String("1mm")},
}};

inline constexpr std::array<QLatin1String, 51> BuiltInModes{{
    QLatin1String("CW"),     QLatin1String("SSB"),    QLatin1String("AM"),      QLatin1String("FM"),
    QLatin1String("RTTY"),   QLatin1String("SSTV"),   QLatin1String("PACTOR"),  QLatin1String("PSK"),
    QLatin1String("ATV"),    QLatin1String("CLOVER"), QLatin1String("GTOR"),    QLatin1String("MTOR"),
    QLatin1String("PSK31"),  QLatin1String("HELL"),   QLatin1String("MT63"),    QLatin1String("QRSS"),
    QLatin1String("CWQ"),    QLatin1String("BPSK31"), QLatin1String("MFSK"),    QLatin1String("JT44"),
    QLatin1String("FSK44"),  QLatin1String("WSJT"),   QLatin1String("AMTOR"),   QLatin1String("THROB"),
    QLatin1String("BPSK63"), QLatin1String("PACKET"), QLatin1String("OLIVIA"),  QLatin1String("MFSK16"),
    QLatin1String("JS8"),    QLatin1String("JT4"),    QLatin1String("JT6M"),    QLatin1String("JT65"),
    QLatin1String("JT65A"),  QLatin1String("JT65B"),  QLatin1String("JT65C"),   QLatin1String("JT9"),
    QLatin1String("QRA64"),  QLatin1String("ISCAT"),  QLatin1String("MSK144"),  QLatin1String("FT8"),
    QLatin1String("FT4"),    QLatin1String("FST4"),   QLatin1String("FSK441"),  QLatin1String("PSK125"),
    QLatin1String("PSK63"),  QLatin1String("WSPR"),   QLatin1String("PSK250"),  QLatin1String("ROS"),
    QLatin1String("DIGITALVOICE"), QLatin1String("FT2"), QLatin1String("JTTY"),
}};

// The frequency text as a four-place value: blanks and control characters
// cut from both ends, "." or "," as the one decimal separator; nullopt for
// anything else. kHz texts are turned into MHz (rounded to four places).
std::optional<TFixed4> ParseBandFreq(const QString &freq, bool kHz);

// Band name of the row 0..lastIndex (clamped to the table) whose limits
// hold the frequency, both edges included; the lowest such index wins.
// Empty when the text is no number or no row holds it. Reads only its
// arguments, so any thread may call it on a table of its own.
QString BandOfFreq(const QString &freq, const TBandLimits &limits, int lastIndex, bool kHz);
// The search step of BandOfFreq on a parsed value.
QString BandOfValue(TFixed4 value, const TBandLimits &limits, int lastIndex);

// The default band plan (DefaultBandRows) as values, in storage order.
std::vector<TBandRow> DefaultBandTable();
// Its row of a band (exact name), nullopt when there is none.
std::optional<TBandRow> DefaultBandRow(const QString &band);
