// How one ADIF record becomes one QSO row: the accepted tags and their
// limits, the conversions, the checks, the duplicate question and the row.
#include "exchange/frmAdifImport.h"

#include "ui_frmAdifImport.h"

#include "core/dmUtils.h"
#include "data/BatchInsert.h"
#include "exchange/AdifRecordQueue.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlUserData.h"
#include "platform/HavrikError.h"
#include "platform/db/Param.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Bits of TAcceptedTag::Treatment, tested one by one with &; 0 means a plain cut to the limit.
// Where a value goes through the general path of StoreAdifField, tLocator is looked at before
// tTime, and tUpper takes effect with neither of them.
enum TTreatment : unsigned {
    tUpper = 1,      // upper-cased after the cut
    tLocator = 2,    // locator form, first 6 bytes, no report
    tTime = 4,       // colons removed, first 4 bytes, no report
    tKeepBreaks = 8, // line breaks kept
};

// One row of the tag table. StoreAdifField and AdifTagLimit take an accepted tag's limit from
// here, so a limit is changed in this one place.
struct TAcceptedTag
{
    const char *Name;
    int Limit; // characters; 0: no value
    unsigned Treatment;
};

// Sorted by name; entry i is tag number i + 1.
constexpr TAcceptedTag cAcceptedTags[] = {
    {"APP_HAVRIK_COUNTY", 250, 0}, {"APP_HAVRIK_DXCC", 16, 0}, {"APP_HAVRIK_PROFILE", 250, 0},
    {"APP_HAVRIK_QSLR", 4, 0}, {"APP_HAVRIK_QSLS", 4, 0}, {"AWARD", 50, 0}, {"BAND", 6, tUpper},
    {"CALL", 20, tUpper}, {"CNTY", 30, 0}, {"COMMENT", 200, 0}, {"CONT", 2, tUpper}, {"CONTEST_ID", 40, 0},
    {"CQZ", 3, 0}, {"DARC_DOK", 12, 0}, {"DXCC", 16, tUpper}, {"EOH", 0, 0}, {"EOR", 0, 0},
    {"EQSL_QSLRDATE", 10, 0}, {"EQSL_QSLSDATE", 10, 0}, {"EQSL_QSL_RCVD", 1, 0}, {"EQSL_QSL_SENT", 1, 0},
    {"FREQ", 12, 0}, {"FREQ_RX", 30, 0}, {"GRIDSQUARE", 6, tLocator}, {"IOTA", 6, tUpper}, {"ITUZ", 2, 0},
    {"LOTW_QSLRDATE", 10, 0}, {"LOTW_QSLSDATE", 10, 0}, {"LOTW_QSL_RCVD", 2, 0}, {"LOTW_QSL_SENT", 2, 0},
    {"MODE", 12, tUpper}, {"MY_GRIDSQUARE", 6, tLocator}, {"NAME", 40, 0}, {"NOTES", 250, tKeepBreaks},
    {"OPERATOR", 20, 0}, {"PFX", 16, tUpper}, {"PROP_MODE", 30, 0}, {"QSLMSG", 250, 0}, {"QSLRDATE", 10, 0},
    {"QSLSDATE", 10, 0}, {"QSL_RCVD", 3, 0}, {"QSL_SENT", 4, 0}, {"QSL_VIA", 30, 0}, {"QSO_DATE", 10, 0},
    {"QTH", 60, 0}, {"RST_RCVD", 20, 0}, {"RST_SENT", 20, 0}, {"SAT_NAME", 30, 0}, {"SRX", 6, 0},
    {"SRX_STRING", 50, 0}, {"STATE", 4, tUpper}, {"STX", 6, 0}, {"STX_STRING", 50, 0}, {"SUBMODE", 12, tUpper},
    {"TIME_OFF", 4, tTime}, {"TIME_ON", 4, tTime}, {"TX_PWR", 10, 0},
};
// Compares the counts, not the order: a new tag must go to the same sorted place here and in
// TAdifField, or values land in a neighbour's field. afAPP_HAVRIK_COUNTY is 1 and names entry 0,
// so afCount is one more than the number of entries.
static_assert(std::size(cAcceptedTags) == afCount - 1, "one entry per accepted tag");

// number must be 1 to afCount - 1. The 0 of an unknown tag would read before the table, so callers
// test for it first.
const TAcceptedTag &AcceptedTag(int number)
{
    return cAcceptedTags[number - 1];
}

// Characters, not UTF-16 units: a value is never cut inside a letter.
QString LeftChars(const QString &text, int count)
{
    // Counting goes through UTF-8 because Utf8CharCount and Utf8LeftStr work on bytes; a text that
    // fits is returned as it is, without the way back.
    const QByteArray utf8 = text.toUtf8();
    return Utf8CharCount(utf8) <= count ? text : QString::fromUtf8(Utf8LeftStr(utf8, count));
}

