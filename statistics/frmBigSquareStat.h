#pragma once
// Worked and confirmed Maidenhead fields and big squares (and, in the
// county window, US counties) on one band or all, for the whole log or the
// log window's filter, as an HTML page written to the configuration folder,
// shown in the panel and savable elsewhere.
#include "statistics/StatDialog.h"

#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;
class QTimer;

namespace Ui {
class TfrmBigSquareStat;
}

class TfrmBigSquareStat : public TStatDialog
{
    Q_OBJECT
public:
    explicit TfrmBigSquareStat(QWidget *owner = nullptr);
    ~TfrmBigSquareStat() override;

    // Opens the window modally with the owner, held in the global while open.
    static void ShowModal(QWidget *owner);

    // The page's path without extension; the shown copy adds ".html".
    QString PageFile;

    void FormShow();
    void btnRefreshClick();
    void cmbBandsChange();
    void btnSaveToClick();
    void FormClose();
    void tmrBlinkStartTimer();
    void tmrBlinkTimer();
    void tmrBlinkStopTimer();
    // The page's head lines up to the "<br>" after the station line.
    QStringList WriteHtmlHead() const;

    QFileDialog *dlgSave = nullptr;
    QTimer *tmrBlink = nullptr;

    // What differs between the square and the county window.
    struct TPageKind
    {
        const char *FormName;
        const char *Caption;
        const char *Section;
        const char *PageName;
    };

protected:
    TfrmBigSquareStat(const TPageKind &kind, QWidget *owner);

    // The page's lines from "<table>" to "</html>"; progressMax is the end
    // of the progress bar.
    virtual QStringList PageBody(const QString &source, const QString &band, const QString &cfm, int &progressMax);

    bool AnyBoxChecked() const;

    void FirstShow() override { FormShow(); }
    void Closing() override { FormClose(); }

private:
    void Refresh();
    void StartBlink();
    void StopBlink();

    TPageKind Kind;
    std::unique_ptr<Ui::TfrmBigSquareStat> ui;
};

class TfrmCountyStat : public TfrmBigSquareStat
{
    Q_OBJECT
public:
    explicit TfrmCountyStat(QWidget *owner = nullptr);
    static void ShowModal(QWidget *owner);

protected:
    QStringList PageBody(const QString &source, const QString &band, const QString &cfm, int &progressMax) override;
};

extern TfrmBigSquareStat *frmBigSquareStat;
extern TfrmCountyStat *frmCountyStat;
