// The worked-grid map: locator fields and squares worked in the open log,
// per band and mode, and the worked-before questions the decode monitor and
// the contest window ask (class operations, window shown or not).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TfrmWorkedGrids;
}
class QFileDialog;
class QTimer;

class TfrmWorkedGrids : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmWorkedGrids(QWidget *owner = nullptr);
    ~TfrmWorkedGrids() override;
    Ui::TfrmWorkedGrids *Form() const { return ui.get(); }

    // 1 worked on band and mode, 2 on the band, 3 elsewhere, 0 never;
    // WkdGrid gives 4..6 when only the square's field was worked. Database
    // errors reach the caller after the query is closed.
    static int WkdCall(const QString &call, const QString &band, const QString &mode);
    static int WkdGrid(const QString &loc, const QString &band, const QString &mode);
    static int WkdMainGrid(const QString &loc, const QString &band, const QString &mode);
    static int WkdState(const QString &state, const QString &band, const QString &mode);
    static bool GridOK(const QString &loc);

    void UpdateMap();
    void SelectBand(const QString &band);
    void SelectMode(const QString &mode);
    void Redraw();
    void DrawMainMap();
    void DrawFieldMap();
    void SaveMapClick();
    void SaveMapImageClose(const QString &fileName);
    // The saved picture's header: one line for the main map, two for a field.
    QStringList HeaderLines() const;
    void AutoUpdateTimer();
    // A click at a point of LocMap's picture (the cell under it) or on ZooMap.
    void LocMapClickAt(const QPoint &pos);
    void ZooMapClick();

    // The pictures as drawn (main 720 x 360, field 401 x 201).
    QImage MainPicture, FieldPicture;
    QImage LocMapBase;
    QString SelectedField;
    QString FileBase = QStringLiteral("wkd_locs_empty");
    bool MapNeedsRedraw = false;
    QTimer *AutoUpdate = nullptr;
    int MainCount = 0, SubCount = 0, BandModeQsos = 0, AllQsos = 0;

    // The rig's mode and band (false without a rig); the WSJT-X mode while
    // that remote mode runs (empty otherwise); the save dialog's answer for
    // tests (empty: cancelled). Empty hooks: no rig, no WSJT-X, a real dialog.
    static inline std::function<bool(QString &mode, QString &band)> RigModeBand;
    static inline std::function<QString()> WsjtModeRunning;
    static inline std::function<QString(QFileDialog *dialog)> SaveDialogAnswer;
    static inline std::function<void()> FocusCallField;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void DrawWorked(QImage &picture, bool fieldMap);
    void DrawLocator(const QString &loc, bool confirmed, QImage &picture, bool fieldMap);
    static void DrawGridLines(QImage &picture, bool fieldMap);
    void ShowPicture(class QLabel *label, const QImage &picture);
    std::unique_ptr<Ui::TfrmWorkedGrids> ui;
    QString SeenLog, SeenCallDate, SeenLocDate, SeenCLoc, SeenCCall;
    int MouseCol = 0, MouseRow = 0;
};

inline TfrmWorkedGrids *frmWorkedGrids = nullptr;
