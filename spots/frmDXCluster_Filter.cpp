// The cluster spot filter: each spot's colour from its country's status
// against the log, its background from LoTW and eQSL use, the band, mode,
// continent and prefix rules, the feeds to the band maps and the marker
// file, the callsign alert, and the answer to a skimmer's status query.
#include "spots/frmDXCluster.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/net/TelnetClient.h"
#include "spots/BandMapFeed.h"
#include "spots/dmDXCluster.h"
#include "spots/frmBandMap.h"

#include <QDateTime>

namespace {

bool Debug()
{
    return dmData && dmData->DebugLevel >= 1;
}

void Console(const QString &text)
{
    if (Debug())
        ConsoleWriteLine(text);
}

TColor ReadColor(const QString &section, const QString &key, TColor fallback)
{
    return TColor(ConfigIni->ReadInteger(section, key, int(fallback)));
}

// The parts of a list separated by ";" or blanks; a part in double quotes
// may hold blanks.
QStringList SplitPrefixList(const QString &list)
{
    // Quotes are dropped and only switch the separators off and on. Separators side by side or at
    // the end give empty parts: OK; "VP8 G"; becomes OK, an empty part, VP8 G and another empty
    // part. The caller has to skip the empty ones.
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : list) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(' '))) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// "UP", "DOWN" or "QSX" and the figures after it in the comment.
QString SplitAfter(const QString &comment, const QString &word)
{
    const qsizetype at = comment.indexOf(word);
    if (at < 0)
        return QString();
    // The 13 characters include the word itself, so "UP" can be followed by at most 11 and "DOWN"
    // by 9. The loop stops at the first character that can't belong to a figure: "QSX 14.030 TNX"
    // gives "QSX 14.030 " with the blank that GetSplit trims.
    const QString window = comment.mid(at, 13);
    QString result = word;
    for (qsizetype i = word.size(); i < window.size(); ++i) {
        if (!QStringLiteral(" 0123456789.,-+").contains(window[i]))
            break;
        result += window[i];
    }
    return result;
}

} // namespace

QString TfrmDXCluster::GetSplit(const QString &comment)
{
    QString result;
    // A later word in this list replaces an earlier one, wherever they stand in the comment: "UP 5
    // QSX 14.030" gives "QSX 14.030". The search is case-sensitive.
    for (const char *word : {"UP", "DOWN", "QSX"}) {
        const QString found = SplitAfter(comment, QString::fromLatin1(word));
        if (!found.isEmpty())
            result = found;
    }
    return result.trimmed();
}

