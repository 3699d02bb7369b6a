/*
 * Gives the statistics tests a known database and a text view of the windows' grids. SetUp empties
 * the log, fills the DXCC tables, loads the DXCC module and fixes the band list. A test then adds
 * rows with Qso and settings with Set before it opens a window, and compares what GridRows or
 * Child finds there. TearDown undoes this in reverse, ending with the base class.
 */
#pragma once
// A log open on either engine with the DXCC module, three enabled bands
// (40M, 20M, 2M), a fixed program version for the pages, crafted QSOs and
// the save dialogs answered by the test.
#include "data/dmDXCC.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "statistics/AwardStat.h"
#include "tests/data/OpenDataModule.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <map>

inline QString S(const char *text) { return QString::fromUtf8(text); }

// GoogleTest finds these overloads by argument-dependent lookup, since QString is in the global
// namespace; a failed comparison then shows readable text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "{\n";
    for (const QString &text : list)
        *os << "  \"" << text.toStdString() << "\"\n";
    *os << "}";
}

template <typename T> T *Child(const QObject *owner, const char *name)
{
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A missing child is reported by name and null still goes back to the caller.
    T *child = owner->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Every row of a string grid, cells joined by "|".
inline QStringList GridRows(const QTableWidget *grid)
{
    QStringList rows;
    // Starts at row 0, so a heading row kept in the grid is the first string. GridText takes the
    // column before the row.
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << GridText(grid, c, r);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

class TStatTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // A skip or a fatal failure in the base SetUp merely returns here, so without this check
        // the statements below would still run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The reference rows give the DXCC module its deleted entities.
        Exec(ImpExp.ClearDxccRefSql());
        Exec(ImpExp.InsertDxccRefSql(S("K"), S("United States"), S("NA"), S("5"), S("37.60N"), S("91.87W"), S("8"),
                                     S("5"), 291));
        Exec(ImpExp.InsertDeletedDxccRefSql(S("VQ9/a*"), S("Aldabra"), S("AF"), S("-4"), S("9.40S"), S("46.40E"),
                                            S("53"), S("39"), 8));
        Quiet([&] {
            Dxcc = std::make_unique<TdmDXCC>();
            Dxcc->LoadDXCCRefArray();
        });
        Dm->ProgramVersion = S("9.9.9_Test");
        // Clears bands left by the base set-up. The second string is the column heading: the grids
        // show 7, 14, 144 in this order.
        Utils->EnabledBands.fill(TEnabledBand());
        Utils->EnabledBands[0] = {S("40M"), S("7")};
        Utils->EnabledBands[1] = {S("20M"), S("14")};
        Utils->EnabledBands[2] = {S("2M"), S("144")};
        Exec(S("DELETE FROM havrik_main"));
        // The entities of the crafted logs; VQ9/a* stands for a deleted one.
        Exec(S("DELETE FROM dxcc_id"));
        Exec(S("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (230, 'DL', 'Fed. Rep. of Germany'), "
               "(291, 'K', 'United States'), (339, 'JA', 'Japan'), (90, '9Y', 'Trinidad & Tobago'), "
               "(6, 'KL', 'Alaska'), (110, 'KH6', 'Hawaii'), (8, 'VQ9/a*', 'Aldabra')"));
        // The lambda reads SaveAnswer when a dialog asks, so a test may set it at any time before
        // that. It holds this, hence the restore in TearDown.
        PreviousSave = SetSaveDialogAnswerer([this](QFileDialog *) { return SaveAnswer; });
    }
    void TearDown() override
    {
        SetSaveDialogAnswerer(PreviousSave);
        Quiet([&] { Dxcc.reset(); });
        TOpenDataModuleTest::TearDown();
    }

    // One QSO; columns not given keep their defaults. Values are SQL
    // literals as written ("'CW'", "14.025").
    void Qso(std::map<QString, QString> values)
    {
        std::map<QString, QString> row{{S("qsodate"), S("'2026-12-01'")}, {S("time_on"), S("'10:00'")},
                                       {S("callsign"), S("'K1XYZ'")},     {S("freq"), S("14.025")},
                                       {S("band"), S("'20M'")},           {S("mode"), S("'CW'")},
                                       {S("adif"), S("291")},             {S("qsl_r"), S("''")},
                                       {S("lotw_qslr"), S("''")},         {S("eqsl_qsl_rcvd"), S("''")}};
        // A given column replaces its default or is added: {waz, 5} gives the ten defaults plus
        // waz. The map keeps columns unique and both lists in the same order.
        for (auto &[k, v] : values)
            row[k] = v;
        QStringList columns, literals;
        for (auto &[k, v] : row) {
            columns << k;
            literals << v;
        }
        Exec(S("INSERT INTO havrik_main (%1) VALUES (%2)").arg(columns.join(S(", ")), literals.join(S(", "))));
    }

    void Set(const char *section, const char *key, const QString &value)
    {
        ConfigIni->WriteString(QLatin1String(section), QLatin1String(key), value);
    }
    QString Get(const char *section, const char *key)
    {
        return ConfigIni->ReadString(QLatin1String(section), QLatin1String(key), S("<none>"));
    }

    std::unique_ptr<TdmDXCC> Dxcc;
    QString SaveAnswer;
    TSaveDialogAnswerer PreviousSave;
    QTemporaryDir Out;
};
