// The WSJT-X decode monitor: a tool window that turns WSJT-X's decodes into
// a short list of CQ calls and calls to the own station (and, in the map
// layout, the other stations' exchanges), coloured by how each call, locator
// and state was worked before; or prints them back into WSJT-X's Band
// Activity as highlights. The QSO window's WSJT-X link feeds it and carries
// its requests to WSJT-X.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TfrmMonWsjtx;
}
class QAbstractButton;
class QAction;
class QColor;
class QFont;
class QPainter;
class QRect;
class QTimer;

class TfrmMonWsjtx : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMonWsjtx(QWidget *owner = nullptr);
    ~TfrmMonWsjtx() override;
    Ui::TfrmMonWsjtx *Form() const { return ui.get(); }

    // ---- Entry points of the WSJT-X link (frmMonWsjtx_List.cpp) ----
    void NewBandMode(const QString &band, const QString &mode);
    void ClearSgMonitor();
    void AddCQCallMessage(const QString &time, const QString &modeCode, const QString &band, const QString &message,
                          const QByteArray &datagram, int deltaFreq, int snr);
    void AddMyCallMessage(const QString &time, const QString &modeCode, const QString &band, const QString &message,
                          const QByteArray &datagram, int deltaFreq, int snr);
    void AddOtherMessage(const QString &time, const QString &message, const QByteArray &datagram, int deltaFreq,
                         int snr);
    // The station worked from the monitor (upper case).
    QString DoubleClickedCall;

    // ---- Requests to WSJT-X through the QSO window's socket ----
    void SendReply(const QByteArray &datagram);
    void SendFreeText(const QString &text);
    void SendHighlight(const QString &text, quint32 colour, bool fieldOnly);
    void SendConfigure(const QString &mode, const QString &subMode, const QString &dxCall, const QString &dxGrid,
                       int frequencyTolerance, int trPeriod, int rxDF, bool fastMode, bool generateMessages);
    void SendHaltTx();

    // ---- The pieces of a decode (no state) ----
    static bool IsCallsign(const QString &word);
    static QString FilterMessage(const QString &message);
    // clientId: the WSJT-X peer's id, which decides ":" and "+".
    static QString ModeFromCode(const QString &code, const QString &clientId);
    static QString DatagramToHex(const QByteArray &datagram);
    static QByteArray HexToDatagram(const QString &hex);

    // ---- The list ----
    void WriteCell(const QString &text, quint32 colour, int col, int row);
    void WriteCall(const QString &call, bool printBack);
    void WriteLocator(const QString &locator, const QString &lastAlertTime, const QString &lineTime, bool printBack);
    void AddMonitorLine();
    void DropOldestRow();
    void ScrollToEnd();
    void SizeGridToFont();
    void ResetCellColours();
    void sgMonitorDrawCell(QPainter &painter, int col, int row, const QRect &rect);

    struct TCellColour
    {
        quint32 Text = 0;
        quint32 Back = 0xFFFFFF;
        bool Bold = false;
    };
    static constexpr int cColourRows = 53;
    // [column][row]; column 8 has none.
    std::array<std::array<TCellColour, cColourRows>, 8> CellColours;

    // ---- Window, options and actions (frmMonWsjtx.cpp) ----
    void FormShow();
    void FormClose();
    void chkMapChange(bool fromWindow);
    void SaveFormPos(const QString &prefix);
    void LoadFormPos(const QString &prefix);
    void sgMonitorDblClick();
    void edtFollowDblClick();
    void btFtxtNameClick();
    void ShowFollowLine(const QString &message, const QByteArray &datagram, int deltaFreq, int snr);
    void CheckAlerts();
    bool MatchCallAlert(const QString &pattern) const;
    void RunAlertScript(const QString &reason);
    void RestartCqPeriodTimer();
    void tmrCqPeriodTimer();
    void tmrFollowTimer();
    void AddXplanetMarker(const QString &call, const QString &locator);
    // Shows "Name73" while WSJT-X was heard and the QSO window has a name.
    void UpdateFreeTextButton();
    void ColourMenuClick(int item);
    void cmFontClick();
    void RepaintColourGlyphs();
    // The state and its colour for a US caller; empty and black without one.
    void LookupUsState(const QString &call, QString &state, quint32 &colour);

    // Status colours ($00BBGGRR).
    quint32 wkdnever = 0x008000, wkdband = 0xFF00FF, wkdany = 0x000080, wkdhere = 0x0A07E1, extCqCall = 0xFF6B00;

    QString CurrentBand, CurrentMode, LastLineTime;
    // The decode being handled.
    QString DecTime, DecModeCode, DecCall, DecLocator, CqExtension;
    int DecDeltaFreq = 0, DecSnr = 0;
    QByteArray DecDatagram;
    bool AddressedToMe = false;
    QString CallerCountry, CallerCont, MyContinent;
    int CallerDxcc = 0;
    quint32 CallColour = 0;
    QString LineText, LineRaw, AlertReason, AlertText, LastAlertTime;
    QByteArray FollowReply;
    // The row the current line writes to; -1 when it has none.
    int LineRow = -1;
    bool MonitorDebug = false;
    // Set from creation to the end of the first show and from closing to the
    // next show; MapSwitching while the map layout switches the follow panel.
    bool ShowClosing = true;
    bool MapSwitching = false;

    QTimer *tmrCqPeriod = nullptr;
    QTimer *tmrFollow = nullptr;
    QAction *cmHead = nullptr, *cmNever = nullptr, *cmBand = nullptr, *cmAny = nullptr, *cmHere = nullptr,
            *cmCqDx = nullptr, *cmFont = nullptr;

    // The US state of a caller (empty until the state list exists); what
    // switching "USt" on does, and what closing the window does to the
    // state list (empty: nothing to load, nothing to stop).
    static inline std::function<QString(const QString &call)> UsStateLookup;
    static inline std::function<void(TfrmMonWsjtx *monitor)> UsStateSwitchedOn;
    static inline std::function<void(TfrmMonWsjtx *monitor)> UsStateClosed;
    // The clock of the country lookups (UTC); empty: the system clock.
    static inline std::function<QDateTime()> Now;
    // The colour and font dialogs' answers for tests (false: cancelled);
    // empty: the real dialogs.
    static inline std::function<bool(QColor &colour, const QString &title)> ChooseColour;
    static inline std::function<bool(QFont &font, const QString &title)> ChooseFont;

