// The quick forms behind the award window, the worked-grid grades and the
// log filter answer exactly as the plain statements on a log without the
// indexes they use, on both engines, also once an open has taken away the
// indexes SQLite logs go without.
#include "tests/data/OpenDataModule.h"

#include "platform/db/SQLConnection.h"

#include <algorithm>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

class FastAnswersTest : public TOpenDataModuleTest
{
protected:
    // Confirmed, deleted-entity and unknown-entity QSOs, every mode group,
    // locators in both cases, and QSOs of the same moment entered out of
    // call order.
    // The entity rows, which every open makes again from the reference data.
    void Entities()
    {
        Exec(S("DELETE FROM dxcc_id"));
        Exec(S("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (0, '!', 'Unknown country'), "
               "(229, 'Y2*', 'German Dem. Rep.'), (230, 'DL', 'Fed. Rep. of Germany'), (231, 'DL', 'Same prefix'), "
               "(291, 'K', 'United States'), (110, 'KH6', 'Hawaii'), (5, 'OH0*', 'Deleted Aland')"));
    }

    void Fill()
    {
        Entities();
        struct TRow
        {
            const char *Date, *Time, *Call, *Band, *Mode;
            int Adif;
            const char *QslR, *Lotw, *Eqsl, *Loc;
        };
        const TRow rows[] = {
            {"2026-03-01", "10:00", "XX0XX", "20M", "CW", 0, "Q", "", "", "JO70FD"},
            {"2026-03-01", "10:00", "QQ1QQ", "20M", "SSB", 999, "Q", "L", "", "jo70aa"},
            {"2026-03-01", "10:00", "DL1ABC", "20M", "CW", 230, "Q", "", "", "JO71"},
            {"2026-03-02", "08:15", "DL2ABC", "40M", "CWR", 231, "", "L", "", "JN58TD"},
            {"2026-03-02", "08:15", "Y21AA", "40M", "SSB", 229, "Q", "", "E", "JO60"},
            {"2026-03-02", "08:15", "OH0AA", "20M", "FT8", 5, "", "", "E", ""},
            {"2026-03-03", "23:59", "KH6AA", "15M", "FM", 110, "", "", "E", "BL11"},
            {"2026-03-03", "23:59", "K1DLX", "15M", "AM", 291, "", "L", "", "FN31"},
            {"2026-03-04", "00:00", "OZ/DL3X", "20M", "RTTY", 230, "", "", "", "jo70"},
            {"2026-03-04", "00:00", "DL4ZZ", "40M", "CW", 230, "", "", "", "JO7%"},
            {"2026-03-04", "00:00", "DL5AA", "20M", "SSB", 230, "", "", "E", "KO10"},
        };
        QStringList values;
        for (const TRow &r : rows)
            values << QStringLiteral("('%1','%2','%3',14.025,'%4','%5',%6,'%7','%8','%9','%10')")
                          .arg(S(r.Date), S(r.Time), S(r.Call), S(r.Band), S(r.Mode))
                          .arg(r.Adif)
                          .arg(S(r.QslR), S(r.Lotw), S(r.Eqsl), S(r.Loc));
        Exec(S("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,band,mode,adif,qsl_r,lotw_qslr,eqsl_qsl_rcvd,loc) "
               "VALUES ") + values.join(QLatin1Char(',')));
    }

    // The QSO table as it was before: without the two new indexes and with
    // main_index of the order columns only.
    void LandedIndexes()
    {
        for (const char *name : {"loc_band_mode", "band_loc_mode", "adif_band_mode_qsl", "main_index"})
            Exec(Schema.DropIndexSql(QLatin1String(name)));
        Exec(Schema.CreateIndexSql(S("main_index"), S("qsodate DESC,time_on DESC")));
    }

    // The QSO table as the program before made it: every index of the list,
    // on SQLite also the one its logs now go without, with its columns there.
    void PreviousIndexes()
    {
        const bool sqlite = IsSqlite();
        for (const char *name : {"loc_band_mode", "band_loc_mode", "adif_band_mode_qsl", "main_index"})
            Exec(Schema.DropIndexSql(QLatin1String(name)));
        Exec(Schema.CreateIndexSql(S("loc_band_mode"), sqlite ? S("loc COLLATE NOCASE,band,mode") : S("loc,band,mode")));
        Exec(Schema.CreateIndexSql(S("adif_band_mode_qsl"), sqlite ? S("adif,band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd")
                                                                   : S("adif,band,mode,lotw_qslr,eqsl_qsl_rcvd")));
        for (const TIndexDefinition &d : MainIndexDefinitions)
            if (d.Name == QLatin1String("band_loc_mode") || d.Name == QLatin1String("main_index"))
                Exec(Schema.CreateIndexSql(d));
    }

