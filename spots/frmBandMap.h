#pragma once
// The text band map: up to 200 current spots as coloured lines sorted by
// frequency, one per station, band and mode. Spots and worked notices wait
// in two lists that any thread appends to; the worker TBandMapThread takes
// them every 500 ms, applies the worked rule and the user filters, ages the
// lines, sorts the table and has the window redraw on the GUI thread.
#include "platform/HavrikError.h"
#include "spots/BandMapItem.h"
#include "spots/colorMemo.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Ui {
class TfrmBandMap;
}

class QFontDialog;
class TBandMapThread;

// "bandmap.csv" could not be read or written.
class EBandMapFileError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};

class TfrmBandMap : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmBandMap(QWidget *owner = nullptr);
    ~TfrmBandMap() override;

    // Any thread. Frequency in kHz, position in degrees, colours as 32-bit values.
    virtual void AddToBandMap(double freqKHz, const QString &call, const QString &mode, const QString &band,
                              const QString &split, double latitude, double longitude, quint32 textColor,
                              quint32 backColor, bool starred, bool lotw, bool eqsl);
    // Any thread: the station leaves the map at the worker's next cycle.
    void AddWorked(const QString &call, const QString &mode, const QString &band);
    // Any thread: a spot kept off the map by a rule of its source; the
    // status line counts it until it would have aged out.
    void AddHidden(const QString &call, const QString &mode, const QString &band, const QString &rule);

    // GUI thread.
    void LoadSettings();
    void LoadFonts();
    // Raise EBandMapFileError; a missing file loads nothing. Lines that do
    // not convert are skipped.
    void SaveBandMapItemsToFile(const QString &fileName);
    void LoadBandMapItemsFromFile(const QString &fileName);
    void ExportXplanet();
    void SyncShowItems();
    QString FormatItemText(double freqKHz, const QString &call, bool starred, const QString &split) const;

    void FormActivate();
    void FormDeactivate();
    void acFilterExecute();
    void acFontExecute();
    void acClearExecute();
    void acHelpExecute();

    // The rig: frequency in kHz x 10000 (0: no rig), mode and band (empty:
    // no rig). Written by the rig window's display tick, GUI thread.
    qint64 RigFreq = 0;
    QString RigMode, RigBand;
    // Set by the QSO window: call, mode, frequency in kHz x 10000.
    std::function<void(QObject *sender, const QString &call, const QString &mode, qint64 freq)> OnSpotClick;
    // A membership look-up for a call not in the log cache (call, date);
    // empty does nothing yet, so such a call simply shows no note.
    static inline std::function<void(const QString &call, const QString &date)> QueueMemberCheck;

    // Ageing periods in seconds and the filters, under ItemsLock.
    int FirstAging = 300, SecondAging = 480, Disappear = 720;
    bool OnlyActiveBand = false, OnlyActiveMode = false, ShowMembership = false;
    int WorkedFilter = 0;
    int LastHours = 48;
    QString LastDate, LastTime;
    bool OnlyLoTW = false, OnlyeQSL = false;
    bool XplanetExport = false;
    QString XplanetFile;
    int RedrawCount = 1;

    // A spot that is not among the lines because of a rule, one per
    // station, band and mode.
    struct THiddenSpot
    {
        QString Call, Mode, Band;
        double Time = 0; // as TBandMapItem::Time
        QString Rule;
    };

    // Guards PendingItems, WorkedItems, Items, HiddenSpots and the settings above.
    std::mutex ItemsLock;
    TBandMapItems Items;
    std::vector<TBandMapItem> PendingItems, WorkedItems;
    // Dropped by the worker or kept off by the source; a later spot of the
    // station that is placed, a worked notice or the removal period ends
    // an entry.
    std::vector<THiddenSpot> HiddenSpots;
    // Under ItemsLock.
    void NoteHidden(const TBandMapItem &spot, const QString &rule);
    void ForgetHidden(const TBandMapItem &station);
    // The status line: how many spots are shown and how many each rule hides.
    QString StatusText() const;

    TcolorMemo *Memo = nullptr;
    TBandMapThread *BandMapThread = nullptr;
    bool Paused() const { return Active; }
    // The click on a panel line (0 to 199).
    void MemoLineClick(int line);
    Ui::TfrmBandMap *Form() const { return ui.get(); }

    // The computer's local time from the program's clock.
    static QDateTime LocalNow();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool SlotShown(const TBandMapItem &item) const;
    // The rule that keeps an occupied slot's line off the panel; empty when it is drawn.
    QString SlotHiddenBy(const TBandMapItem &item) const;
    QString HomeFile(const QString &name) const;
    void ShowStatus(int shown, const std::vector<std::pair<QString, int>> &hidden);

    std::unique_ptr<Ui::TfrmBandMap> ui;
    bool Active = false;
    // The spot text of every line drawn, by line index.
    std::vector<QString> DrawnTexts;
    QString Status;
};

inline TfrmBandMap *frmBandMap = nullptr;
