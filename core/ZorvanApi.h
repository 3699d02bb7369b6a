#pragma once
// The Zorvan JSON API (v2) as HAVRIK speaks it: endpoint paths, request
// bodies, answer readers and status-to-message texts. Pure functions: they
// send nothing, touch no settings and keep no state, so any thread may call
// them. They never log; a token passes through them only as a value.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// Where the user sets the service's address, for messages.
inline constexpr char cZorvanHostSetting[] = "[Callbook] ZorvanHost";
// Endpoint paths below the service's HTTPS address.
inline constexpr char ZorvanLoginPath[] = "/api/v2/login";
inline constexpr char ZorvanSkimmersPath[] = "/api/v2/rbn/skimmers";
inline constexpr char ZorvanQsoPath[] = "/api/v2/log/qso";
inline constexpr char ZorvanRigPath[] = "/api/v2/rig";

// "/api/v2/callbook/" + the percent-encoded base callsign + "?app=HAVRIK";
// empty (no request) for a callsign that is empty, only blanks or only
// dots, so a lookup can never address another endpoint.
QString ZorvanCallbookPath(const QString &baseCall);
// "/api/v2/spots?limit=" + count.
QString ZorvanSpotsPath(int limit);

// Callbook answer texts, in the order of the callbook lookup outputs.
struct TZorvanCallbook
{
    QString Name;
    QString Qth;
    QString Address;
    QString Zip;
    QString Grid;
    QString State;
    QString County;
    QString QslVia;
    QString Iota;
    QString Waz;
    QString Itu;
    QString Dok;
};

struct TZorvanSpot
{
    QString Spotter;
    QString Freq; // kHz, one decimal
    QString DxCall;
    QString Comment;
    QString Time; // "hhmm"
};
using TZorvanSpots = std::vector<TZorvanSpot>;

// The text read as UTF-8 JSON; nothing when it is no JSON or its top value
// is not an object.
std::optional<QJsonObject> ZorvanParseObject(const QString &text);

// The member at the dotted path ("address.city") as text: strings as they
// are, integers in decimal, other numbers in their shortest form with ".",
// booleans "true"/"false"; empty for null, arrays, objects and anything
// missing. The empty path reads the value itself (array elements).
QString ZorvanJsonText(const QJsonValue &value, const QString &path);
QString ZorvanJsonText(const std::optional<QJsonObject> &object, const QString &path);

// {"callsign":..., "password":...}
QString ZorvanLoginJson(const QString &callsign, const QString &password);
// True when the login answer holds a non-empty "token".
bool ZorvanTokenFromJson(const QString &answer, QString &token);

// The service's explanation ("detail", else "title", plus its violations),
// or "(" + status + "):" + context when it sent none.
QString ZorvanErrorText(int status, const QString &context, const QString &answer);

// False (and every field empty) when the answer is not a JSON object.
bool ZorvanParseCallbook(const QString &answer, TZorvanCallbook &callbook);
// Upper case, only "A"-"Z" and "0"-"9", at most 12 characters.
QString ZorvanCleanDok(const QString &text);
// False (and no spots) unless the answer is an object with a "spots" array.
bool ZorvanParseSpots(const QString &answer, TZorvanSpots &spots);

// {"qso":{name: value, ...}} from one ADIF record, fields in record order
// (a repeated field keeps its first place and its last value). Lengths
// count UTF-8 bytes, characters for "_intl" fields; a length is clamped to
// the end of the record and never splits a character.
QString ZorvanQsoJsonFromAdif(const QString &record);

// "call=...&qso_date=...&time_on=...&band=...&mode=..." with encoded values.
QString ZorvanQsoQuery(const QString &callsign, const QString &qsoDate, const QString &timeOn, const QString &band,
                       const QString &mode);

enum TZorvanQsoResultKind : int
{
    zqrDone = 0,     // uploaded, or nothing left to do
    zqrStop = 1,     // the upload stops
    zqrRejected = 2, // this QSO was refused, the upload goes on
};
void ZorvanQsoResultText(int status, const QString &answer, QString &message, int &kind);

// {"freq": kHz with one decimal, then "mode" and "callsign" when not empty}.
QString ZorvanRigStatusJson(double freqKhz, const QString &mode, const QString &callsign);
// status 0: the request failed. message empty: nothing to report; delayMs
// 0: no hold-off.
void ZorvanRigReportResult(int status, const QString &answer, QString &message, quint64 &delayMs, bool &force);
