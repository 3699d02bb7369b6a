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

template <typename T> T *Child(const QObject *owner, const char *name)
{
    T *child = owner->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Every row of a string grid, cells joined by "|".
inline QStringList GridRows(const QTableWidget *grid)
{
    QStringList rows;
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
        if (IsSkipped() || HasFatalFailure())
            return;
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        Dm->ProgramVersion = S("9.9.9_Test");
        Utils->EnabledBands.fill(TEnabledBand());
        Utils->EnabledBands[0] = {S("40M"), S("7")};
        Utils->EnabledBands[1] = {S("20M"), S("14")};
        Utils->EnabledBands[2] = {S("2M"), S("144")};
        Exec(S("DELETE FROM havrik_main"));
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