    QStringList IndexNames() { return Rows(Schema.MainIndexNamesSql()); }

    static inline const QString Deleted = QStringLiteral("(adif not in (229,5))");
    static inline const QStringList Modes = {S("((mode = 'SSB') or (mode = 'AM') or (mode = 'FM'))"),
                                             S("((mode = 'CW') or (mode = 'CWR'))"),
                                             S("(mode not in ('CW','CWR','SSB','FM','AM'))")};
    static inline const QStringList Confirmations = {S("(qsl_r = 'Q')"), S("((qsl_r = 'Q') or (lotw_qslr = 'L'))"),
                                                     S("(eqsl_qsl_rcvd = 'E')"),
                                                     S("((eqsl_qsl_rcvd = 'E') or (lotw_qslr = 'L') or (qsl_r = 'Q'))")};
    static inline const QStringList Locators = {S("JO70FD"), S("jo70"), S("JO71"), S("JN58"), S("KO10"), S("JO7%"),
                                                S("J_70"),   S("BL"),   S("AA00"), S("")};
    static inline const QStringList FilterWheres = {
        S("(callsign LIKE '%DL%') AND (mode = 'CW')"), S("NOT ((callsign LIKE '%DL%'))"), S("(mode = 'SSB')"),
        S("(dxcc_ref = 'DL') AND (qsodate >= '2026-03-02' AND qsodate <= '2026-03-04')")};

    // The mode and confirmation conditions of the award window's counts,
    // each with and without deleted entities.
    QStringList CountConditions() const
    {
        QStringList r;
        for (const QString &deleted : {QString(), S("(dxcc_id.dxcc_ref not like '%*')")})
            for (const QString &mode : QStringList{QString()} + Modes)
                for (const QString &cfm : QStringList{QString()} + Confirmations) {
                    QStringList parts;
                    for (const QString &p : {mode, cfm, deleted})
                        if (!p.isEmpty())
                            parts << p;
                    if (!parts.isEmpty())
                        r << parts.join(S(" and "));
                }
        return r;
    }

    // The summary rows' conditions as the award window hands them over, and
    // the band counts the plain statements give for each ("band|count").
    struct TSummaryRow
    {
        bool ShowDeleted;
        QString Cfm, Mode;
    };
    std::vector<TSummaryRow> SummaryRows() const
    {
        std::vector<TSummaryRow> r;
        for (bool showDeleted : {false, true})
            for (const QString &mode : QStringList{QString()} + Modes)
                for (const QString &cfm : QStringList{QString()} + Confirmations)
                    r.push_back({showDeleted, cfm, mode});
        return r;
    }
    static QString Joined(const QStringList &parts)
    {
        QStringList kept;
        for (const QString &p : parts)
            if (!p.isEmpty())
                kept << QLatin1Char('(') + p + QLatin1Char(')');
        return kept.join(S(" and "));
    }

    // The list's rows as compared. SQLite gives QSOs of the same moment in
    // the order they were entered, before and after; MariaDB's order among
    // them is its plan's choice (any index or statistics change moves it),
    // so there they are compared as a set, the order of the moments exactly.
    QStringList TiesSorted(QStringList rows, bool byMoment) const
    {
        if (IsSqlite())
            return rows;
        const auto moment = [byMoment](const QString &row) {
            return byMoment ? row.section(QLatin1Char('|'), 1, 2) : row.section(QLatin1Char('|'), 4, 4);
        };
        for (qsizetype from = 0; from < rows.size();) {
            qsizetype to = from + 1;
            while (to < rows.size() && moment(rows[to]) == moment(rows[from]))
                ++to;
            std::sort(rows.begin() + from, rows.begin() + to);
            from = to;
        }
        return rows;
    }

