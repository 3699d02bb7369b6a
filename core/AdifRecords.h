#pragma once
// Log records of other programs turned into ADIF records: N1MM+ contact
// messages (XML) and JS8Call log messages (JSON). They arrive over UDP from
// any sender, so nothing here trusts them: a message that is no well-formed
// record gives the empty text, and every record given back has lengths that
// match its values and no "<" or ">" inside a value.
// Pure functions, safe on any thread.
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// Header the converters put before the record.
inline constexpr char16_t cAdifRecordHeader[] = u"<ADIF_VER:5>3.1.0<EOH>";

// bandOf: the band of a frequency text in MHz ("14" gives "20M").
// debugLine, when set, receives "IN->" + message, "N1MM datagram ignored: "
// + the reason for a rejected message, and "OUT->" + the result.
QString N1mmContactToAdif(const QString &message, const std::function<QString(const QString &)> &bandOf,
                          const std::function<void(const QString &)> &debugLine = {});

// "<ADIF_VER:5>3.1.0<EOH>" + the text of the JSON member "value" + "<EOR>",
// when the value is one well-formed ADIF record with a CALL field (see
// ReadAdifRecordFields; a closing "<EOR>" of its own is dropped). The value
// is kept as it is unless a field value holds "<" or ">": then the record
// is written anew from its fields with those characters dropped.
QString Js8CallLogToAdif(const QString &message);

struct TAdifFieldText
{
    QString Name;  // as written
    QString Value; // exactly the declared length
};

// Reads one ADIF record "<NAME:LEN[:T]>value ..." in which only white space
// stands between fields, up to the text's end or to a closing "<EOR>" that
// only white space follows. Each declared length must match its value in
// UTF-8 bytes or in characters, and be followed by white space and the next
// tag or the end. recordEnd: where the "<EOR>" starts (else the text's size).
// False, with the outputs undefined, for anything else: unknown tags without
// a length, "<EOH>", lengths that run past the end or stop inside a value.
bool ReadAdifRecordFields(QStringView text, std::vector<TAdifFieldText> &fields, qsizetype &recordEnd);
