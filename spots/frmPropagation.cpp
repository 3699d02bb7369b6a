/*
 * Downloads solar and band conditions either as a ready-made picture or as an XML feed and shows
 * them in one window. RefreshPropagation starts a TPropThread unless Running is set; the thread
 * picks the form from the settings, saves the answer to a file, parses a feed into a copy of the
 * last values and queues one display call to the GUI thread. That call is ShowPicture, ShowValues
 * or, when nothing usable came, EndRefresh, and each of them clears Running. Values a feed leaves
 * out therefore stay as the previous feed gave them.
 */
#include "spots/frmPropagation.h"

#include "ui_frmPropagation.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/net/HttpClient.h"
#include "spots/PropDownload.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

const char *const TfrmPropagation::DefaultImageUrl = "https://www.hamqsl.com/solarbrief.php";
const char *const TfrmPropagation::DefaultFeedUrl = "https://www.hamqsl.com/solarxml.php";

namespace {

const QString Section = QStringLiteral("prop");

// Colours here are integers with red in the lowest byte, the order FromBgr unpacks: 30207 is
// 0x75FF, thus red 255, green 117, blue 0.
constexpr int Red = 255;
constexpr int Orange = 30207;
constexpr int Green = 32768;

QColor FromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Falls back to the given default as long as no configuration is loaded.
bool ReadFlag(const char *key, bool def)
{
    return ConfigIni ? ConfigIni->ReadBool(Section, QString::fromLatin1(key), def) : def;
}

QString ReadText(const char *key, const char *def)
{
    const QString d = QString::fromLatin1(def);
    return ConfigIni ? ConfigIni->ReadString(Section, QString::fromLatin1(key), d) : d;
}

// The feed as a small tree: QDomDocument does not keep the order of
// attributes, and the conditions are told apart by their first and second.
struct TXmlNode
{
    QString Name;
    QStringList Attributes; // values, in document order
    QString Text;
    bool HasChild = false; // any child node, text included
    // A vector of the type being defined is allowed by the standard since C++17, so the tree needs
    // no pointers.
    std::vector<TXmlNode> Children;

    // Gives the first child of that name, so later duplicates are ignored. The pointer goes into
    // Children and holds only while that vector is unchanged.
    const TXmlNode *Child(const QString &name) const
    {
        for (const TXmlNode &c : Children)
            if (c.Name == name)
                return &c;
        return nullptr;
    }
};

// Expects the reader on a start element and consumes everything up to the matching end element,
// calling itself for each child. False means the input broke off or was malformed before that end.
bool ReadNode(QXmlStreamReader &xml, TXmlNode &node)
{
    node.Name = xml.name().toString();
    for (const QXmlStreamAttribute &a : xml.attributes())
        node.Attributes << a.value().toString();
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            node.HasChild = true;
            node.Children.emplace_back();
            // The reference to the new child stays valid during the call, because the recursion
            // appends to the child's own list and not to this one.
            if (!ReadNode(xml, node.Children.back()))
                return false;
            break;
        }
        case QXmlStreamReader::Characters:
            node.HasChild = true;
            // Appended, since the reader may deliver one text in several pieces with comments or
            // child elements between them.
            node.Text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    // Reached only when the reader stopped before the closing tag; a parse error also ends the
    // loop, because atEnd is then true.
    return false;
}

} // namespace

