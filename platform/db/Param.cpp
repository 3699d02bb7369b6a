/*
 * Converts parameter values to text and numbers, looks parameters up by name, and turns :name
 * markers in SQL into question marks. ParseSqlParams yields names and offsets; a connection can
 * then fetch each value with FindParam and put it at its offset.
 */
#include "platform/db/Param.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/Field.h"

QString TParam::AsString() const
{
    if (FValue.isNull())
        return QString();
    switch (FValue.typeId()) {
    case QMetaType::Double:
        return FormatFloatC(FValue.toDouble());
    case QMetaType::LongLong:
        // Booleans are stored as 1 or 0, so the declared type is what tells them from integers.
        if (FDataType == TFieldType::ftBoolean)
            return FValue.toLongLong() ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(FValue.toLongLong());
    case QMetaType::QDate:
        return FValue.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return FValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(FValue.toByteArray());
    default:
        return FValue.toString();
    }
}

// NULL reads as 0, so a caller that must tell the two apart asks IsNull first. Text converts if it
// is a number: "12" gives 12, while "abc" raises.
qint64 TParam::AsLargeInt() const
{
    if (FValue.isNull())
        return 0;
    bool ok = false;
    const qint64 v = FValue.toLongLong(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("Parameter %1 is not an integer").arg(FName));
    return v;
}

double TParam::AsFloat() const
{
    if (FValue.isNull())
        return 0.0;
    bool ok = false;
    const double v = FValue.toDouble(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("Parameter %1 is not a number").arg(FName));
    return v;
}

TParam *TParams::FindParam(const QString &name) const
{
    for (const auto &p : FItems)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam *TParams::ParamByName(const QString &name) const
{
    if (TParam *p = FindParam(name))
        return p;
    throw EDatabaseError(QStringLiteral("Parameter \"%1\" not found").arg(name));
}

// Does not look for an existing name: a second parameter of the same name would stay hidden behind
// the first in FindParam. The returned pointer stays valid while others are added, since the list
// holds pointers, and ends with Clear.
TParam *TParams::CreateParam(const QString &name)
{
    FItems.push_back(std::make_unique<TParam>(name));
    return FItems.back().get();
}

static bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
static bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// One pass over the text: a = :id becomes a = ? with name id and position 4. A name used twice
// gets an entry for each use. An unclosed quote or block comment runs to the end of the text.
TParsedSql ParseSqlParams(const QString &sql)
{
    TParsedSql r;
    r.Text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyQuoted = [&](QChar q) {
        r.Text += sql.at(i++);
        while (i < n) {
            const QChar c = sql.at(i);
            r.Text += c;
            ++i;
            if (c == q) {
                if (i < n && sql.at(i) == q) { // doubled quote stays inside
                    r.Text += sql.at(i++);
                    continue;
                }
                break;
            }
        }
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            copyQuoted(c);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype e = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = e < 0 ? n : e;
            r.Text += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype e = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = e < 0 ? n : e + 2;
            r.Text += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            // Copied as a pair, so that the second colon of x::text does not start a parameter.
            r.Text += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && IsIdentStart(sql.at(i + 1))) {
            qsizetype e = i + 1;
            while (e < n && IsIdentChar(sql.at(e)))
                ++e;
            r.Names << sql.mid(i + 1, e - i - 1);
            // Taken before the question mark is added, so it is an offset in Text, not in sql.
            r.Positions << r.Text.size();
            r.Text += QLatin1Char('?');
            i = e;
        } else {
            r.Text += c;
            ++i;
        }
    }
    return r;
}
