// A log exported with every column and read back by the ADIF import into an
// emptied log keeps every exported column, on both engines; the import's
// large round trip runs through the same export.
#include "tests/exchange/AdifExportFixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>


namespace {

class TAdifExportRoundTripTest : public TAdifExportTest
{
protected:
    // The log emptied and the exported file imported into it, with no box
    // and no error.
    void ImportTheExportIntoAnEmptyLog()
    {
        Exec(QStringLiteral("DELETE FROM havrik_main"));
        TMessageDlgRecorder boxes;
        Import(Target());
        EXPECT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
        EXPECT_EQ(Text("lblErrors"), QStringLiteral("0")) << ErrorFileText().left(3000).toStdString();
    }
};

TEST_P(TAdifExportRoundTripTest, EveryExportedColumnComesBack)
{
    Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) "
                        "VALUES (3, 'JO70FD', 'Praha', 'IC-7300', '', 1)"));
    // Values as the QSO window stores them; where the export changes a
    // value on purpose, the expected row below says so.
    AddQso({{"qsodate", "2025-01-05"}, {"time_on", "13:45"}, {"time_off", "13:52"}, {"callsign", "DL1ABC"},
            {"freq", "14.025"}, {"band", "20M"}, {"mode", "CW"}, {"rst_s", "599 TNX"}, {"rst_r", "579"},
            {"name", "Hans"}, {"qth", "Berlin"}, {"qsl_s", "B"}, {"qsl_r", "Q"}, {"qsl_via", "DL9ZZ"},
            {"iota", "EU-005"}, {"pwr", "100 W"}, {"itu", "28"}, {"waz", "14"}, {"loc", "JO62qm"},
            {"my_loc", "JO70fd"}, {"county", "Berlin"}, {"award", "WAB"}, {"remarks", "first QSO"},
            {"state", "BE"}, {"cont", "EU"}, {"profile", "3"}, {"lotw_qsls", "Y"}, {"lotw_qslsdate", "2025-01-10"},
            {"lotw_qslr", "L"}, {"lotw_qslrdate", "2025-01-12"}, {"qsls_date", "2025-01-20"},
            {"qslr_date", "2025-02-01"}, {"eqsl_qsl_sent", "Y"}, {"eqsl_qslsdate", "2025-01-11"},
            {"eqsl_qsl_rcvd", "E"}, {"eqsl_qslrdate", "2025-01-13"}, {"contestname", "CQ-WW-CW"}, {"stx", "12"},
            {"srx", "345"}, {"stx_string", "EU"}, {"srx_string", "DL"}, {"dok", "B01"}, {"operator", "OK1XYZ"}});
    AddQso({{"qsodate", "2025-02-07"}, {"time_on", "09:05"}, {"time_off", "09:06"}, {"callsign", "DK0SAT"},
            {"freq", "145.9"}, {"band", "2M"}, {"mode", "FT4"}, {"rst_s", "-10"}, {"rst_r", "-12"},
            {"name", "Jiří"}, {"qth", "Köln"}, {"qsl_s", "SB"}, {"qsl_via", ""}, {"pwr", "5"}, {"loc", "JO30rv"},
            {"remarks", "via AO-7"}, {"cont", "EU"}, {"prop_mode", "SAT"}, {"satellite", "AO-7"},
            {"rxfreq", "435.1"}, {"operator", "XX9XX"}});
    AllColumns();
    const QString columns = QStringLiteral(
        "qsodate,time_on,time_off,callsign,freq,band,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via,iota,pwr,itu,"
        "waz,loc,my_loc,county,award,remarks,state,cont,profile,adif,lotw_qsls,lotw_qslsdate,lotw_qslr,"
        "lotw_qslrdate,qsls_date,qslr_date,eqsl_qsl_sent,eqsl_qslsdate,eqsl_qsl_rcvd,eqsl_qslrdate,prop_mode,"
        "satellite,rxfreq,contestname,stx,srx,stx_string,srx_string,dok,operator");
    const QString select = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM havrik_main ORDER BY qsodate");
    QStringList expected = Rows(select);
    ASSERT_EQ(expected.size(), 2);
    auto change = [&](int row, const char *column, const QString &value) {
        QStringList v = expected[row].split(QLatin1Char('|'));
        v[columns.split(QLatin1Char(',')).indexOf(QLatin1String(column))] = value;
        expected[row] = v.join(QLatin1Char('|'));
    };
    change(0, "rst_s", QStringLiteral("599"));
    change(0, "pwr", QStringLiteral("100"));

    RunExport(Target());
    ASSERT_EQ(Boxes->Calls().size(), 1u) << Boxes->Last().Text.toStdString();
    ImportTheExportIntoAnEmptyLog();
    QStringList imported = Rows(select);
    ASSERT_EQ(imported.size(), 2);
    // The operator equal to the station call was left out of the file.
    const QStringList cols = columns.split(QLatin1Char(','));
    const int op = cols.indexOf(QStringLiteral("operator"));
    QStringList second = imported[1].split(QLatin1Char('|'));
    EXPECT_TRUE(second[op] == QStringLiteral("~") || second[op].isEmpty()) << second[op].toStdString();
    second[op] = expected[1].split(QLatin1Char('|'))[op];
    imported[1] = second.join(QLatin1Char('|'));
    // A column without a value is written as no field at all; it comes
    // back as the import's empty value.
    auto value = [&](const QString &v, int i) {
        if (v == QLatin1String("~") || (cols[i] == QLatin1String("rxfreq") && v == QLatin1String("0")))
            return std::string();
        return v.toStdString();
    };
    for (int row = 0; row < 2; ++row) {
        const QStringList want = expected[row].split(QLatin1Char('|'));
        const QStringList got = imported[row].split(QLatin1Char('|'));
        for (int i = 0; i < cols.size(); ++i)
            EXPECT_EQ(value(got[i], i), value(want[i], i)) << "row " << row << " column " << cols[i].toStdString();
    }
}