// Each failure returns before the first write to v, so a bad feed leaves the values as they were.
// On success only the fields found are replaced.
bool ParsePropagationFeed(const QByteArray &bytes, TPropagationValues &v)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.tokenType() != QXmlStreamReader::StartElement)
        return false;
    TXmlNode root;
    // The tree is built completely before anything is read from it, so a feed cut off in the
    // middle yields no partial values.
    if (!ReadNode(xml, root) || xml.hasError())
        return false;
    // Nothing may follow but comments and blanks.
    while (!xml.atEnd())
        xml.readNext();
    // Checked again because trailing garbage shows up only while reading on; the test for children
    // protects front() below.
    if (xml.hasError() || root.Children.empty())
        return false;
    // The figures are looked up in the first element under the root, whatever its name.
    const TXmlNode &data = root.Children.front();

    const std::pair<const char *, QString *> fields[] = {
        {"updated", &v.Updated},         {"solarflux", &v.SolarFlux},         {"aindex", &v.AIndex},
        {"kindex", &v.KIndex},           {"sunspots", &v.Sunspots},           {"aurora", &v.Aurora},
        {"latdegree", &v.LatDegree},     {"magneticfield", &v.MagneticField}, {"geomagfield", &v.GeomagField},
        {"signalnoise", &v.SignalNoise},
    };
    for (const auto &[name, field] : fields) {
        const TXmlNode *n = data.Child(QString::fromLatin1(name));
        // An empty element counts as missing and keeps the previous value. The condition texts
        // further down are taken over even when empty.
        if (n && n->HasChild && !n->Text.isEmpty())
            *field = n->Text;
    }
    if (const TXmlNode *conditions = data.Child(QStringLiteral("calculatedconditions"))) {
        const std::pair<const char *, std::pair<QString *, QString *>> groups[] = {
            {"80m-40m", {&v.Cond80Day, &v.Cond80Night}},
            {"30m-20m", {&v.Cond30Day, &v.Cond30Night}},
            {"17m-15m", {&v.Cond17Day, &v.Cond17Night}},
            {"12m-10m", {&v.Cond12Day, &v.Cond12Night}},
        };
        // Told apart by attribute values alone: a first value of "30m-20m" and a second of "day"
        // fill Cond30Day. Anything else in second place, or nothing, counts as night.
        for (const TXmlNode &c : conditions->Children) {
            if (c.Attributes.isEmpty())
                continue;
            for (const auto &[group, dayNight] : groups) {
                if (c.Attributes.at(0) != QLatin1String(group))
                    continue;
                const bool day = c.Attributes.size() > 1 && c.Attributes.at(1) == QLatin1String("day");
                *(day ? dayNight.first : dayNight.second) = c.Text;
            }
        }
    }
    if (const TXmlNode *vhf = data.Child(QStringLiteral("calculatedvhfconditions"))) {
        const std::pair<const char *, QString *> places[] = {
            {"europe", &v.EsEurope},
            {"north_america", &v.EsNorthAmerica},
            {"europe_6m", &v.EsEurope6m},
            {"europe_4m", &v.EsEurope4m},
        };
        for (const TXmlNode &c : vhf->Children) {
            // Two attributes are needed, as the second names the place; the size test comes first
            // because at() must not be called beyond the end.
            if (c.Attributes.size() < 2 || c.Attributes.at(0) != QLatin1String("E-Skip"))
                continue;
            for (const auto &[place, field] : places)
                if (c.Attributes.at(1) == QLatin1String(place))
                    *field = c.Text;
        }
    }
    return true;
}

// Ignores case. Anything other than poor or fair is green, the empty text included.
int PropagationConditionColour(const QString &condition)
{
    const QString c = condition.toLower();
    if (c == QLatin1String("poor"))
        return Red;
    if (c == QLatin1String("fair"))
        return Orange;
    return Green;
}

// Unlike the band conditions, these texts must match exactly, case included.
int PropagationSkipColour(const QString &condition)
{
    if (condition == QLatin1String("Band Closed"))
        return Red;
    if (condition == QLatin1String("High MUF"))
        return Orange;
    return Green;
}

// The bounds allow for fractions: 3 is still green, 3.5 and 4.67 take the next colour, 5.33 the
// one after, and 6 is red. Text that is not a number gives nullopt, and the caller then leaves the
// label's colour alone.
std::optional<int> PropagationKIndexColour(const QString &kIndex)
{
    bool ok = false;
    const double k = kIndex.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (k <= 3)
        return Green;
    if (k < 5)
        return 41727;
    if (k < 6)
        return 27903;
    return Red;
}

// ---------------------------------------------------------------- the download

