// The worked-station rule and the "show only" filters of one graphical
// band map, edited on a copy of its stored settings.
#pragma once

#include "spots/BandMapWindowsLayout.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmBandMapGfxFilter;
}

class TfrmBandMapGfxFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBandMapGfxFilter(QWidget *parent = nullptr);
    ~TfrmBandMapGfxFilter() override;

    // Set before showing; Instance holds the result after OK.
    TBandMapInstance Instance;
    QString GlobalText;
    QString RbnText;

    void FormShow();
    void btnOKClick();

    // Modal; true when OK took the values.
    static bool Edit(QWidget *parent, TBandMapInstance &instance, const QString &globalText, const QString &rbnText);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmBandMapGfxFilter> ui;
};