void TfrmDXCluster::LoadSettings()
{
    if (!ConfigIni)
        return;
    // Filled as a local copy, so that no worker can judge a spot by half-read settings. A key
    // missing from the settings gives the default named here.
    TFilterSettings s;
    const QString lotw = QStringLiteral("LoTW"), bandMap = QStringLiteral("BandMap"),
                  cluster = QStringLiteral("DXCluster");
    s.UseBackColor = ConfigIni->ReadBool(lotw, QStringLiteral("UseBackColor"), true);
    s.BckColor = ReadColor(lotw, QStringLiteral("BckColor"), 12639424);
    s.eUseBackColor = ConfigIni->ReadBool(lotw, QStringLiteral("eUseBackColor"), true);
    s.eBckColor = ReadColor(lotw, QStringLiteral("eBckColor"), 15780518);
    s.wDXCC = ConfigIni->ReadString(bandMap, QStringLiteral("wDXCC"), QStringLiteral("*"));
    s.iDXCC = ConfigIni->ReadString(bandMap, QStringLiteral("iDXCC"), QString());
    s.wWAZ = ConfigIni->ReadString(bandMap, QStringLiteral("wWAZ"), QStringLiteral("*"));
    s.iWAZ = ConfigIni->ReadString(bandMap, QStringLiteral("iWAZ"), QString());
    s.wITU = ConfigIni->ReadString(bandMap, QStringLiteral("wITU"), QStringLiteral("*"));
    s.iITU = ConfigIni->ReadString(bandMap, QStringLiteral("iITU"), QString());
    s.CW = ConfigIni->ReadBool(cluster, QStringLiteral("CW"), true);
    s.SSB = ConfigIni->ReadBool(cluster, QStringLiteral("SSB"), true);
    s.DATA = ConfigIni->ReadBool(cluster, QStringLiteral("DATA"), true);
    s.wEU = ConfigIni->ReadBool(bandMap, QStringLiteral("wEU"), true);
    s.wAS = ConfigIni->ReadBool(bandMap, QStringLiteral("wAS"), true);
    s.wNA = ConfigIni->ReadBool(bandMap, QStringLiteral("wNA"), true);
    s.wSA = ConfigIni->ReadBool(bandMap, QStringLiteral("wSA"), true);
    s.wAF = ConfigIni->ReadBool(bandMap, QStringLiteral("wAF"), true);
    s.wAN = ConfigIni->ReadBool(bandMap, QStringLiteral("wAN"), true);
    s.wOC = ConfigIni->ReadBool(bandMap, QStringLiteral("wOC"), true);
    s.wIOTA = ConfigIni->ReadBool(bandMap, QStringLiteral("wIOTA"), true);
    s.NewCountry = ReadColor(cluster, QStringLiteral("NewCountry"), clWindowText);
    s.NewBand = ReadColor(cluster, QStringLiteral("NewBand"), clWindowText);
    s.NewMode = ReadColor(cluster, QStringLiteral("NewMode"), clWindowText);
    s.NeedQSL = ReadColor(cluster, QStringLiteral("NeedQSL"), clWindowText);
    s.ShowFrom = ConfigIni->ReadInteger(QStringLiteral("xplanet"), QStringLiteral("ShowFrom"), 0);
    s.LastSpots = ConfigIni->ReadString(QStringLiteral("xplanet"), QStringLiteral("LastSpots"), QStringLiteral("20"));
    s.IgnoreBandFreq = ConfigIni->ReadBool(bandMap, QStringLiteral("IgnoreBandFreq"), true);
    s.UseDXCColors = ConfigIni->ReadBool(bandMap, QStringLiteral("UseDXCColors"), false);
    s.ClusterColor = ReadColor(bandMap, QStringLiteral("ClusterColor"), clWindowText);
    s.NotShow = ConfigIni->ReadString(cluster, QStringLiteral("NotShow"), QString());
    s.IgnoredPrefixes = s.iDXCC;
    // Taken only after all the reading is done, so a worker waits no longer than one move takes.
    std::lock_guard lock(SettingsLock);
    FilterSettings = std::move(s);
}