TfrmPropagation::TPropThread::TPropThread(TfrmPropagation *window, std::unique_ptr<THttpClient> client)
    : Window(window), Running(window->Running), Client(std::move(client))
{
    setObjectName(QStringLiteral("PropThread"));
    setStackSize(4 * 1024 * 1024);
    // Settings, folder and last values are copied here, in the thread that asks for the refresh,
    // so run reads neither the configuration nor the window's fields. A setting changed during a
    // download takes effect with the next one.
    AsImage = ReadFlag("AsImage", true);
    Url = AsImage ? ReadText("Url", DefaultImageUrl) : ReadText("UrlTxt", DefaultFeedUrl);
    HomeDir = dmData ? dmData->HomeDir : QString();
    // The starting point for the parser, which overwrites only what the feed contains.
    Values = window->FValues;
    ++Alive;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TfrmPropagation::TPropThread::~TPropThread() = default;

void TfrmPropagation::TPropThread::run()
{
    bool expected = false;
    // RefreshPropagation tests the flag without setting it, so two threads can be started close
    // together. Only the one that turns it from false to true goes on; the other must leave the
    // flag to it.
    if (!Running->compare_exchange_strong(expected, true)) {
        --Alive;
        return;
    }
    // The end of the refresh always reaches the window, which clears the
    // flag there; a window gone meanwhile drops the call with it.
    std::function<void()> display = [w = Window] { w->EndRefresh(); };
    try {
        const bool answered = Client->HttpMethod(QStringLiteral("GET"), Url);
        // Only a real answer replaces the last good file: an error page
        // would show as a broken picture.
        if (answered && Client->ResultCode == 200 && !HomeDir.isEmpty()) {
            // Joined without a separator, so HomeDir has to end in one.
            const QString file = HomeDir + (AsImage ? QStringLiteral("propagation.gif") : QStringLiteral("solar.xml"));
            QSaveFile out(file);
            // QSaveFile writes to a temporary file and replaces the old one only in commit, so a
            // short write or a full disk leaves the previous file in place.
            if (out.open(QIODevice::WriteOnly) && out.write(Client->ResponseBody) == Client->ResponseBody.size() &&
                out.commit()) {
                // The display call is exchanged only after the commit. A picture is loaded from
                // the file by the window, because QPixmap belongs to the GUI thread; the feed is
                // parsed here and its values travel as a copy.
                if (AsImage) {
                    display = [w = Window, file] { w->ShowPicture(file); };
                } else if (ParsePropagationFeed(Client->ResponseBody, Values)) {
                    display = [w = Window, v = Values] { w->ShowValues(v); };
                }
            }
        }
    } catch (...) {
        // A failed refresh changes nothing and says nothing.
    }
    // Releases the client on the thread that used it, before the window can learn that the refresh
    // is over.
    Client.reset();
    QMetaObject::invokeMethod(Window, std::move(display), Qt::QueuedConnection);
    --Alive;
}

// ---------------------------------------------------------------- the window

TfrmPropagation::TfrmPropagation(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmPropagation>())
{
    ui->setupUi(this);
    tmrProp.setObjectName(QStringLiteral("tmrProp"));
    tmrProp.setInterval(RefreshInterval);
    connect(&tmrProp, &QTimer::timeout, this, &TfrmPropagation::tmrPropTimer);
    popPropagation = new QMenu(this);
    popPropagation->setObjectName(QStringLiteral("popPropagation"));
    mnuRefresh = popPropagation->addAction(QStringLiteral("Refresh"));
    mnuRefresh->setObjectName(QStringLiteral("mnuRefresh"));
    connect(mnuRefresh, &QAction::triggered, this, &TfrmPropagation::mnuRefreshClick);
    // Hidden until ShowPicture has a picture to put in it.
    ui->imgProp->hide();
}

TfrmPropagation::~TfrmPropagation() = default;

// A request made during a download is dropped, not postponed.
void TfrmPropagation::RefreshPropagation()
{
    if (Running->load())
        return;
    (new TPropThread(this, NewPropagationClient()))->start();
}

void TfrmPropagation::tmrPropTimer()
{
    RefreshPropagation();
}

void TfrmPropagation::mnuRefreshClick()
{
    RefreshPropagation();
}

void TfrmPropagation::FormDblClick()
{
    RefreshPropagation();
}

void TfrmPropagation::FormShow()
{
    // A download still under way keeps its flag: two at once would race
    // for the files.
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    for (QLabel *label : {ui->lblSFI, ui->lblSSN, ui->lblAIndex, ui->lblKIndex, ui->lblGF, ui->lblSigs, ui->lblMag,
                          ui->lbl80d, ui->lbl80n, ui->lbl30d, ui->lbl30n, ui->lbl17d, ui->lbl17n, ui->lbl12d,
                          ui->lbl12n, ui->lblAu, ui->lblDegree, ui->lbl6mEsEu, ui->lbl4mEsEu, ui->lbl2mEsEu,
                          ui->lbl2mEsNa})
        label->clear();
    // Only the display is emptied. FValues is kept, so a field missing from the next feed comes
    // back with its earlier value.
    ui->sbInfo->clearMessage();
    tmrProp.setInterval(RefreshInterval);
    tmrProp.start();
    RefreshPropagation();
}

// Stops further refreshes, but a running download still finishes and updates the hidden window.
void TfrmPropagation::FormClose()
{
    tmrProp.stop();
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmPropagation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows caused by the window system, such as a return from the minimised state, must not clear
    // the labels and download again.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPropagation::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmPropagation::keyReleaseEvent(QKeyEvent *event)
{
    if (!EscapeToCallField(event))
        QWidget::keyReleaseEvent(event);
}

void TfrmPropagation::mouseDoubleClickEvent(QMouseEvent *event)
{
    FormDblClick();
    event->accept();
}

void TfrmPropagation::contextMenuEvent(QContextMenuEvent *event)
{
    popPropagation->popup(event->globalPos());
}

void TfrmPropagation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture fills the whole window, and the status bar is laid along the bottom edge at its
    // preferred height.
    ui->imgProp->setGeometry(rect());
    const int h = ui->sbInfo->sizeHint().height();
    ui->sbInfo->setGeometry(0, height() - h, width(), h);
}

void TfrmPropagation::EndRefresh()
{
    Running->store(false);
}

void TfrmPropagation::ShowPicture(const QString &fileName)
{
    // Must precede the load, as the early return below would otherwise leave the flag set and
    // block later refreshes.
    EndRefresh();
    QPixmap picture;
    if (!picture.load(fileName))
        return; // not a picture: the window stays as it was
    ui->pnlCondxValues->hide();
    ui->pnlHfCondx->hide();
    ui->pnlVhfCondx->hide();
    ui->sbInfo->hide();
    ui->imgProp->setPixmap(picture);
    ui->imgProp->show();
    resize(picture.width(), picture.height());
    // Set by hand as well, because resize() sends no event when the size is unchanged and puts it
    // off while the window is hidden.
    ui->imgProp->setGeometry(rect());
}

void TfrmPropagation::SetValueColour(QLabel *label, int bgr)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, FromBgr(bgr));
    label->setPalette(p);
}

