/*
 * Fetches one list of spots over HTTP on a worker thread and feeds it to the cluster window. Each
 * parsed spot becomes a fixed-column text line, which ShowSpot accepts or rejects and colours;
 * accepted lines go to the GUI thread one at a time, each display call blocking until it is done
 * or a stop is requested. Progress texts take the same route through Show. A missing host or a
 * failed request ends in WebUnreachable instead.
 */
#include "spots/WebThread.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/net/HttpClient.h"
#include "spots/GuiCall.h"
#include "spots/frmDXCluster.h"

namespace {

void Console(const QString &text)
{
    if (dmData && dmData->DebugLevel >= 1)
        ConsoleWriteLine(text);
}

// Up to `width` characters, then blanks to width + 1; longer text is cut
// to `width` without a blank.
QString Field(const QString &text, int width, bool rightAligned = false)
{
    if (text.size() > width)
        return text.left(width);
    // At width 8, "14025.0" has 7 characters and gets 2 blanks, 9 in all. A text of exactly 8
    // still gets 1, so the count never falls below 1 here.
    const QString blanks(width + 1 - text.size(), QLatin1Char(' '));
    return rightAligned ? blanks + text : text + blanks;
}

} // namespace

QString WebSpotLine(const TZorvanSpot &spot)
{
    return Field(QStringLiteral("DX de ") + spot.Spotter + QLatin1Char(':'), 13) + Field(spot.Freq, 8, true)
           + QLatin1Char(' ') + Field(spot.DxCall, 12) + QLatin1Char(' ') + Field(spot.Comment, 28) + QLatin1Char(' ')
           + spot.Time + QLatin1Char('Z');
}

TWebThread::TWebThread(TfrmDXCluster *window, bool firstFetch) : Window(window), FirstFetch(firstFetch)
{
    setStackSize(4 * 1024 * 1024);
    // The object has to come from new, and a pointer kept to it is not valid for long after the
    // thread finishes.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TWebThread::Stop()
{
    StopRequested = true;
}

void TWebThread::Show(const QString &status, const QString &line, TColor textColor, TColor backColor)
{
    TfrmDXCluster *window = Window;
    CallOnGuiThread(
        window, [window, status, line, textColor, backColor] { window->SynWeb(status, line, textColor, backColor); },
        StopRequested);
}

void TWebThread::run()
{
    Console(QStringLiteral("In TWebThread.Execute"));
    Window->WebRunning = true;
    try {
        Fetch();
    } catch (const std::exception &e) {
        LogException(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("web spots"), &e);
    } catch (...) {
        LogException(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("web spots"), nullptr);
    }
    // Reached after an exception too, since both handlers swallow it, so a failed fetch cannot
    // leave WebRunning set.
    Window->WebRunning = false;
}

void TWebThread::Fetch()
{
    const int limit = FirstFetch ? FirstLimit : NextLimit;
    Show(QStringLiteral("Connecting ..."));
    const QString host = TdmUtils::ZorvanHost();
    if (host.isEmpty()) {
        Show(TdmUtils::ZorvanHostNotSetText());
        WriteDebugLog(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("web spots: ") + TdmUtils::ZorvanHostNotSetText());
        TfrmDXCluster *window = Window;
        CallOnGuiThread(window, [window] { window->WebUnreachable(); }, StopRequested);
        return;
    }
    THttpClient http;
    TdmUtils::ApplyProxySettings(http);
    // The request is not given StopRequested, so a stop during it takes effect only after it
    // returns; these limits bound that wait. With 15000 ms for the single timeouts the total is
    // 30000 ms.
    http.ConnectTimeout = RequestTimeoutMs;
    http.Timeout = RequestTimeoutMs;
    http.TotalTimeout = 2 * RequestTimeoutMs;
    if (!http.HttpMethod(QStringLiteral("GET"), host + ZorvanSpotsPath(limit))) {
        WriteDebugLog(QString::fromLatin1(TfrmDXCluster::cTag), QStringLiteral("web spots: ") + http.ResultString);
        TfrmDXCluster *window = Window;
        CallOnGuiThread(window, [window] { window->WebUnreachable(); }, StopRequested);
        return;
    }
    Show(QStringLiteral("Downloading spots ..."));
    const QString body = QString::fromUtf8(http.ResponseBody);
    TZorvanSpots spots;
    if (!ZorvanParseSpots(body, spots)) {
        Console(QStringLiteral("Unexpected response from Zorvan (") + QString::number(http.ResultCode)
                + QStringLiteral("):") + body);
        return;
    }
    // Read once before the loop, so one fetch shows all its lines in the same form.
    const bool withCountry =
        ConfigIni && ConfigIni->ReadBool(QStringLiteral("DXCluster"), QStringLiteral("ShowDxcCountry"), false);
    for (const TZorvanSpot &spot : spots) {
        if (StopRequested)
            return;
        const QString line = WebSpotLine(spot);
        Console(QStringLiteral("Adding from web:") + line);
        TColor textColor = clWindowText, backColor = clWindow;
        QString country;
        // Called on this worker thread, not the GUI thread; the telnet worker calls it as well,
        // possibly at the same moment.
        if (!Window->ShowSpot(line, textColor, country, backColor))
            continue;
        Show(QString(), withCountry ? line + QLatin1Char(' ') + country : line, textColor, backColor);
    }
}
