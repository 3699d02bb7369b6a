// The offline half of the callbook clients: URLs and answer readers.
#include "core/CallbookClients.h"

#include "core/dmUtils.h"

#include <QDomDocument>
#include <QRegularExpression>

namespace {
const QString cCrLf = QStringLiteral("\r\n");
}

// Each value is encoded on its own, so a "&" or "=" inside a password cannot start another
// parameter. The key for QrzLookupUrl comes out of the answer, as Key of the session
// QrzParseAnswer fills.
QString QrzLoginUrl(const QString &baseUrl, const QString &user, const QString &password, const QString &agent)
{
    return baseUrl + QStringLiteral("/xml/1.34/?username=") + TdmUtils::UrlEncode(user)
           + QStringLiteral("&password=") + TdmUtils::UrlEncode(password) + QStringLiteral("&agent=")
           + TdmUtils::UrlEncode(agent);
}

QString QrzLookupUrl(const QString &baseUrl, const QString &sessionKey, const QString &callsign)
{
    return baseUrl + QStringLiteral("/xml/1.34/?s=") + TdmUtils::UrlEncode(sessionKey)
           + QStringLiteral("&callsign=") + TdmUtils::UrlEncode(callsign);
}

QDomElement QrzChildElement(const QDomNode &node, const QString &name)
{
    return node.firstChildElement(name);
}

// Missing elements need no check by the caller: a null node has no child elements, so asking a
// null node for a child also ends in the empty text.
QString QrzChildText(const QDomNode &node, const QString &name)
{
    const QDomElement child = QrzChildElement(node, name);
    return child.isNull() ? QString() : child.text().trimmed();
}

// Only a blank ends the first word: "JOHN Q" gives "John". The emptiness check keeps word[0] from
// being read in an empty text.
QString QrzFirstName(const QString &text)
{
    QString word = text.trimmed();
    const qsizetype blank = word.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        word = word.left(blank);
    word = word.toLower();
    if (!word.isEmpty())
        word[0] = word.at(0).toUpper();
    return word;
}

// Compares the start without regard to case, so text after "not found", such as the callsign, does
// no harm.
bool QrzIsNotFound(const QString &error)
{
    return error.toLower().startsWith(QStringLiteral("not found"));
}

// Qth, State and Zip must be filled before the address is put together, because its last line is
// built from them. The nickname wins over fname as Name, while the address uses fname and name.
void QrzParseCallbook(const QDomElement &callsign, TQRZCallbook &callbook)
{
    callbook.Found = true;
    callbook.Name = QrzChildText(callsign, QStringLiteral("nickname"));
    if (callbook.Name.isEmpty())
        callbook.Name = QrzFirstName(QrzChildText(callsign, QStringLiteral("fname")));
    callbook.Qth = QrzChildText(callsign, QStringLiteral("addr2"));
    callbook.State = QrzChildText(callsign, QStringLiteral("state"));
    callbook.Zip = QrzChildText(callsign, QStringLiteral("zip"));
    callbook.County = QrzChildText(callsign, QStringLiteral("county"));
    callbook.Grid = QrzChildText(callsign, QStringLiteral("grid")).toUpper();
    callbook.QslVia = QrzChildText(callsign, QStringLiteral("qslmgr"));
    callbook.Iota = QrzChildText(callsign, QStringLiteral("iota"));
    callbook.Waz = QrzChildText(callsign, QStringLiteral("cqzone"));
    callbook.Itu = QrzChildText(callsign, QStringLiteral("ituzone"));

    QString address = (QrzChildText(callsign, QStringLiteral("fname")) + QLatin1Char(' ')
                       + QrzChildText(callsign, QStringLiteral("name")))
                          .trimmed()
                      + cCrLf;
    const QString attn = QrzChildText(callsign, QStringLiteral("attn"));
    if (!attn.isEmpty())
        address += attn + cCrLf;
    // With addr2 "Springfield", state "IL" and zip "62701" the last line reads "Springfield, IL
    // 62701"; without a state the comma goes too.
    address += QrzChildText(callsign, QStringLiteral("addr1")) + cCrLf + callbook.Qth;
    if (!callbook.State.isEmpty())
        address += QStringLiteral(", ") + callbook.State;
    address += QLatin1Char(' ') + callbook.Zip;
    callbook.Address = address;
}

bool QrzParseAnswer(const QString &answer, TQRZSession &session, TQRZCallbook &callbook)
{
    session = TQRZSession();
    callbook = TQRZCallbook();
    if (answer.isEmpty())
        return false;
    QDomDocument doc;
    if (!doc.setContent(answer))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QStringLiteral("QRZDatabase"))
        return false;
    const QDomElement s = QrzChildElement(root, QStringLiteral("Session"));
    session.Key = QrzChildText(s, QStringLiteral("Key"));
    session.Error = QrzChildText(s, QStringLiteral("Error"));
    session.Message = QrzChildText(s, QStringLiteral("Message"));
    session.SubExp = QrzChildText(s, QStringLiteral("SubExp"));
    const QDomElement c = QrzChildElement(root, QStringLiteral("Callsign"));
    if (!c.isNull())
        QrzParseCallbook(c, callbook);
    return true;
}

QString CallbookXmlTagValue(const QString &answer, const QString &openingTag)
{
    const qsizetype open = answer.indexOf(openingTag);
    if (open < 0 || openingTag.size() < 2)
        return {};
    // The opening tag is passed with its brackets: "<name>" without its first character, put after
    // "</", gives "</name>". The search for it starts behind the opening tag, so an earlier
    // closing tag is not taken. This is a plain text search, so XML entities in the value stay
    // undecoded.
    const QString closingTag = QStringLiteral("</") + openingTag.mid(1);
    const qsizetype from = open + openingTag.size();
    const qsizetype close = answer.indexOf(closingTag, from);
    if (close < 0)
        return {};
    return answer.mid(from, close - from).trimmed();
}

QString QrzcqGreetingName(const QString &fullName)
{
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // From three words on, a second word with a bracket or quote is kept as a nickname: "Robert
    // (Bob) Smith" gives "Robert (Bob)", but "Robert Smith" gives "Robert".
    if (words.size() > 2) {
        static const QRegularExpression bracket(QStringLiteral("[(\"'\\[{]"));
        if (words.at(1).contains(bracket))
            return words.at(0) + QLatin1Char(' ') + words.at(1);
    }
    return words.at(0);
}

QString MaskCallbookSecrets(QString text)
{
    // Group 2 holds the tag name, and \2 demands the same name in the closing tag. Groups 1 and 3
    // put both tags back around the stars.
    static const QRegularExpression key(QStringLiteral("(<(Key|SessionKey|Password)>)[^<]*(</\\2>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The name must directly follow "?" or "&", so "&s=" matches but the end of another name does
    // not. The value runs to the next "&" or white space, which covers it whole because the URL
    // functions encode their values.
    static const QRegularExpression query(QStringLiteral("([?&](?:password|s)=)[^&\\s]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    text.replace(key, QStringLiteral("\\1***\\3"));
    text.replace(query, QStringLiteral("\\1***"));
    return text;
}