QString IsoOfAdifDate(const QString &text)
{
    return dmUtils->AdifDateToIso(text);
}

void SetText(TBatchValues &row, int column, const QString &value)
{
    row.SetText(column, value);
}

// For columns where an empty value has to be NULL and not an empty text, such as the zones, the
// paper QSL dates and the operator.
void SetTextOrNull(TBatchValues &row, int column, const QString &value)
{
    if (value.isEmpty())
        row.SetNull(column);
    else
        row.SetText(column, value);
}

// QString::toDouble, but plain digits with at most one inner '.' (nearly
// every frequency) are read without Qt's general parser; both round the
// same way, so the answers are equal.
double TextToDouble(const QString &text, bool *ok)
{
    // The fast path takes 1 to 31 characters, so the digits fit the buffer; a longer or empty text
    // goes to Qt's parser at the end.
    const qsizetype n = text.size();
    char digits[32];
    bool plain = n > 0 && n < qsizetype(sizeof digits);
    int dots = 0;
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'.')
            plain = ++dots == 1 && i > 0 && i < n - 1;
        else
            plain = c >= u'0' && c <= u'9';
        digits[i] = static_cast<char>(c);
    }
    if (plain) {
        double value = 0;
        // from_chars adds no terminator and needs none, but it may stop early, so the result
        // counts only when it has read up to the last digit.
        const auto [end, error] = std::from_chars(digits, digits + n, value);
        if (error == std::errc() && end == digits + n) {
            *ok = true;
            return value;
        }
    }
    return text.toDouble(ok);
}

// The value as the general path would keep it, when that is simply its
// bytes: ASCII with no NUL, within limit characters (tTime: the first four
// bytes after the colons are taken out); upper-cased for tUpper. false,
// with into unchanged, for any other value.
bool StoreAsciiValue(const QByteArray &value, int limit, unsigned treatment, QString &into)
{
    // Works in two passes: the first checks each byte and counts what will be kept, the second
    // writes. Nothing touches into before all checks have passed, which is what lets the caller
    // fall back to the general path.
    const qsizetype n = value.size();
    const char *from = value.constData();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        if (c == 0 || c >= 0x80)
            return false;
        kept += (treatment & tTime) && c == ':' ? 0 : 1;
    }
    // A time is cut to four without a report, so its length never sends it to the general path:
    // "12:34:56" counts 6 without colons and is kept as "1234". For other tags a value over the
    // limit is refused here, because its cut must be reported.
    if (treatment & tTime)
        kept = std::min<qsizetype>(kept, 4);
    else if (n > limit)
        return false;
    // A shared buffer is not written into: resize detaches it first.
    into.resize(kept);
    QChar *to = into.data();
    // i walks the value and k the kept characters. The loop ends on k, so the seconds of a time
    // are never copied, and i cannot pass the end because kept was counted from the same bytes.
    for (qsizetype i = 0, k = 0; k < kept; ++i) {
        char c = from[i];
        if ((treatment & tTime) && c == ':')
            continue;
        if ((treatment & tUpper) && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        to[k++] = QLatin1Char(c);
    }
    return true;
}

// The accepted names in an open-addressed table by a hash of the name: a
// file's every tag is looked up, one probe mostly.
class TTagIndex
{
public:
    // Collisions move on to the next free slot, wrapping at the end. Find has to walk the same
    // way, so a change of the hash or of the step must apply to both.
    TTagIndex()
    {
        for (size_t i = 0; i < std::size(cAcceptedTags); ++i) {
            const char *name = cAcceptedTags[i].Name;
            size_t at = Hash(name, std::strlen(name));
            while (Slots[at] != 0)
                at = (at + 1) % cSlots;
            // The tag number is stored, not the index, which leaves 0 free to mean an empty slot.
            Slots[at] = static_cast<unsigned char>(i + 1);
        }
    }
    // upper: size bytes, upper case.
    int Find(const char *upper, size_t size) const
    {
        // An unknown name ends at the first empty slot; the loop has no other way out for it, so
        // the table must never be full.
        for (size_t at = Hash(upper, size);; at = (at + 1) % cSlots) {
            const int tag = Slots[at];
            if (tag == 0)
                return 0;
            const char *name = cAcceptedTags[tag - 1].Name;
            // Both tests are needed: the first size bytes alone would let "QSL" match "QSLMSG".
            // Reading name[size] stays inside the name because upper holds no NUL, which
            // AdifTagNumber has made sure of.
            if (std::strncmp(name, upper, size) == 0 && name[size] == '\0')
                return tag;
        }
    }

private:
    static constexpr size_t cSlots = 256;
    static size_t Hash(const char *text, size_t size)
    {
        quint32 h = 2166136261u;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
        // The modulo by 256 keeps just the low eight bits, so the high half is folded in first to
        // let it count as well.
        return (h ^ (h >> 16)) % cSlots;
    }
    unsigned char Slots[cSlots] = {};
};
// The same bound keeps every tag number within the unsigned char of a slot and leaves the empty
// slots that end a search in Find.
static_assert(std::size(cAcceptedTags) < 128, "the table stays mostly empty");

} // namespace

