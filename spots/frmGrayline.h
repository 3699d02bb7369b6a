#pragma once
// The grayline window: the world map with the night side of the current
// minute, the own position, the paths to the station being logged, the
// beam track and dots where RBN skimmers hear a watched station, from the
// window's own RBN connection or the shared one it links to.
#include "spots/GraylineMap.h"
#include "spots/RbnSource.h"
#include "spots/RbnSpotLine.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QMenu;
class TRbnConnection;
class TfrmRbnSources;

namespace Ui {
class TfrmGrayline;
}

// One dot per skimmer; an empty band marks a free element.
struct TRBNList
{
    QString Spotter; // at most 20 characters
    QString Band;    // at most 8
    double Lat = 0, Lon = 0;
    int Strength = 0;
    qint64 Time = 0; // seconds
    bool ExactLocation = false;
};

class TfrmGrayline : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmGrayline(QWidget *owner = nullptr);
    ~TfrmGrayline() override;

    // Other windows' calls.
    void tmrGrayLineTimer();
    void LoadSettings();
    void SaveWindowPosition();
    void LoadLineSettings();
    void DrawPathsToDX();
    void DrawGreatCircle(double lon1, double lat1, double lon2, double lat2, int kind);
    static void BeamEndPoint(double lon, double lat, double distanceKm, double azimuth, double &endLon,
                             double &endLat);
    // The QSO window's own position: every list cleared, a short line at
    // the locator's centre.
    void UpdateHomePosition(const QString &myLocator);

    // Handlers, public so tests can drive them.
    void popGrayLinePopup();
    void acConnectExecute();
    void acLinkToRbnMonitorExecute();
    void acShowStatusBarExecute();
    void pumShowShortPathClick();
    void pumShowLongPathClick();
    void pumShowBeamPathClick();
    void pumClearAllSpotsClick();
    void pumWatchForClick();
    void pumRbnSourceItemClick(int id);
    void pumRbnManageSourcesClick();
    void tmrAutoConnectTimer();
    void tmrSpotDotsTimer();
    void AddRbnSpot(const QString &line, const TRbnSpotLine &spot);
    void RefreshSpotDots();
    void PurgeSpotDots(qint64 age);
    void AttachRbnConnection(TRbnConnection *connection);
    void SetLinkedToMain(bool on);
    void UpdateRbnStatus();
    bool GetRbnSource(TRbnSource &source);

    QMenu *popGrayLine = nullptr;
    QMenu *pumRbnSource = nullptr;
    QTimer tmrGrayLine, tmrAutoConnect, tmrSpotDots;

    TRbnConnection *OwnRbnConnection = nullptr;
    QPointer<TRbnConnection> RbnConnection;
    QString RbnSourceName;
    std::recursive_mutex RbnDotsLock;
    int SpotDotsCountdown = 60;
    QString WatchFor;
    bool DebugOutput = false;
    std::vector<TRBNList> RbnDots;
    QString LastSpotBand;
    std::unique_ptr<TGraylineMap> Map;
    QString DxLatText, DxLonText, DxPrefix;
    QString StatusText;
    bool DrawingPath = false;
    // The rig's band, written by the rig window; the dots follow the QSO
    // window's frequency field instead.
    QString RigBand;

    // The dots' "now" in whole seconds (local time counted as UTC).
    std::function<qint64()> DotsClock;
    // The QSO window's side: its frequency field text and own locator.
    static inline std::function<QString()> QsoFrequencyText;
    static inline std::function<QString()> OwnLocator;
    // The rotator window's LastBeamAzimuth := -1.
    static inline std::function<void()> ForceBeamRedraw;
    // The watch pattern's input box (tests answer it); true on OK.
    static inline std::function<bool(QWidget *owner, const QString &caption, const QString &prompt, QString &value)>
        RunInputQuery;
    // The RBN sources dialog, run modally (tests answer it).
    static inline std::function<void(TfrmRbnSources &)> RunSourcesDialog;
    // The map picture, for the tests; unset: "images/grayline.bmp".
    static inline std::function<QImage()> MapPicture;

protected:
    void showEvent(class QShowEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;
    void paintEvent(class QPaintEvent *event) override;
    void keyPressEvent(class QKeyEvent *event) override;
    void keyReleaseEvent(class QKeyEvent *event) override;

private:
    void CreateMap();
    void BuildRbnSourceMenu();
    void Debug(const QString &text) const;
    bool OwnSwitchedOn() const;

    std::unique_ptr<Ui::TfrmGrayline> ui;
};

inline TfrmGrayline *frmGrayline = nullptr;