// The result only says whether the line appears in the panel; the band map is decided separately
// in toBandMap. A return before the end, for an unreadable frequency or a band or mode switched
// off, also skips the marker file, the band map and the alert.
bool TfrmDXCluster::ShowSpot(const QString &spot, TColor &textColor, QString &country, TColor &backColor)
{
    textColor = clWindowText;
    TFilterSettings s;
    {
        // The copy lets one spot be judged by one consistent set of settings, and the lock isn't
        // held during the lookups that follow.
        std::lock_guard lock(SettingsLock);
        s = FilterSettings;
    }
    if (!dmDXCluster || !ConfigIni)
        return false;

    QString call, freq, comment;
    TdmDXCluster::ParseSpotLine(spot, call, freq, comment);
    const QString split = GetSplit(comment);
    const QString freqAsReceived = freq;
    const qsizetype comma = freq.indexOf(QLatin1Char(','));
    if (comma >= 0)
        freq[comma] = QLatin1Char('.');

    const bool lotwUser = dmData && dmData->UsesLoTW(call);
    const bool eqslUser = dmDXCluster->UsesEQSL(call);
    // The order sets the priority: LoTW comes last, so its colour wins for a station that uses
    // both services.
    backColor = clWindow;
    if (s.eUseBackColor && eqslUser)
        backColor = s.eBckColor;
    if (s.UseBackColor && lotwUser)
        backColor = s.BckColor;

    bool ok = false;
    const double f = freq.toDouble(&ok);
    if (!ok)
        return false;
    QString mode, band;
    if (!dmDXCluster->BandModFromFreq(freq, mode, band) || mode.isEmpty()) {
        Console(QStringLiteral("Cannot find out mode from frequency, exiting ..."));
        return false;
    }
    if (band.isEmpty()) {
        Console(QStringLiteral("Wrong band, exiting ..."));
        return false;
    }
    // Spots carry kHz while DXCCInfo and the alert command get MHz: 14025.5 becomes "14.0255". The
    // band map calls below keep the kHz value in f.
    const QString freqMHz = QString::number(f / 1000.0, 'g', 15);

    QString prefix, waz, itu, continent, latitude, longitude;
    const quint16 adif = dmDXCluster->IdCountryEx(call, QDateTime::currentDateTimeUtc().date(), prefix, country,
                                                  waz, itu, continent, latitude, longitude);
    // The prefix and country from IdCountryEx are replaced by the ones belonging to the adif
    // number, and the prefix rules below compare against these. Continent and coordinates stay as
    // IdCountryEx gave them.
    prefix = dmDXCluster->DxccPrefix(adif);
    country = dmDXCluster->DxccCountry(adif);
    QString statusText;
    int status = 0;
    dmDXCluster->DXCCInfo(adif, freqMHz, mode, statusText, status);
    continent = continent.toUpper();
    bool result = true;

    // The key has no point in it: band "1.25M" is looked up as "Show125M". This switch is read
    // from the settings for each spot, not from the copy made by LoadSettings.
    QString bandKey = band;
    bandKey.remove(QLatin1Char('.'));
    if (!ConfigIni->ReadBool(QStringLiteral("DXCluster"), QStringLiteral("Show") + bandKey, true)) {
        Console(QStringLiteral("Cannot show this spot because of Show only spots (band) settings ..."));
        return false;
    }

    const int rig = ConfigIni->ReadInteger(QStringLiteral("TRX"), TdmUtils::PlatformKey(QStringLiteral("RigInUse")), 1);
    // The DATA switch compares with the data mode name set for the rig in use. A mode that is
    // neither CW, SSB nor that name passes whatever the switches say.
    const QString dataMode =
        ConfigIni->ReadString(QStringLiteral("Band") + QString::number(rig), QStringLiteral("Datamode"), QStringLiteral("RTTY"));
    if ((!s.CW && mode == QLatin1String("CW")) || (!s.SSB && mode == QLatin1String("SSB"))
        || (!s.DATA && mode == dataMode)) {
        Console(QStringLiteral("Cannot show this spot because of Show only spots (mode) settings ..."));
        return false;
    }

    const std::pair<const char *, bool> continents[] = {{"EU", s.wEU}, {"AS", s.wAS}, {"NA", s.wNA}, {"SA", s.wSA},
                                                        {"AF", s.wAF}, {"OC", s.wOC}, {"AN", s.wAN}};
    // The band map rules run from here to the band start test, and a later one overrides an
    // earlier one, so their order matters. A continent not in the table leaves this false.
    bool toBandMap = false;
    for (const auto &[name, on] : continents)
        if (continent == QLatin1String(name))
            toBandMap = on;
    // The rule that keeps a shown spot off the band map, for its status line.
    QString keptBy = QStringLiteral("continent not in the watch list");
    if (ListHasItem(s.IgnoredPrefixes, QLatin1Char(';'), prefix)) {
        toBandMap = false;
        keptBy = QStringLiteral("DXCC in the ignore list");
    }
    // Placed after the ignore list, so a spot line with an IOTA reference reaches the band map
    // even from an ignored prefix or a continent switched off.
    if (!toBandMap && s.wIOTA && dmUtils && dmUtils->ContainsIOTA(spot))
        toBandMap = true;

    // SkimmerStatusAnswer turns the same status numbers into words, so the two have to change
    // together.
    switch (status) {
    case 1: textColor = s.NewCountry; break;
    case 2: textColor = s.NewBand; break;
    case 3: textColor = s.NewMode; break;
    case 4: textColor = s.NeedQSL; break;
    default: textColor = clWindowText; break;
    }
    // A station whose continent or prefix can't be told isn't held back by the lists above.
    if (continent.isEmpty() || prefix.isEmpty())
        toBandMap = true;
    // Stands before the prefix check, so a spot that NotShow hides from the panel still gets its
    // marker.
    if (s.ShowFrom == 0)
        dmDXCluster->AddToMarkerFile(call, textColor, latitude, longitude);
    // The last of the band map rules, so it also overrides the IOTA and unknown country
    // exceptions. The spot still appears in the panel.
    if (s.IgnoreBandFreq && dmUtils && dmUtils->IsBandStartFreq(freqAsReceived)) {
        toBandMap = false;
        keptBy = QStringLiteral("spot on a band's start frequency");
        Console(QStringLiteral("This freq: ") + freqAsReceived + QStringLiteral(" is ignored"));
    }
    // A spot with status 0 isn't checked against NotShow. The whole prefix has to match, case
    // included: K in the list doesn't hide KH6. Skipping empty parts keeps a stray separator from
    // matching an empty prefix.
    if (status > 0)
        for (const QString &part : SplitPrefixList(s.NotShow))
            if (!part.isEmpty() && part == prefix) {
                result = false;
                Console(QStringLiteral("Cannot show this sport because of prefix  ..."));
                break;
            }

    // A spot hidden from the panel goes neither to the band map nor to its list of hidden spots.
    // One that is shown but kept off the map is recorded there with the rule that did it.
    if (result && toBandMap) {
        const TColor bandMapColor = s.UseDXCColors ? textColor : s.ClusterColor;
        if (frmBandMap && frmBandMap->isVisible()) {
            TFixedDegrees lat = 0, lon = 0;
            dmDXCluster->ParseLatLong(latitude, longitude, lat, lon);
            // The coordinates are whole numbers in ten-thousandths of a degree: 501234 becomes
            // 50.1234.
            frmBandMap->AddToBandMap(f, call, mode, band, split, double(lat) / 10000.0, double(lon) / 10000.0,
                                     bandMapColor, backColor, false, lotwUser, eqslUser);
        } else if (frmBandMap) {
            // Opened later, the band map says why it lacks the spot.
            frmBandMap->AddHidden(call, mode, band, QStringLiteral("received while the band map was closed"));
        }
        // Called whether or not the band map window is open, unlike AddToBandMap above.
        AddBandMapSpot(f, call, mode, band, split, bandMapColor, backColor, 1, lotwUser, eqslUser, QString(), 0);
    } else if (result && frmBandMap)
        frmBandMap->AddHidden(call, mode, band, keptBy);

    // Doesn't look at result, so a spot hidden by its prefix can still raise the alert. Without a
    // telnet session there is no alert, not even for spots from another source.
    if (CallAlertEnabled && TelnetConnected) {
        // A bad pattern or a program that will not start costs this spot its
        // alert, never the spot stream.
        try {
            if (dmDXCluster->IsAlertCall(call, band, mode,
                                         ConfigIni->ReadBool(QStringLiteral("DxCluster"), QStringLiteral("AlertRegExp"), false))) {
                Console(QStringLiteral("Spot is:") + spot);
                Console(QStringLiteral("----Call alerting is: ") + call + QLatin1Char(' ') + band + QLatin1Char(' ') + mode
                        + QLatin1Char(' ') + freqMHz + QLatin1Char(' ') + comment);
                dmDXCluster->RunCallAlertCmd(call, band, mode, freqMHz, comment);
            }
        } catch (const std::exception &e) {
            LogException(QString::fromLatin1(cTag), QStringLiteral("call alert ") + call, &e);
        }
    }
    return result;
}