int TfrmAdifImport::AdifTagNumber(const QByteArray &name)
{
    // Called for every tag of a file: upper-cased on the stack, no copy.
    char upper[24];
    // Names of 24 bytes or more are turned away before they could overrun the buffer. The longest
    // accepted name, APP_HAVRIK_PROFILE, has 18; a new name of 24 or more would need a larger
    // buffer.
    if (name.size() >= qsizetype(sizeof upper))
        return 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\0')
            return 0;
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Built on the first call. The language makes this initialisation thread-safe, which matters
    // because the reader thread looks up tags too.
    static const TTagIndex index;
    return index.Find(upper, static_cast<size_t>(name.size()));
}

// The 0 has two meanings: an unknown tag, or EOH and EOR, which are accepted but carry no value.
int TfrmAdifImport::AdifTagLimit(const QByteArray &name)
{
    const int tag = AdifTagNumber(name);
    return tag > 0 ? AcceptedTag(tag).Limit : 0;
}

// Length is measured in characters, not bytes, and the trim after the cut can leave fewer than
// limit. ITUZ with limit 2 and value "281" gives "28" and the line "ITUZ shrink to 2 chrs:281 ->
// 28".
QByteArray TfrmAdifImport::ShrinkToMaxChars(const QByteArray &name, const QByteArray &value, int limit,
                                            QString &report)
{
    if (Utf8CharCount(value) <= limit)
        return value;
    const QByteArray cut = TrimAdifBytes(Utf8LeftStr(value, limit));
    report += QString::fromUtf8(name) + QStringLiteral(" shrink to ") + QString::number(limit)
              + QStringLiteral(" chrs:") + QString::fromUtf8(value) + QStringLiteral(" -> ") + QString::fromUtf8(cut)
              + QLatin1Char('\n');
    return cut;
}

QByteArray TfrmAdifImport::CutToMaxChars(const QByteArray &name, const QByteArray &value, int limit)
{
    return ShrinkToMaxChars(name, value, limit, ShrinkReport);
}

// Reports into the window's own ShrinkReport. The reader thread must use the static form with a
// report of its own, since this member is shared.
bool TfrmAdifImport::StoreAdifField(int tag, QByteArray &value, TnewQSOEntry &entry, const QByteArray &name)
{
    return StoreAdifField(tag, value, entry, name, ShrinkReport);
}

// Returns false for EOH and EOR alone, with value and entry untouched. Otherwise value is changed
// in place by the trim and the line-break step, so the caller's buffer no longer holds the file's
// exact bytes.
bool TfrmAdifImport::StoreAdifField(int tag, QByteArray &value, TnewQSOEntry &entry, const QByteArray &name,
                                    QString &report)
{
    if (tag == afEOH || tag == afEOR)
        return false;
    value = TrimAdifBytes(value);
    if (tag != afNOTES && (value.contains('\r') || value.contains('\n'))) {
        // The pair goes first, so that a CRLF becomes one space and not two.
        value.replace("\r\n", " ");
        value.replace('\r', ' ');
        value.replace('\n', ' ');
    }
    if (tag > 0) {
        const TAcceptedTag &t = AcceptedTag(tag);
        // Each store replaces what the field held, so when a record repeats a tag the last value
        // wins.
        QString &kept = entry[static_cast<TAdifField>(tag)];
        // Plain ASCII within its limit (nearly every value): no cut to make,
        // one character per byte, copied into the entry's own buffer.
        if (!(t.Treatment & tLocator) && StoreAsciiValue(value, t.Limit, t.Treatment, kept)) {
            ++entry.TagCount;
            return true;
        }
        QString text;
        if (t.Treatment & tLocator) {
            text = dmUtils->NormalizeLocator(QString::fromUtf8(value)).left(6);
        } else if (t.Treatment & tTime) {
            text = QString::fromUtf8(value).remove(QLatin1Char(':')).left(4);
        } else {
            // The cut comes before the upper-casing, so the report quotes the value in the letters
            // of the file.
            text = QString::fromUtf8(ShrinkToMaxChars(name, value, t.Limit, report));
            if (t.Treatment & tUpper)
                text = text.toUpper();
        }
        kept = text;
    }
    // Unknown tags are counted too, though their value is not kept. A record made of nothing else
    // is therefore not empty for SaveQSO, which rejects it for the missing call.
    ++entry.TagCount;
    return true;
}

