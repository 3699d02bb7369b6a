/*
 * Reduces a slashed callsign to one table key by trying rules in a fixed order, where the first
 * that fits wins. Calls without "/" pass through untouched; others are first looked up whole, then
 * split and handed to the two-part or three-part rules. Those rules build candidate keys in the
 * caller's store, so each new candidate overwrites the last, and a returned key lasts only as long
 * as the call and the store stay unchanged.
 */
#include "core/DxccResolver.h"

#include "core/DxccSuffixRules.h"
#include "core/DxccTextFile.h"

namespace {

const char16_t *const AreaLetterPrefixes[] = {u"LU", u"LW", u"AY", u"AZ", u"LO", u"LP",
                                              u"LQ", u"LR", u"LS", u"LT", u"LV"};

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsUpperLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

// "A" and a letter up to "L", or "K", "W" (and "N" where allowed): the
// calls whose area digit alone names the US call area.
bool IsUsBeginning(QStringView call, bool withN)
{
    if (call.size() >= 2 && call[0] == u'A' && call[1] >= u'A' && call[1] <= u'L')
        return true;
    return call.startsWith(u'K') || call.startsWith(u'W') || (withN && call.startsWith(u'N'));
}

// The parts one after another in the store, keeping its room.
QStringView Put(QString &store, std::initializer_list<QStringView> parts)
{
    // The parts must not point into the store itself, since its text is dropped before they are
    // appended.
    store.resize(0);
    for (QStringView part : parts)
        store.append(part);
    return store;
}

// The index must lie inside the text; callers check the length first. "DL1ABC" with index 2 and
// "5" gives "DL5ABC".
QStringView ReplacedAt(QString &store, QStringView text, qsizetype index, QChar c)
{
    Put(store, {text});
    store[index] = c;
    return store;
}

} // namespace

TDxccResolver::TDxccResolver(const TDxccTable *table, const TDxccTable *delTable,
                             const TDxccSuffixRules *suffixRules)
    : FTable(table), FDelTable(delTable), FSuffixRules(suffixRules)
{
}

bool TDxccResolver::HasAreaLetterPrefix(QStringView call)
{
    for (const char16_t *prefix : AreaLetterPrefixes)
        if (call.startsWith(QStringView(prefix)))
            return true;
    return false;
}

bool TDxccResolver::SetAreaLetter(QString &call, QChar letter)
{
    if (call.size() < 3)
        return false;
    if (call.size() == 3)
        call += letter;
    else
        call[3] = letter;
    return true;
}