void TfrmPropagation::ShowValues(const TPropagationValues &v)
{
    EndRefresh();
    // Becomes the base for the next thread's parsing.
    FValues = v;
    ui->imgProp->hide();
    const bool values = ReadFlag("Values", true);
    const bool hf = ReadFlag("CalcHF", true);
    const bool vhf = ReadFlag("CalcVHF", true);
    // With both condition panels switched off the values are shown regardless of their own
    // setting, so the window is never without a panel.
    ui->pnlCondxValues->setVisible(values || (!hf && !vhf));
    ui->pnlHfCondx->setVisible(hf);
    ui->pnlVhfCondx->setVisible(vhf);
    ui->sbInfo->show();

    // Places for all three panels: values at 0, HF at 168, VHF at 368. The branches below close
    // the gap a hidden panel leaves: without values, HF moves to 0 and VHF follows at HF's width;
    // without HF, VHF moves to 168; alone, it goes to 0.
    ui->pnlHfCondx->move(168, 0);
    ui->pnlVhfCondx->move(368, 0);
    // isHidden reports the panel's own setting, whereas isVisible would also be false while the
    // window itself is not shown.
    if (ui->pnlCondxValues->isHidden()) {
        if (ui->pnlHfCondx->isHidden()) {
            ui->pnlVhfCondx->move(0, 0);
        } else {
            ui->pnlHfCondx->move(0, 0);
            if (!ui->pnlVhfCondx->isHidden())
                ui->pnlVhfCondx->move(ui->pnlHfCondx->width(), 0);
        }
    } else if (ui->pnlHfCondx->isHidden()) {
        ui->pnlVhfCondx->move(168, 0);
    }

    // An address written without a scheme parses to an empty host, hence the general wording as a
    // fallback.
    const QString host = QUrl(ReadText("UrlTxt", DefaultFeedUrl)).host();
    ui->sbInfo->showMessage(v.Updated + QStringLiteral("  Data: ") + (host.isEmpty() ? QStringLiteral("solar data service") : host));

    ui->lblAIndex->setText(v.AIndex);
    ui->lblKIndex->setText(v.KIndex);
    ui->lblGF->setText(v.GeomagField);
    ui->lblSSN->setText(v.Sunspots);
    ui->lblSFI->setText(v.SolarFlux);
    ui->lblMag->setText(v.MagneticField);
    ui->lblSigs->setText(v.SignalNoise);
    ui->lblDegree->setText(v.LatDegree);

    const std::pair<QLabel *, const QString *> conditions[] = {
        {ui->lbl80d, &v.Cond80Day}, {ui->lbl80n, &v.Cond80Night}, {ui->lbl30d, &v.Cond30Day},
        {ui->lbl30n, &v.Cond30Night}, {ui->lbl17d, &v.Cond17Day}, {ui->lbl17n, &v.Cond17Night},
        {ui->lbl12d, &v.Cond12Day}, {ui->lbl12n, &v.Cond12Night},
    };
    for (const auto &[label, text] : conditions) {
        label->setText(*text);
        SetValueColour(label, PropagationConditionColour(*text));
    }
    ui->lblAu->setText(v.Aurora);
    // Aurora has its own rule with two colours: closed is red, any other text green.
    SetValueColour(ui->lblAu, v.Aurora == QLatin1String("Band Closed") ? Red : Green);
    // The two entries without a band in their name feed the 2 m labels.
    const std::pair<QLabel *, const QString *> skips[] = {
        {ui->lbl6mEsEu, &v.EsEurope6m},
        {ui->lbl4mEsEu, &v.EsEurope4m},
        {ui->lbl2mEsEu, &v.EsEurope},
        {ui->lbl2mEsNa, &v.EsNorthAmerica},
    };
    for (const auto &[label, text] : skips) {
        label->setText(*text);
        SetValueColour(label, PropagationSkipColour(*text));
    }
    // Without a numeric K index the label keeps the colour of the last one that was.
    if (const std::optional<int> k = PropagationKIndexColour(v.KIndex))
        SetValueColour(ui->lblKIndex, *k);
}
