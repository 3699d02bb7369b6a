// The propagation and geomagnetic-indices windows against local fakes of
// the solar-data service (HTTPS) and the indices page (HTTP).
#include "platform/net/HttpClient.h"
#include "spots/frmPropDK0WCY.h"
#include "spots/frmPropagation.h"
#include "tests/data/OpenDataModule.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificates.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// The two arguments fill %1, the K index, and %2, the daytime 80m-40m condition; everything else
// is fixed. The other conditions mix "Poor", "POOR" and "poor", and the updated text begins with a
// blank. The tests below expect both the spellings and that blank to reach the screen unchanged,
// so tidying them here would break their checks.
QByteArray Feed(const QString &kIndex = QStringLiteral("3"), const QString &cond80Day = QStringLiteral("Poor"))
{
    // The XML declaration follows the raw string's opening parenthesis directly, because XML
    // allows nothing before it, not even a line break. The two-argument arg() fills both places in
    // one pass, so a percent sign and digit inside a value would not be expanded again.
    return QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<solar>
 <solardata>
  <source url="https://example.invalid">Test source</source>
  <updated> 27 Dec 2026 0312 GMT</updated>
  <solarflux>142</solarflux>
  <aindex>8</aindex>
  <kindex>%1</kindex>
  <sunspots>97</sunspots>
  <aurora>2</aurora>
  <latdegree>67.5</latdegree>
  <magneticfield>-2.1</magneticfield>
  <geomagfield>QUIET</geomagfield>
  <signalnoise>S1-S2</signalnoise>
  <fof2>6.2</fof2>
  <calculatedconditions>
   <band name="80m-40m" time="day">%2</band>
   <band name="30m-20m" time="day">Good</band>
   <band name="17m-15m" time="day">Fair</band>
   <band name="12m-10m" time="day">POOR</band>
   <band name="80m-40m" time="night">Good</band>
   <band name="30m-20m" time="night">Fair</band>
   <band name="17m-15m" time="night">poor</band>
   <band name="12m-10m" time="night">Poor</band>
  </calculatedconditions>
  <calculatedvhfconditions>
   <phenomenon name="vhf-aurora" location="northern_hemi">Band Closed</phenomenon>
   <phenomenon name="E-Skip" location="europe">Band Closed</phenomenon>
   <phenomenon name="E-Skip" location="north_america">High MUF</phenomenon>
   <phenomenon name="E-Skip" location="europe_6m">50MHz ES</phenomenon>
   <phenomenon name="E-Skip" location="europe_4m">Band Closed</phenomenon>
  </calculatedvhfconditions>
 </solardata>
</solar>
)")
        .arg(kIndex, cond80Day)
        .toUtf8();
}

