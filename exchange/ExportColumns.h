#pragma once
// The columns the ADIF and HTML exports of the log can write, with their
// [Export] keys: a Boolean key per column, its HTML width (W...) and
// heading (W...1), and the two options of the whole export.
#include <array>
#include <cstddef>

#include <QString>

class TMyIni;

enum TExportColumn : int {
    ecDate, ecTimeOn, ecTimeOff, ecCallSign, ecMode, ecFreq, ecRstS, ecRstR, ecName, ecQth, ecQslS, ecQslR,
    ecQslVia, ecLocator, ecMyLoc, ecOperator, ecDistance, ecIota, ecAward, ecCounty, ecPower, ecDxcc, ecRemarks,
    ecWaz, ecItu, ecNote, ecProfile, ecState, ecLQslS, ecLQslSDate, ecLQslR, ecLQslRDate, ecContinent,
    ecQslSDate, ecQslRDate, eceQslS, eceQslSDate, eceQslR, eceQslRDate, ecProp, ecRxFreq, ecSatName, ecSatMode,
    ecContestName, ecContestNr, ecContestMsg, ecDarcDok,
    ecColumnCount
};

struct TExportColumnDef
{
    const char *Caption;
    const char *CheckBox;
    const char *Key;
    bool On;
    const char *WidthKey; // the heading key is this + "1"
    const char *Width;
    const char *Heading;
};

inline constexpr char cExportSection[] = "Export";

// In the order of the column dialog.
extern const std::array<TExportColumnDef, ecColumnCount> ExportColumnDefs;

inline constexpr char cAscTimeKey[] = "AscTime";
inline constexpr char cAutoColumnKey[] = "HTMLAutoColumn";

// What one export writes: a flag per column and the order of a whole-log export.
struct TExportColumnFlags
{
    std::array<bool, ecColumnCount> On{};
    bool AscTime = false;
    bool operator[](TExportColumn c) const { return On[static_cast<std::size_t>(c)]; }
};

// The flags from [Export], each missing key at its default.
TExportColumnFlags LoadExportColumnFlags(const TMyIni &ini);
// Every column but Distance, newest first: the exit backup's choice.
TExportColumnFlags BackupExportColumnFlags();
// Why an ADIF or HTML export of these columns is refused, empty when it is
// not: records with neither the call nor the date tell no QSO apart.
QString ExportColumnsRefusal(const TExportColumnFlags &flags);