// A strict reader of ADI text as other loggers read it: lengths in bytes,
// the _INTL fields skipped (they belong to ADX files). One map a record;
// an empty field is recorded under "(empty) NAME".
std::vector<QMap<QString, QString>> ReadAsAdiReader(const QByteArray &file)
{
    std::vector<QMap<QString, QString>> records;
    qsizetype p = file.toUpper().indexOf("<EOH>");
    p = p < 0 ? 0 : p + 5;
    QMap<QString, QString> record;
    while ((p = file.indexOf('<', p)) >= 0) {
        const qsizetype close = file.indexOf('>', p);
        if (close < 0)
            break;
        const QList<QByteArray> parts = file.mid(p + 1, close - p - 1).split(':');
        const QString name = QString::fromLatin1(parts[0]).toUpper();
        p = close + 1;
        if (name == QLatin1String("EOR")) {
            records.push_back(record);
            record.clear();
            continue;
        }
        const int length = parts.size() > 1 ? parts[1].toInt() : 0;
        const QString value = QString::fromUtf8(file.mid(p, length));
        p += length;
        if (name.endsWith(QLatin1String("_INTL")))
            continue;
        record[length == 0 ? QStringLiteral("(empty) ") + name : name] = value;
    }
    return records;
}

TEST_P(TAdifExportRoundTripTest, ValuesOutsideAsciiGoInThePlainFieldsAndNoFieldIsEmpty)
{
    // No station call set: the file must not ask for one in every record.
    ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
    const struct
    {
        const char *Call, *Name, *Qth, *Remarks;
    } qsos[] = {
        {"OK1ABC", "Jiří", "Brno-Líšeň", "Díky za QSO"},
        {"DL1ABC", "Jürgen", "Köln", "73 🙂 ß"},
        {"JA1ABC", "東京", "大阪", "ascii only"},
        {"K1ABC", "Bob", "Boston", ""},
    };
    int minute = 10;
    for (const auto &q : qsos)
        AddQso({{"callsign", QString::fromUtf8(q.Call)}, {"name", QString::fromUtf8(q.Name)},
                {"qth", QString::fromUtf8(q.Qth)}, {"remarks", QString::fromUtf8(q.Remarks)},
                {"time_on", QStringLiteral("13:%1").arg(minute++)}, {"qsl_via", ""}, {"state", ""}});
    for (const bool all : {false, true}) {
        if (all)
            AllColumns();
        RunExport(Target());
        QFile f(Target());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        EXPECT_FALSE(file.contains("_INTL")) << "all columns: " << all;
        const std::vector<QMap<QString, QString>> records = ReadAsAdiReader(file);
        ASSERT_EQ(records.size(), std::size(qsos));
        for (const auto &q : qsos) {
            const auto r = std::find_if(records.begin(), records.end(), [&](const QMap<QString, QString> &r) {
                return r.value(QStringLiteral("CALL")) == QLatin1String(q.Call);
            });
            ASSERT_NE(r, records.end()) << q.Call;
            EXPECT_EQ(r->value(QStringLiteral("NAME")).toStdString(), q.Name) << q.Call;
            EXPECT_EQ(r->value(QStringLiteral("QTH")).toStdString(), q.Qth) << q.Call;
            // Remarks are no default column.
            if (all) {
                EXPECT_EQ(r->value(QStringLiteral("COMMENT")).toStdString(), q.Remarks) << q.Call;
            }
            for (const QString &name : r->keys())
                EXPECT_FALSE(name.startsWith(QLatin1String("(empty)"))) << name.toStdString() << " in " << q.Call;
        }
    }

    // HAVRIK reads its own file back whole.
    const QString select = QStringLiteral("SELECT callsign, name, qth, remarks FROM havrik_main ORDER BY time_on");
    const QStringList before = Rows(select);
    ImportTheExportIntoAnEmptyLog();
    QStringList after = Rows(select);
    // An empty remark comes back as the import's empty value.
    for (QString &row : after)
        row.replace(QStringLiteral("|~"), QStringLiteral("|"));
    QStringList want = before;
    for (QString &row : want)
        row.replace(QStringLiteral("|~"), QStringLiteral("|"));
    EXPECT_EQ(after, want);
}

