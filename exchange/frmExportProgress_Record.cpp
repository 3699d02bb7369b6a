// One QSO of the ADIF job: its values made from the source row, and the
// fields the column choice switches on.
#include "exchange/frmExportProgress.h"

#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "exchange/AdifWriter.h"
#include "exchange/ExportRow.h"
#include "logging/dmSatellite.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqliteRowReader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace {
// The view borrows the array's bytes, so the array must outlive it and stay unchanged while it is
// in use.
std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// "YYYY-MM-DD" of a column that holds a valid date, else empty.
QString ValidDateText(TExportRow &row, const TField *column)
{
    const QString text = AdifDateColumnText(column, row.Value(column));
    if (!dmUtils->IsDateValid(text))
        return QString();
    const std::optional<QDate> date = dmUtils->ParseIsoDate(text);
    return date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The first blank-delimited word.
QString FirstWord(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    return blank < 0 ? trimmed : trimmed.left(blank);
}

// The blanks QString::trimmed takes off ASCII text.
bool IsAsciiBlank(char c)
{
    // The range from tab to carriage return is codes 9 to 13, so line feed, vertical tab and form
    // feed count as blanks too.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// FirstWord of ASCII text.
std::string_view FirstAsciiWord(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsAsciiBlank(text[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
    // With no space left, find returns npos, and substr then keeps the whole text.
    return text.substr(0, text.find(' '));
}

// UTF-8 bytes of the code: 'S' and 'N' are bytes of no other character.
std::string_view QslSentCode(std::string_view qsl_s)
{
    if (qsl_s.empty())
        return "N";
    if (qsl_s.find('S') != std::string_view::npos)
        return "R";
    if (qsl_s.front() == 'N')
        return "I";
    return "Y";
}
} // namespace

// The conditions here must follow those in WriteAdifRecord: a column read there under some flag
// has to be listed here under that flag. With ecDate and ecSatMode alone the result is
// "qsodate,freq,dxcc_ref,rxfreq,prop_mode". As dxcc_ref is always in it, the list is never empty.
QString TfrmExportProgress::AdifSelectList(const TExportColumnFlags &flags)
{
    // What WriteAdifRecord reads for each column choice, so the engine
    // reads and converts only what the file gets. dxcc_ref is always read:
    // it keeps the engine's plan, and with it the order of the QSOs of one
    // minute, the same as for the whole row.
    const bool locators = flags[ecLocator] || flags[ecMyLoc] || flags[ecDistance];
    // Some columns serve more than their own field. The note is looked up by callsign, SAT_MODE is
    // worked out from freq, rxfreq and prop_mode, and the distance needs both locators.
    const struct
    {
        const char *Column;
        bool Read;
    } columns[] = {
        {"qsodate", flags[ecDate]},
        {"time_on", flags[ecTimeOn]},
        {"time_off", flags[ecTimeOff]},
        {"callsign", flags[ecCallSign] || flags[ecNote]},
        {"freq", flags[ecFreq] || flags[ecSatMode]},
        {"mode", flags[ecMode]},
        {"rst_s", flags[ecRstS]},
        {"rst_r", flags[ecRstR]},
        {"name", flags[ecName]},
        {"qth", flags[ecQth]},
        {"qsl_s", flags[ecQslS]},
        {"qsl_r", flags[ecQslR]},
        {"qsl_via", flags[ecQslVia]},
        {"iota", flags[ecIota]},
        {"pwr", flags[ecPower]},
        {"itu", flags[ecItu]},
        {"waz", flags[ecWaz]},
        {"loc", locators},
        {"my_loc", locators},
        {"county", flags[ecCounty]},
        {"award", flags[ecAward]},
        {"remarks", flags[ecRemarks]},
        {"dxcc_ref", true},
        {"profile", flags[ecProfile]},
        {"state", flags[ecState]},
        {"lotw_qslsdate", flags[ecLQslSDate]},
        {"lotw_qslrdate", flags[ecLQslRDate]},
        {"lotw_qsls", flags[ecLQslS]},
        {"lotw_qslr", flags[ecLQslR]},
        {"cont", flags[ecContinent]},
        {"qsls_date", flags[ecQslSDate]},
        {"qslr_date", flags[ecQslRDate]},
        {"eqsl_qsl_sent", flags[eceQslS]},
        {"eqsl_qslsdate", flags[eceQslSDate]},
        {"eqsl_qsl_rcvd", flags[eceQslR]},
        {"eqsl_qslrdate", flags[eceQslRDate]},
        {"rxfreq", flags[ecRxFreq] || flags[ecSatMode]},
        {"satellite", flags[ecSatName]},
        {"prop_mode", flags[ecProp] || flags[ecSatMode]},
        {"srx", flags[ecContestNr]},
        {"stx", flags[ecContestNr]},
        {"srx_string", flags[ecContestMsg]},
        {"stx_string", flags[ecContestMsg]},
        {"contestname", flags[ecContestName]},
        {"dok", flags[ecDarcDok]},
        {"operator", flags[ecOperator]},
    };
    QString list;
    for (const auto &c : columns) {
        if (!c.Read)
            continue;
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += QLatin1String(c.Column);
    }
    return list;
}

// Looks up the columns by name once, so that writing a record works with field pointers instead of
// names. With partial set the lookup goes through FindField, for a source that may not hold every
// column. WriteAdifRecord touches a pointer only when a flag that selects its column is on.
TfrmExportProgress::TSourceFields::TSourceFields(const TDataSet *source, bool partial)
{
    auto f = [source, partial](const char *name) {
        return partial ? source->FindField(QLatin1String(name)) : source->FieldByName(QLatin1String(name));
    };
    qsodate = f("qsodate");
    time_on = f("time_on");
    time_off = f("time_off");
    callsign = f("callsign");
    freq = f("freq");
    mode = f("mode");
    rst_s = f("rst_s");
    rst_r = f("rst_r");
    name = f("name");
    qth = f("qth");
    qsl_s = f("qsl_s");
    qsl_r = f("qsl_r");
    qsl_via = f("qsl_via");
    iota = f("iota");
    pwr = f("pwr");
    itu = f("itu");
    waz = f("waz");
    loc = f("loc");
    my_loc = f("my_loc");
    county = f("county");
    award = f("award");
    remarks = f("remarks");
    dxcc_ref = f("dxcc_ref");
    profile = f("profile");
    state = f("state");
    lotw_qslsdate = f("lotw_qslsdate");
    lotw_qslrdate = f("lotw_qslrdate");
    lotw_qsls = f("lotw_qsls");
    lotw_qslr = f("lotw_qslr");
    cont = f("cont");
    qsls_date = f("qsls_date");
    qslr_date = f("qslr_date");
    eqsl_qsl_sent = f("eqsl_qsl_sent");
    eqsl_qslsdate = f("eqsl_qslsdate");
    eqsl_qsl_rcvd = f("eqsl_qsl_rcvd");
    eqsl_qslrdate = f("eqsl_qslrdate");
    rxfreq = f("rxfreq");
    satellite = f("satellite");
    prop_mode = f("prop_mode");
    srx = f("srx");
    stx = f("stx");
    srx_string = f("srx_string");
    stx_string = f("stx_string");
    contestname = f("contestname");
    dok = f("dok");
    operator_ = f("operator");
}

// Used both for wrapping long records and for ending them. The count must restart here, or each
// later field would wrap at once.
void TfrmExportProgress::WriteLineEnd()
{
    Buffer += "\r\n";
    LineLength = 0;
}

// Appends "<NAME:size>" and leaves room for the value, returning where its bytes must go. The
// caller has to fill exactly size bytes before Buffer changes again, since another resize can move
// the memory. Size is in bytes, not characters.
char *TfrmExportProgress::WriteFieldHead(std::string_view name, qsizetype size)
{
    const qsizetype start = Buffer.size();
    char number[24];
    const qsizetype digits = std::to_chars(number, number + sizeof number, size).ptr - number;
    const qsizetype nameSize = qsizetype(name.size());
    // The 3 stands for '<', ':' and '>'. MODE with the value SSB takes 4 + 1 + 3 + 3 = 11 bytes:
    // "<MODE:3>SSB".
    Buffer.resize(start + nameSize + digits + 3 + size);
    char *out = Buffer.data() + start;
    *out++ = '<';
    std::memcpy(out, name.data(), size_t(nameSize));
    out += nameSize;
    *out++ = ':';
    std::memcpy(out, number, size_t(digits));
    out += digits;
    *out++ = '>';
    return out;
}

// Start is the buffer size before the field's head, so head and value both count. A line is broken
// only after a complete field: at 200 bytes it stays open, at 201 it ends. A value is therefore
// never split, and a line can run past 200.
void TfrmExportProgress::EndField(qsizetype start)
{
    LineLength = static_cast<quint16>(LineLength + (Buffer.size() - start));
    if (LineLength > 200)
        WriteLineEnd();
}

void TfrmExportProgress::WriteField(std::string_view name, const QString &value)
{
    // The field goes straight into the buffer as UTF-8, counted as
    // the field formatter counts; the same bytes as the formatter's.
    // An ASCII value is written in one step: the buffer grows once, and the
    // copy checks the characters as it goes (for both forms of the value).
    // An empty field is left out: other readers ask about it per record.
    if (value.isEmpty())
        return;
    const qsizetype start = Buffer.size();
    const qsizetype size = value.size();
    const char16_t *text = reinterpret_cast<const char16_t *>(value.utf16());
    char *out = WriteFieldHead(name, size);
    // OR-ing the units together collects their bits, so one test after the loop tells whether any
    // of them was 0x80 or above.
    char16_t high = 0;
    for (qsizetype i = 0; i < size; ++i) {
        high |= text[i];
        out[i] = char(text[i]);
    }
    if (high >= 0x80) {
        // Not ASCII: the length in bytes of its UTF-8 form.
        Buffer.resize(start);
        const QByteArray bytes = value.toUtf8();
        std::memcpy(WriteFieldHead(name, bytes.size()), bytes.constData(), size_t(bytes.size()));
    }
    EndField(start);
}

// Takes the value as UTF-8 already and copies it unchanged, with its byte count as the length. The
// value must not point into Buffer, which may move when it grows.
void TfrmExportProgress::WriteField(std::string_view name, std::string_view value)
{
    if (value.empty())
        return;
    const qsizetype start = Buffer.size();
    std::memcpy(WriteFieldHead(name, qsizetype(value.size())), value.data(), value.size());
    EndField(start);
}

void TfrmExportProgress::WriteDateField(std::string_view name, TExportRow &row, const TField *column, bool always)
{
    // "YYYY-MM-DD" as most dates are stored: cut from the bytes.
    const std::string_view text = row.Text(column);
    // Only the length, the two dashes and the ASCII range are checked here, not the calendar.
    // "2024-03-09" becomes "20240309" without a QString being made. Any other shape goes through
    // the slower text conversion below.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && IsAsciiText(text)) {
        const char date[8] = {text[0], text[1], text[2], text[3], text[5], text[6], text[8], text[9]};
        WriteField(name, std::string_view(date, sizeof date));
        return;
    }
    const QString date = AdifDateFromIso(AdifDateColumnText(column, row.Value(column)));
    if (always || !date.isEmpty())
        WriteField(name, date);
}

// Converts each distinct mode once per cache lifetime and returns mode and submode as UTF-8. The
// reference points into the hash, so use it before another mode is inserted.
const std::pair<QByteArray, QByteArray> &TfrmExportProgress::ExportMode(std::string_view mode)
{
    // The lookup key borrows the row's bytes to save an allocation. The insert below makes a real
    // copy, because a stored key must outlive the row.
    auto it = ModeCache.constFind(QByteArray::fromRawData(mode.data(), qsizetype(mode.size())));
    if (it == ModeCache.constEnd()) {
        QString converted, submode;
        dmUtils->ModeFromHvk(QString::fromUtf8(mode.data(), qsizetype(mode.size())), converted, submode,
                             dmData && dmData->DebugLevel >= 1);
        it = ModeCache.insert(QByteArray(mode.data(), qsizetype(mode.size())),
                              {converted.toUtf8(), submode.toUtf8()});
    }
    return *it;
}

// Keyed by the frequency text. An empty band is cached like any other, so a frequency without a
// band is not worked out again.
const QString &TfrmExportProgress::BandOf(const QString &freq)
{
    auto it = BandCache.find(freq);
    if (it == BandCache.end())
        it = BandCache.insert(freq, dmUtils->BandFromFreq(freq));
    return *it;
}

// A second cache in front of BandOf: a hit skips formatting the number as well as finding the
// band. Upper and lower spellings have separate hashes because the same frequency would otherwise
// claim one key for two results.
const QByteArray &TfrmExportProgress::BandOfMhz(double mhz, bool lower)
{
    QHash<quint64, QByteArray> &cache = lower ? LowerBandBytes : BandBytes;
    // The key is the bit pattern of the double, so equality is exact and no rounding can merge two
    // frequencies.
    const quint64 key = std::bit_cast<quint64>(mhz);
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        QByteArray space;
        const std::string_view text = AdifFreqBytes(mhz, space);
        // The text is copied into a QString while the local space it may lie in still exists. The
        // band reference is used at once, before BandOf can insert again.
        const QString &band = BandOf(QString::fromLatin1(text.data(), qsizetype(text.size())));
        it = cache.insert(key, (lower ? band.toLower() : band).toUtf8());
    }
    return *it;
}

// Appends one record to Buffer in a fixed field order, driven by Flags. Besides Buffer it uses the
// mode and band caches, the notes and the station call, which are kept from record to record.
// Views taken from the row are held across reads of other columns, so they must stay valid until
// the record is done.
void TfrmExportProgress::WriteAdifRecord(const TSourceFields &f, TExportRow &row)
{
    const TdmUtils &u = *dmUtils;
    auto field = [this](std::string_view name, const QString &value) { WriteField(name, value); };
    // The value is computed before this lambda can test its switch. Costly values are therefore
    // wrapped in an outer test of the flag and passed with true.
    auto whenSet = [&](bool on, std::string_view name, const QString &value) {
        if (on && !value.isEmpty())
            field(name, value);
    };
    // Values of plain columns go as their bytes; the few that are worked
    // on as text are read as QString.
    auto text = [&row](const TField *column) { return row.String(column); };
    auto bytesWhenSet = [this](bool on, std::string_view name, std::string_view value) {
        if (on && !value.empty())
            WriteField(name, value);
    };
    // A column is read only when its field is on.
    auto columnWhenSet = [&](bool on, std::string_view name, const TField *column) {
        if (on)
            bytesWhenSet(true, name, row.Text(column));
    };
    // A report such as "59 +10" is cut to "59". Non-ASCII text takes the QString route, whose
    // trimming knows more kinds of blank.
    auto firstWord = [&](std::string_view name, const TField *column) {
        const std::string_view value = row.Text(column);
        if (IsAsciiText(value))
            WriteField(name, FirstAsciiWord(value));
        else
            field(name, FirstWord(QString::fromUtf8(value.data(), qsizetype(value.size()))));
    };

    LineLength = 0;
    if (Flags[ecDate])
        WriteDateField("QSO_DATE", row, f.qsodate, true);
    if (Flags[ecTimeOn]) {
        const std::string_view on = row.Text(f.time_on);
        if (IsAsciiText(on)) {
            // "hh:mm" to "hhmm", as AdifTimeFromHhMm cuts it.
            char time[4];
            // The separator at index 2 is skipped whatever it is, and anything after the minutes
            // is dropped: "12:34:56" gives "1234". The min calls keep short text within its
            // bounds, so "12" gives "12" and empty text leaves the field out.
            size_t size = std::min<size_t>(on.size(), 2);
            std::memcpy(time, on.data(), size);
            if (on.size() > 3) {
                const size_t minutes = std::min<size_t>(on.size() - 3, 2);
                std::memcpy(time + size, on.data() + 3, minutes);
                size += minutes;
            }
            WriteField("TIME_ON", std::string_view(time, size));
        } else {
            field("TIME_ON", AdifTimeFromHhMm(QString::fromUtf8(on.data(), qsizetype(on.size()))));
        }
    }
    if (Flags[ecTimeOff]) {
        const QString off = text(f.time_off);
        // An end time that fails the check is left out, whereas the start time above is written
        // without one.
        if (u.IsTimeValid(off))
            field("TIME_OFF", AdifTimeFromHhMm(off));
    }
    // Depends on no column choice, so it goes into each record unless the station call is empty.
    WriteField("STATION_CALLSIGN", View(StationCallBytes));
    // Kept as stored, line feeds included, because it serves as the key into Notes further down.
    const QString call = Flags[ecNote] ? text(f.callsign) : QString();
    if (Flags[ecCallSign]) {
        const std::string_view sign = row.Text(f.callsign);
        if (sign.find('\n') == std::string_view::npos)
            WriteField("CALL", sign);
        else
            field("CALL", u.RemoveLineFeeds(QString::fromUtf8(sign.data(), qsizetype(sign.size()))));
    }
    if (Flags[ecMode]) {
        const auto &[mode, submode] = ExportMode(row.Text(f.mode));
        WriteField("MODE", View(mode));
        if (!submode.isEmpty())
            WriteField("SUBMODE", View(submode));
    }
    // SAT_MODE needs this text even when FREQ itself is not wanted. Receive and transmit texts
    // have separate working space, so both are still usable when the satellite mode is worked out.
    const bool freqRead = Flags[ecFreq] || Flags[ecSatMode];
    const double mhz = freqRead ? row.Float(f.freq) : 0.0;
    const std::string_view freq = freqRead ? AdifFreqBytes(mhz, FreqSpace) : std::string_view();
    if (Flags[ecFreq]) {
        WriteField("FREQ", freq);
        WriteField("BAND", View(BandOfMhz(mhz, true)));
    }
    if (Flags[ecRstS])
        firstWord("RST_SENT", f.rst_s);
    if (Flags[ecRstR])
        firstWord("RST_RCVD", f.rst_r);
    columnWhenSet(Flags[ecContestName], "CONTEST_ID", f.contestname);
    columnWhenSet(Flags[ecContestNr], "STX", f.stx);
    columnWhenSet(Flags[ecContestNr], "SRX", f.srx);
    columnWhenSet(Flags[ecContestMsg], "STX_STRING", f.stx_string);
    columnWhenSet(Flags[ecContestMsg], "SRX_STRING", f.srx_string);
    columnWhenSet(Flags[ecName], "NAME", f.name);
    columnWhenSet(Flags[ecQth], "QTH", f.qth);
    // Each code is read once and used twice: translated for the QSL fields here and as stored for
    // the APP_HAVRIK fields later.
    const std::string_view qsl_s = Flags[ecQslS] ? row.Text(f.qsl_s) : std::string_view();
    const std::string_view qsl_r = Flags[ecQslR] ? row.Text(f.qsl_r) : std::string_view();
    // An empty column still gives a field here, with the value N, unlike most columns, which drop
    // out when empty.
    if (Flags[ecQslS])
        WriteField("QSL_SENT", QslSentCode(qsl_s));
    if (Flags[ecQslR])
        WriteField("QSL_RCVD", std::string_view(qsl_r.empty() ? "N" : "Y"));
    columnWhenSet(Flags[ecQslVia], "QSL_VIA", f.qsl_via);
    columnWhenSet(Flags[ecIota], "IOTA", f.iota);
    // The same condition as in AdifSelectList. Either both locators are read or neither is, since
    // the distance needs the pair.
    const bool locators = Flags[ecLocator] || Flags[ecMyLoc] || Flags[ecDistance];
    const QString loc = locators ? text(f.loc) : QString();
    const QString my_loc = locators ? text(f.my_loc) : QString();
    if (Flags[ecLocator] && u.IsLocatorValid(loc))
        field("GRIDSQUARE", u.NormalizeLocator(loc));
    if (Flags[ecMyLoc] && u.IsLocatorValid(my_loc))
        field("MY_GRIDSQUARE", u.NormalizeLocator(my_loc));
    if (Flags[ecOperator]) {
        const std::string_view op = row.Text(f.operator_);
        // The operator is named only when it differs, byte for byte, from the station call.
        if (!op.empty() && op != View(StationCallBytes))
            WriteField("OPERATOR", op);
    }
    if (Flags[ecDistance]) {
        QString distance, azimuth;
        u.LocatorDistanceAzimuth(u.CompleteLocator(my_loc), loc, distance, azimuth);
        whenSet(true, "DISTANCE", distance);
    }
    columnWhenSet(Flags[ecAward], "AWARD", f.award);
    if (Flags[ecPower])
        whenSet(true, "TX_PWR", u.ExtractNumber(text(f.pwr)));
    const QString dxcc_ref = Flags[ecDxcc] ? text(f.dxcc_ref) : QString();
    if (!dxcc_ref.isEmpty()) {
        field("APP_HAVRIK_DXCC", dxcc_ref);
        // Without the dmDXCC module the entity number is written as 0, so this field still follows
        // the prefix.
        field("DXCC", QString::number(dmDXCC ? dmDXCC->AdifFromPfx(dxcc_ref) : 0));
    }
    const QString remarks = Flags[ecRemarks] ? text(f.remarks) : QString();
    if (!remarks.isEmpty())
        field("COMMENT", TrimControlChars(remarks));
    if (Flags[ecNote]) {
        // A call with no note gives an empty string, and then no field is written.
        const QString note = Notes.value(call);
        if (!note.isEmpty())
            field("NOTES", TrimControlChars(note));
    }
    columnWhenSet(Flags[ecItu], "ITUZ", f.itu);
    columnWhenSet(Flags[ecWaz], "CQZ", f.waz);
    columnWhenSet(Flags[ecState], "STATE", f.state);
    columnWhenSet(Flags[ecCounty], "CNTY", f.county);
    bytesWhenSet(Flags[ecQslS], "APP_HAVRIK_QSLS", qsl_s);
    bytesWhenSet(Flags[ecQslR], "APP_HAVRIK_QSLR", qsl_r);
    if (Flags[ecProfile]) {
        const int number = static_cast<int>(row.Int(f.profile));
        // Neither 0 nor -1 is looked up as a profile, and no line break is made for them.
        if (number != 0 && number != -1) {
            // The profile always begins a line.
            WriteLineEnd();
            field("APP_HAVRIK_PROFILE", TrimControlChars(dmSqlUserData->GetCachedProfile(number)));
        }
    }
    columnWhenSet(Flags[ecLQslS], "LOTW_QSL_SENT", f.lotw_qsls);
    if (Flags[ecLQslSDate])
        whenSet(true, "LOTW_QSLSDATE", AdifDateFromIso(ValidDateText(row, f.lotw_qslsdate)));
    // Just the stored code "L" becomes Y. Any other value, empty included, leaves the field out
    // instead of writing N.
    if (Flags[ecLQslR] && row.Text(f.lotw_qslr) == "L")
        WriteField("LOTW_QSL_RCVD", std::string_view("Y"));
    if (Flags[ecLQslRDate])
        whenSet(true, "LOTW_QSLRDATE", AdifDateFromIso(ValidDateText(row, f.lotw_qslrdate)));
    // Through the formatter like every field, so its length is the value's.
    columnWhenSet(Flags[ecContinent], "CONT", f.cont);
    if (Flags[ecQslSDate])
        whenSet(true, "QSLSDATE", AdifDateFromIso(ValidDateText(row, f.qsls_date)));
    if (Flags[ecQslRDate])
        whenSet(true, "QSLRDATE", AdifDateFromIso(ValidDateText(row, f.qslr_date)));
    columnWhenSet(Flags[eceQslS], "EQSL_QSL_SENT", f.eqsl_qsl_sent);
    if (Flags[eceQslSDate])
        WriteDateField("EQSL_QSLSDATE", row, f.eqsl_qslsdate, false);
    if (Flags[eceQslR] && row.Text(f.eqsl_qsl_rcvd) == "E")
        WriteField("EQSL_QSL_RCVD", std::string_view("Y"));
    if (Flags[eceQslRDate])
        WriteDateField("EQSL_QSLRDATE", row, f.eqsl_qslrdate, false);
    // Read for either choice, but PROP_MODE is written only for its own. The satellite mode merely
    // uses it as a condition.
    const std::string_view prop = Flags[ecProp] || Flags[ecSatMode] ? row.Text(f.prop_mode) : std::string_view();
    bytesWhenSet(Flags[ecProp], "PROP_MODE", prop);
    columnWhenSet(Flags[ecSatName], "SAT_NAME", f.satellite);
    const bool rxRead = Flags[ecRxFreq] || Flags[ecSatMode];
    const double rxMhz = rxRead ? row.Float(f.rxfreq) : 0.0;
    const std::string_view rxfreq = rxRead ? AdifFreqBytes(rxMhz, RxFreqSpace) : std::string_view();
    if (Flags[ecSatMode] && prop == "SAT")
        whenSet(true, "SAT_MODE",
                TdmSatellite::GetSatMode(QString::fromLatin1(freq.data(), qsizetype(freq.size())),
                                         QString::fromLatin1(rxfreq.data(), qsizetype(rxfreq.size()))));
    // An empty or zero receive frequency means there is nothing to tell, so band and frequency are
    // dropped together. BAND_RX keeps the spelling BandOf gives, while BAND above is in lower
    // case.
    if (Flags[ecRxFreq] && !rxfreq.empty() && rxfreq != "0") {
        WriteField("FREQ_RX", rxfreq);
        WriteField("BAND_RX", View(BandOfMhz(rxMhz, false)));
    }
    columnWhenSet(Flags[ecDarcDok], "DARC_DOK", f.dok);
    WriteLineEnd();
    Buffer += "<EOR>\r\n";
    // Checked only after a complete record, so a flush from here never cuts one in two. Whatever
    // is below 64 KiB stays in Buffer for a later flush.
    if (Buffer.size() >= 65536)
        FlushBuffer();
}
