/*
 * Checks a country table line by line and then as a whole, and reports the first problem found.
 * CheckCountryTableFile reads the bytes through ReadCountryTableFile and hands them to
 * CheckCountryTableText, which also works on bytes already in memory. Every failure travels in the
 * returned TDxccFileCheck, where an empty Problem means the file passed.
 */
#include "core/DxccFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStringView>

namespace {

// Marks and the ten data fields: a line cut short has fewer.
const int RecordFields = 11;
// A new set may lose a few entities, never a tenth of them.
const int PlausiblePercent = 90;

// Tests the form yyyy/mm/dd only, not whether the calendar has such a day.
bool IsDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'/' || text[7] != u'/')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

// One date range of the validity field: [start][-[end]][=number].
QString RangeProblem(QStringView range)
{
    // Either end may be empty. "1945/11/15-=15" is cut at "=" to "1945/11/15-", then at the dash
    // into a date and an empty end, and passes.
    const qsizetype eq = range.indexOf(u'=');
    const QStringView dates = eq < 0 ? range : range.left(eq);
    const qsizetype dash = dates.indexOf(u'-');
    for (QStringView date : {dash < 0 ? dates : dates.left(dash), dash < 0 ? QStringView() : dates.mid(dash + 1)})
        if (!date.isEmpty() && !IsDate(date))
            return QStringLiteral("\"%1\" is not a date").arg(date.toString());
    return {};
}

bool WholeNumber(QStringView text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

QString TDxccFileCheck::Text() const
{
    // Line stays 0 for problems of the whole file, whose texts are worded to follow the file name
    // directly, as in "is missing".
    if (Line > 0)
        return QStringLiteral("File \"%1\", line %2: %3").arg(FileName).arg(Line).arg(Problem);
    return QStringLiteral("File \"%1\" %2").arg(FileName, Problem);
}

bool CountryTableNeedsEntities(const QString &fileName)
{
    return QFileInfo(fileName).fileName().compare(QLatin1String("country.tab"), Qt::CaseInsensitive) == 0;
}

TDxccFileCheck CheckCountryTableText(const QString &fileName, const QByteArray &bytes, bool needsEntities,
                                     int entitiesInUse)
{
    TDxccFileCheck check;
    check.FileName = fileName;
    const QString text = QString::fromUtf8(bytes);
    QSet<int> entities;
    int number = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        // Returns a copy of the check, so the caller's return ends the scan at the first bad line
        // with Entities still 0.
        auto fail = [&](const QString &problem) {
            check.Line = number;
            check.Problem = problem;
            return check;
        };
        // Must come before the control character test, or each line of a CR LF file would fail
        // there.
        if (line.endsWith(u'\r'))
            line.chop(1);
        for (QChar c : line)
            if (c.unicode() < 32 && c != u'\t')
                return fail(QStringLiteral("holds a control character; the file is damaged"));
        if (line.trimmed().isEmpty())
            continue;
        const QList<QStringView> fields = line.split(u'|');
        if (fields.size() < RecordFields)
            return fail(QStringLiteral("is not a whole record (%1 of %2 fields)").arg(fields.size()).arg(RecordFields));
        // The last field may hold two ranges separated by a space.
        const QStringView validity = fields[RecordFields - 1];
        for (QStringView range : validity.split(u' ', Qt::SkipEmptyParts)) {
            const QString problem = RangeProblem(range);
            if (!problem.isEmpty())
                return fail(problem);
        }
        // A number after the last "=" takes precedence over the ninth field. With two ranges
        // ending in "=81" and "=230", only 230 is counted. Text that is no number adds no entity
        // but does not fail the line.
        const qsizetype eq = validity.lastIndexOf(u'=');
        int adif = 0;
        if (WholeNumber(eq < 0 ? fields[8] : validity.mid(eq + 1), adif) && adif > 0)
            entities.insert(adif);
    }
    // The set has already merged records sharing a number. The comparison multiplies both sides to
    // stay in whole numbers: with 340 entities in use the bound is 340 * 90 = 30600, so 306
    // entities pass and 305 fail. With none in use this test is skipped.
    check.Entities = static_cast<int>(entities.size());
    if (needsEntities && check.Entities == 0)
        check.Problem = QStringLiteral("holds no entity");
    else if (entitiesInUse > 0 && check.Entities * 100 < entitiesInUse * PlausiblePercent)
        check.Problem = QStringLiteral("holds only %1 entities where the set in use holds %2")
                            .arg(check.Entities)
                            .arg(entitiesInUse);
    return check;
}

bool ReadCountryTableFile(const QString &fileName, QByteArray &bytes, TDxccFileCheck &check)
{
    check = TDxccFileCheck();
    check.FileName = fileName;
    QFile file(fileName);
    if (!file.exists()) {
        check.Missing = true;
        check.Problem = QStringLiteral("is missing");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        check.Problem = QStringLiteral("cannot be read: ") + file.errorString();
        return false;
    }
    bytes = file.readAll();
    // readAll returns whatever it got before an error, so a read that broke off shows only here.
    if (file.error() != QFileDevice::NoError) {
        check.Problem = QStringLiteral("cannot be read: ") + file.errorString();
        return false;
    }
    return true;
}

TDxccFileCheck CheckCountryTableFile(const QString &fileName, bool needsEntities, int entitiesInUse)
{
    QByteArray bytes;
    TDxccFileCheck check;
    // On failure the check already holds the reason, and the empty bytes must not be judged as a
    // table.
    if (!ReadCountryTableFile(fileName, bytes, check))
        return check;
    return CheckCountryTableText(fileName, bytes, needsEntities, entitiesInUse);
}
