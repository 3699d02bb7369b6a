// Values at their edges give the same ADIF file as the export gave before
// its rows were read as bytes: non-ASCII text of two to four bytes a
// character, blanks around an RST, empty and missing values, line feeds in
// a call, short times, frequencies at the ends of their range, and on
// SQLite values of another type than their column's (whole numbers in text
// columns, a fraction in a number column, text in a number column, bytes
// that are no UTF-8, a byte-order mark, a blob, a date in another form).
// The first QSO of the file is read through the fields, the others
// straight from SQLite's rows, so both paths meet every kind of value.
// The digests were taken from the export before that change.
#include "tests/exchange/AdifExportFixture.h"

#include <QCryptographicHash>

namespace {

class TAdifExportValueTest : public TAdifExportTest
{
protected:
    void FillLog()
    {
        const auto qso = [&](const char *date, const char *time, QMap<QString, QString> columns) {
            columns[QStringLiteral("qsodate")] = QLatin1String(date);
            columns[QStringLiteral("time_on")] = QLatin1String(time);
            AddQso(columns);
        };
        // The newest QSO, first in the file.
        qso("2025-12-31", "23:59", {{QStringLiteral("name"), QStringLiteral("Paul")}});
        qso("2025-12-30", "10:00",
            {{QStringLiteral("name"), QStringLiteral("J\u00FCrg \U0001D11E")},
             {QStringLiteral("qth"), QStringLiteral("\u0141\u00F3d\u017A")},
             {QStringLiteral("qsl_via"), QStringLiteral("\u00D8Z1ABC")},
             {QStringLiteral("rst_s"), QStringLiteral(" \t59 9 ")},
             {QStringLiteral("rst_r"), QStringLiteral("\u00E959")},
             {QStringLiteral("remarks"), QStringLiteral("\u20AC 5 \U0001F600")},
             {QStringLiteral("mode"), QStringLiteral("SSB")},
             {QStringLiteral("operator"), QStringLiteral("XX9XX")}});
        qso("2025-12-29", "9:5",
            {{QStringLiteral("callsign"), QStringLiteral("DL1\nABC")},
             {QStringLiteral("name"), QString()},
             {QStringLiteral("qsl_s"), QStringLiteral("NS")},
             {QStringLiteral("qsl_r"), QStringLiteral("Q")},
             {QStringLiteral("freq"), QStringLiteral("0")},
             {QStringLiteral("operator"), QStringLiteral("OK1OP")},
             {QStringLiteral("lotw_qslr"), QStringLiteral("L")},
             {QStringLiteral("eqsl_qsl_rcvd"), QStringLiteral("E")},
             {QStringLiteral("eqsl_qslsdate"), QStringLiteral("2025-02-03")}});
        qso("2025-12-28", "",
            {{QStringLiteral("qsl_s"), QStringLiteral("N")},
             {QStringLiteral("freq"), QStringLiteral("999999.9999")},
             {QStringLiteral("rxfreq"), QStringLiteral("0.0001")},
             {QStringLiteral("prop_mode"), QStringLiteral("SAT")},
             {QStringLiteral("mode"), QStringLiteral("NOSUCHMODE")},
             {QStringLiteral("itu"), QStringLiteral("0")},
             {QStringLiteral("waz"), QStringLiteral("40")},
             {QStringLiteral("stx"), QStringLiteral("001")},
             {QStringLiteral("srx"), QString()}});
        qso("2025-12-27", "12:34",
            {{QStringLiteral("freq"), QStringLiteral("-7.1")},
             {QStringLiteral("rxfreq"), QStringLiteral("145.9500")},
             {QStringLiteral("qsl_s"), QStringLiteral("B")}});
        // Nothing in the optional columns at all.
        Exec(QStringLiteral("UPDATE havrik_main SET qsl_via = NULL, stx = NULL, dok = NULL, eqsl_qslrdate = NULL "
                            "WHERE qsodate = '2025-12-27'"));
        if (!IsSqlite())
            return;
        qso("2025-12-26", "08:00", {});
        Exec(QStringLiteral(
            "UPDATE havrik_main SET rst_s = 599, rst_r = 57.5, itu = 28.5, waz = 'abc', name = CAST(X'4AC3' AS TEXT), "
            "qth = CAST(X'EFBBBF4272' AS TEXT), qsl_via = X'414243', qsl_s = CAST(X'EDA080' AS TEXT), "
            "mode = CAST(X'C0AF' AS TEXT), callsign = 'DL' || CAST(X'F4908080' AS TEXT), time_on = 1234, "
            "eqsl_qslsdate = '2025-2-3', lotw_qslsdate = 20250101, rxfreq = 3 WHERE qsodate = '2025-12-26'"));
        qso("2025-12-25", "07:00", {});
        Exec(QStringLiteral("UPDATE havrik_main SET qsodate = '2025-1-2', freq = 1e-5, rxfreq = 1e15, profile = '1', "
                            "state = NULL WHERE qsodate = '2025-12-25'"));
    }

    QString Digest(const QString &path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no file)");
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(24));
    }
};

TEST_P(TAdifExportValueTest, ValuesAtTheirEdgesGiveTheFileTheyGaveBefore)
{
    FillLog();
    Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) "
                        "VALUES (1, 'JN79XA', 'Brno', 'IC-7300', '', 1)"));
    // Default columns, then every one but the distance (whose figures come
    // from the locators, not from the row's types).
    const struct
    {
        const char *Sqlite, *MariaDb;
    } expected[] = {{"47472ac21089a3bc450ffe76", "7322933fa9d993e3c9ea1975"},
                    {"fd08d892995ef46747973212", "aed43579290e5e7e86d2637a"}};
    for (int all = 0; all < 2; ++all) {
        SCOPED_TRACE(all ? "every column" : "default columns");
        ConfigIni->EraseSection(QLatin1String(cExportSection));
        if (all) {
            AllColumns();
            SetColumns({{"Distance", false}});
        }
        RunExport(Target());
        ASSERT_EQ(Window->result(), QDialog::Accepted);
        EXPECT_EQ(Digest(Target()).toStdString(), IsSqlite() ? expected[all].Sqlite : expected[all].MariaDb)
            << Records(Target()).toStdString();
    }
}

HAVRIK_DATA_MODULE_ENGINES(TAdifExportValueTest);

} // namespace
