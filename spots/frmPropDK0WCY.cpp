/*
 * Fetches a web page of indices on a worker thread, cuts the figures out by fixed character
 * offsets and shows them as labels and a small bar graph. Showing the window, the timer, the
 * button and a double click all lead to Refresh, which starts a TPropThread unless Running is set.
 * The thread claims that flag in run, downloads and parses, then queues ShowValues to the GUI
 * thread, after a failure too. ShowValues clears the flag, fills the labels and hands the current
 * K to AddSample, which redraws the graph.
 */
#include "spots/frmPropDK0WCY.h"

#include "ui_frmPropDK0WCY.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/net/HttpClient.h"
#include "spots/PropDownload.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

const char *const TfrmPropDK0WCY::DefaultHost = "www.dk0wcy.de";

namespace {

// Background of the graph, shared by the constructor's blank image and by DrawGraph.
const QColor Grey(0x80, 0x80, 0x80);

// The text of at most `length` characters at `from`, trimmed and cut before
// `end`; empty when `end` does not follow within it.
QString Cut(const QString &page, qsizetype from, qsizetype length, QLatin1String end)
{
    // The length limits the raw text, closing tag included, and is applied before trimming. A
    // start beyond the page gives an empty part, which then fails the search below.
    const QString part = page.mid(from, length).trimmed();
    const qsizetype at = part.indexOf(end);
    return at < 0 ? QString() : part.left(at);
}

// The value after a marker; a marker the page lacks gives nothing rather
// than whatever text stands at the start of the page.
QString ValueAfter(const QString &page, const char *marker, qsizetype offset)
{
    // The offset counts from the start of the marker, not from its end, so it spans the marker and
    // the markup up to the value. Of the 18 characters cut, "</b>" needs 4, which leaves 14 for
    // the value and any blanks before it.
    const qsizetype p = page.indexOf(QLatin1String(marker));
    return p < 0 ? QString() : Cut(page, p + offset, 18, QLatin1String("</b>"));
}

bool ReadK(const QString &text, double &k)
{
    bool ok = false;
    k = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(k);
}

} // namespace

void ParseDK0WCYPage(const QString &page, TDK0WCYValues &v)
{
    // The search includes the ">" so that it matches only text right after a tag; the + 1 below
    // then drops it from the heading.
    const qsizetype a = page.indexOf(QLatin1String(">Indices of"));
    v.IndicesHeader = a < 0 ? QString() : Cut(page, a + 1, 30, QLatin1String("</th>"));
    const std::pair<const char *, QString *> values[] = {
        {">Boulder A", &v.BoulderAIndex},
        {">Solar Activity", &v.SolarActivity},
        {">Kiel A", &v.KielAIndex},
        {">Kiel current k", &v.KielCurrentK},
        {">Geomagnetic Field", &v.GeomagneticField},
        {">Sunspot Number", &v.SunspotNumber},
        {">Aurora", &v.Aurora},
        {">Solar Flux", &v.SolarFlux},
        {">Kiel 3-hour k", &v.Kiel3HourK},
    };
    // The solar flux stands 30 characters after the start of its marker, the others 44. The entry
    // is recognised by the address of its target field, so a new row in the table gets 44 unless
    // it is named here too.
    for (const auto &[marker, field] : values)
        *field = ValueAfter(page, marker, field == &v.SolarFlux ? 30 : 44);
}

// Classes go by the K value times 100 in steps of about a third at the low end: 1.33 gives 133 and
// the first green, 1.67 gives 167 and the second, 3.00 gives 300 and the light green.
std::optional<QColor> DK0WCYKColour(int v)
{
    if (v < 0 || v > 900)
        return std::nullopt;
    if (v <= 133)
        return QColor(0, 180, 0);
    if (v <= 266)
        return QColor(0, 222, 0);
    if (v <= 399)
        return QColor(96, 240, 96);
    if (v <= 499)
        return QColor(244, 244, 0);
    if (v <= 599)
        return QColor(255, 130, 0);
    if (v <= 699)
        return QColor(245, 40, 65);
    if (v <= 799)
        return QColor(215, 25, 30);
    return QColor(222, 48, 222);
}