protected:
    void showEvent(class QShowEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;
    void dragEnterEvent(class QDragEnterEvent *event) override;
    void dropEvent(class QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectHandlers();
    void StyleToggle(QAbstractButton *button);
    void chknoHistoryChange();
    void chknoTxtChange();
    void chkStopTxChange();
    void chkUStateChange();
    void cbflwChange();
    void tbAlertChange();
    void tbTCAlertChange();
    void tbFollowChange();
    void EditAlertExit();
    void edtFollowCallEnter();
    void edtFollowCallExit();
    void ApplyNoHistorySizes();
    void WriteDirectedCq();
    void ClearCountryData();
    // The decode's fields and the mode its code gives.
    void StoreDecode(const QString &time, const QString &modeCode, const QByteArray &datagram, int deltaFreq,
                     int snr);
    QString OwnCall() const;
    QDateTime UtcNow() const;
    void Debug(const QString &line) const;
    // A worked-before grade, asked once per band, mode and decode period.
    int Graded(char kind, const QString &key);
    // The status colour of a grade 0 to 3; black for any other.
    quint32 GradeColour(int grade) const;
    QHash<QString, int> GradeCache;
    QString GradeBand, GradeMode, GradePeriod;
    QString FreqBand, FreqMode, FreqText;
    quint32 StatusColour(const char *key) const;
    std::unique_ptr<Ui::TfrmMonWsjtx> ui;
};

inline TfrmMonWsjtx *frmMonWsjtx = nullptr;