// Returns an encoded picture of one colour. PNG is lossless, so a test can compare a single pixel
// with the exact colour, and it can compare these bytes with the file the window keeps.
QByteArray Picture(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // save() needs a device that is open for writing; the buffer then puts the encoded bytes
    // straight into the array returned below.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Packs a colour with red in the lowest byte, the order used by the expected numbers in these
// tests. So 255 is pure red, 32768 = 128 * 256 is green 128, and 30207 = 117 * 256 + 255 is red
// 255 with green 117.
int Bgr(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// The server's handler must run apart from the test's thread, since it can block in Answer while a
// test goes on. Status, Slow and Release are atomic and may change during a request. Xml and Image
// are plain byte arrays, so change them only while no download runs, as after WaitIdle().
class PropagationTest : public TDataModules, public ::testing::Test
{
protected:
    // The test certificate authority, the server's certificate and the handler are in place before
    // a window exists, because opening a window already starts a download. The window itself is
    // left to each test, which first chooses the settings it needs.
    void SetUp() override
    {
        THttpClient::SetTestCaFile(Certs.CaFile());
        Https.EnableTls(Certs.ServerCertFile(), Certs.ServerKeyFile());
        Https.SetHandler([this](const TLocalHttpServer::TRequest &r) { return Answer(r); });
        StartModules(cBackendSqlite);
        // A fatal failure inside StartModules ends only that function, so it has to be asked for
        // here before ConfigIni is used.
        ASSERT_FALSE(HasFatalFailure());
        ConfigIni->WriteString("prop", "Url", Https.BaseUrl() + "/solarbrief.php");
        ConfigIni->WriteString("prop", "UrlTxt", Https.BaseUrl() + "/solarxml.php");
    }
    // Release comes first: a request still held in Answer would otherwise keep its download thread
    // alive and the wait would run out. The window goes before the modules it works with, and the
    // authority file is cleared last so that later tests do not inherit it.
    void TearDown() override
    {
        Release = true;
        PumpUntil([] { return TfrmPropagation::TPropThread::Count() == 0; });
        Window.reset();
        StopModules();
        THttpClient::SetTestCaFile(QString());
    }
    // Slow is looked at before Status, so even an error answer can be held back. Any path other
    // than the picture's gets the XML feed, which means a wrong feed address is not noticed here.
    TLocalHttpServer::TResponse Answer(const TLocalHttpServer::TRequest &r)
    {
        while (Slow && !Release)
            QThread::msleep(5);
        if (Status != 200)
            return {Status, {}, "Internal error"};
        if (r.path == "/solarbrief.php")
            return {200, {{"Content-Type", "image/gif"}}, Image};
        return {200, {{"Content-Type", "text/xml"}}, Xml};
    }
    // AsImage is written before the window is created, so the first download already runs in the
    // wanted mode. Do not use this while Slow holds the server: WaitIdle would wait for an answer
    // that cannot come.
    void Open(bool asImage)
    {
        ConfigIni->WriteBool("prop", "AsImage", asImage);
        Window = std::make_unique<TfrmPropagation>();
        Window->show();
        WaitIdle();
    }
    // Waits for both signs of the end, the window's running flag and the count of live download
    // threads, since either may change before the other. The ASSERT returns only from this helper;
    // after a timeout the calling test carries on with the failure recorded.
    void WaitIdle()
    {
        ASSERT_TRUE(PumpUntil([this] { return !Window->IsRunning() && TfrmPropagation::TPropThread::Count() == 0; }, 10000));
    }
    void Refresh()
    {
        Window->RefreshPropagation();
        WaitIdle();
    }
    // findChild gives null when no child has both the name and the type, and the callers use the
    // result unchecked. A renamed widget therefore shows up as a crash rather than as a failed
    // comparison. Panel searches for plain widgets, so it also finds labels and the status bar.
    QLabel *Label(const char *name) { return Window->findChild<QLabel *>(QString::fromLatin1(name)); }
    QWidget *Panel(const char *name) { return Window->findChild<QWidget *>(QString::fromLatin1(name)); }
    int Colour(const char *name) { return Bgr(Label(name)->palette().color(QPalette::WindowText)); }

    TTestCertificates Certs;
    TLocalHttpServer Https;
    std::atomic<bool> Slow{false};
    std::atomic<bool> Release{false};
    std::atomic<int> Status{200};
    QByteArray Xml = Feed();
    QByteArray Image = Picture(40, 30, qRgb(10, 200, 30));
    std::unique_ptr<TfrmPropagation> Window;
};

} // namespace

// Conditions ignore letter case and an empty text counts as good, while skip texts must match
// exactly. The K index is read as a decimal number: 3 is still green, 3.33 and 4.99 share one
// colour, 5 starts the next and 6 starts red.
TEST(PropagationColours, ConditionsSkipsAndKIndex)
{
    const std::pair<const char *, int> conditions[] = {
        {"Poor", 255}, {"POOR", 255}, {"poor", 255}, {"Fair", 30207}, {"Good", 32768}, {"", 32768}};
    for (const auto &[text, colour] : conditions)
        EXPECT_EQ(PropagationConditionColour(QString::fromLatin1(text)), colour) << text;
    EXPECT_EQ(PropagationSkipColour("Band Closed"), 255);
    EXPECT_EQ(PropagationSkipColour("High MUF"), 30207);
    EXPECT_EQ(PropagationSkipColour("band closed"), 32768); // compared as it stands
    const std::pair<const char *, int> ks[] = {{"0", 32768}, {"3", 32768}, {"3.33", 41727}, {"4.99", 41727},
                                               {"5", 27903}, {"5.9", 27903}, {"6", 255},     {"9", 255}};
    // A missing colour becomes -1, which equals none of the expected numbers, so the check fails
    // with the text instead of reading an empty optional.
    for (const auto &[text, colour] : ks)
        EXPECT_EQ(PropagationKIndexColour(QString::fromLatin1(text)).value_or(-1), colour) << text;
    // No value is different from a default colour: the window relies on it to leave the label's
    // colour as it was, which the next test checks.
    EXPECT_FALSE(PropagationKIndexColour("n/a").has_value());
    EXPECT_FALSE(PropagationKIndexColour("").has_value());
}

// The feed is read once in full and compared label by label, then replaced several times while the
// same window stays open. Later steps depend on what earlier ones left on screen, so their order
// matters.
TEST_F(PropagationTest, ValuesModeFillsEveryLabelWithItsColour)
{
    Open(false);
    const std::pair<const char *, const char *> texts[] = {
        {"lblSFI", "142"},       {"lblSSN", "97"},           {"lblAIndex", "8"},         {"lblKIndex", "3"},
        {"lblGF", "QUIET"},      {"lblSigs", "S1-S2"},       {"lblMag", "-2.1"},         {"lblDegree", "67.5"},
        {"lblAu", "2"},          {"lbl80d", "Poor"},         {"lbl30d", "Good"},         {"lbl17d", "Fair"},
        {"lbl12d", "POOR"},      {"lbl80n", "Good"},         {"lbl30n", "Fair"},         {"lbl17n", "poor"},
        {"lbl12n", "Poor"},      {"lbl2mEsEu", "Band Closed"}, {"lbl2mEsNa", "High MUF"}, {"lbl6mEsEu", "50MHz ES"},
        {"lbl4mEsEu", "Band Closed"}};
    for (const auto &[name, text] : texts)
        EXPECT_EQ(Label(name)->text().toStdString(), text) << name;
    // "50MHz ES" is neither the closed nor the high-MUF text and so is green. "POOR" and "poor"
    // are both red although the labels keep their different spellings.
    const std::pair<const char *, int> colours[] = {{"lbl80d", 255},     {"lbl30d", 32768},   {"lbl17d", 30207},
                                                    {"lbl12d", 255},     {"lbl17n", 255},     {"lblAu", 32768},
                                                    {"lbl2mEsEu", 255},  {"lbl2mEsNa", 30207}, {"lbl6mEsEu", 32768},
                                                    {"lblKIndex", 32768}};
    for (const auto &[name, colour] : colours)
        EXPECT_EQ(Colour(name), colour) << name;
    auto *bar = Window->findChild<QStatusBar *>("sbInfo");
    // Only the start is compared, so the message may go on after the feed's time. The leading
    // blank belongs to the feed's text.
    EXPECT_TRUE(bar->currentMessage().startsWith(" 27 Dec 2026 0312 GMT")) << bar->currentMessage().toStdString();
    EXPECT_TRUE(Panel("imgProp")->isHidden());
    EXPECT_TRUE(QFile::exists(dmData->HomeDir + "solar.xml"));

    // A K index that is no number keeps the colour it had.
    Xml = Feed("6");
    // The step over K index 6 makes the label red first. Without it, "unknown" would follow the
    // green of 3, and a colour that was kept could not be told from one reset to green.
    Refresh();
    EXPECT_EQ(Colour("lblKIndex"), 255);
    Xml = Feed("unknown");
    Refresh();
    EXPECT_EQ(Label("lblKIndex")->text(), "unknown");
    EXPECT_EQ(Colour("lblKIndex"), 255);

    // A feed that is no XML ends the refresh and changes nothing on screen.
    Xml = "<solar><solardata><kindex>1</kindex>";
    Refresh();
    EXPECT_EQ(Label("lblKIndex")->text(), "unknown");
}

// Visible panels close up to the left: the values panel takes 168 and the HF panel 200. With all
// three shown, VHF starts at 168 + 200 = 368; without HF it starts at 168, and without values at
// 200. With every switch off, the values panel is shown all the same.
TEST_F(PropagationTest, PanelsFollowTheSwitchesAndTheirPlacementRules)
{
    struct TCase
    {
        // The first three are the switches as configured and showValues is the expected result,
        // which differs from values in the all-off case. A left position is checked only when its
        // panel is shown; the numbers for hidden panels have no effect.
        bool values, hf, vhf;
        bool showValues;
        int hfLeft, vhfLeft;
    };
    const TCase cases[] = {
        {true, true, true, true, 168, 368},   {false, false, false, true, 168, 368},
        {false, true, true, false, 0, 200},   {true, false, true, true, 168, 168},
        {false, false, true, false, 168, 0},
    };
    Open(false);
    // One window goes through all cases, so the switches must be read again at each refresh and
    // not only when the window is created.
    for (const TCase &c : cases) {
        ConfigIni->WriteBool("prop", "Values", c.values);
        ConfigIni->WriteBool("prop", "CalcHF", c.hf);
        ConfigIni->WriteBool("prop", "CalcVHF", c.vhf);
        Refresh();
        const std::string at = std::to_string(c.values) + std::to_string(c.hf) + std::to_string(c.vhf);
        // isHidden() tells a widget's own state, whereas isVisible() would also depend on its
        // parents being shown.
        EXPECT_EQ(!Panel("pnlCondxValues")->isHidden(), c.showValues) << at;
        EXPECT_EQ(!Panel("pnlHfCondx")->isHidden(), c.hf) << at;
        EXPECT_EQ(!Panel("pnlVhfCondx")->isHidden(), c.vhf) << at;
        if (c.hf) {
            EXPECT_EQ(Panel("pnlHfCondx")->x(), c.hfLeft) << at;
        }
        if (c.vhf) {
            EXPECT_EQ(Panel("pnlVhfCondx")->x(), c.vhfLeft) << at;
        }
    }
}

// Opens the window by hand, because Open() would wait for a download that Slow is holding back.
TEST_F(PropagationTest, ATickDuringASlowDownloadStartsNoSecond)
{
    Slow = true;
    ConfigIni->WriteBool("prop", "AsImage", false);
    Window = std::make_unique<TfrmPropagation>();
    Window->show();
    // The ticks below mean something only once the first request has reached the server; before
    // that, a single request could simply be one that started late.
    ASSERT_TRUE(Https.WaitForRequests(1, 10000));
    for (int i = 0; i < 3; ++i) {
        // The timer tick and the menu entry are two ways into a refresh. Processing events gives a
        // start that was merely queued the chance to happen, so that it would be counted below.
        Window->tmrPropTimer();
        Window->findChild<QAction *>("mnuRefresh")->trigger();
        QCoreApplication::processEvents();
    }
    Release = true;
    WaitIdle();
    // One request in total means the six attempts were dropped, not saved up for later. The
    // delayed answer still reaches the labels.
    EXPECT_EQ(Https.Requests().size(), 1);
    EXPECT_EQ(Label("lblSFI")->text(), "142");
    EXPECT_EQ(Window->tmrProp.interval(), 180000);
    EXPECT_TRUE(Window->tmrProp.isActive());
    Window->close();
    EXPECT_FALSE(Window->tmrProp.isActive());
}

// Follows one window from a good picture through a server error and back to values. The file and
// the displayed pixels of the first step are the reference for the second.
TEST_F(PropagationTest, ImageModeShowsThePictureAndAnErrorKeepsTheLastOne)
{
    Open(true);
    QLabel *img = Label("imgProp");
    EXPECT_FALSE(img->isHidden());
    EXPECT_TRUE(Panel("pnlCondxValues")->isHidden());
    EXPECT_TRUE(Panel("sbInfo")->isHidden());
    EXPECT_EQ(Window->size(), QSize(40, 30));
    EXPECT_EQ(img->geometry(), QRect(0, 0, 40, 30));
    const QString file = dmData->HomeDir + "propagation.gif";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The file holds the received bytes unaltered: they are PNG data in spite of the .gif name and
    // the image/gif header.
    EXPECT_EQ(before, Image);

    // With Status 500 the server sends "Internal error" and not the new picture. Neither that text
    // may land in the file nor may the display change; the new picture's other size and colour
    // would give it away if it did get through.
    Status = 500;
    Image = Picture(60, 50, qRgb(200, 0, 0));
    Refresh();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(Window->size(), QSize(40, 30));
    EXPECT_EQ(img->pixmap().toImage().pixel(1, 1), qRgb(10, 200, 30));

    // Back to values: the panels return, the picture's size stays.
    Status = 200;
    ConfigIni->WriteBool("prop", "AsImage", false);
    Refresh();
    EXPECT_TRUE(img->isHidden());
    EXPECT_FALSE(Panel("pnlCondxValues")->isHidden());
    EXPECT_EQ(Window->size(), QSize(40, 30));
    EXPECT_EQ(Label("lblSFI")->text(), "142");
}

// ---------------------------------------------------------------- DK0WCY

namespace {

// One value of the page: the marker, filler up to the value's offset, the
// value and "</b>".
QString Entry(const QString &marker, const QString &value, int offset = 44, bool closed = true)
{
    // Positions count from the '>'. For "Kiel A" the text is 7 long, the filler 44 - 7 - 3 = 34
    // and "<b>" 3, so the value starts at 44. A marker needs at most offset - 4 characters, or the
    // filler would be empty and the value would slip back.
    QString text = QLatin1Char('>') + marker;
    text += QString(offset - text.size() - 3, QLatin1Char('.')) + QStringLiteral("<b>");
    // An unclosed value is followed by 30 blanks, more than the 18 characters searched for the
    // aurora, so no end is found for it.
    return text + value + (closed ? QStringLiteral("</b>") : QString(30, QLatin1Char(' '))) +
           QStringLiteral("</td></tr>\n");
}

// Solar Flux is the one entry whose value stands at offset 30 instead of 44. Leaving out the
// aurora row removes its marker altogether, whereas an unclosed one keeps the marker and loses
// only the value's end.
QString Page(const QString &currentK, bool withAurora = true, bool auroraClosed = true)
{
    QString p = QStringLiteral("<html><body><table><tr><th>Indices of 27 Dec 2026</th></tr>\n");
    p += Entry("Boulder A", "12");
    p += Entry("Solar Activity", "low");
    p += Entry("Kiel A", "9");
    p += Entry("Kiel current k", currentK);
    p += Entry("Geomagnetic Field", "quiet");
    p += Entry("Sunspot Number", "97");
    if (withAurora)
        p += Entry("Aurora", "none", 44, auroraClosed);
    p += Entry("Solar Flux", "142", 30);
    p += Entry("Kiel 3-hour k", "2.33");
    return p + QStringLiteral("</table></body></html>\n");
}

// Like the fixture above but over plain HTTP, and with the window already created, though not
// shown, in SetUp. Body is an ordinary string read by the handler, so change it only between
// refreshes.
class PropDK0WCYTest : public TDataModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path gets the same page, so the requested path has to be checked from the recorded
        // requests. Drop is read after the wait, so it can still be changed while a request is
        // held.
        Http.SetHandler([this](const TLocalHttpServer::TRequest &) {
            while (Slow && !Release)
                QThread::msleep(5);
            TLocalHttpServer::TResponse r{200, {{"Content-Type", "text/html"}}, Body.toUtf8()};
            r.dropConnection = Drop;
            return r;
        });
        StartModules(cBackendSqlite);
        ASSERT_FALSE(HasFatalFailure());
        ConfigIni->WriteString("prop", "DK0WCYHost", "127.0.0.1:" + QString::number(Http.Port()));
        // Collects addresses that would otherwise be opened outside the test.
        Utils->UrlOpener = [this](const QUrl &url) { Opened << url.toString(); };
        Window = std::make_unique<TfrmPropDK0WCY>();
    }
    void TearDown() override
    {
        Release = true;
        PumpUntil([] { return TfrmPropDK0WCY::TPropThread::Count() == 0; });
        Window.reset();
        StopModules();
    }
    void WaitIdle()
    {
        ASSERT_TRUE(PumpUntil([this] { return !Window->IsRunning() && TfrmPropDK0WCY::TPropThread::Count() == 0; }));
    }
    void Refresh()
    {
        Window->sbtnRefreshClick();
        WaitIdle();
    }
    QString Text(const char *name) { return Window->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QLabel *Label(const char *name) { return Window->findChild<QLabel *>(QString::fromLatin1(name)); }

    TLocalHttpServer Http;
    QString Body = Page("5.5");
    std::atomic<bool> Drop{false};
    std::atomic<bool> Slow{false};
    std::atomic<bool> Release{false};
    QStringList Opened;
    std::unique_ptr<TfrmPropDK0WCY> Window;
};

} // namespace

