#include "contest/ScpIndex.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringMatcher>

namespace {

QStringView TrimControls(QStringView Line)
{
    qsizetype Start = 0;
    qsizetype End = Line.size();
    while (Start < End && Line[Start].unicode() < 33)
        ++Start;
    while (End > Start && Line[End - 1].unicode() < 33)
        --End;
    return Line.mid(Start, End - Start);
}

} // namespace

void TScpIndex::LoadFromFile(const QString &FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EScpIndexError(QCoreApplication::translate("TScpIndex", "Cannot read %1: %2")
                                 .arg(FileName, F.errorString()));
    const QByteArray Bytes = F.readAll();
    if (F.error() != QFileDevice::NoError)
        throw EScpIndexError(QCoreApplication::translate("TScpIndex", "Cannot read %1: %2")
                                 .arg(FileName, F.errorString()));
    // Splitting at either character accepts every line-end convention; the
    // empty pieces between "\r" and "\n" are skipped as empty lines.
    static const QRegularExpression LineEnd(QStringLiteral("[\r\n]"));
    LoadFromStrings(QString::fromUtf8(Bytes).split(LineEnd));
}

void TScpIndex::LoadFromStrings(const QStringList &Lines)
{
    QString Text(QLatin1Char('\n'));
    int Count = 0;
    for (const QString &Line : Lines) {
        // A line given with breaks inside counts as several lines, so no
        // entry can hold the separator.
        for (QStringView Piece : QStringView(Line).tokenize(u'\n')) {
            const QStringView Entry = TrimControls(Piece);
            if (Entry.isEmpty() || Entry[0] == u'#' || Entry[0] == u'!')
                continue;
            Text += Entry;
            Text += QLatin1Char('\n');
            ++Count;
        }
    }
    FText = Text;
    FCount = Count;
}

void TScpIndex::Find(const QString &Partial, QStringList &Results) const
{
    Results.clear();
    if (Partial.isEmpty() || FText.isEmpty() || Partial.contains(QLatin1Char('\n')))
        return;
    const QStringMatcher Matcher(Partial, Qt::CaseSensitive);
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Matcher.indexIn(FText, From);
        if (At < 0)
            break;
        // The text begins and ends with "\n", so both searches succeed.
        const qsizetype Start = FText.lastIndexOf(QLatin1Char('\n'), At) + 1;
        const qsizetype End = FText.indexOf(QLatin1Char('\n'), At + Partial.size());
        Results.append(FText.mid(Start, End - Start));
        From = End + 1;
    }
}
