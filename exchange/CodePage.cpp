/*
 * Turns bytes of a Windows or ISO code page into UTF-8. ISO 8859-1 goes through Qt alone; the
 * other pages use an iconv converter that is opened and closed within each call, so calls share no
 * state.
 */
#include "exchange/CodePage.h"

#include "platform/HavrikError.h"

#include <QString>

#include <cerrno>
#include <iconv.h>

namespace {

const char *IconvName(TCodePage codePage)
{
    switch (codePage) {
    case TCodePage::Windows1250:
        return "WINDOWS-1250";
    case TCodePage::Windows1252:
        return "WINDOWS-1252";
    case TCodePage::Iso8859_2:
        return "ISO-8859-2";
    case TCodePage::Iso8859_1:
        return "ISO-8859-1";
    }
    return "ISO-8859-1";
}

} // namespace

QByteArray CodePageToUtf8(const QByteArray &bytes, TCodePage codePage)
{
    // Latin-1 bytes equal the first 256 Unicode code points, so this page needs no converter and
    // cannot raise the error below.
    if (codePage == TCodePage::Iso8859_1)
        return QString::fromLatin1(bytes).toUtf8();
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage));
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EHavrikError(QStringLiteral("The code page %1 cannot be read on this system").arg(QLatin1String(IconvName(codePage))));
    // At most three UTF-8 bytes for every byte of these code pages.
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char *o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    // iconv moves in, inLeft, o and outLeft itself, so after a bad byte the loop resumes exactly
    // there. Example: in Windows-1252, 41 81 42 becomes 41 EF BF BD 42 where iconv refuses 81.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1))
            break;
        // Other errors, such as a full output buffer, end the loop with what has been converted so
        // far.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte the code page leaves undefined: U+FFFD, and go on.
        if (outLeft < 3)
            break;
        *o++ = '\xEF';
        *o++ = '\xBF';
        *o++ = '\xBD';
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.truncate(static_cast<qsizetype>(o - out.data()));
    return out;
}