TEST(DK0WCYPage, ValuesAreCutAtTheirOffsets)
{
    TDK0WCYValues v;
    ParseDK0WCYPage(Page("2.33", true, false), v);
    EXPECT_EQ(v.IndicesHeader, "Indices of 27 Dec 2026");
    EXPECT_EQ(v.BoulderAIndex, "12");
    EXPECT_EQ(v.SolarActivity, "low");
    EXPECT_EQ(v.KielAIndex, "9");
    EXPECT_EQ(v.KielCurrentK, "2.33");
    EXPECT_EQ(v.GeomagneticField, "quiet");
    EXPECT_EQ(v.SunspotNumber, "97");
    EXPECT_EQ(v.Aurora, ""); // no "</b>" within its 18 characters
    EXPECT_EQ(v.SolarFlux, "142");
    EXPECT_EQ(v.Kiel3HourK, "2.33");

    // A missing marker gives nothing, not the text at the page's start.
    TDK0WCYValues w;
    ParseDK0WCYPage(Page("4", false), w);
    EXPECT_EQ(w.Aurora, "");
    // The variable still holds "12" and the heading from the page before, so the empty results
    // also show that parsing clears old values when a marker is missing.
    ParseDK0WCYPage(QStringLiteral("<html>") + QString(40, QLatin1Char('x')) + QStringLiteral("<b>7</b>"), w);
    EXPECT_EQ(w.BoulderAIndex, "");
    EXPECT_EQ(w.IndicesHeader, "");

    // The K index is given in hundredths, 2.33 as 233. The range runs from 0 to 900; outside it
    // there is no colour, which includes the -1 that marks an unused graph sample.
    const std::pair<int, QColor> colours[] = {{0, {0, 180, 0}},       {133, {0, 180, 0}},   {233, {0, 222, 0}},
                                              {267, {96, 240, 96}},   {400, {244, 244, 0}}, {550, {255, 130, 0}},
                                              {650, {245, 40, 65}},   {750, {215, 25, 30}}, {900, {222, 48, 222}}};
    for (const auto &[v, c] : colours)
        EXPECT_EQ(DK0WCYKColour(v).value_or(QColor()), c) << v;
    EXPECT_FALSE(DK0WCYKColour(-1).has_value());
    EXPECT_FALSE(DK0WCYKColour(901).has_value());
}