// Fills one queue record at a time and hands it over at its EOR. After RecordDone the record
// belongs to the other side, so the next one is fetched before any more fields are stored; a null
// record means the queue was stopped.
void TfrmAdifImport::ReadAdifRecords(TAdifReader &reader, TAdifRecordQueue &queue)
{
    TAdifRecord *record = queue.NextRecord();
    qsizetype recordStart = 0;
    int records = 0;
    QByteArray name, value;
    while (record && reader.NextTag(name, value)) {
        const int tag = AdifTagNumber(name);
        if (tag == afEOH || tag == afEOR) {
            const qsizetype from = recordStart;
            // Moves on at EOH as well, so the header's text stays out of the first record's range.
            // Text between one EOR and the next tag belongs to the record that follows.
            recordStart = reader.Pos;
            if (tag == afEOR) {
                record->From = from;
                record->To = reader.Pos;
                record->Closed = true;
                record->ReadPos = reader.Pos;
                queue.RecordDone();
                if (AfterRecordRead)
                    AfterRecordRead(++records);
                record = queue.NextRecord();
            } else {
                // A header's fields belong to no record.
                ClearEntry(record->Entry);
                record->ShrinkReport.clear();
            }
        } else if (reader.LengthFault != TAdifLengthFault::None) {
            // The test for EOH and EOR comes first, so a wrong length on one of them still ends
            // the header or record instead of spoiling its entry.
            StoreLengthFault(record->Entry, name, reader.LengthFault);
        } else {
            StoreAdifField(tag, value, record->Entry, name, record->ShrinkReport);
        }
    }
    if (!record)
        return;
    // A last record without EOR, cut off or not; tags of no QSO (a trailer)
    // are no record.
    const TnewQSOEntry &e = record->Entry;
    // A length error counts here as well: a last record whose only trace is a damaged field is
    // still handed over and so reported.
    if (!e[afCALL].isEmpty() || !e[afQSO_DATE].isEmpty() || !e.LengthError.isEmpty()) {
        record->From = recordStart;
        record->To = reader.Text.size();
        record->Closed = false;
        record->ReadPos = reader.Pos;
        queue.RecordDone();
    }
    // Reached with or without an unclosed last record, but not after a stop, where the function
    // has already returned.
    queue.Finish(reader.Pos);
}

void TfrmAdifImport::StoreLengthFault(TnewQSOEntry &entry, const QByteArray &name, TAdifLengthFault fault)
{
    // The first fault gives the reason and later ones in the same record leave it alone.
    if (entry.LengthError.isEmpty())
        entry.LengthError = QStringLiteral("Wrong length of ") + QString::fromUtf8(name)
                            + (fault == TAdifLengthFault::OutOfRange ? QStringLiteral(": out of range")
                                                                     : QStringLiteral(": runs past the end of the record"));
    // Counted although no value is kept: SaveQSO passes over an entry with TagCount 0 before it
    // looks at LengthError, so the fault would otherwise go unreported.
    ++entry.TagCount;
}

// Returns false in every case so that SaveQSO can end with it in one statement. Writing the record
// to the error file is not done here; the caller gets the reason in error.
bool TfrmAdifImport::RejectRecord(const QString &reason, QString &error)
{
    // A row before this record that the engine refuses ends the run here.
    WaitForRows();
    error = reason;
    ++ErrorCount;
    ui->lblErrors->setText(QString::number(ErrorCount));
    ui->lblErrorLog->setText(ErrorFilePath());
    ui->lblErrorLog->show();
    ShowProgress();
    return false;
}

// The key is date|time|call|band|mode in upper case and at most 255 UTF-8 bytes. Keys match only
// when the parts have the same form: SaveQSO passes the ISO date, the time with its colon and the
// band worked out from the frequency.
QString TfrmAdifImport::MakeDupeKey(const QString &date, const QString &time, const QString &call,
                                    const QString &band, const QString &mode) const
{
    // ASCII parts of at most 255 characters in all (nearly every key): the
    // key written and upper-cased in one buffer, equal to the general form.
    {
        const QString *parts[] = {&date, &time, &call, &band, &mode};
        // Starts at 4 for the bars between five parts: lengths of 10, 5, 6, 3 and 2 make 26, so
        // the key has 30 characters. The buffer below is uninitialised and relies on this sum
        // being exact.
        qsizetype size = std::size(parts) - 1;
        bool ascii = true;
        for (const QString *part : parts) {
            size += part->size();
            for (const QChar c : *part)
                ascii = ascii && c.unicode() < 0x80;
        }
        if (ascii && size <= 255) {
            QString key(size, Qt::Uninitialized);
            QChar *to = key.data();
            for (const QString *part : parts) {
                if (part != parts[0])
                    *to++ = QLatin1Char('|');
                for (const QChar c : *part) {
                    const char16_t u = c.unicode();
                    *to++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - u'a' + u'A') : u);
                }
            }
            return key;
        }
    }
    QString key = (date + QLatin1Char('|') + time + QLatin1Char('|') + call + QLatin1Char('|') + band
                   + QLatin1Char('|') + mode)
                      .toUpper();
    // At most three UTF-8 bytes a UTF-16 unit: short keys need no conversion.
    if (key.size() * 3 > 255) {
        const QByteArray bytes = key.toUtf8();
        if (bytes.size() > 255) {
            // 255 bytes, but never half a character.
            qsizetype n = 255;
            // bytes[n] is the first byte dropped; while it is a continuation byte the cut lies
            // inside a character. With a three-byte character at 254 to 256, n goes from 255 to
            // 254 and the whole character is left out.
            while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
                --n;
            key = QString::fromUtf8(bytes.left(n));
        }
    }
    return key;
}

