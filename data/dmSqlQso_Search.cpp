/*
 * Builds SQL text for a quick search over contacts and runs nothing itself. QuickSearchSql picks
 * the view, takes its where clause from QuickSearchCondition, then adds sorting and a row limit.
 */
#include "data/dmSqlQso.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"

QString TdmSqlQso::QuickSearchCondition(int item, const QString &text, bool include) const
{
    static const char *const columns[] = {"qsodate", "callsign", "name", "qth"};
    // Guards the array index below: 0 to 3 are the only valid items.
    if (item < 0 || item > 3)
        throw EHavrikError(QStringLiteral("Not a search field: %1").arg(item));
    const QString column = QLatin1String(columns[item]);
    // The text is a literal in both forms; in the pattern its own "%" and
    // "_" stay wildcards, as the user typed them.
    if (include && item != 0)
        return column + QStringLiteral(" like ") + QuoteSqlString(QLatin1Char('%') + text + QLatin1Char('%'));
    // Dates (item 0) come here even with include set; item 1 with "DL1" and include gives callsign
    // like %DL1% above.
    return column + QStringLiteral(" = ") + QuoteSqlString(text);
}

QString TdmSqlQso::QuickSearchSql(int item, const QString &text, bool include, bool sort_by_date, bool by_callsign,
                                  int limit) const
{
    QString sql = by_callsign ? QStringLiteral("select * from view_havrik_main_by_callsign where ")
                              : QStringLiteral("select * from view_havrik_main_by_qsodate where ");
    sql += QuickSearchCondition(item, text, include);
    if (sort_by_date)
        sql += QStringLiteral(" order by qsodate");
    // Zero or a negative limit means no limit.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    return sql;
}