TEST_F(PropDK0WCYTest, ARefreshFillsTheWindowAndTheGraph)
{
    Window->show();
    // No events have been processed since show(), so the first download cannot have filled the
    // labels yet.
    EXPECT_EQ(Text("DBoulAidx"), "Loading...");
    WaitIdle();
    const std::pair<const char *, const char *> texts[] = {
        {"DBoulAidx", "12"},  {"DKielAidx", "9"},   {"DKiel3K", "2.33"}, {"DCurKidx", "5.5"}, {"DSolarFlx", "142"},
        {"DSunSNr", "97"},    {"DSolAct", "low"},   {"DGeomFi", "quiet"}, {"DAurora", "none"},
        {"lblInfo", "Indices of 27 Dec 2026"}};
    for (const auto &[name, text] : texts)
        EXPECT_EQ(Text(name).toStdString(), text) << name;
    const QString page = "http://127.0.0.1:" + QString::number(Http.Port()) + "/magnetogram/";
    EXPECT_EQ(Text("lblInfoFrom"), page);
    EXPECT_EQ(Http.Requests().at(0).path, "/magnetogram/");
    const qint64 age = QDate::fromString(Text("lblInfoDate"), "yyyy-MM-dd").daysTo(QDateTime::currentDateTimeUtc().date());
    // One day's difference is allowed because midnight UTC may pass between the refresh and this
    // comparison.
    EXPECT_TRUE(age == 0 || age == 1) << Text("lblInfoDate").toStdString();
    EXPECT_TRUE(QTime::fromString(Text("lblInfoUTC"), "hh:mm:ss").isValid());

    // "5.5" is stored as 550, and -1 means that no refresh has filled the place yet.
    EXPECT_EQ(Window->Samples()[0], 550);
    EXPECT_EQ(Window->Samples()[1], -1);
    QLabel *cur = Label("DCurKidx");
    EXPECT_EQ(cur->palette().color(QPalette::Window), QColor(255, 130, 0));
    EXPECT_TRUE(cur->font().bold());
    EXPECT_EQ(Label("DKiel3K")->palette().color(QPalette::Window), QColor(0, 222, 0));
    // The bar of 550 rises to 20 - 11 = 9; grey above it, black dots on the
    // bottom line and in the first column.
    const QImage g = Window->GraphImage();
    // The bar checks use column 2i + 1 for sample i: 1 for the first, 3 for the second and 71 for
    // the last. Column 0 is no use for that, because the black dots cover it.
    EXPECT_EQ(g.pixelColor(1, 9), QColor(255, 130, 0));
    EXPECT_EQ(g.pixelColor(1, 8), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(g.pixelColor(0, 2), QColor(Qt::black));
    EXPECT_EQ(g.pixelColor(4, 19), QColor(Qt::black));
    EXPECT_EQ(g.pixelColor(3, 5), QColor(0x80, 0x80, 0x80));

    // The graph fills in 36 refreshes; the 37th drops the oldest.
    for (int i = 1; i < 36; ++i) {
        Body = Page(QString::number(i % 9));
        Refresh();
    }
    EXPECT_EQ(Window->Samples()[35], 800);
    Body = Page("1");
    Refresh();
    // Everything moved down by one: place 0 now holds the 100 of refresh 1, the 800 went from 35
    // to 34, and the new 100 is at the end. The requests add up to 1 + 35 + 1 = 37.
    EXPECT_EQ(Window->Samples()[0], 100);
    EXPECT_EQ(Window->Samples()[35], 100);
    EXPECT_EQ(Window->Samples()[34], 800);
    EXPECT_EQ(Window->GraphImage().pixelColor(71, 18), QColor(0, 180, 0));
    EXPECT_EQ(Http.Requests().size(), 37);
}

// Starts from a good refresh, so that there are texts, colours and bold type to be taken back when
// the next request fails.
TEST_F(PropDK0WCYTest, AFailedRequestEmptiesTheLabelsAndAddsAZeroSample)
{
    Window->show();
    WaitIdle();
    Drop = true;
    Refresh();
    for (const char *name : {"DBoulAidx", "DKielAidx", "DKiel3K", "DCurKidx", "DSolarFlx", "DSunSNr", "DSolAct",
                             "DGeomFi", "DAurora", "lblInfo", "lblInfoDate", "lblInfoUTC", "lblInfoFrom"})
        EXPECT_EQ(Text(name), "") << name;
    for (const char *name : {"DCurKidx", "DKiel3K"}) {
        EXPECT_EQ(Label(name)->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        EXPECT_FALSE(Label(name)->font().bold());
    }
    // A failure is stored as 0, not as the -1 of an unused place, so it uses up a step of the
    // graph even though no bar is drawn for it.
    EXPECT_EQ(Window->Samples()[1], 0);
    EXPECT_EQ(Window->GraphImage().pixelColor(3, 18), QColor(0x80, 0x80, 0x80));

    // A refresh while one runs does nothing.
    Drop = false;
    Slow = true;
    Window->sbtnRefreshClick();
    // Waits until the server holds the third request, so the tick and the double click below
    // surely meet a running refresh.
    ASSERT_TRUE(Http.WaitForRequests(3, 10000));
    Window->tmrPropTimer();
    Window->FormDblClick();
    QCoreApplication::processEvents();
    Release = true;
    WaitIdle();
    // One good, one dropped and one slow request make three, so the dropped one was not repeated
    // either.
    EXPECT_EQ(Http.Requests().size(), 3);
    EXPECT_EQ(Window->Samples()[2], 550);
    EXPECT_EQ(Window->Samples()[3], -1);
}

TEST_F(PropDK0WCYTest, TheAddressLabelOpensThePageAndUnderlinesOnHover)
{
    Window->show();
    WaitIdle();
    QLabel *from = Label("lblInfoFrom");
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once and does not take ownership, so events on the stack will do and
    // the effect can be checked on the next line.
    QCoreApplication::sendEvent(from, &enter);
    EXPECT_TRUE(from->font().underline());
    EXPECT_EQ(from->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(from->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(from, &leave);
    EXPECT_FALSE(from->font().underline());
    EXPECT_NE(from->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // Only a press is sent, without a release, so the page must open on the press itself.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(from, &press);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened.at(0), "http://127.0.0.1:" + QString::number(Http.Port()) + "/magnetogram/");
    EXPECT_EQ(Window->findChild<QToolButton *>("sbtnRefresh")->toolTip(), "Refresh statistic");
    EXPECT_EQ(Window->tmrProp.interval(), 300000);
}