bool TfrmAdifImport::IsDupe(const QString &date, const QString &time, const QString &call, const QString &band,
                            const QString &mode) const
{
    return DupeKeys.Contains(MakeDupeKey(date, time, call, band, mode));
}

// Plain text comparison gives date order because ISO dates run from year to day with fixed widths.
// The date must already be converted, and both ends belong to the range.
bool TfrmAdifImport::InDateRange(const QString &date) const
{
    return !DateFilterOn || (date >= DateFrom && date <= DateTo);
}

// Turns a profile text of the form number|locator|qth|rig|remarks into a profile number of this
// log, adding the profile if need be. A number that is missing, unreadable or not above 0 gives
// "0".
QString TfrmAdifImport::ResolveImportProfile(const QString &text)
{
    const auto cached = ProfileCache.constFind(text);
    if (cached != ProfileCache.constEnd())
        return *cached;
    const QStringList parts = text.split(QLatin1Char('|'));
    auto part = [&parts](int i) { return i < parts.size() ? parts[i] : QString(); };
    bool ok = false;
    const int wanted = part(0).trimmed().toInt(&ok);
    QString answer = QStringLiteral("0");
    if (ok && wanted > 0) {
        // The search goes by the four texts and leaves the file's number out, since the same
        // profile may have another number in this log.
        const QString found =
            QueryValue(dmSqlUserData->SqlFindProfile(part(1), part(2), part(3), part(4)));
        if (found.toInt() > 0) {
            answer = found;
        } else {
            // The file's number is kept if it is free here. If 3 is taken by a profile with other
            // texts and the highest number is 7, the new profile gets 8.
            int number = wanted;
            if (!QueryValue(dmSqlUserData->SqlImportProfileExists(number)).isEmpty())
                number = QueryValue(dmSqlUserData->SqlImportMaxProfileNr()).toInt() + 1;
            Q->Close();
            // Parameter parsing is on just for this insert, whose values are set by name, and is
            // turned off again after it.
            Q->SetParseSQL(true);
            Q->SetSQL(dmSqlUserData->SqlImportInsertProfile());
            Q->ParamByName(QStringLiteral("nr"))->SetAsInteger(number);
            Q->ParamByName(QStringLiteral("locator"))->SetAsString(part(1));
            Q->ParamByName(QStringLiteral("qth"))->SetAsString(part(2));
            Q->ParamByName(QStringLiteral("rig"))->SetAsString(part(3));
            Q->ParamByName(QStringLiteral("remarks"))->SetAsString(part(4));
            Q->ParamByName(QStringLiteral("visible"))->SetAsInteger(1);
            Q->ExecSQL();
            Q->SetParseSQL(false);
            answer = QString::number(number);
        }
    }
    // Keyed by the whole text, so later records with the same text neither query again nor add the
    // profile a second time; the "0" of an unusable text is kept too.
    ProfileCache.insert(text, answer);
    return answer;
}

QString TfrmAdifImport::DefaultFreqForBand(const QString &band, const QString &mode)
{
    const QString column = dmUtils->BandColumnForMode(mode);
    // The column stands for the mode, so modes that share a column share one entry and one query.
    // Empty answers are cached as well.
    const QString key = band.toUpper() + QLatin1Char('|') + column;
    const auto cached = BandFreqCache.constFind(key);
    if (cached != BandFreqCache.constEnd())
        return *cached;
    const QString answer = QueryValue(dmSqlRef->BandColumnSql(column, band.toUpper()));
    BandFreqCache.insert(key, answer);
    return answer;
}

