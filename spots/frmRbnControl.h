#pragma once
// The small RBN window: picks the main source, connects and disconnects
// the shared RBN connection and shows its state, a dot, a caption and the
// spot counts.
#include "spots/RbnSource.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TRbnConnection;

namespace Ui {
class TfrmRbnControl;
}

// The round state lamp.
class TRbnStateDot : public QWidget
{
public:
    explicit TRbnStateDot(QWidget *parent = nullptr);
    void SetColor(const QColor &color);
    QColor Color() const { return FColor; }

protected:
    void paintEvent(class QPaintEvent *event) override;

private:
    QColor FColor = QColor(192, 192, 192);
};

class TfrmRbnControl : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmRbnControl(QWidget *owner = nullptr);
    ~TfrmRbnControl() override;

    bool ConnectToRbn();
    void DisconnectFromRbn();
    void LoadSources();
    bool GetSelectedSource(TRbnSource &source) const;
    void UpdateStatus();
    void tmrStatusTimer();
    void cmbSourceChange();
    void btnConnectClick();
    void btnSourcesClick();
    void btnFilterClick();
    void chkToBandMapChange();
    void btnStatusBarClick();

    // The RBN monitor's side, set while that window exists: its filter
    // reload and its band-map link (read and set).
    static inline std::function<void()> LoadRbnFilter;
    static inline std::function<bool()> MonitorLinkToBandMap;
    static inline std::function<void(bool)> SetLinkToBandMap;
    // Runs the source list modally (tests answer it); unset: its own dialog.
    static inline std::function<void(class TfrmRbnSources &)> RunSourcesDialog;

    TRbnStateDot *shpState = nullptr;
    QTimer tmrStatus;

protected:
    void showEvent(class QShowEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;
    bool eventFilter(QObject *watched, class QEvent *event) override;

private:
    TRbnConnection *Conn();

    std::unique_ptr<Ui::TfrmRbnControl> ui;
    QPointer<TRbnConnection> Connection;
    QList<TRbnSource> Sources;
};

inline TfrmRbnControl *frmRbnControl = nullptr;
