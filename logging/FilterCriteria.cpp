/*
 * Turns the filter dialog's input into a list of column comparisons and then into SQL fragments.
 * BuildFilter adds terms for the criteria that are filled in, gives up at the first number that
 * does not parse, and otherwise joins the terms' Sql() texts into Where. Texts and dates are
 * quoted on the way into the SQL, while numbers go in bare and so have to be checked before a term
 * is made. The sort and group clauses come from fixed column tables picked by index.
 */
#include "logging/FilterCriteria.h"

#include "data/SqlCursor.h"

#include <QRegularExpression>

namespace {

QString Quoted(const QString &text) { return QuoteSqlString(text); }

// An empty text adds no term, so a field left blank does not narrow the result.
void Text(std::vector<TFilterTerm> &terms, const char *column, const QString &text, bool exactly = true)
{
    if (!text.isEmpty())
        terms.push_back({QLatin1String(column), exactly ? TFilterTerm::Equals : TFilterTerm::Like, {text}});
}

} // namespace

QString TFilterTerm::Sql() const
{
    // value(0) gives an empty string when the list is empty, so the kinds that carry no value can
    // pass through here too.
    const QString first = Values.value(0);
    switch (Kind) {
    case Equals:
        return Column + QStringLiteral(" = ") + Quoted(first);
    case Like:
        return Column + QStringLiteral(" LIKE ") + Quoted(QLatin1Char('%') + first + QLatin1Char('%'));
    case UpperEquals:
        return QStringLiteral("UPPER(") + Column + QStringLiteral(") = ") + Quoted(first.toUpper());
    case UpperLike:
        return QStringLiteral("UPPER(") + Column + QStringLiteral(") LIKE ") +
               Quoted(QLatin1Char('%') + first.toUpper() + QLatin1Char('%'));
    case NotEquals:
        return Column + QStringLiteral(" <> ") + Quoted(first);
    case EmptyOrNull:
        // The OR stands without parentheses; whoever combines this with other terms must add them,
        // as BuildFilter does, because AND binds tighter.
        return Column + QStringLiteral(" = '' OR ") + Column + QStringLiteral(" IS NULL");
    case NotNull:
        return Column + QStringLiteral(" IS NOT NULL");
    // Both ends are included. A numeric range of 7 to 7.2 on freq gives "freq >= 7 AND freq <=
    // 7.2"; dates take the quoted branch.
    case Range: {
        const QString a = Numeric ? first : Quoted(first);
        const QString b = Numeric ? Values.value(1) : Quoted(Values.value(1));
        return Column + QStringLiteral(" >= ") + a + QStringLiteral(" AND ") + Column + QStringLiteral(" <= ") + b;
    }
    // The value goes in unquoted whatever Numeric says, so it must already be a checked number
    // text.
    case NumberEquals:
        return Column + QStringLiteral(" = ") + first;
    // An empty list would give "IN ()", so a term of this kind needs at least one value.
    case In: {
        QStringList quoted;
        for (const QString &v : Values)
            quoted << Quoted(v);
        return Column + QStringLiteral(" IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    }
    return QString();
}

std::optional<QString> CheckFilterNumber(const QString &text)
{
    QString t = text.trimmed();
    // Only the first comma is changed: "14,2" becomes "14.2", while "1.234,5" becomes "1.234.5"
    // and fails the pattern below.
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0)
        t[comma] = QLatin1Char('.');
    // Digits are needed on at least one side of the point: "7", "7." and ".5" pass, "." does not.
    // Exponents such as "1e3" and inner spaces fail as well. What passes can stand unquoted in
    // SQL.
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    return t;
}

QString FilterOrderByClause(int sortIndex)
{
    // The position in this table is the sort index, so entries can't be moved without changing
    // what an index means. Index 11, for example, gives "ORDER BY dxcc_ref,callsign".
    static const char *const columns[] = {"",      "callsign", "mode",   "freq",   "name",
                                          "qth",   "dxcc_ref", "award",  "state",  "county",
                                          "dxcc_ref", "dxcc_ref,callsign", "qsl_via,callsign,dxcc_ref",
                                          "callsign,dxcc_ref", "waz", "itu", "loc", "dok"};
    // Index 0 means no sorting; a negative index or one past the table is treated the same way.
    if (sortIndex <= 0 || sortIndex >= int(std::size(columns)))
        return QString();
    return QStringLiteral("ORDER BY ") + QLatin1String(columns[sortIndex]);
}

QString FilterGroupByClause(int groupIndex)
{
    // The group index has its own numbering, apart from the sort index: 8 is waz here but state in
    // the sort table.
    static const char *const columns[] = {"",         "dxcc_ref", "remarks",  "award",    "callsign", "idcall",
                                          "loc",      "iota",     "waz",      "itu",      "state",    "county",
                                          "club_nr1", "club_nr2", "club_nr3", "club_nr4", "club_nr5", "dok"};
    if (groupIndex <= 0 || groupIndex >= int(std::size(columns)))
        return QString();
    return QStringLiteral("GROUP BY ") + QLatin1String(columns[groupIndex]);
}

TFilterResult BuildFilter(const TFilterInput &in)
{
    TFilterResult result;
    auto &terms = result.Terms;
    // Records the field and its text as typed, and drops the terms gathered so far so that no
    // partial filter is left. Where, GroupBy and OrderBy are still empty at this point, since they
    // are filled only after the last check.
    auto fail = [&](TFilterNumberField field, const QString &text) {
        result.Failed = field;
        result.FailedText = text;
        result.Terms.clear();
        return result;
    };
    // Returns false only when a number fails, which tells BuildFilter to stop. The lower end is
    // checked first, so it is the one reported when both are bad.
    auto range = [&](const char *column, const QString &from, const QString &to, TFilterNumberField fromField,
                     TFilterNumberField toField) -> bool {
        // A range needs both ends; with one of them empty, the other is neither applied nor
        // checked.
        if (from.isEmpty() || to.isEmpty())
            return true;
        const auto a = CheckFilterNumber(from);
        if (!a) {
            fail(fromField, from);
            return false;
        }
        const auto b = CheckFilterNumber(to);
        if (!b) {
            fail(toField, to);
            return false;
        }
        TFilterTerm term{QLatin1String(column), TFilterTerm::Range, {*a, *b}};
        term.Numeric = true;
        terms.push_back(term);
        return true;
    };
    // Follows the same contract as range: an empty text is fine and adds nothing, and false means
    // the failure is already recorded.
    auto number = [&](const char *column, const QString &text, TFilterNumberField field) -> bool {
        if (text.isEmpty())
            return true;
        const auto v = CheckFilterNumber(text);
        if (!v) {
            fail(field, text);
            return false;
        }
        TFilterTerm term{QLatin1String(column), TFilterTerm::NumberEquals, {*v}};
        term.Numeric = true;
        terms.push_back(term);
        return true;
    };
    // yes is the letter that the column uses for a positive answer, "L" for lotw_qslr for example.
    // Choosing that letter asks for equality, "N" asks for anything but that letter, and other
    // choices add no term.
    auto flag = [&](const char *column, const QString &choice, const char *yes) {
        if (choice == QLatin1String(yes))
            terms.push_back({QLatin1String(column), TFilterTerm::Equals, {choice}});
        else if (choice == QLatin1String("N"))
            terms.push_back({QLatin1String(column), TFilterTerm::NotEquals, {QLatin1String(yes)}});
    };

    // The order of the criteria fixes the order of the terms in Where, and also which bad number
    // is reported: a wrong frequency comes before a wrong waz.
    Text(terms, "callsign", in.Call, in.CallExactly);                                                   // 1
    Text(terms, "dxcc_ref", in.Dxcc);                                                                   // 2
    if (!range("freq", in.FreqFrom, in.FreqTo, TFilterNumberField::FreqFrom, TFilterNumberField::FreqTo)) // 3
        return result;
    Text(terms, "mode", in.Mode); // 4
    if (!in.ContestName.isEmpty()) // 5
        terms.push_back({QStringLiteral("contestname"), in.ContestInclude ? TFilterTerm::UpperLike : TFilterTerm::UpperEquals,
                         {in.ContestName}});
    Text(terms, "stx", in.Stx); // 6
    Text(terms, "srx", in.Srx); // 7
    if (!in.StxString.isEmpty()) // 8
        terms.push_back({QStringLiteral("stx_string"), TFilterTerm::UpperEquals, {in.StxString}});
    if (!in.SrxString.isEmpty()) // 9
        terms.push_back({QStringLiteral("srx_string"), TFilterTerm::UpperEquals, {in.SrxString}});
    // DateFrom alone switches this criterion on. DateTo must then be valid, because an invalid
    // QDate formats as an empty string.
    if (in.DateFrom) // 10
        terms.push_back({QStringLiteral("qsodate"), TFilterTerm::Range,
                         {in.DateFrom->toString(QStringLiteral("yyyy-MM-dd")), in.DateTo.toString(QStringLiteral("yyyy-MM-dd"))}});
    Text(terms, "loc", in.Locator, in.LocatorExactly); // 11
    Text(terms, "qth", in.Qth, in.QthExactly);         // 12
    Text(terms, "qsl_via", in.QslVia);                 // 13
    // "S" and "Empty" are special choices: the first matches an S anywhere in the column, the
    // second a blank or missing value. Other texts are compared exactly.
    if (in.QslSent == QLatin1String("S"))              // 14
        terms.push_back({QStringLiteral("qsl_s"), TFilterTerm::Like, {QStringLiteral("S")}});
    else if (in.QslSent == QLatin1String("Empty"))
        terms.push_back({QStringLiteral("qsl_s"), TFilterTerm::EmptyOrNull, {}});
    else
        Text(terms, "qsl_s", in.QslSent);
    if (in.QslRcvd == QLatin1String("Empty")) // 15
        terms.push_back({QStringLiteral("qsl_r"), TFilterTerm::EmptyOrNull, {}});
    else
        Text(terms, "qsl_r", in.QslRcvd);
    Text(terms, "iota", in.Iota, in.IotaExactly); // 16
    Text(terms, "dok", in.Dok, in.DokExactly);    // 17
    if (in.IotaOnly)                              // 18
        terms.push_back({QStringLiteral("iota"), TFilterTerm::NotNull, {}});
    Text(terms, "remarks", in.Remarks, in.RemarksExactly); // 19
    Text(terms, "award", in.Award, in.AwardExactly);       // 20
    Text(terms, "my_loc", in.MyLoc, in.MyLocExactly);      // 21
    if (!number("waz", in.Waz, TFilterNumberField::Waz))   // 22
        return result;
    if (!number("itu", in.Itu, TFilterNumberField::Itu)) // 23
        return result;
    Text(terms, "county", in.County, in.CountyExactly); // 24
    Text(terms, "state", in.State);                     // 25
    if (in.Profile) {                                   // 26
        // The profile is already an integer, so its text needs no number check.
        TFilterTerm term{QStringLiteral("profile"), TFilterTerm::NumberEquals, {QString::number(*in.Profile)}};
        term.Numeric = true;
        terms.push_back(term);
    }
    flag("lotw_qsls", in.LoTWSent, "Y"); // 27
    flag("lotw_qslr", in.LoTWRcvd, "L"); // 28
    // A semicolon makes this a list: "EU; AS;" gives cont IN ('EU','AS'), with blanks trimmed and
    // empty parts dropped. A lone ";" adds no term.
    if (in.Cont.contains(QLatin1Char(';'))) { // 29
        QStringList parts;
        for (const QString &part : in.Cont.split(QLatin1Char(';')))
            if (!part.trimmed().isEmpty())
                parts << part.trimmed();
        if (!parts.isEmpty())
            terms.push_back({QStringLiteral("cont"), TFilterTerm::In, parts});
    } else {
        Text(terms, "cont", in.Cont);
    }
    flag("eqsl_qsl_sent", in.EqslSent, "Y");                                                           // 30
    flag("eqsl_qsl_rcvd", in.EqslRcvd, "E");                                                           // 31
    if (!range("pwr", in.PwrFrom, in.PwrTo, TFilterNumberField::PwrFrom, TFilterNumberField::PwrTo)) // 32
        return result;
    Text(terms, "prop_mode", in.PropMode, in.PropModeExactly); // 33
    Text(terms, "satellite", in.SatName, in.SatNameExactly);   // 34
    // The digit becomes part of a column name, which is not quoted, so just a single character
    // from 1 to 5 is let through; "3" selects club_nr3.
    if (in.ClubNr.size() == 1 && in.ClubNr[0] >= QLatin1Char('1') && in.ClubNr[0] <= QLatin1Char('5')) // 35
        terms.push_back({QStringLiteral("club_nr") + in.ClubNr, TFilterTerm::NotEquals, {QString()}});

    // Without a criterion the result stays empty: Not and the sort and group choices take effect
    // only together with at least one term.
    if (terms.empty())
        return result;
    QStringList parts;
    // The parentheses keep a term with an inner OR whole once it is joined with AND.
    for (const TFilterTerm &term : terms)
        parts << QLatin1Char('(') + term.Sql() + QLatin1Char(')');
    result.Where = parts.join(QStringLiteral(" AND "));
    // Not reverses the joined condition, not each term: (a) AND (b) becomes NOT ((a) AND (b)),
    // which also lets in rows that meet just one of them.
    if (in.Not)
        result.Where = QStringLiteral("NOT (") + result.Where + QLatin1Char(')');
    result.GroupBy = FilterGroupByClause(in.GroupIndex);
    result.OrderBy = FilterOrderByClause(in.SortIndex);
    return result;
}