// ---------------------------------------------------------------- the download

TfrmPropDK0WCY::TPropThread::TPropThread(TfrmPropDK0WCY *window, std::unique_ptr<THttpClient> client)
    : Window(window), Running(window->Running), Client(std::move(client)), Url(PageAddress())
{
    // The constructor runs in the thread that calls Refresh, so the settings behind Url and Debug
    // are read there and run works on its own copies. Running is shared with the window through a
    // shared_ptr, which keeps the flag alive as long as either side holds it.
    setObjectName(QStringLiteral("PropDK0WCYThread"));
    setStackSize(4 * 1024 * 1024);
    Debug = dmData && dmData->DebugLevel > 0;
    // Counted from construction, so Count() includes a thread that has not begun to run; both
    // exits of run take it back.
    ++Alive;
    // Nobody keeps a pointer to the thread, so it deletes itself once finished.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TfrmPropDK0WCY::TPropThread::~TPropThread() = default;

void TfrmPropDK0WCY::TPropThread::run()
{
    bool expected = false;
    // Refresh only looks at the flag, so two threads may be started before either has set it. The
    // exchange lets one through; the other leaves without touching the display or the flag, which
    // belongs to the winner.
    if (!Running->compare_exchange_strong(expected, true)) {
        --Alive;
        return;
    }
    // A failed download leaves every text empty, the address too.
    TDK0WCYValues v;
    try {
        // Error pages are turned away by the 200 test and never reach the parser.
        if (Client->HttpMethod(QStringLiteral("GET"), Url) && Client->ResultCode == 200) {
            v.PageUrl = Url;
            const QString page = QString::fromUtf8(Client->ResponseBody);
            ParseDK0WCYPage(page, v);
            const QDateTime now = dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
            v.FetchTime = now.time().toString(QStringLiteral("hh:mm:ss"));
            v.FetchDate = now.date().toString(QStringLiteral("yyyy-MM-dd"));
            if (Debug) {
                ConsoleWriteLine(page);
                ConsoleWriteLine(QStringList{v.IndicesHeader, v.BoulderAIndex, v.KielAIndex, v.Kiel3HourK,
                                             v.KielCurrentK, v.SolarFlux, v.SunspotNumber, v.SolarActivity,
                                             v.GeomagneticField, v.Aurora}
                                     .join(QLatin1Char('|')));
            }
        }
    } catch (...) {
        // A failed download shows as empty values.
    }
    // Destroyed here, on the thread that used it, rather than later with the thread object.
    Client.reset();
    // The values are copied into the call because the locals of run are gone when the GUI thread
    // gets to it. ShowValues alone clears Running, so without this call no further refresh would
    // start.
    QMetaObject::invokeMethod(Window, [w = Window, v] { w->ShowValues(v); }, Qt::QueuedConnection);
    --Alive;
}

// ---------------------------------------------------------------- the window

TfrmPropDK0WCY::TfrmPropDK0WCY(QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmPropDK0WCY>())
{
    ui->setupUi(this);
    tmrProp.setObjectName(QStringLiteral("tmrProp"));
    tmrProp.setInterval(RefreshInterval);
    connect(&tmrProp, &QTimer::timeout, this, &TfrmPropDK0WCY::tmrPropTimer);
    connect(ui->sbtnRefresh, &QToolButton::clicked, this, &TfrmPropDK0WCY::sbtnRefreshClick);
    ui->lblInfoFrom->installEventFilter(this);
    // Without this a label does not paint the Window colour that ShowKLabel sets.
    for (QLabel *k : {ui->DCurKidx, ui->DKiel3K})
        k->setAutoFillBackground(true);
    // -1 marks a slot not used yet; a reading that could not be parsed is stored as 0 instead.
    KSamples.fill(-1);
    // Two pixels wide for each of the 36 samples, 20 rows high.
    Graph = QImage(72, 20, QImage::Format_RGB32);
    Graph.fill(Grey);
    ui->ImageKidx->setPixmap(QPixmap::fromImage(Graph));
    PageUrl = PageAddress();
}

TfrmPropDK0WCY::~TfrmPropDK0WCY() = default;

QString TfrmPropDK0WCY::PageAddress()
{
    QString host = ConfigIni ? ConfigIni->ReadString(QStringLiteral("prop"), QStringLiteral("DK0WCYHost"),
                                                     QString::fromLatin1(DefaultHost))
                             : QString::fromLatin1(DefaultHost);
    host = host.trimmed();
    // Catches a setting that is present but blank, for which the default given to ReadString need
    // not apply.
    if (host.isEmpty())
        host = QString::fromLatin1(DefaultHost);
    return QStringLiteral("http://") + host + QStringLiteral("/magnetogram/");
}

// Drops the request while a download is under way; it is not queued for later.
void TfrmPropDK0WCY::Refresh()
{
    if (Running->load())
        return;
    (new TPropThread(this, NewPropagationClient()))->start();
}

void TfrmPropDK0WCY::tmrPropTimer()
{
    Refresh();
}

void TfrmPropDK0WCY::sbtnRefreshClick()
{
    Refresh();
}

void TfrmPropDK0WCY::FormDblClick()
{
    Refresh();
}

// Runs on every real opening of the window. The samples are kept, so the graph carries on from
// before the window was closed.
void TfrmPropDK0WCY::FormShow()
{
    if (dmUtils) {
        dmUtils->RestoreWindowPlacement(this);
        dmUtils->ApplyFontSettings(this);
    }
    for (QLabel *label : {ui->DBoulAidx, ui->DKielAidx, ui->DKiel3K, ui->DCurKidx, ui->DSolarFlx, ui->DSunSNr,
                          ui->DSolAct, ui->DGeomFi, ui->DAurora})
        label->setText(QStringLiteral("Loading..."));
    ui->lblInfo->clear();
    ui->lblInfoUTC->clear();
    ui->lblInfoDate->clear();
    PageUrl = PageAddress();
    ui->lblInfoFrom->setText(PageUrl);
    tmrProp.setInterval(RefreshInterval);
    tmrProp.start();
    Refresh();
}

// A download already running is left alone and still delivers its values to the hidden window.
void TfrmPropDK0WCY::FormClose()
{
    tmrProp.stop();
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmPropDK0WCY::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns; it must
    // not reset the labels and start a download.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPropDK0WCY::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmPropDK0WCY::keyReleaseEvent(QKeyEvent *event)
{
    if (!EscapeToCallField(event))
        QWidget::keyReleaseEvent(event);
}

void TfrmPropDK0WCY::mouseDoubleClickEvent(QMouseEvent *event)
{
    FormDblClick();
    event->accept();
}

bool TfrmPropDK0WCY::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lblInfoFrom) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Returning true consumes the press; Enter and Leave are passed on after the label has
            // been restyled.
            lblInfoFromMouseDown();
            return true;
        case QEvent::Enter:
            lblInfoFromMouseEnter();
            break;
        case QEvent::Leave:
            lblInfoFromMouseLeave();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPropDK0WCY::lblInfoFromMouseDown()
{
    // PageUrl is empty after a failed download, so a click then does nothing.
    if (dmUtils && !PageUrl.isEmpty())
        dmUtils->OpenInBrowser(PageUrl);
}

void TfrmPropDK0WCY::lblInfoFromMouseEnter()
{
    QFont f = ui->lblInfoFrom->font();
    f.setUnderline(true);
    ui->lblInfoFrom->setFont(f);
    QPalette p = ui->lblInfoFrom->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    ui->lblInfoFrom->setPalette(p);
    ui->lblInfoFrom->setCursor(Qt::PointingHandCursor);
}

void TfrmPropDK0WCY::lblInfoFromMouseLeave()
{
    QFont f = ui->lblInfoFrom->font();
    f.setUnderline(false);
    ui->lblInfoFrom->setFont(f);
    // An empty palette removes the blue set on entering and lets the label inherit its colours
    // again.
    ui->lblInfoFrom->setPalette(QPalette());
    ui->lblInfoFrom->unsetCursor();
}

void TfrmPropDK0WCY::ShowKLabel(QLabel *label, const QString &value)
{
    QPalette p = label->palette();
    QFont f = label->font();
    double k = 0;
    std::optional<QColor> colour;
    if (ReadK(value, k)) {
        // 3.33 becomes 333 and light green. Rounding matters because the product can land just
        // below the whole number, and truncation could then pick the class beneath. A number
        // outside the colour range keeps the bold font but gets the button colour.
        colour = DK0WCYKColour(static_cast<int>(std::lround(k * 100)));
        f.setBold(true);
    } else {
        f.setBold(false);
    }
    p.setColor(QPalette::Window, colour ? *colour : QApplication::palette().color(QPalette::Button));
    label->setPalette(p);
    label->setFont(f);
}

void TfrmPropDK0WCY::ShowValues(const TDK0WCYValues &v)
{
    // Comes first so that a new refresh is possible again whatever the download gave.
    Running->store(false);
    PageUrl = v.PageUrl;
    ui->lblInfo->setText(v.IndicesHeader);
    ui->lblInfoUTC->setText(v.FetchTime);
    ui->lblInfoDate->setText(v.FetchDate);
    ui->lblInfoFrom->setText(v.PageUrl);
    ui->DBoulAidx->setText(v.BoulderAIndex);
    ui->DKielAidx->setText(v.KielAIndex);
    ui->DKiel3K->setText(v.Kiel3HourK);
    ui->DCurKidx->setText(v.KielCurrentK);
    ui->DSolarFlx->setText(v.SolarFlux);
    ui->DSunSNr->setText(v.SunspotNumber);
    ui->DSolAct->setText(v.SolarActivity);
    ui->DGeomFi->setText(v.GeomagneticField);
    ui->DAurora->setText(v.Aurora);
    ShowKLabel(ui->DCurKidx, v.KielCurrentK);
    ShowKLabel(ui->DKiel3K, v.Kiel3HourK);
    AddSample(v.KielCurrentK);
}

void TfrmPropDK0WCY::AddSample(const QString &kielCurrentK)
{
    double k = 0;
    // A failed download also takes a slot, as 0, which draws no bar.
    const int sample = ReadK(kielCurrentK, k) ? static_cast<int>(std::lround(k * 100)) : 0;
    // Slots fill from the left; once none is free, the rotation moves the oldest sample to the
    // end, where the new one overwrites it.
    auto free = std::find(KSamples.begin(), KSamples.end(), -1);
    if (free != KSamples.end()) {
        *free = sample;
    } else {
        std::rotate(KSamples.begin(), KSamples.begin() + 1, KSamples.end());
        KSamples.back() = sample;
    }
    DrawGraph();
}

void TfrmPropDK0WCY::DrawGraph()
{
    for (int j = 0; j < SampleCount; ++j) {
        const int v = KSamples[j];
        const std::optional<QColor> k = v < 0 ? std::nullopt : DK0WCYKColour(v);
        const QColor bar = k ? *k : QColor(Qt::black);
        // First row of the bar, counted from the top: a K of 5 is 500, takes 10 rows and starts at
        // row 10. Integer division leaves values under 50 without a bar, and -1 is raised to 0 for
        // the same result.
        const int h = 20 - (std::max(v, 0) * 20) / 1000;
        for (int x = 2 * j; x <= 2 * j + 1; ++x)
            for (int y = 0; y < 20; ++y)
                Graph.setPixelColor(x, y, y < h ? Grey : bar);
        // Twelve samples at the five-minute timer interval make an hour, so dotted lines stand at
        // x = 0, 24 and 48, drawn only above the bar.
        if (j % 12 == 0)
            for (int y = 0; y < h && y < 20; y += 2)
                Graph.setPixelColor(2 * j, y, Qt::black);
    }
    // The dotted base line goes on last, otherwise the bars would paint over it.
    for (int x = 0; x < 72; x += 2)
        Graph.setPixelColor(x, 19, Qt::black);
    ui->ImageKidx->setPixmap(QPixmap::fromImage(Graph));
}
