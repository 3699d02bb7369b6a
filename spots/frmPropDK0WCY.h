// The geomagnetic indices window: the Boulder and Kiel indices, solar flux
// and activity, field and aurora cut out of the indices page, with a bar
// graph of the current K index over the last three hours.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class THttpClient;

namespace Ui {
class TfrmPropDK0WCY;
}

// The strings one download gives; all empty when it failed.
struct TDK0WCYValues
{
    QString KielAIndex, BoulderAIndex, KielCurrentK, Kiel3HourK, SolarFlux, SunspotNumber, SolarActivity,
        GeomagneticField, Aurora, IndicesHeader, FetchDate, FetchTime, PageUrl;
};

// Cuts the heading and the nine values out of the page text.
void ParseDK0WCYPage(const QString &page, TDK0WCYValues &values);
// The K colour of a value (K x 100, rounded); nullopt below 0 and above 900.
std::optional<QColor> DK0WCYKColour(int v);

class TfrmPropDK0WCY : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmPropDK0WCY(QWidget *owner = nullptr);
    ~TfrmPropDK0WCY() override;

    static constexpr int RefreshInterval = 300000;
    static constexpr int SampleCount = 36;
    static const char *const DefaultHost;

    class TPropThread : public QThread
    {
    public:
        TPropThread(TfrmPropDK0WCY *window, std::unique_ptr<THttpClient> client);
        ~TPropThread() override;
        static int Count() { return Alive.load(); }

    protected:
        void run() override;

    private:
        TfrmPropDK0WCY *Window; // used only through a queued call
        std::shared_ptr<std::atomic<bool>> Running;
        std::unique_ptr<THttpClient> Client;
        QString Url;
        bool Debug = false;
        static inline std::atomic<int> Alive{0};
    };

    // "http://" + [prop] DK0WCYHost + "/magnetogram/".
    static QString PageAddress();

    void tmrPropTimer();
    void sbtnRefreshClick();
    void FormDblClick();
    void FormShow();
    void FormClose();
    void lblInfoFromMouseDown();
    void lblInfoFromMouseEnter();
    void lblInfoFromMouseLeave();

    bool IsRunning() const { return Running->load(); }
    const std::array<int, SampleCount> &Samples() const { return KSamples; }
    QImage GraphImage() const { return Graph; }
    QString PageUrl;

    QTimer tmrProp;

protected:
    void showEvent(class QShowEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;
    void keyReleaseEvent(class QKeyEvent *event) override;
    void mouseDoubleClickEvent(class QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Refresh();
    // The display step, on the GUI thread; it ends the refresh.
    void ShowValues(const TDK0WCYValues &values);
    void ShowKLabel(QLabel *label, const QString &value);
    void AddSample(const QString &kielCurrentK);
    void DrawGraph();

    std::unique_ptr<Ui::TfrmPropDK0WCY> ui;
    std::shared_ptr<std::atomic<bool>> Running = std::make_shared<std::atomic<bool>>(false);
    std::array<int, SampleCount> KSamples;
    QImage Graph;
};

inline TfrmPropDK0WCY *frmPropDK0WCY = nullptr;
