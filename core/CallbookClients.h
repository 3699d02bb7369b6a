#pragma once
// The pieces of the callbook clients that need no network: the answer
// records, the QRZ request URLs and the small XML readers. Pure functions,
// any thread; none of them logs.
#include <QDomElement>
#include <QString>

// The session part of one QRZ answer.
struct TQRZSession
{
    QString Key;
    QString Error;
    QString Message;
    QString SubExp;
};

// The callsign part of one QRZ answer.
struct TQRZCallbook
{
    bool Found = false;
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
};

// The twelve texts a callbook lookup hands to its caller, in this order.
struct TCallbookResult
{
    QString Name;
    QString Qth;
    QString Address; // lines separated by CR LF
    QString Zip;
    QString Grid; // upper case
    QString State;
    QString County;
    QString QslVia;
    QString Iota;
    QString Waz;
    QString Itu;
    QString Dok; // never given by QRZ
};

// baseUrl: scheme and host ("https://xmldata.qrz.com"); every value is
// percent-encoded.
QString QrzLoginUrl(const QString &baseUrl, const QString &user, const QString &password, const QString &agent);
QString QrzLookupUrl(const QString &baseUrl, const QString &sessionKey, const QString &callsign);

// True when the text is XML with the root "QRZDatabase"; both records are
// reset first.
bool QrzParseAnswer(const QString &answer, TQRZSession &session, TQRZCallbook &callbook);
void QrzParseCallbook(const QDomElement &callsign, TQRZCallbook &callbook);
QDomElement QrzChildElement(const QDomNode &node, const QString &name);
QString QrzChildText(const QDomNode &node, const QString &name); // trimmed; "" when missing
// First word, lower case, first letter upper case.
QString QrzFirstName(const QString &text);
bool QrzIsNotFound(const QString &error);

// Text between the first opening tag and the next matching closing tag,
// trimmed; empty when either is missing.
QString CallbookXmlTagValue(const QString &answer, const QString &openingTag);
// The QRZCQ "<name>" text shortened to the name to greet with.
QString QrzcqGreetingName(const QString &fullName);
// The answer with every <Key>/<Session...> value and the password of a
// login URL replaced by "***", for console lines.
QString MaskCallbookSecrets(QString text);
