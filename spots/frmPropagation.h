// The propagation window: the solar-data service's summary picture, or the
// values of its XML feed in coloured labels, refreshed every three minutes
// and on request.
#pragma once

#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class THttpClient;

namespace Ui {
class TfrmPropagation;
}

// The values of one feed; a value the feed does not carry keeps the one
// shown before.
struct TPropagationValues
{
    QString Updated, SolarFlux, AIndex, KIndex, Sunspots, Aurora, LatDegree, MagneticField, GeomagField, SignalNoise;
    QString Cond80Day, Cond80Night, Cond30Day, Cond30Night, Cond17Day, Cond17Night, Cond12Day, Cond12Night;
    QString EsEurope, EsNorthAmerica, EsEurope6m, EsEurope4m;
};

// Reads the feed into the values it carries. False for a text that is not
// a well-formed feed; the values are then as far as it got.
bool ParsePropagationFeed(const QByteArray &xml, TPropagationValues &values);

class TfrmPropagation : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmPropagation(QWidget *owner = nullptr);
    ~TfrmPropagation() override;

    static constexpr int RefreshInterval = 180000;
    static const char *const DefaultImageUrl;
    static const char *const DefaultFeedUrl;

    // One download: the picture or the feed, decided when it starts.
    class TPropThread : public QThread
    {
    public:
        TPropThread(TfrmPropagation *window, std::unique_ptr<THttpClient> client);
        ~TPropThread() override;
        // Started and not yet ended, in the whole program (tests wait for them).
        static int Count() { return Alive.load(); }

    protected:
        void run() override;

    private:
        TfrmPropagation *Window; // used only through queued calls
        std::shared_ptr<std::atomic<bool>> Running;
        std::unique_ptr<THttpClient> Client;
        bool AsImage;
        QString Url;
        QString HomeDir;
        TPropagationValues Values;
        static inline std::atomic<int> Alive{0};
    };

    // Starts a refresh; does nothing while one runs.
    void RefreshPropagation();
    void tmrPropTimer();
    void mnuRefreshClick();
    void FormDblClick();
    void FormShow();
    void FormClose();

    bool IsRunning() const { return Running->load(); }
    const TPropagationValues &Values() const { return FValues; }

    QTimer tmrProp;
    QMenu *popPropagation = nullptr;
    QAction *mnuRefresh = nullptr;

protected:
    void showEvent(class QShowEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;
    void keyReleaseEvent(class QKeyEvent *event) override;
    void mouseDoubleClickEvent(class QMouseEvent *event) override;
    void contextMenuEvent(class QContextMenuEvent *event) override;
    void resizeEvent(class QResizeEvent *event) override;

private:
    friend class TPropThread;
    // The display steps, on the GUI thread; both end the refresh.
    void ShowPicture(const QString &fileName);
    void ShowValues(const TPropagationValues &values);
    void EndRefresh();
    void SetValueColour(QLabel *label, int bgr);

    std::unique_ptr<Ui::TfrmPropagation> ui;
    std::shared_ptr<std::atomic<bool>> Running = std::make_shared<std::atomic<bool>>(false);
    TPropagationValues FValues;
};

// The colour of a condition text (Poor red, Fair orange, else green) and of
// a K index (nullopt: not a number, the colour stays), as 0x00BBGGRR.
int PropagationConditionColour(const QString &condition);
int PropagationSkipColour(const QString &condition);
std::optional<int> PropagationKIndexColour(const QString &kIndex);

inline TfrmPropagation *frmPropagation = nullptr;
