/*
 * Joins a stored filter into SELECT statements: SetFilterParts keeps the pieces, and
 * FilterStatement applies them to whatever view and order it is given.
 */
#include "data/dmData.h"

QString TdmData::FilterStatement(const QString &view, const QString &orderBy) const
{
    QString sql = QStringLiteral("SELECT * FROM ") + view;
    if (!FilterWhere.isEmpty())
        sql += QStringLiteral(" WHERE ") + FilterWhere;
    // Unlike the WHERE text, these two must bring their own keywords.
    sql += QLatin1Char(' ') + FilterGroupBy + QLatin1Char(' ') + orderBy;
    return sql;
}

void TdmData::SetFilterParts(const QString &where, const QString &groupBy, const QString &orderBy)
{
    FilterWhere = where;
    FilterGroupBy = groupBy;
    FilterOrderBy = orderBy;
    // Must follow the assignments: FilterStatement reads the members.
    FilterSql = FilterStatement(QStringLiteral("view_havrik_main_by_qsodate"), orderBy);
}

void TdmData::ClearFilterParts()
{
    FilterWhere.clear();
    FilterGroupBy.clear();
    FilterOrderBy.clear();
    FilterSql.clear();
}