TEST_P(TAdifExportRoundTripTest, EverySubmodeOfTheConversionListGoesOutAsModeAndSubmodeAndComesBack)
{
    // Those the exception list renames (USB=SSB) are stored under the other
    // name by design. A user's own digital modes count too.
    ConfigIni->WriteString(QStringLiteral("Modes"), QStringLiteral("Digi"), QStringLiteral("PSK31,QPSK31,OLIVIA 8/250,THROB2"));
    QStringList renamed;
    for (const QString &line : Utils->ExceptionModeList)
        renamed << line.section(QLatin1Char('='), 0, 0).toUpper();
    QStringList modes;
    for (const QString &line : Utils->SubmodeList.mid(1)) {
        const QString submode = line.section(QLatin1Char('='), 0, 0).toUpper();
        // Only a mode the log takes can be stored (the import refuses the rest).
        if (!renamed.contains(submode) && !modes.contains(submode) && Utils->IsModeValid(submode))
            modes << submode;
    }
    ASSERT_GE(modes.size(), 10);
    for (qsizetype i = 0; i < modes.size(); ++i)
        AddQso({{"callsign", QStringLiteral("DL%1AB").arg(i)}, {"mode", modes[i]},
                {"time_on", QStringLiteral("%1:%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))}});
    RunExport(Target());
    const QString records = Records(Target());
    for (const char *submode : {"PSK31", "PSK63", "PSK125", "QPSK31", "JT65A", "FT4", "JS8"}) {
        const QString mode = Utils->SubmodeList.filter(QRegularExpression(QStringLiteral("^%1=").arg(QLatin1String(submode)),
                                                                          QRegularExpression::CaseInsensitiveOption))
                                 .value(0)
                                 .section(QLatin1Char('='), 1);
        EXPECT_TRUE(records.contains(QStringLiteral("<MODE:%1>%2<SUBMODE:%3>%4")
                                         .arg(mode.size())
                                         .arg(mode)
                                         .arg(qstrlen(submode))
                                         .arg(QLatin1String(submode))))
            << submode;
    }
    const QString select = QStringLiteral("SELECT callsign, mode FROM havrik_main ORDER BY callsign");
    const QStringList before = Rows(select);
    ImportTheExportIntoAnEmptyLog();
    const QStringList after = Rows(select);
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i].toStdString(), before[i].toStdString());
}

TEST_P(TAdifExportRoundTripTest, ValuesHoldingRecordTagsComeBackWhole)
{
    // Text a user pasted from another file: record and header ends and
    // markup, at the end of a value, before more text or before fields.
    const struct
    {
        const char *Name, *Qth, *Remarks;
    } cases[] = {
        {"Bob", "Praha", "pasted <EOR><CALL:2>XX."},
        {"Hans", "K\u00f6ln <eor> end", "tnx"},
        {"Eva", "Brno", "ends in <eor>"},
        {"Ji\u0159\u00ed <EOH>", "Plze\u0148", "a<br>b"},
        {"<br>", "<EOR>", "M\u00fcller <EOR><QSO_DATE:8>20250101 <MODE:2>CW<EOR>"},
        {"Jan", "Tábor<EOH><eor>", "<eoh> header <EOR> <CALL:4>Q1AB<EOR>"},
    };
    int nr = 0;
    for (const auto &c : cases) {
        AddQso({{"callsign", QStringLiteral("DL%1ABC").arg(++nr)}, {"name", QString::fromUtf8(c.Name)},
                {"qth", QString::fromUtf8(c.Qth)}, {"remarks", QString::fromUtf8(c.Remarks)}});
    }
    AllColumns();
    const QString select = QStringLiteral("SELECT callsign, name, qth, remarks FROM havrik_main ORDER BY callsign");
    const QStringList expected = Rows(select);
    ASSERT_EQ(expected.size(), nr);

    RunExport(Target());
    ASSERT_EQ(Boxes->Calls().size(), 1u) << Boxes->Last().Text.toStdString();
    ImportTheExportIntoAnEmptyLog();
    const QStringList imported = Rows(select);
    ASSERT_EQ(imported.size(), expected.size());
    for (int i = 0; i < nr; ++i)
        EXPECT_EQ(imported[i].toStdString(), expected[i].toStdString());
}

HAVRIK_DATA_MODULE_ENGINES(TAdifExportRoundTripTest);

} // namespace
