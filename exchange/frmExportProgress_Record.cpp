// One QSO of the ADIF job: its values made from the source row, and the
// fields the column choice switches on.
#include "exchange/frmExportProgress.h"

#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "exchange/AdifWriter.h"
#include "logging/dmSatellite.h"
#include "platform/db/DataSet.h"

#include <charconv>
#include <cstring>

namespace {
// "YYYY-MM-DD" of a column that holds a valid date, else empty.
QString ValidDateText(const TField *field)
{
    const QString text = AdifDateColumnText(field);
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

QString QslSentCode(const QString &qsl_s)
{
    if (qsl_s.isEmpty())
        return QStringLiteral("N");
    if (qsl_s.contains(QLatin1Char('S')))
        return QStringLiteral("R");
    if (qsl_s.startsWith(QLatin1Char('N')))
        return QStringLiteral("I");
    return QStringLiteral("Y");
}
} // namespace

QString TfrmExportProgress::AdifSelectList(const TExportColumnFlags &flags)
{
    // What WriteAdifRecord reads for each column choice, so the engine
    // reads and converts only what the file gets. dxcc_ref is always read:
    // it keeps the engine's plan, and with it the order of the QSOs of one
    // minute, the same as for the whole row.
    const bool locators = flags[ecLocator] || flags[ecMyLoc] || flags[ecDistance];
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

void TfrmExportProgress::WriteLineEnd()
{
    Buffer += "\r\n";
    LineLength = 0;
}

void TfrmExportProgress::WriteField(const char *name, const QString &value)
{
    // The field goes straight into the buffer as UTF-8, counted as
    // WriteWrappedField counts; the same bytes as the field formatter's.
    // An ASCII value is written in one step: the buffer grows once, and the
    // copy checks the characters as it goes.
    const qsizetype start = Buffer.size();
    const qsizetype size = value.size();
    const char16_t *text = reinterpret_cast<const char16_t *>(value.utf16());
    char number[24];
    const qsizetype digits = std::to_chars(number, number + sizeof number, size).ptr - number;
    const qsizetype nameSize = qsizetype(std::strlen(name));
    Buffer.resize(start + nameSize + digits + 3 + size);
    char *out = Buffer.data() + start;
    *out++ = '<';
    std::memcpy(out, name, size_t(nameSize));
    out += nameSize;
    *out++ = ':';
    std::memcpy(out, number, size_t(digits));
    out += digits;
    *out++ = '>';
    char16_t high = 0;
    for (qsizetype i = 0; i < size; ++i) {
        high |= text[i];
        out[i] = char(text[i]);
    }
    if (high >= 0x80) {
        // Not ASCII: the _INTL form with its length in characters where
        // the name takes it, else the length in bytes.
        Buffer.resize(start);
        Buffer += '<';
        Buffer += name;
        auto intl = IntlNames.constFind(name);
        if (intl == IntlNames.constEnd())
            intl = IntlNames.insert(name, AdifNameTakesIntlForm(QString::fromLatin1(name)));
        const QByteArray bytes = value.toUtf8();
        const qsizetype length = *intl ? CodePointCount(value) : bytes.size();
        Buffer += *intl ? "_INTL:" : ":";
        Buffer.append(number, std::to_chars(number, number + sizeof number, length).ptr - number);
        Buffer += '>';
        Buffer += bytes;
    }
    LineLength = static_cast<quint16>(LineLength + (Buffer.size() - start));
    if (LineLength > 200)
        WriteLineEnd();
}

const std::pair<QString, QString> &TfrmExportProgress::ExportMode(const QString &mode)
{
    auto it = ModeCache.find(mode);
    if (it == ModeCache.end()) {
        std::pair<QString, QString> converted;
        dmUtils->ModeFromHvk(mode, converted.first, converted.second, dmData && dmData->DebugLevel >= 1);
        it = ModeCache.insert(mode, converted);
    }
    return *it;
}

const QString &TfrmExportProgress::BandOf(const QString &freq)
{
    auto it = BandCache.find(freq);
    if (it == BandCache.end())
        it = BandCache.insert(freq, dmUtils->BandFromFreq(freq));
    return *it;
}

void TfrmExportProgress::WriteAdifRecord(const TSourceFields &f)
{
    const TdmUtils &u = *dmUtils;
    auto field = [this](const char *name, const QString &value) { WriteField(name, value); };
    auto whenSet = [&](bool on, const char *name, const QString &value) {
        if (on && !value.isEmpty())
            field(name, value);
    };
    auto text = [](const TField *column) { return column->AsString(); };
    // A column is read only when its field is on.
    auto columnWhenSet = [&](bool on, const char *name, const TField *column) {
        if (on)
            whenSet(true, name, column->AsString());
    };

    LineLength = 0;
    if (Flags[ecDate])
        field("QSO_DATE", AdifDateFromIso(AdifDateColumnText(f.qsodate)));
    if (Flags[ecTimeOn])
        field("TIME_ON", AdifTimeFromHhMm(text(f.time_on)));
    if (Flags[ecTimeOff]) {
        const QString off = text(f.time_off);
        if (u.IsTimeValid(off))
            field("TIME_OFF", AdifTimeFromHhMm(off));
    }
    field("STATION_CALLSIGN", StationCall);
    const QString call = Flags[ecCallSign] || Flags[ecNote] ? text(f.callsign) : QString();
    if (Flags[ecCallSign])
        field("CALL", u.RemoveLineFeeds(call));
    if (Flags[ecMode]) {
        const auto &[mode, submode] = ExportMode(text(f.mode));
        field("MODE", mode);
        if (!submode.isEmpty())
            field("SUBMODE", submode);
    }
    QString freq = Flags[ecFreq] || Flags[ecSatMode] ? AdifFreqText(f.freq) : QString();
    const qsizetype comma = freq.indexOf(QLatin1Char(','));
    if (comma >= 0)
        freq[comma] = QLatin1Char('.');
    if (Flags[ecFreq]) {
        field("FREQ", freq);
        field("BAND", BandOf(freq).toLower());
    }
    if (Flags[ecRstS])
        field("RST_SENT", FirstWord(text(f.rst_s)));
    if (Flags[ecRstR])
        field("RST_RCVD", FirstWord(text(f.rst_r)));
    columnWhenSet(Flags[ecContestName], "CONTEST_ID", f.contestname);
    columnWhenSet(Flags[ecContestNr], "STX", f.stx);
    columnWhenSet(Flags[ecContestNr], "SRX", f.srx);
    columnWhenSet(Flags[ecContestMsg], "STX_STRING", f.stx_string);
    columnWhenSet(Flags[ecContestMsg], "SRX_STRING", f.srx_string);
    columnWhenSet(Flags[ecName], "NAME", f.name);
    columnWhenSet(Flags[ecQth], "QTH", f.qth);
    const QString qsl_s = Flags[ecQslS] ? text(f.qsl_s) : QString();
    const QString qsl_r = Flags[ecQslR] ? text(f.qsl_r) : QString();
    if (Flags[ecQslS])
        field("QSL_SENT", QslSentCode(qsl_s));
    if (Flags[ecQslR])
        field("QSL_RCVD", qsl_r.isEmpty() ? QStringLiteral("N") : QStringLiteral("Y"));
    columnWhenSet(Flags[ecQslVia], "QSL_VIA", f.qsl_via);
    columnWhenSet(Flags[ecIota], "IOTA", f.iota);
    const bool locators = Flags[ecLocator] || Flags[ecMyLoc] || Flags[ecDistance];
    const QString loc = locators ? text(f.loc) : QString();
    const QString my_loc = locators ? text(f.my_loc) : QString();
    if (Flags[ecLocator] && u.IsLocatorValid(loc))
        field("GRIDSQUARE", u.NormalizeLocator(loc));
    if (Flags[ecMyLoc] && u.IsLocatorValid(my_loc))
        field("MY_GRIDSQUARE", u.NormalizeLocator(my_loc));
    if (Flags[ecOperator]) {
        const QString op = text(f.operator_);
        if (!op.isEmpty() && op != StationCall)
            field("OPERATOR", op);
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
        field("DXCC", QString::number(dmDXCC ? dmDXCC->AdifFromPfx(dxcc_ref) : 0));
    }
    const QString remarks = Flags[ecRemarks] ? text(f.remarks) : QString();
    if (!remarks.isEmpty())
        field("COMMENT", TrimControlChars(remarks));
    if (Flags[ecNote]) {
        const QString note = Notes.value(call);
        if (!note.isEmpty())
            field("NOTES", TrimControlChars(note));
    }
    columnWhenSet(Flags[ecItu], "ITUZ", f.itu);
    columnWhenSet(Flags[ecWaz], "CQZ", f.waz);
    columnWhenSet(Flags[ecState], "STATE", f.state);
    columnWhenSet(Flags[ecCounty], "CNTY", f.county);
    whenSet(Flags[ecQslS], "APP_HAVRIK_QSLS", qsl_s);
    whenSet(Flags[ecQslR], "APP_HAVRIK_QSLR", qsl_r);
    if (Flags[ecProfile]) {
        const int number = f.profile->AsInteger();
        if (number != 0 && number != -1) {
            // The profile always begins a line.
            WriteLineEnd();
            field("APP_HAVRIK_PROFILE", TrimControlChars(dmSqlUserData->GetCachedProfile(number)));
        }
    }
    columnWhenSet(Flags[ecLQslS], "LOTW_QSL_SENT", f.lotw_qsls);
    if (Flags[ecLQslSDate])
        whenSet(true, "LOTW_QSLSDATE", AdifDateFromIso(ValidDateText(f.lotw_qslsdate)));
    if (Flags[ecLQslR] && text(f.lotw_qslr) == QLatin1String("L"))
        field("LOTW_QSL_RCVD", QStringLiteral("Y"));
    if (Flags[ecLQslRDate])
        whenSet(true, "LOTW_QSLRDATE", AdifDateFromIso(ValidDateText(f.lotw_qslrdate)));
    // Through the formatter like every field, so its length is the value's.
    columnWhenSet(Flags[ecContinent], "CONT", f.cont);
    if (Flags[ecQslSDate])
        whenSet(true, "QSLSDATE", AdifDateFromIso(ValidDateText(f.qsls_date)));
    if (Flags[ecQslRDate])
        whenSet(true, "QSLRDATE", AdifDateFromIso(ValidDateText(f.qslr_date)));
    columnWhenSet(Flags[eceQslS], "EQSL_QSL_SENT", f.eqsl_qsl_sent);
    if (Flags[eceQslSDate])
        whenSet(true, "EQSL_QSLSDATE", AdifDateFromIso(AdifDateColumnText(f.eqsl_qslsdate)));
    if (Flags[eceQslR] && text(f.eqsl_qsl_rcvd) == QLatin1String("E"))
        field("EQSL_QSL_RCVD", QStringLiteral("Y"));
    if (Flags[eceQslRDate])
        whenSet(true, "EQSL_QSLRDATE", AdifDateFromIso(AdifDateColumnText(f.eqsl_qslrdate)));
    const QString prop = Flags[ecProp] || Flags[ecSatMode] ? text(f.prop_mode) : QString();
    whenSet(Flags[ecProp], "PROP_MODE", prop);
    columnWhenSet(Flags[ecSatName], "SAT_NAME", f.satellite);
    const QString rxfreq = Flags[ecRxFreq] || Flags[ecSatMode] ? AdifFreqText(f.rxfreq) : QString();
    if (Flags[ecSatMode] && prop == QLatin1String("SAT"))
        whenSet(true, "SAT_MODE", TdmSatellite::GetSatMode(freq, rxfreq));
    if (Flags[ecRxFreq] && !rxfreq.isEmpty() && rxfreq != QLatin1String("0")) {
        field("FREQ_RX", rxfreq);
        field("BAND_RX", BandOf(rxfreq));
    }
    columnWhenSet(Flags[ecDarcDok], "DARC_DOK", f.dok);
    WriteLineEnd();
    Buffer += "<EOR>\r\n";
    if (Buffer.size() >= 65536)
        FlushBuffer();
}