// Works out the country and status as ShowSpot does, but applies none of its display rules. The
// line must contain "-#:", since all positions are counted from it.
void TfrmDXCluster::SkimmerStatusAnswer(const QString &line)
{
    if (!dmData || !dmDXCluster)
        return;
    // Fixed columns after the marker: in "-#:   14025.5  CALL " the seven characters of the
    // frequency start 6 places after the "-", and the call starts 15 places after it and runs to
    // the first blank.
    const qsizetype p = line.toUpper().indexOf(QLatin1String("-#:"));
    const QString callPart = line.mid(p + 15, 16);
    const qsizetype blank = callPart.indexOf(QLatin1Char(' '));
    const QString call = blank < 0 ? QString() : callPart.left(blank);
    const QString freqText = line.mid(p + 6, 7);
    bool ok = false;
    const double f = freqText.trimmed().toDouble(&ok);
    QString mode, band;
    // Without a readable frequency, or a mode for it, no answer is sent.
    if (!ok || !dmData->BandModFromFreq(freqText.trimmed(), mode, band) || mode.isEmpty())
        return;
    QString prefix, country, waz, itu, continent, latitude, longitude;
    const quint16 adif = dmDXCluster->IdCountryEx(call, QDateTime::currentDateTimeUtc().date(), prefix, country, waz,
                                                  itu, continent, latitude, longitude);
    QString statusText;
    int status = 0;
    dmDXCluster->DXCCInfo(adif, QString::number(f / 1000.0, 'g', 15), mode, statusText, status);
    // The status is the index: 0 gives DUPE, 1 NEWCTY, 2 BNDCTY and 4 NOTCFM. Status 3 has no
    // word, so it is left unanswered like a number outside the table.
    static const char *const words[] = {"DUPE", "NEWCTY", "BNDCTY", nullptr, "NOTCFM"};
    if (status < 0 || status > 4 || !words[status])
        return;
    // freqText goes back untrimmed in its seven columns, so 7025.5 keeps its leading blank. The
    // line end is part of the message.
    TelnetClient->SendMessage(QStringLiteral("SKIMMER/STATUS ") + call + QLatin1Char(' ') + freqText + QLatin1Char(' ')
                              + QString::fromLatin1(words[status]) + QStringLiteral("\r\n"));
}