// False means rejected, with the reason in error. True covers more than a stored QSO: empty,
// filtered, duplicate and cancelled records return it too, so the counters and CancelImport tell
// them apart.
bool TfrmAdifImport::SaveQSO(TnewQSOEntry &e, QString &error)
{
    // Clears the entry on every way out, the early returns and exceptions included, so no value
    // can carry over into the next record that uses it.
    struct TClear
    {
        TfrmAdifImport *form;
        TnewQSOEntry &entry;
        ~TClear() { form->ClearEntry(entry); }
    } clear{this, e};
    error.clear();
    if (e.TagCount == 0)
        return true;
    // A record that cannot become a QSO is reported, never dropped unseen.
    if (!e.LengthError.isEmpty())
        return RejectRecord(e.LengthError, error);
    if (e[afCALL].isEmpty())
        return RejectRecord(QStringLiteral("Wrong QSO call: "), error);
    if (e[afQSO_DATE].isEmpty())
        return RejectRecord(QStringLiteral("Wrong QSO date: "), error);
    if (!dmUtils->IsLocatorValid(e[afMY_GRIDSQUARE]) || ui->chkOverrideLocator->isChecked())
        e[afMY_GRIDSQUARE] = OwnLocator;
    e[afCALL] = e[afCALL].toUpper();
    // Has to come before the default frequency, which depends on the mode, and before the
    // duplicate key, which contains it.
    e[afMODE] = dmUtils->ModeToHvk(e[afMODE], e[afSUBMODE], DebugOutput);
    if (e[afFREQ].isEmpty() || e[afFREQ] == QLatin1String("0"))
        e[afFREQ] = DefaultFreqForBand(e[afBAND], e[afMODE]);
    e[afQSO_DATE] = IsoOfAdifDate(e[afQSO_DATE]);
    // Needs the ISO form made just above. It stands before CheckQSOFields, so a record outside the
    // range counts as filtered even if its other fields are faulty.
    if (!InDateRange(e[afQSO_DATE])) {
        ++FilteredOutCount;
        return true;
    }
    for (TAdifField f : {afLOTW_QSLSDATE, afLOTW_QSLRDATE, afQSLSDATE, afQSLRDATE, afEQSL_QSLSDATE, afEQSL_QSLRDATE})
        e[f] = IsoOfAdifDate(e[f]);
    // The reader left at most four characters without colons: "1234" becomes "12:34". An empty
    // time on becomes a lone colon and goes on to CheckQSOFields like that.
    e[afTIME_ON] = e[afTIME_ON].left(2) + QLatin1Char(':') + e[afTIME_ON].mid(2, 2);
    if (!e[afTIME_OFF].isEmpty())
        e[afTIME_OFF] = e[afTIME_OFF].left(2) + QLatin1Char(':') + e[afTIME_OFF].mid(2, 2);
    if (!dmUtils->IsTimeValid(e[afTIME_OFF]))
        e[afTIME_OFF] = e[afTIME_ON];
    if (e[afMODE] == QLatin1String("CW")) {
        if (e[afRST_SENT].isEmpty())
            e[afRST_SENT] = QStringLiteral("599");
        if (e[afRST_RCVD].isEmpty())
            e[afRST_RCVD] = QStringLiteral("599");
    }
    // The program's own tag wins over the standard one. Without it, "Y" becomes "B" for sent and
    // "Q" for received, and any other standard value is dropped.
    e[afQSL_SENT] = !e[afAPP_HAVRIK_QSLS].isEmpty() ? e[afAPP_HAVRIK_QSLS]
                    : e[afQSL_SENT] == QLatin1String("Y") ? QStringLiteral("B")
                                                           : QString();
    e[afQSL_RCVD] = !e[afAPP_HAVRIK_QSLR].isEmpty() ? e[afAPP_HAVRIK_QSLR]
                    : e[afQSL_RCVD] == QLatin1String("Y") ? QStringLiteral("Q")
                                                           : QString();
    e[afIOTA] = e[afIOTA].toUpper();
    if (!e[afDARC_DOK].trimmed().isEmpty()) {
        QString dok = e[afDARC_DOK];
        // The slashed O is turned into a zero before the filter, which would drop it: "b-1Ø"
        // becomes "b-10", then "b10" and finally "B10".
        dok.replace(QChar(0x00D8), QLatin1Char('0'));
        QString kept;
        for (const QChar c : dok)
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                kept += c;
        e[afDARC_DOK] = kept.toUpper().left(12);
    }
    e[afQSL_VIA] = e[afQSL_VIA].toUpper();
    if (e[afQSL_VIA].contains(QLatin1String("QSL VIA")))
        e[afQSL_VIA] = e[afQSL_VIA].mid(8);
    e[afQSL_VIA] = e[afQSL_VIA].trimmed();
    const QString remarks = ui->edtRemarks->text();
    if (!remarks.isEmpty())
        e[afCOMMENT] = remarks + QLatin1Char(' ') + e[afCOMMENT];
    if (e[afTX_PWR].isEmpty())
        e[afTX_PWR] = DefaultPower;
    // The remarks stand in front, so the cut takes the end of the record's own comment: 20
    // characters of remarks, a space and a comment of 200 make 221, and the last 21 go.
    e[afCOMMENT] = LeftChars(e[afCOMMENT], 200);
    e[afMODE] = e[afMODE].toUpper();
    e[afOPERATOR] = e[afOPERATOR].toUpper();

    QString check;
    // Runs after the defaults and conversions, so it judges the values that are to be stored and
    // not those of the file.
    if (!dmUtils->CheckQSOFields(e[afQSO_DATE], e[afTIME_ON], e[afTIME_OFF], e[afCALL], e[afFREQ], e[afMODE],
                                 e[afRST_SENT], e[afRST_RCVD], e[afIOTA], e[afITUZ], e[afCQZ], e[afGRIDSQUARE],
                                 e[afMY_GRIDSQUARE], e[afBAND], check))
        return RejectRecord(check, error);

    // A profile chosen for the run overrides the record's. The record's text is resolved only
    // without one, as that may add a profile to the log; being after the check, a rejected record
    // adds none.
    QString profile = QStringLiteral("0");
    if (ProfileNr > 0)
        profile = QString::number(ProfileNr);
    else if (!e[afAPP_HAVRIK_PROFILE].isEmpty())
        profile = ResolveImportProfile(e[afAPP_HAVRIK_PROFILE]);

    QString freqText = e[afFREQ];
    const qsizetype comma = freqText.indexOf(QLatin1Char(','));
    if (comma >= 0)
        freqText[comma] = QLatin1Char('.');
    bool freqOk = false;
    const double rawFreq = TextToDouble(freqText, &freqOk);
    if (!freqOk || !std::isfinite(rawFreq))
        throw EHavrikError(QStringLiteral("\"%1\" is not a valid floating point value").arg(e[afFREQ]));
    bool roundedOk = false;
    // Rounds to four decimals by way of the text, so the result is the double nearest to the
    // printed number: 14.02504 gives "14.0250" and is stored as 14.025.
    const double freq = TextToDouble(QString::number(rawFreq, 'f', 4), &roundedOk);
    // The band stored and used in the duplicate key comes from the frequency; the file's BAND tag
    // serves for the default frequency, the field check and the question's text.
    const QString band = dmUtils->BandFromFreq(freqText);

    const bool checkDupes = !ui->chkNoCheckOnDuplicates->isChecked();
    const QString dupeKey = checkDupes ? MakeDupeKey(e[afQSO_DATE], e[afTIME_ON], e[afCALL], band, e[afMODE]) : QString();
    // DupeKeys also holds the QSOs this run has added, so one that stands twice in the file raises
    // the question too.
    if (checkDupes && DupeKeys.Contains(dupeKey)) {
        // No question after a row the engine refused.
        WaitForRows();
        int answer;
        if (!ui->chkRemember->isChecked() || !DupeAnswerRemembered) {
            answer = MessageDlg(QStringLiteral("Question"),
                                e[afQSO_DATE] + QLatin1Char(' ') + e[afTIME_ON] + QLatin1Char(' ') + e[afCALL]
                                    + QLatin1Char(' ') + e[afBAND] + QLatin1Char(' ') + e[afMODE]
                                    + QStringLiteral("\rIt looks like this QSO is in the log.\rDo you really want to import it again?"),
                                mtConfirmation, {mbYes, mbNo, mbCancel}, this);
            DupeAnswer = answer;
            if (ui->chkRemember->isChecked())
                DupeAnswerRemembered = true;
        } else {
            answer = DupeAnswer;
        }
        // Cancel leaves this record out and sets CancelImport for the run; any answer but Yes
        // skips the record without counting it as an error.
        if (answer == mrCancel) {
            CancelImport = true;
            return true;
        }
        if (answer != mrYes)
            return true;
    }

    QString prefix, cont, country, waz, offset, itu, lat, longit;
    // The country lookup waits until the duplicate question is settled, so skipped records do not
    // pay for it. A date that cannot be parsed goes in as a null QDate.
    const auto date = dmUtils->ParseIsoDate(e[afQSO_DATE]);
    const quint16 adif = dmDXCC->IdCountry(e[afCALL], e[afSTATE], date.value_or(QDate()), prefix, cont, country, waz,
                                           offset, itu, lat, longit);
    if (e[afCQZ].isEmpty())
        e[afCQZ] = waz;
    if (e[afITUZ].isEmpty())
        e[afITUZ] = itu;
    e[afCONT] = e[afCONT].toUpper();
    static const QStringList continents = {QStringLiteral("EU"), QStringLiteral("AS"), QStringLiteral("AF"),
                                           QStringLiteral("NA"), QStringLiteral("SA"), QStringLiteral("OC"),
                                           QStringLiteral("AN")};
    // An empty or unknown continent takes the one found for the call, whereas the zones above are
    // replaced only when empty.
    if (!continents.contains(e[afCONT]))
        e[afCONT] = cont;
    // Placed after the filter, the checks and the duplicate question, so a record that is left out
    // does not change the note of its call.
    if (!e[afNOTES].isEmpty())
        SetImportNote(e[afCALL], e[afNOTES]);

    // A confirmation pair: the file's date, or today for a bare "Y".
    auto pair = [&](int dateColumn, int flagColumn, TAdifField dateTag, TAdifField flagTag, const char *letter) {
        TBatchValues &row = *RowValues;
        // A valid date decides by itself, whatever the flag tag says. The flag is asked only
        // without one, and with neither the date is NULL and the flag an empty text.
        if (dmUtils->IsDateValid(e[dateTag])) {
            SetText(row, dateColumn, e[dateTag]);
            SetText(row, flagColumn, QLatin1String(letter));
        } else if (e[flagTag] == QLatin1String("Y")) {
            SetText(row, dateColumn, TodayIso);
            SetText(row, flagColumn, QLatin1String(letter));
        } else {
            row.SetNull(dateColumn);
            SetText(row, flagColumn, QString());
        }
    };
    TBatchValues &row = *RowValues;
    // c is the column number, so the order of these calls must match the columns of the batch's
    // insert. A new field has to go in at the same place in both, or all later values shift by
    // one.
    int c = 0;
    SetText(row, c++, e[afQSO_DATE]);
    SetText(row, c++, e[afTIME_ON]);
    SetText(row, c++, e[afTIME_OFF]);
    SetText(row, c++, e[afCALL]);
    row.SetFloat(c++, freq);
    SetText(row, c++, e[afMODE]);
    SetText(row, c++, e[afRST_SENT]);
    SetText(row, c++, e[afRST_RCVD]);
    SetText(row, c++, e[afNAME]);
    SetText(row, c++, e[afQTH]);
    SetText(row, c++, e[afQSL_SENT]);
    SetText(row, c++, e[afQSL_RCVD]);
    SetText(row, c++, e[afQSL_VIA]);
    SetText(row, c++, e[afIOTA]);
    SetText(row, c++, e[afTX_PWR]);
    SetTextOrNull(row, c++, e[afITUZ]);
    SetTextOrNull(row, c++, e[afCQZ]);
    SetText(row, c++, e[afGRIDSQUARE]);
    SetText(row, c++, e[afMY_GRIDSQUARE]);
    SetText(row, c++, e[afCOMMENT]);
    SetText(row, c++, e[afCNTY]);
    row.SetInteger(c++, adif);
    SetText(row, c++, dmUtils->GetBaseCall(e[afCALL]));
    SetText(row, c++, e[afAWARD]);
    SetText(row, c++, band);
    SetText(row, c++, e[afSTATE]);
    SetText(row, c++, e[afCONT]);
    row.SetInteger(c++, profile.toInt());
    // pair gets its columns by number and does not move c: c is 28 here, the two calls fill 28 to
    // 31, and the step of 4 goes on to 32.
    pair(c, c + 1, afLOTW_QSLSDATE, afLOTW_QSL_SENT, "Y");
    pair(c + 2, c + 3, afLOTW_QSLRDATE, afLOTW_QSL_RCVD, "L");
    c += 4;
    SetTextOrNull(row, c++, dmUtils->IsDateValid(e[afQSLSDATE]) ? e[afQSLSDATE] : QString());
    SetTextOrNull(row, c++, dmUtils->IsDateValid(e[afQSLRDATE]) ? e[afQSLRDATE] : QString());
    pair(c, c + 1, afEQSL_QSLSDATE, afEQSL_QSL_SENT, "Y");
    pair(c + 2, c + 3, afEQSL_QSLRDATE, afEQSL_QSL_RCVD, "E");
    c += 4;
    SetText(row, c++, e[afPROP_MODE]);
    SetText(row, c++, e[afSAT_NAME]);
    bool rxOk = false;
    const double rx = TextToDouble(e[afFREQ_RX], &rxOk);
    // An empty or unreadable receive frequency is stored as 0 and does not stop the record, unlike
    // the main frequency above.
    row.SetFloat(c++, rxOk && std::isfinite(rx) ? rx : 0.0);
    SetText(row, c++, e[afSTX]);
    SetText(row, c++, e[afSRX]);
    SetText(row, c++, e[afSTX_STRING]);
    SetText(row, c++, e[afSRX_STRING]);
    SetText(row, c++, e[afCONTEST_ID]);
    SetText(row, c++, e[afDARC_DOK]);
    SetTextOrNull(row, c++, e[afOPERATOR]);
    // The date filter's count goes with the row: a refused row reports
    // the count as it was when the row was read.
    Batch->PassValues(row, FilteredOutCount);

    // Comes after PassValues, so a row whose hand-over raises an error leaves no key behind. With
    // the check off, dupeKey is empty and must not go in.
    if (checkDupes)
        DupeKeys.Insert(dupeKey);
    // Counts rows handed to the batch; that they are stored is certain only after WaitForRows.
    ++ImportedCount;
    ShowProgress();
    return true;
}