bool TDxccResolver::IsNumberText(QStringView text)
{
    if (text.startsWith(u'X') || text.startsWith(u'x'))
        return false;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // The first test also rejects an empty text and a lone sign.
    if (i == text.size() || text.size() - i > 9) // stays within a 32-bit number
        return false;
    for (; i < text.size(); ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

QStringList TDxccResolver::SplitText(QStringView text)
{
    QStringList parts;
    for (QStringView part : text.split(u'/'))
        parts.append(part.toString());
    return parts;
}

QChar TDxccResolver::CharAt(QStringView text, qsizetype index)
{
    return index >= 0 && index < text.size() ? text[index] : QChar();
}

bool TDxccResolver::Finds(QStringView key, QStringView date, int mode) const
{
    return (FDelTable && FDelTable->Find(key, date, mode) >= 0) || (FTable && FTable->Find(key, date, mode) >= 0);
}

TDxccLookup TDxccResolver::Lookup(QStringView key, QStringView date, int mode) const
{
    TDxccLookup result;
    const TDxccTable *tables[] = {FDelTable, FTable};
    for (const TDxccTable *table : tables) {
        const int mark = table ? table->Find(key, date, mode) : -1;
        if (mark < 0)
            continue;
        result.Found = true;
        result.Entry = table->Entry(mark);
        result.Adif = result.Entry.AdifIsNumber ? result.Entry.AdifNumber : 0;
        // A null deleted table cannot match here, because its mark was -1 and the loop moved on.
        result.Deleted = table == FDelTable;
        break;
    }
    return result;
}

QString TDxccResolver::Resolve(const QString &call, QStringView date) const
{
    QString store;
    const QStringView key = ResolveKey(call, date, store);
    // Same start and same length means nothing changed, so the string is returned without copying
    // its text. The length matters: "DL1ABC" cut from "DL1ABC/P" starts at the same address.
    if (key.data() == call.constData() && key.size() == call.size())
        return call;
    return key.toString();
}

QStringView TDxccResolver::ResolveKey(QStringView whole, QStringView date, QString &store) const
{
    if (!whole.contains(u'/'))
        return whole;
    if (Finds(whole, date, TDxccTable::ModeWholeKey))
        return whole;
    QStringView parts[3];
    int count = 0;
    for (QStringView part : whole.tokenize(u'/')) {
        // Tested before the write, so a fourth part never runs past the array.
        if (count == 3)
            return whole; // four or more parts
        parts[count++] = part;
    }
    if (count == 2)
        return ResolveTwo(whole, parts[0], parts[1], date, store);
    return ResolveThree(parts[0], parts[1], parts[2], date, store);
}

QStringView TDxccResolver::ResolveTwo(QStringView call, QStringView a, QStringView b, QStringView date,
                                      QString &store) const
{
    // Only numbers of two or more characters are dropped here, as in "DL1ABC/12"; a single digit
    // goes on to the area rules below.
    if (b.size() >= 2 && IsNumberText(b))
        return a;
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    if (b == u"MM" || b == u"MM1" || b == u"MM2" || b == u"MM3" || b == u"AM")
        return u"?";

    if (b.size() == 1) {
        const QChar s = b[0];
        // Comes before the "M" and "P" test, so for these prefixes both count as area letters:
        // "LU1ABC/P" becomes "LU1PBC". The length test guarantees that SetAreaLetter succeeds.
        if (HasAreaLetterPrefix(a) && IsUpperLetter(s) && a.size() >= 3) {
            Put(store, {a});
            SetAreaLetter(store, s);
            return store;
        }
        if (s == u'M' || s == u'P')
            return a;
        if (IsDigit(s)) {
            if (IsUsBeginning(a, true))
                return Put(store, {u"W", b});
            return a.size() >= 3 ? ReplacedAt(store, a, 2, s) : a;
        }
        // Letters that may stand for a call area keep the whole call; the
        // others are taken as a prefix of their own.
        const bool keepsCall = IsUpperLetter(s) && s != u'F' && s != u'G' && s != u'I' && s != u'K' && s != u'W';
        // Only a mark that covers the whole form counts: the home prefix
        // alone ("DL" for "DL/F") would match any such form and undo the
        // choice above.
        const QStringView slashForm = Put(store, {a.left(2), u"/", b});
        if (Finds(slashForm, date, TDxccTable::ModeWholeKey))
            return slashForm;
        return keepsCall ? call : b;
    }

    if (FSuffixRules && FSuffixRules->IsIgnoredSuffix(b))
        return a;
    // The shorter part is taken as a foreign prefix when the tables know it
    // as a whole mark.
    if (b.size() >= a.size())
        return Finds(a, date, TDxccTable::ModeWholeNoExact) ? a : b;
    return Finds(b, date, TDxccTable::ModeWholeNoExact) ? b : a;
}

QStringView TDxccResolver::ResolveThree(QStringView a, QStringView b, QStringView c, QStringView date,
                                        QString &store) const
{
    if (c.isEmpty())
        return a;
    // Tested before the area digit, so "K1ABC/4/MM" gives "?" and not "W4".
    if (c.startsWith(u"MM") || c == u"AM")
        return u"?";
    if (!b.isEmpty() && IsDigit(b[0])) {
        // "N" is left out here: "K1ABC/4/P" gives "W4", but "N1ABC/4/P" goes on to the next test
        // and gives "N4ABC".
        if (IsUsBeginning(a, false))
            return Put(store, {u"W", b});
        if (a.size() >= 2 && IsDigit(a[1]))
            return ReplacedAt(store, a, 1, b[0]);
        if (a.size() >= 3)
            return ReplacedAt(store, a, 2, b[0]);
        return a;
    }
    if (c.size() == 1 && IsUpperLetter(c[0])) {
        // The whole first part is used, not just two characters as in ResolveTwo; the middle part
        // plays no role from here on.
        const QStringView slashForm = Put(store, {a, u"/", c});
        return Finds(slashForm, date, TDxccTable::ModeAny) ? slashForm : a;
    }
    if (c.size() == 1 && IsDigit(c[0])) {
        const QStringView areaForm = Put(store, {a.left(2), c});
        return Finds(areaForm, date, TDxccTable::ModeAny) ? areaForm : a;
    }
    return a;
}