    // Every answer, by the landed statements or by what the program runs now.
    QStringList Answers(bool landed)
    {
        QStringList a;
        for (const QString &cond : CountConditions())
            a << cond + S(" = ")
                     + (landed ? Rows(Stat.CountDxccStatWhereSql(cond)).value(0)
                               : QString::number(Stat.CountDxccStatWhere(cond)));
        for (bool showDeleted : {false, true})
            a << (landed ? Rows(Stat.OpenDxccStatusGridSql(showDeleted)) : Rows(Stat.DxccStatusGridGroupedSql(showDeleted)));
        const std::vector<TSummaryRow> summary = SummaryRows();
        QStringList conditions;
        for (const TSummaryRow &s : summary)
            conditions << Joined({s.Cfm, s.ShowDeleted ? QString() : Deleted, s.Mode});
        const QStringList combined = landed ? QStringList() : Rows(Stat.DxccSummaryByBandSql(conditions));
        for (size_t i = 0; i < summary.size(); ++i) {
            const TSummaryRow &s = summary[i];
            QStringList rows;
            if (landed) {
                rows = Rows(s.Cfm.isEmpty() ? Stat.OpenWorkedDxccByBandSql(s.ShowDeleted, Deleted, s.Mode)
                                            : Stat.OpenConfirmedDxccByBandSql(s.Cfm, s.ShowDeleted, Deleted, s.Mode));
            } else {
                // A band none of whose QSOs meets the condition has no row there.
                for (const QString &row : combined) {
                    const QString count = row.section(QLatin1Char('|'), int(i) + 1, int(i) + 1);
                    if (count != QLatin1String("0"))
                        rows << row.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + count;
                }
            }
            rows.sort();
            a << conditions[int(i)] + S(": ") + rows.join(QLatin1Char(' '));
        }
        for (const QString &loc : Locators)
            for (const char *bandMode : {"20M|CW", "40M|SSB", "2M|FM"}) {
                const QString band = S(bandMode).section(QLatin1Char('|'), 0, 0);
                const QString mode = S(bandMode).section(QLatin1Char('|'), 1, 1);
                a << loc + S(" ") + band + S(": ")
                         + Rows(Stat.TwoLocatorCountsSql(S("havrik_main"), loc.left(4), loc.left(2), band, mode, QString()))
                               .join(QLatin1Char(' '));
            }
        for (const QString &where : FilterWheres)
            for (const QString &order : {QString(), S("ORDER BY callsign")}) {
                Dm->SetFilterParts(where, QString(), order);
                a << Dm->FilterSql + S(": ") + TiesSorted(Rows(Dm->FilterSql), order.isEmpty()).join(QLatin1Char(' '));
            }
        Dm->ClearFilterParts();
        return a;
    }
};

TEST_P(FastAnswersTest, TheQuickFormsAnswerAsTheLandedStatements)
{
    Fill();
    const QString prefix = IsSqlite() ? S("havrik_main_") : QString();
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "a log of the program before" : "a log before the new indexes");
        if (previous)
            PreviousIndexes();
        else
            LandedIndexes();
        const QStringList landed = Answers(true);
        // The next open brings the indexes in, on SQLite main_index with its
        // new columns, and takes those away SQLite logs go without.
        Quiet([&] { Dm->OpenLog(1); });
        Entities();
        const QStringList names = IndexNames();
        for (const TIndexDefinition &d : MainIndexDefinitions)
            EXPECT_EQ(names.contains(prefix + QLatin1String(d.Name), Qt::CaseInsensitive), d.OnSqlite || !IsSqlite())
                << d.Name.data();
        if (IsSqlite()) {
            EXPECT_EQ(Rows(Schema.CurrentMainIndexSql()).value(0), S("1"));
            EXPECT_FALSE(names.contains(prefix + QLatin1String("loc_band_mode"), Qt::CaseInsensitive));
        }
        const QStringList now = Answers(false);
        EXPECT_EQ(now.size(), landed.size());
        for (int i = 0; i < std::min(landed.size(), now.size()); ++i)
            EXPECT_EQ(now[i].toStdString(), landed[i].toStdString());
        // The award window's statements count something in this log at all.
        EXPECT_EQ(Stat.CountDxccStatWhere(S("(qsl_r = 'Q') and (dxcc_id.dxcc_ref not like '%*')")), 1);
    }
}

HAVRIK_DATA_MODULE_ENGINES(FastAnswersTest);

} // namespace
