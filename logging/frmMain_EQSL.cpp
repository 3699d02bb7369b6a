// The eQSL card of one QSO. The card page's address carries the account's
// password, so it is fetched here rather than handed to a browser, and only
// over https; the card image it links is shown in a window of our own.
#include "logging/frmMain.h"

#include "logging/EQslCardViewer.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslUpload.h"

#include <QDialog>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// An empty or malformed address fails here too, so the default QUrl that CardImageUrl returns for
// a page without an image needs no check of its own.
bool IsHttps(const QUrl &url) { return url.isValid() && url.scheme().compare(S("https"), Qt::CaseInsensitive) == 0; }

// The first image the page links, as an absolute address.
QUrl CardImageUrl(const QString &page, const QUrl &pageUrl)
{
    // The quotes are optional and the capture ends at a quote, white space or closing bracket, so
    // src="/pic/a.png" and src=/pic/a.png both yield /pic/a.png.
    static const QRegularExpression img(S("<img\\b[^>]*\\bsrc\\s*=\\s*[\"']?([^\"'\\s>]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = img.match(page);
    if (!m.hasMatch())
        return {};
    // Reading the attribute as an HTML fragment turns its entities back into characters, so
    // a.cfm?x=1&amp;y=2 becomes a.cfm?x=1&y=2 before it is resolved against the page's address.
    return pageUrl.resolved(QUrl(QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText()));
}

} // namespace

QString TfrmMain::EQslCardPageAddress()
{
    return ConfigIni->ReadString(S("LoTW"), S("eQSViewAddr"), S("https://www.eqsl.cc/qslcard/GeteQSL.cfm"));
}

void TfrmMain::ViewEQSL(const QString &QsoDate, const QString &TimeOn, const QString &Call, const QString &Band,
                        const QString &Mode)
{
    const QString name = ConfigIni->ReadString(S("LoTW"), S("eQSLName"), QString());
    const QString password = QslServicePassword(S("eQSLPass"));
    if (name.isEmpty() || password.isEmpty()) {
        MessageDlg(windowTitle(), S(" eQSL Username or Password not set!\n(see: preferences|LoTW/eQSL support)"),
                   mtError, mbOK, this);
        return;
    }
    const QString base = EQslCardPageAddress().trimmed();
    // Tested before the password is joined on, so a configured http address ends the command with
    // nothing sent.
    if (!IsHttps(QUrl(base))) {
        MessageDlg(S("Error ..."), S("The eQSL card page must be an https address."), mtError, mbOK, this);
        return;
    }
    // The comparison ignores case: FT4 and ft4 are both asked for as MFSK, while a mode outside
    // the list goes out as it was logged.
    QString mode = Mode;
    for (const char *digital : {"JS8", "FT4", "FT2", "JTTY", "FST4"})
        if (Mode.toUpper() == QLatin1String(digital))
            mode = S("MFSK");
    // The pieces are cut by position, so the date must read yyyy-mm-dd and the time hh:mm:
    // 2024-03-09 and 18:45 give year 2024, month 03, day 09, hour 18 and minute 45.
    const QString tail = S("&CallsignFrom=") + TdmUtils::UrlEncode(Call) + S("&QSOYear=") + QsoDate.mid(0, 4) +
                         S("&QSOMonth=") + QsoDate.mid(5, 2) + S("&QSODay=") + QsoDate.mid(8, 2) + S("&QSOHour=") +
                         TimeOn.mid(0, 2) + S("&QSOMinute=") + TimeOn.mid(3, 2) + S("&QSOBand=") +
                         TdmUtils::UrlEncode(Band) + S("&QSOMode=") + TdmUtils::UrlEncode(mode);
    // Head and tail are kept apart so that the debug line can be written without the password,
    // which is put between them afterwards.
    const QString head = base + S("?UserName=") + TdmUtils::UrlEncode(name);
    if (dmData && dmData->DebugLevel >= 1)
        ConsoleWriteLine(head + tail);
    const QString address = head + S("&Password=") + TdmUtils::UrlEncode(password) + tail;

    THttpClient page;
    TdmUtils::ApplyProxySettings(page);
    page.CarriesSecret = true;
    page.SecretSetting = S("Preferences → LoTW/eQSL support ([LoTW] eQSViewAddr)");
    if (!RunRequestProcessingEvents(page, S("GET"), address) || page.ResultCode != 200) {
        MessageDlg(S("Error ..."),
                   S("The eQSL card page could not be read: ") +
                       (page.ResultCode ? QString::number(page.ResultCode) + QLatin1Char(' ') : QString()) +
                       page.ResultString,
                   mtError, mbOK, this);
        return;
    }
    const QString html = QString::fromUtf8(page.ResponseBody);
    // Resolved against base, which does not hold the password, and not against the full request
    // address.
    const QUrl image = CardImageUrl(html, QUrl(base));
    QPixmap card;
    // A missing, non-https, unreadable or undecodable picture raises no message of its own; it
    // leaves card null, and the page's text is shown instead.
    if (IsHttps(image)) {
        THttpClient picture;
        TdmUtils::ApplyProxySettings(picture);
        if (RunRequestProcessingEvents(picture, S("GET"), image.toString()) && picture.ResultCode == 200)
            card.loadFromData(picture.ResponseBody);
    }
    if (card.isNull()) {
        MessageDlg(S("Info ..."), QTextDocumentFragment::fromHtml(html).toPlainText().trimmed(), mtInformation, mbOK,
                   this);
        return;
    }
    QDialog viewer(this);
    FillEQslCardViewer(viewer, Call, card);
    Modal(viewer);
}
