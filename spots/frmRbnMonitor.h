#pragma once
// The RBN monitor: lists the skimmer spots that pass the user's RBN filter.
// It queues the shared connection's spots for its worker, runs the worker
// while the connection is active and shows the rows the worker accepts.
// While the grid has the focus the list is paused: rows are only appended.
#include "spots/RbnMonitor.h"
#include "spots/RbnSpotLine.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TfrmRbnMonitor;
}
class TRbnConnection;

class TfrmRbnMonitor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxRows = 1000; // the title row included
    static constexpr int QueueCapacity = 500;

    explicit TfrmRbnMonitor(QWidget *owner = nullptr);
    ~TfrmRbnMonitor() override;
    Ui::TfrmRbnMonitor *Form() const { return ui.get(); }

    void LoadRbnFilter();
    void RunRbnThread();
    void StopRbnThread();
    void SetLinkToBandMap(bool value);
    bool LinkToBandMap() const;
    void AddSpotToGrid(const TRbnMonitorRow &row);
    void OnRbnSpot(const QString &line, const TRbnSpotLine &spot);
    void OnRbnState();

    void acConnectExecute();
    void acDisconnectExecute();
    void acFilterExecute();
    void acFontSettingsExecute();
    void acScrollDownExecute();
    void acClearExecute();
    void sgRbnDblClick();

    TRbnThread *Thread() const { return RbnThread; }
    TRbnSpotQueue &Queue() { return *SpotQueue; }
    int PausedRowCount() const { return PausedRows; }
    // Applied to every new worker (tests shorten it).
    qint64 AliveIntervalMs = 5 * 60 * 1000;

    QTimer tmrUnfocus;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetColumnTitles();
    void LoadFont();
    void ClearActiveControl();
    TRbnConnection *Conn();

    std::unique_ptr<Ui::TfrmRbnMonitor> ui;
    TRbnThread *RbnThread = nullptr;
    QStringList SrcCallList;
    std::unique_ptr<TRbnSpotQueue> SpotQueue;
    QPointer<TRbnConnection> Connection;
    int PausedRows = 0;
};

inline TfrmRbnMonitor *frmRbnMonitor = nullptr;
